/*
 * Keeps reads queued for early sending, and the answers that came back, matched by exact SQL text
 * plus bound values. want() queues a read, takeWaiting() hands the whole queue to the sender once,
 * keep() stores each active result, and take() hands each answer out once. sending() runs before
 * any statement leaves and drops whatever that statement may make stale, finding the affected
 * reads by the table name in their text.
 */
#include "sql/readahead.h"

#include "sql/sqlscanner.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Text and bound values must both be equal, so the same query with another parameter counts as a
// different read.
bool same(const ReadAhead::Read &a, const ReadAhead::Read &b)
{
    return a.sql == b.sql && a.values == b.values;
}

/// Whether \a sql, named by its first words, reads without changing anything:
/// a query, or the begin and end of a read-only transaction.
bool onlyReads(const QString &simplified)
{
    // Matched against text with literals and comments removed and whitespace collapsed, so a query
    // opened by "(" or "WITH" counts; the two transaction forms must be the whole statement.
    static const QRegularExpression reading(
        QStringLiteral("^\\(*\\s*(select|with)\\b|^start transaction read only$|^rollback$"),
        QRegularExpression::CaseInsensitiveOption);
    return reading.match(simplified).hasMatch();
}

/// The table a single-row-change statement writes, without schema or quotes; empty for anything else.
QString writtenTable(const QString &simplified)
{
    // Example: "update dbo.customer set x = ?" captures customer, as does "insert into
    // customer(a)"; a change whose table this pattern cannot read gives empty, and sending() then
    // drops everything.
    static const QRegularExpression change(
        QStringLiteral("^(?:update|insert\\s+into|delete\\s+from)\\s+(?:[\\w\"\\[\\]]+\\.)?[\"\\[]?(\\w+)[\"\\]]?(?:\\s|\\(|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = change.match(simplified);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

void ReadAhead::want(const Read &read)
{
    for (const Read &r : std::as_const(m_waiting)) {
        if (same(r, read))
            return;
    }
    for (const Answer &a : std::as_const(m_answers)) {
        if (same(a.read, read))
            return;
    }
    m_waiting.append(read);
}

QList<ReadAhead::Read> ReadAhead::takeWaiting(const Read &sending)
{
    // exchange leaves the queue empty, so the same reads are not handed out a second time.
    QList<Read> reads = std::exchange(m_waiting, {});
    reads.removeIf([&](const Read &r) { return same(r, sending); });
    return reads;
}

void ReadAhead::keep(const Read &read, QSqlQuery &&answer)
{
    // A failed result is not kept, so take() misses and the statement runs again where it is asked
    // for.
    if (answer.isActive())
        m_answers.push_back({read, std::move(answer)});
}

std::optional<QSqlQuery> ReadAhead::take(const Read &read)
{
    for (auto it = m_answers.begin(); it != m_answers.end(); ++it) {
        if (same(it->read, read)) {
            QSqlQuery answer = std::move(it->query);
            m_answers.erase(it);
            return answer;
        }
    }
    return std::nullopt;
}

void ReadAhead::sending(const QString &sql)
{
    // Nothing held means nothing can go stale, so the text is not scanned.
    if (m_answers.empty() && m_waiting.isEmpty())
        return;
    const QString simplified = SqlScanner::withoutTextAndComments(sql).simplified();
    if (onlyReads(simplified))
        return;
    const QString table = writtenTable(simplified);
    if (table.isEmpty()) {
        clear();
        return;
    }
    // The word boundaries keep "customer" from matching "customer_note"; any kept read whose text
    // names the table anywhere is dropped, and a dropped read only costs running it again.
    const QRegularExpression named(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(table)),
                                   QRegularExpression::CaseInsensitiveOption
                                       | QRegularExpression::UseUnicodePropertiesOption);
    m_answers.erase(std::remove_if(m_answers.begin(), m_answers.end(),
                                   [&](const Answer &a) { return named.match(a.read.sql).hasMatch(); }),
                    m_answers.end());
    m_waiting.removeIf([&](const Read &r) { return named.match(r.sql).hasMatch(); });
}

void ReadAhead::clear()
{
    m_waiting.clear();
    m_answers.clear();
}
