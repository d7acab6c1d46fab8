/*
 * Decides whether a detail's select can be read on demand, rewrites it as a derived table narrowed
 * to chosen documents' link values, and builds the statements that read those documents or test
 * the wrapping on the server. prepare() fills the inner select and the moved ORDER BY that
 * statementFor() and probeFor() wrap, so it must run first; fallBack() turns the mode off once the
 * dataset is open. probeReason() chains the static checks with a server probe.
 */
#include "dataset/detailondemand.h"

#include "dataset/datasetfetcher.h"
#include "dataset/datasetstatement.h"
#include "sql/connection.h"
#include "sql/derivedtable.h"
#include "sql/sqldialect.h"
#include "sql/sqlscanner.h"

QString DetailOnDemand::wholeReadReason(const DatasetStatement &statement, bool linkedByRows,
                                        const SqlDialect &dialect)
{
    // Checks run in order and the first that fails gives the reason; the SQL checks only run for a
    // query linked by rows.
    if (statement.kind != Dataset::Kind::Query)
        return QStringLiteral("不是查詢。");
    if (!linkedByRows)
        return QStringLiteral("沒有連結欄位，或以參數連結表頭（每張單據本來就各讀一次）。");
    return wholeReadReason(statement.sql, dialect);
}

QString DetailOnDemand::wholeReadReason(const QString &sql, const SqlDialect &dialect)
{
    // Named parameters are refused before any rewriting of the text.
    if (!SqlScanner::parameterNames(sql).isEmpty())
        return QStringLiteral("查詢含有參數。");
    // The same conversion prepare() applies, so the checks judge the text that would be wrapped.
    const QString text = SqlScanner::toPositional(sql, nullptr, !dialect.hasOwners());
    const QString refusal = dialect.readOnlyRefusal(text);
    if (!refusal.isEmpty())
        return QStringLiteral("不是只讀取資料的單一查詢：") + refusal;
    // An empty refusal here means the select can be read on demand.
    return dialect.derivedTableRefusal(dialect.readOnlyStatement(text));
}

namespace {

/// \a sql without its comments: the same statement to the server, and none
/// of a comment's quote marks left for a driver that looks for "?" placeholders
/// outside quoted text without knowing comments.
QString withoutComments(const QString &sql)
{
    QString out;
    const QVector<SqlScanner::Token> tokens = SqlScanner::tokens(sql);
    for (const SqlScanner::Token &t : tokens)
        out += t.kind == SqlScanner::Kind::Comment ? QStringLiteral(" ") : sql.mid(t.start, t.length);
    return out;
}

} // namespace

void DetailOnDemand::prepare(const DatasetStatement &statement, bool linkedByRows, const SqlDialect &dialect)
{
    // Earlier state is reset first, so an unwanted or refused select leaves active false and
    // nothing loaded.
    active = false;
    loaded.clear();
    m_inner.clear();
    m_orderBy.clear();
    if (!wanted)
        return;
    reason = wholeReadReason(statement, linkedByRows, dialect);
    if (!reason.isEmpty())
        return;
    const QString text = SqlScanner::toPositional(statement.sql, nullptr, !dialect.hasOwners());
    // When the select cannot be split into its body and ORDER BY, active stays false.
    if (!DerivedTable::split(withoutComments(dialect.readOnlyStatement(text)), &m_inner, &m_orderBy))
        return;
    active = true;
}

void DetailOnDemand::fallBack(const QString &why)
{
    active = false;
    reason = why;
    loaded.clear();
}

DatasetStatement DetailOnDemand::statementFor(const DatasetStatement &base, const SqlDialect &dialect,
                                              const QStringList &columns,
                                              const QVector<QVariantList> &documents) const
{
    DatasetStatement wrapped;
    wrapped.kind = Dataset::Kind::Query;
    wrapped.readOnly = base.readOnly;
    wrapped.positional = true;
    // anyOf() appends the bound values to the statement's positional values while returning the
    // condition that uses them.
    const QString condition = DerivedTable::anyOf(dialect, columns, documents, wrapped.positionalValues);
    wrapped.sql = DerivedTable::select(m_inner, m_orderBy, condition);
    return wrapped;
}

DatasetStatement DetailOnDemand::probeFor(const DatasetStatement &base,
                                          const QStringList &columns) const
{
    DatasetStatement probe;
    probe.kind = Dataset::Kind::Query;
    probe.readOnly = base.readOnly;
    probe.positional = true;
    QStringList terms;
    for (const QString &column : columns)
        terms << QStringLiteral("d.") + column + QStringLiteral(" IS NULL");
    // The false term keeps the probe from returning a row, while each "d.column IS NULL" still
    // makes the server resolve that link column in the derived table; for one column a it reads
    // "d.a IS NULL AND 1 = 0".
    terms << QStringLiteral("1 = 0");
    probe.sql = DerivedTable::select(m_inner, m_orderBy, terms.join(QStringLiteral(" AND ")));
    return probe;
}

QString DetailOnDemand::probeReason(Connection &connection, const QString &sql, const QStringList &linkColumns)
{
    const SqlDialect &dialect = connection.dialect();
    DatasetStatement base;
    base.setSql(sql);
    base.readOnly = true;
    // A throwaway instance with wanted set runs the same checks an opening dataset would.
    DetailOnDemand onDemand;
    onDemand.wanted = true;
    onDemand.prepare(base, true, dialect);
    if (!onDemand.active)
        return onDemand.reason;
    QStringList columns;
    for (const QString &column : linkColumns)
        columns << dialect.quoteIdentifier(column);
    try {
        DatasetStatement probe = onDemand.probeFor(base, columns);
        DatasetFetcher fetcher(connection, probe);
        QStringList names;
        for (const Field &f : fetcher.fields())
            names << f.name;
        // Only the result's field names are needed, taken from the fetcher without reading a row.
        const QString refusal = dialect.derivedColumnsRefusal(names);
        if (!refusal.isEmpty())
            return QStringLiteral("包成衍生資料表後無法執行：") + refusal;
    } catch (const DbError &error) {
        // A lost connection says nothing about the select, so it propagates; any other error
        // becomes the reason.
        if (error.kind() == DbError::Kind::Connection)
            throw;
        return QStringLiteral("包成衍生資料表後無法執行：") + error.message();
    }
    return QString();
}
