#pragma once

#include "sql/sqldialect.h"

/// SQL Server through unixODBC and FreeTDS: bracketed names, batches split at
/// "GO", procedures called in the ODBC call form when they hand values back,
/// and "timestamp" meaning a row version rather than a date.
class SqlServerDialect : public SqlDialect
{
public:
    Backend backend() const override { return Backend::SqlServer; }
    QString scriptFile() const override { return QStringLiteral("sqlserver.sql"); }

    bool speaksProvider(const QString &provider) const override;
    QString displayName() const override { return QStringLiteral("SQL Server"); }
    QString providerName() const override { return QStringLiteral("SQLOLEDB.1"); }
    /// A table lock held to the end of the transaction; the scan is what takes it.
    QString lockForWrites(const QString &table) const override
    {
        return QStringLiteral("select count(*) from %1 with (tablockx, holdlock)").arg(table);
    }
    /// Update locks on the rows, held to the end of the transaction.
    QString lockRows(const QString &table, const QStringList &columns) const override
    {
        return SqlDialect::lockRows(table + QStringLiteral(" with (updlock, holdlock, rowlock)"), columns);
    }
    int defaultPort() const override { return 1433; }
    /// SQL Server offers no read-only statement and runs a batch of several
    /// statements without any ";" between them ("select 1 delete from t"), so
    /// the text itself decides: besides the rule of every product, none of the
    /// words that write, run other code or reach other servers (INTO, EXEC,
    /// EXECUTE, OPENROWSET, OPENQUERY, OPENDATASOURCE, INSERT, UPDATE, DELETE,
    /// MERGE, DDL, transaction and session statements) may stand in the code.
    QString readOnlyRefusal(const QString &sql) const override;

    ConnectionParams connectionParams(const ConnectionString &cs) const override;
    /// Reads the code page of the database's varchar text, which fields of 8-bit text then count their length in.
    void setUpSession(Connection &connection) const override;

    QString quoteIdentifier(const QString &part) const override;

    FieldType fieldType(const QString &typeName, int *size = nullptr) const override;
    QVector<Field> describe(const QSqlQuery &query) const override;
    bool prefersTypedDates() const override { return true; }

    bool comparable(const Field &field, const QVariant &original) const override;
    QString equalsOriginal(const Field &field, const QString &column, const QVariant &original,
                           QVariantList &binds) const override;
    void appendReadBack(QString &sql, QVariantList &values, const InsertReadBack &row) const override;
    QVariantList readInserted(Connection &connection, QSqlQuery &query, const InsertReadBack &row) const override;

    QList<Parameter> procedureParameters(Connection &connection, const QString &procedure) const override;
    QString callStatement(Connection &connection, const QString &procedure,
                          const QList<Parameter> &parameters) const override;
    ProcedureCall procedureCall(Connection &connection, const QString &procedure,
                                const QList<Parameter> &parameters) const override;
    void readOutputs(const ProcedureCall &call, const QSqlQuery &query,
                     QList<Parameter> &parameters) const override;
    /// The statement that runs \a procedure, which needs no connection.
    ProcedureCall call(const QString &procedure, const QList<Parameter> &parameters) const;

    QVector<ColumnInfo> tableColumns(Connection &connection, const QString &table) const override;
    bool tableExists(Connection &connection, const QString &name) const override;
    QStringList columnNames(Connection &connection, const QString &name) const override;
    bool procedureExists(Connection &connection, const QString &name) const override;

    bool scriptsInBatches() const override { return true; }
    bool transactionalDdl() const override { return false; }
    QString dropProcedureStatement(const QString &name) const override;
    QString widenTextColumnStatement(Connection &connection, const QString &table, const QString &column,
                                     int length) const override;

    /// Besides the ORDER BY: a WITH, which a derived table cannot hold, and
    /// result columns without a name or named twice, which it cannot have.
    QString derivedTableRefusal(const QString &statement) const override;
    /// "[" opens a character class in a LIKE pattern here, so it is escaped too.
    QString containsTextTerm(const QString &column, const QString &text, QVariantList &binds) const override;
    /// OFFSET ... FETCH, which needs the ORDER BY every page has.
    QString pageClause(int count, qint64 offset, QVariantList &binds) const override;

protected:
    QString execText(const QString &procedure, const QList<Parameter> &parameters) const;
    QString dateTimeFormat() const override { return QStringLiteral("yyyy-MM-ddTHH:mm:ss"); }
    QString dateFormat() const override { return QStringLiteral("yyyyMMdd"); }
};
