#include "sql/procedurecatalog.h"

#include "sql/connection.h"
#include "sql/sqlserverdialect.h"

// Each database product describes, calls and answers its procedures in its own
// way; the dialects hold the details (SqlServerDialect, PostgresDialect).
// Input values are converted to the parameter's type first (a check box's 1
// becomes true for a boolean parameter, which PostgreSQL insists on).

ProcedureCatalog::Call ProcedureCatalog::sqlServerCall(const QString &procedure, const QList<Parameter> &parameters)
{
    static const SqlServerDialect sqlServer;
    return sqlServer.call(procedure, parameters);
}

ProcedureCatalog::Call ProcedureCatalog::call(Connection &connection, const QString &procedure,
                                              const QList<Parameter> &parameters)
{
    return connection.dialect().procedureCall(connection, procedure, parameters);
}

void ProcedureCatalog::readOutputs(const Connection &connection, const Call &call, const QSqlQuery &query,
                                   QList<Parameter> &parameters)
{
    connection.dialect().readOutputs(call, query, parameters);
}

QList<Parameter> ProcedureCatalog::parameters(Connection &connection, const QString &procedure)
{
    return connection.dialect().procedureParameters(connection, procedure);
}

QString ProcedureCatalog::callStatement(Connection &connection, const QString &procedure,
                                        const QList<Parameter> &parameters)
{
    return connection.dialect().callStatement(connection, procedure, parameters);
}
