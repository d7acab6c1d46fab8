/*
 * Picks a default alignment from a field's type and leaves describing a result's columns to the
 * connection's dialect, which reads each backend's types its own way.
 */
#include "sql/resultmapper.h"

#include "sql/connection.h"

Qt::Alignment ResultMapper::defaultAlignment(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Decimal:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

QVector<Field> ResultMapper::describe(const Connection &connection, const QSqlQuery &query)
{
    return connection.dialect().describe(query);
}
