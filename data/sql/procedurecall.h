#pragma once

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

/// A statement that runs a stored procedure: its text and, per placeholder, the
/// value, the direction and the parameter it stands for.
///
/// SQL Server and PostgreSQL describe a procedure's parameters in their system
/// catalogs; SQLite has no procedures of its own, and a query kept in the
/// catalog table sys_procedure stands in for one. The connection's dialect
/// builds the call (SqlDialect::procedureCall()) and reads the outputs back
/// (SqlDialect::readOutputs()); input values are converted to each parameter's
/// type first (a check box's 1 becomes true for a boolean parameter, which
/// PostgreSQL insists on).
struct ProcedureCall
{
    QString sql;
    QVariantList values;
    QList<QSql::ParamType> directions;
    QList<int> parameterOf; ///< index in the parameter list, per placeholder; -1 for one the caller did not give
    /// The text comes from the catalog rather than from the server's own
    /// procedure (SQLite): it runs as a read only (SqlDialect::executeReadOnly()).
    bool readOnly = false;
};
