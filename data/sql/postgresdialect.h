#pragma once

#include "sql/sqldialect.h"

/// PostgreSQL: catalogs written for SQL Server live in schema dbo, business
/// procedures are functions there, and types are reported as type OIDs.
class PostgresDialect : public SqlDialect
{
public:
    Backend backend() const override { return Backend::PostgreSQL; }
    QString scriptFile() const override { return QStringLiteral("postgresql.sql"); }

    bool speaksProvider(const QString &provider) const override;
    QString displayName() const override { return QStringLiteral("PostgreSQL"); }
    QString providerName() const override { return QStringLiteral("PostgreSQL"); }
    int defaultPort() const override { return 5432; }
    /// "Data Source" is "host:port", an IPv6 address in brackets.
    QString connectionString(const ConnectionParams &params) const override;
    ConnectionParams connectionParams(const ConnectionString &cs) const override;
    void setUpSession(Connection &connection) const override;
    std::function<void()> interrupter(const QSqlDatabase &db) const override;
    void muteNotices(Connection &connection) const override;
    QString lockForWrites(const QString &table) const override;
    QString lockRows(const QString &table, const QStringList &columns) const override;

    QString storedTableName(Connection &connection, const QString &qualified,
                            QVector<ColumnInfo> *columns = nullptr) const override;
    /// Runs the statement inside a transaction of its own begun READ ONLY, which
    /// the server keeps from writing in any way (data-modifying CTEs, writing
    /// functions, sequences). Never inside a transaction that is open already:
    /// that one may have written, and a read cannot be made read-only inside it.
    QSqlQuery executeReadOnly(Connection &connection, const QString &sql, const QVariantList &values) const override;
    void endReadOnly(Connection &connection) const override;


    FieldType fieldType(const QString &typeName, int *size = nullptr) const override;
    QVector<Field> describe(const QSqlQuery &query) const override;
    bool readRows(Connection &connection, QSqlQuery &query, RowStore &store) const override;

    QString equalsOriginal(const Field &field, const QString &column, const QVariant &original,
                           QVariantList &binds) const override;
    void appendReadBack(QString &sql, QVariantList &values, const InsertReadBack &row) const override;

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
    SqlStatement columnNamesRead(const QString &name) const override;
    /// A boolean approval column compares with true; any other with 1.
    QString notApprovedCondition(const QString &column, FieldType type) const override;
    QString approvedCondition(const QString &column, FieldType type) const override;
    /// ILIKE: LIKE alone tells the letters' cases apart here.
    QString containsTextTerm(const QString &column, const QString &text, QVariantList &binds) const override;
    bool procedureExists(Connection &connection, const QString &name) const override;

    QString dropProcedureStatement(const QString &name) const override;
    QString widenTextColumnStatement(Connection &connection, const QString &table, const QString &column,
                                     int length) const override;
};
