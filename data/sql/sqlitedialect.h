#pragma once

#include "sql/sqldialect.h"

/// SQLite: a file, no owners, stored procedures stood in for by catalog rows,
/// and types read from the declarations of the result's columns.
///
/// Qt's SQLite driver reports what each value happens to be: a column declared
/// "bit", "date", "datetime" or "decimal(12,2)" arrives as text and "numeric" as
/// a double. The declared types and the column names are therefore read with
/// SQLite's own library from the statement Qt's driver runs (its sqlite3_stmt*),
/// which gives check boxes, money and dates their types, and a dataset reads the
/// rows from that statement too (readRows(), SqliteRows); setUpSession() makes
/// sure that the driver and this program use one SQLite library.
///
/// Procedures: SQLite has none, so a query entry's procedure is a row of the
/// catalog table sys_procedure: its name (proc_name, found without regard to
/// case, "dbo." and a ";1" group number left out), its parameters declared as
/// SQL Server declares them (param_list, read by ParameterDeclaration) and a
/// SELECT (select_text) that names the parameters ":keyword". The forms see it
/// as on the other databases: the parameter list from a refresh, a call with
/// the values bound (each converted to its declared type first, so a value
/// that does not fit is refused here as the server would refuse it), the rows
/// of the SELECT as the result, and a declared "@RETURN_VALUE" set to 0 when
/// the SELECT ran, as a SQL Server procedure without RETURN gives.
class SqliteDialect : public SqlDialect
{
public:
    Backend backend() const override { return Backend::SQLite; }
    QString scriptFile() const override { return QStringLiteral("sqlite.sql"); }

    bool speaksProvider(const QString &provider) const override;
    QString displayName() const override { return QStringLiteral("SQLite"); }
    QString providerName() const override { return QStringLiteral("SQLite"); }
    /// Only the file: "Provider=SQLite;Data Source=<file>".
    QString connectionString(const ConnectionParams &params) const override;
    ConnectionParams connectionParams(const ConnectionString &cs) const override;
    void checkParams(const ConnectionParams &params) const override;
    void setUpSession(Connection &connection) const override;
    QString beginForWrites() const override { return QStringLiteral("BEGIN IMMEDIATE"); }

    /// Prepares the statement under an authorizer that denies ATTACH, DETACH,
    /// PRAGMA and transaction statements (which SQLite counts as reading), and
    /// refuses it before its first step unless SQLite finds it read-only
    /// (sqlite3_stmt_readonly()). The sys_procedure texts standing in for
    /// procedures run this way too, so a query entry on SQLite only reads.
    QSqlQuery executeReadOnly(Connection &connection, const QString &sql, const QVariantList &values) const override;

    QString qualify(const QString &name) const override;
    bool hasOwners() const override { return false; }

    QVector<Field> describe(const QSqlQuery &query) const override;
    bool readRows(Connection &connection, QSqlQuery &query, RowStore &store) const override;

    QString equalsOriginal(const Field &field, const QString &column, const QVariant &original,
                           QVariantList &binds) const override;
    /// RETURNING (SQLite 3.35 and later): the stored row comes back with the
    /// INSERT itself, one statement instead of the INSERT and a SELECT by rowid.
    void appendReadBack(QString &sql, QVariantList &values, const InsertReadBack &row) const override;
    QVariantList readInserted(Connection &connection, QSqlQuery &query, const InsertReadBack &row) const override;
    bool reusesPreparedInserts() const override { return true; }

    QList<Parameter> procedureParameters(Connection &connection, const QString &procedure) const override;
    QString callStatement(Connection &connection, const QString &procedure,
                          const QList<Parameter> &parameters) const override;
    ProcedureCall procedureCall(Connection &connection, const QString &procedure,
                                const QList<Parameter> &parameters) const override;
    void readOutputs(const ProcedureCall &call, const QSqlQuery &query,
                     QList<Parameter> &parameters) const override;

    QVector<ColumnInfo> tableColumns(Connection &connection, const QString &table) const override;
    bool tableExists(Connection &connection, const QString &name) const override;
    QStringList columnNames(Connection &connection, const QString &name) const override;
    bool procedureExists(Connection &connection, const QString &name) const override;
    QString procedureTable() const override { return QStringLiteral("sys_procedure"); }
    QStringList procedureTableColumns() const override;

    bool isFileDatabase() const override { return true; }
    /// A derived table's column "x:1" where the select has "x" twice.
    QString derivedColumnsRefusal(const QStringList &names) const override;
};
