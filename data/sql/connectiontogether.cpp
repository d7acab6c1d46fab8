// How statements travel together: named placeholders made positional, a
// command riding with the next statement, batches sent in one round trip, and
// the reads an action names ahead (ReadAhead).
#include "sql/connection.h"
#include "sql/pgdriver.h"
#include "sql/sqlscanner.h"

#include <QSqlDriver>
#include <QSqlError>
#include <utility>

namespace {

/// \a sql with "?" for its ":name" placeholders, and \a values in their order.
SqlStatement positional(const QString &sql, const QVariantMap &values)
{
    QStringList names;
    // The scanner returns the placeholder names in the order they occur. Each name's value is
    // looked up bare first, then with a ":" prefix. So ":id" with {"id": 5} gives values [5], and
    // a name found under neither spelling gets an invalid QVariant.
    SqlStatement st{SqlScanner::toPositional(sql, &names), {}};
    for (const QString &name : std::as_const(names))
        st.values << (values.contains(name) ? values.value(name) : values.value(QLatin1Char(':') + name));
    return st;
}

} // namespace

QSqlQuery Connection::executeNamed(const QString &sql, const QVariantMap &values)
{
    checkUsable(sql);
    // With no values there is nothing to bind, so the text goes through execute() unprepared.
    if (values.isEmpty())
        return execute(sql);
    // Read ahead by its positional form; the server receives that form either way.
    if (m_readAheadDepth > 0 && sendsTogether()) {
        const SqlStatement st = positional(sql, values);
        return execute(st.sql, st.values);
    }
    QSqlQuery q = newQuery();
    StatementScope scope(*this);
    if (!q.prepare(sql))
        throw errorFor(q);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Map keys are accepted with or without the colon: "id" is bound as ":id".
        const QString key = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
        q.bindValue(key, it.value());
    }
    if (!run(q))
        throw errorFor(q);
    return q;
}

QSqlQuery Connection::executeAfter(const QString &command, const QString &sql, const QVariantList &values)
{
    auto *pg = dynamic_cast<PgDriver *>(database().driver());
    // Without the PgDriver, the command and the statement go to the server as two separate
    // executions.
    if (!pg) {
        execute(command);
        return execute(sql, values);
    }
    checkUsable(command);
    StatementScope scope(*this);
    sending(command);
    // The flag is set and the command is queued with sendFirst() before execute() runs. That way
    // the command goes out together with the statement execute() sends next.
    m_nextSharesWait = true;
    const QByteArray first = command.toUtf8();
    pg->sendFirst(first);
    try {
        return execute(sql, values);
    } catch (...) {
        // The flag is cleared and takeBackFirst() gets the queued command back, so that it does
        // not ride along with a later, unrelated statement.
        m_nextSharesWait = false;
        pg->takeBackFirst(first);
        throw;
    }
}

void Connection::rollbackWithNext()
{
    auto *pg = dynamic_cast<PgDriver *>(database().driver());
    if (!pg) {
        execute(QStringLiteral("ROLLBACK"));
        return;
    }
    // On the PgDriver, the ROLLBACK is only announced through sending() here and then handed to
    // the driver's rollbackWithNext(). The fallback above runs it at once instead.
    sending(QStringLiteral("ROLLBACK"), false);
    pg->rollbackWithNext();
}

bool Connection::sendsTogether() const
{
    return dynamic_cast<const PgDriver *>(database().driver()) != nullptr;
}

QVector<QSqlQuery> Connection::executeTogether(const QVector<Statement> &statements)
{
    QVector<QSqlQuery> queries;
    if (statements.isEmpty())
        return queries;
    checkUsable(statements.first().sql);
    StatementScope scope(*this);
    auto *pg = dynamic_cast<PgDriver *>(database().driver());
    if (!pg) {
        queries.reserve(statements.size());
        for (const Statement &st : statements) {
            QSqlQuery q = newQuery();
            q.setForwardOnly(false);
            // A failed prepare or run does not throw here. The query is still appended so that
            // queries[i] always answers statements[i], and the caller has to check isActive().
            if (q.prepare(st.sql)) {
                for (int i = 0; i < st.values.size(); ++i)
                    q.bindValue(i, st.values.at(i));
                run(q);
            }
            queries.append(q);
        }
        return queries;
    }
    QVector<PgStatement> batch;
    batch.reserve(statements.size());
    // Reads named ahead go first, their answers kept for when they are asked.
    QList<ReadAhead::Read> ahead;
    // Waiting reads are taken only when the first statement can carry them, as carriesReadAhead()
    // decides.
    if (m_readAheadDepth > 0 && m_readAhead.hasWaiting() && carriesReadAhead(statements.first().sql))
        ahead = m_readAhead.takeWaiting({});
    for (const ReadAhead::Read &read : std::as_const(ahead)) {
        sending(read.sql, batch.isEmpty());
        batch.append({read.sql, read.values});
    }
    for (const Statement &st : statements) {
        sending(st.sql, batch.isEmpty());
        batch.append({st.sql, st.values});
    }
    queries = pg->runTogether(batch);
    for (QSqlQuery &q : queries)
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // The reads' answers come first in the result. With 2 reads and 3 statements, runTogether()
    // returns 5 queries: 0–1 are kept for later, and 2–4 go back to the caller.
    for (qsizetype i = 0; i < ahead.size(); ++i)
        m_readAhead.keep(ahead[i], std::move(queries[i]));
    if (ahead.isEmpty())
        return queries;
    QVector<QSqlQuery> own;
    own.reserve(statements.size());
    for (qsizetype i = ahead.size(); i < queries.size(); ++i)
        own.append(std::move(queries[i]));
    return own;
}

