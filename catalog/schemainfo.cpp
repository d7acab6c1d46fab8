/*
 * Answers each question by handing it, together with the connection, to the connection's dialect,
 * which asks it the way its backend needs.
 */
#include "catalog/schemainfo.h"

#include "sql/connection.h"

bool SchemaInfo::tableExists(Connection &connection, const QString &name)
{
    return connection.dialect().tableExists(connection, name);
}

QStringList SchemaInfo::columns(Connection &connection, const QString &name)
{
    return connection.dialect().columnNames(connection, name);
}

bool SchemaInfo::procedureExists(Connection &connection, const QString &name)
{
    return connection.dialect().procedureExists(connection, name);
}
