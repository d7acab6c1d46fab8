#pragma once

#include "core/field.h"

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

class Connection;

/// Stored procedures on the three backends.
///
/// SQL Server and PostgreSQL describe a procedure's parameters in their system
/// catalogs; SQLite has no procedures of its own, and a query kept in the
/// catalog table sys_procedure stands in for one (SqliteDialect). Parameter
/// names come back with one leading "@" on every database, and a return value
/// is "@RETURN_VALUE". A missing procedure, a value that does not convert to
/// its parameter's type and an error inside the procedure raise DbError. The
/// connection's dialect does the work.
class ProcedureCatalog
{
public:
    /// A statement that runs a procedure: its text and, per placeholder, the
    /// value, the direction and the parameter it stands for.
    struct Call
    {
        QString sql;
        QVariantList values;
        QList<QSql::ParamType> directions;
        QList<int> parameterOf; ///< index in the parameter list, per placeholder; -1 for one the caller did not give
        /// The text comes from the catalog rather than from the server's own
        /// procedure (SQLite): it runs as a read only (SqlDialect::executeReadOnly()).
        bool readOnly = false;
    };

    /// The parameters of \a procedure ("dbo.name" or "name"); throws DbError when it does not exist.
    static QList<Parameter> parameters(Connection &connection, const QString &procedure);
    /// The statement that runs \a procedure with \a parameters bound in order, as
    /// positional "?" placeholders (Output and ReturnValue parameters excluded).
    static QString callStatement(Connection &connection, const QString &procedure,
                                 const QList<Parameter> &parameters);
    /// The statement with everything needed to read output values back: values
    /// converted to each parameter's type, and on SQL Server the ODBC call form
    /// with output placeholders when there is something to read back.
    static Call call(Connection &connection, const QString &procedure, const QList<Parameter> &parameters);
    /// The SQL Server part of call(), which needs no connection.
    static Call sqlServerCall(const QString &procedure, const QList<Parameter> &parameters);
    /// Copies output, input-output and return values into \a parameters after \a query
    /// ran \a call: from the bound output values on SQL Server, from the first row
    /// of the result on PostgreSQL (\a query must be on that row, or past the end
    /// when there is none).
    static void readOutputs(const Connection &connection, const Call &call, const QSqlQuery &query,
                            QList<Parameter> &parameters);
};