bool Connection::carriesReadAhead(const QString &sql) const
{
    // Outside any transaction, and not behind a command that the next
    // statement carries (a read-only begin): the answers are read as a
    // statement of its own would have read them.
    const auto *pg = dynamic_cast<const PgDriver *>(database().driver());
    if (!pg || m_inTransaction || pg->inTransaction() || pg->carriesCommands())
        return false;
    // After trimming, the first six characters decide. "  WITH x AS ..." and "select ..." both
    // qualify, while "UPDATE" does not.
    const QString start = sql.trimmed().left(6);
    return start.startsWith(QLatin1String("select"), Qt::CaseInsensitive)
        || start.startsWith(QLatin1String("with"), Qt::CaseInsensitive);
}

QSqlQuery Connection::executeWithReadAhead(const QString &sql, const QVariantList &values)
{
    const QList<ReadAhead::Read> ahead = m_readAhead.takeWaiting({sql, values});
    QVector<Statement> batch;
    batch.reserve(ahead.size() + 1);
    for (const ReadAhead::Read &read : ahead)
        batch.append({read.sql, read.values});
    batch.append({sql, values});
    // executeTogether() takes nothing more: the reads waiting were all taken.
    QVector<QSqlQuery> answers = executeTogether(batch);
    for (qsizetype i = 0; i < ahead.size(); ++i)
        m_readAhead.keep(ahead[i], std::move(answers[i]));
    // The caller's statement was appended last, so its answer is the last query.
    QSqlQuery q = std::move(answers.last());
    // executeTogether()'s fallback path does not throw, so an inactive query is turned into an
    // error here.
    if (!q.isActive())
        throw errorFor(q);
    return q;
}

QSqlQuery Connection::executeRows(const QString &sql, const QVariantList &values)
{
    // Waiting reads go out as a batch of their own before the statement, and their answers are
    // stored in m_readAhead. The statement itself then runs alone through execute().
    if (m_readAheadDepth > 0 && m_readAhead.hasWaiting() && carriesReadAhead(sql)) {
        const QList<ReadAhead::Read> ahead = m_readAhead.takeWaiting({});
        QVector<QSqlQuery> answers = executeTogether(QVector<Statement>(ahead.cbegin(), ahead.cend()));
        for (qsizetype i = 0; i < ahead.size(); ++i)
            m_readAhead.keep(ahead[i], std::move(answers[i]));
    }
    return execute(sql, values);
}

void Connection::readAhead(const QVector<Statement> &reads)
{
    // Outside any ReadAheadScope, or without the batching driver, requests are dropped rather than
    // queued.
    if (m_readAheadDepth == 0 || !sendsTogether())
        return;
    for (const Statement &read : reads)
        m_readAhead.want({read.sql, read.values});
}

void Connection::readAheadNamed(const QString &sql, const QVariantMap &values)
{
    readAhead({positional(sql, values)});
}

void Connection::readAheadColumnNames(const QString &table)
{
    // A table whose column names are already cached under qualify(table) needs no read.
    if (m_readAheadDepth == 0 || !sendsTogether() || m_columnNames.contains(qualify(table)))
        return;
    const Statement read = m_dialect->columnNamesRead(table);
    if (!read.sql.isEmpty())
        readAhead({read});
}

Connection::ReadAheadScope::ReadAheadScope(Connection &connection) : m_connection(connection)
{
    ++m_connection.m_readAheadDepth;
}

Connection::ReadAheadScope::~ReadAheadScope()
{
    // Scopes nest. Only the outermost one clears the stored answers: with two nested scopes, the
    // depth goes 2→1 and nothing is cleared, then 1→0 and everything is cleared.
    if (--m_connection.m_readAheadDepth == 0)
        m_connection.m_readAhead.clear();
}
