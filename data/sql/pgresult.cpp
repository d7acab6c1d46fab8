/*
 * Runs one PostgreSQL statement through the driver's libpq connection and serves its rows to
 * QSqlQuery. reset() and exec() clean up, send through run(), and let takeFirst() sort the first
 * answer into one of four kinds: a whole result, a stream of single rows, a command's success, or
 * an error. In whole mode the fetch methods only move at() within m_result. In streaming mode each
 * step replaces m_result through streamNext(), so at() counts the rows seen so far while data()
 * always reads row 0. m_sent marks a statement still open on the connection; cleanup(),
 * detachFromResultSet() and the end of a stream close it through the driver's finish().
 */
#include "sql/pgresult.h"

#include "sql/pgdriver.h"
#include "sql/pgrows.h"
#include "sql/pgvalues.h"

#include <QSqlField>
#include <QSqlRecord>

// Lets QMetaType hold a pointer to the incomplete libpq type, so handle() can wrap m_result in a
// QVariant.
Q_DECLARE_OPAQUE_POINTER(PGresult *)
Q_DECLARE_METATYPE(PGresult *)

PgResult::PgResult(const PgDriver *driver) : QSqlResult(driver) {}

PgResult::~PgResult()
{
    cleanup();
}

const PgDriver *PgResult::pgDriver() const
{
    return static_cast<const PgDriver *>(driver());
}

QVariant PgResult::handle() const
{
    return QVariant::fromValue(m_result);
}

void PgResult::cleanup()
{
    // This must come before m_sent is cleared, or a statement still streaming rows would be left
    // open on the connection.
    if (m_sent && pgDriver())
        pgDriver()->finish(this);
    m_sent = false;
    m_streaming = false;
    if (m_result)
        PQclear(m_result);
    m_result = nullptr;
    m_whole = false;
    m_size = -1;
    // Puts the position back before the first row, so a reused query starts over.
    setAt(QSql::BeforeFirstRow);
    setActive(false);
}

bool PgResult::reset(const QString &sql)
{
    cleanup();
    // A plain statement is sent as simple, with no parameters.
    return run(sql.toUtf8(), {}, true);
}

bool PgResult::prepare(const QString &sql)
{
    cleanup();
    int count = 0;
    // Nothing reaches the server here; only the placeholders are rewritten, for example "a = ? and
    // b = ?" becomes "a = $1 and b = $2". The count is not used.
    m_prepared = PgValues::numberedPlaceholders(sql, &count).toUtf8();
    return true;
}

bool PgResult::exec()
{
    cleanup();
    return run(m_prepared, boundValues(), false);
}

bool PgResult::run(const QByteArray &sql, const QVariantList &values, bool simple)
{
    const PgDriver *driver = pgDriver();
    if (!driver || !driver->isOpen() || driver->isOpenError()) {
        setLastError(QSqlError(QStringLiteral("Driver not open"), QString(), QSqlError::ConnectionError));
        return false;
    }
    // Checked before sending, so a text holding a NUL fails with the server's error instead of
    // being cut short.
    if (const QSqlError nul = PgValues::nulInText(values); nul.isValid()) {
        setLastError(nul);
        return false;
    }
    if (!driver->send(this, sql, values, simple, isForwardOnly())) {
        setLastError(driver->makeError(QStringLiteral("Unable to send query"), nullptr, QSqlError::StatementError));
        return false;
    }
    m_sent = true;
    // takeFirst() handles both answers send() can lead to: a whole PGRES_TUPLES_OK or a first
    // PGRES_SINGLE_TUPLE row.
    m_result = driver->nextResult(this);
    bool ok = takeFirst();
    if (!m_streaming) {
        // The rest of what the statement answered: for a script, a later
        // statement that failed makes the whole run fail, as it should.
        while (PGresult *r = driver->nextResult(this)) {
            // Only the first failure is recorded; every later result is still read and cleared,
            // until nextResult() returns null.
            if (ok && PQresultStatus(r) == PGRES_FATAL_ERROR) {
                setLastError(driver->makeError(QStringLiteral("Unable to create query"), r, QSqlError::StatementError));
                setActive(false);
                ok = false;
            }
            PQclear(r);
        }
        // All answers have been read, so nothing is left open and cleanup() must not call
        // finish().
        m_sent = false;
    }
    return ok;
}

bool PgResult::adopt(PGresult *result, const QString &sql)
{
    // Frees any earlier result; from here this object owns result, and cleanup() clears it later.
    // m_sent stays false, so finish() is never called for it.
    cleanup();
    setQuery(sql);
    m_result = result;
    return takeFirst();
}

bool PgResult::takeFirst()
{
    m_streaming = false;
    m_whole = false;
    m_size = -1;
    // A missing result counts as a fatal error and takes the default branch.
    switch (m_result ? PQresultStatus(m_result) : PGRES_FATAL_ERROR) {
    case PGRES_TUPLES_OK:
        m_whole = true;
        // The row count is given only to scrollable queries; a forward-only query reports -1 even
        // when it holds every row. For example, 5 rows give size() 5 only when the query is not
        // forward-only.
        m_size = isForwardOnly() ? -1 : PQntuples(m_result);
        setSelect(true);
        setActive(true);
        return true;
    // m_result holds just the first row; m_whole stays false and size stays -1.
    case PGRES_SINGLE_TUPLE:
        m_streaming = true;
        setSelect(true);
        setActive(true);
        return true;
    case PGRES_COMMAND_OK:
    // An empty statement counts as a success with no rows.
    case PGRES_EMPTY_QUERY:
        setSelect(false);
        setActive(true);
        return true;
    default:
        setSelect(false);
        setActive(false);
        if (const PgDriver *driver = pgDriver())
            setLastError(driver->makeError(QStringLiteral("Unable to create query"), m_result,
                                           QSqlError::StatementError));
        return false;
    }
}

bool PgResult::streamNext()
{
    if (!m_streaming)
        return false;
    // The row before is freed first, so a stream never holds more than one row.
    PQclear(m_result);
    m_result = pgDriver() ? pgDriver()->nextResult(this) : nullptr;
    const ExecStatusType status = m_result ? PQresultStatus(m_result) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE)
        return true;
    // Any other answer ends the stream. A PGRES_TUPLES_OK with no rows is the normal end; any
    // other status is recorded as the error.
    m_streaming = false;
    if (status != PGRES_TUPLES_OK && pgDriver())
        setLastError(pgDriver()->makeError(QStringLiteral("Unable to get result"), m_result,
                                           QSqlError::StatementError));
    if (m_sent && pgDriver())
        pgDriver()->finish(this);
    m_sent = false;
    if (!m_result) {
        // Keep a result to describe the columns by; the rows are over.
        setActive(status == PGRES_TUPLES_OK);
    }
    return false;
}

int PgResult::rowInResult() const
{
    // While streaming, the current row is always row 0 of m_result, whatever at() says.
    return m_whole ? at() : 0;
}

bool PgResult::fetch(int i)
{
    if (!isActive() || i < 0)
        return false;
    if (at() == i)
        return true;
    // A whole result allows any row, in any order.
    if (m_whole) {
        if (i >= PQntuples(m_result))
            return false;
        setAt(i);
        return true;
    }
    // A streamed row is gone once passed, so going back fails.
    if (i < at())
        return false;
    // Steps forward one row at a time: from row 2, fetch(5) calls fetchNext() three times.
    while (at() < i)
        if (!fetchNext())
            return false;
    return true;
}

bool PgResult::fetchFirst()
{
    if (!isActive() || !m_result)
        return false;
    if (at() == 0)
        return true;
    // While streaming, row 0 is still in m_result only while the query stands before the first
    // row; after a move it has been freed.
    if (m_whole || at() == QSql::BeforeFirstRow) {
        if (PQntuples(m_result) == 0)
            return false;
        setAt(0);
        return true;
    }
    return false;
}

bool PgResult::fetchLast()
{
    if (!isActive() || !m_result)
        return false;
    if (m_whole) {
        const int n = PQntuples(m_result);
        if (n == 0)
            return false;
        setAt(n - 1);
        return true;
    }
    if (at() == QSql::AfterLastRow)
        return false;
    if (at() == QSql::BeforeFirstRow && !fetchFirst())
        return false;
    // A failed fetchNext() leaves at() unchanged, so last ends on the final row read.
    int last = at();
    while (fetchNext())
        last = at();
    setAt(last);
    return true;
}

bool PgResult::fetchNext()
{
    if (!isActive() || !m_result)
        return false;
    const int current = at();
    if (current == QSql::AfterLastRow)
        return false;
    // The first row is already in m_result, so no new read is needed.
    if (current == QSql::BeforeFirstRow)
        return fetchFirst();
    if (m_whole) {
        if (current + 1 >= PQntuples(m_result))
            return false;
        setAt(current + 1);
        return true;
    }
    // Loads the next row into m_result; at() goes on counting the rows read.
    if (!streamNext())
        return false;
    setAt(current + 1);
    return true;
}

QVariant PgResult::data(int i)
{
    if (!m_result || i < 0 || i >= PQnfields(m_result))
        return QVariant();
    const int row = rowInResult();
    const unsigned oid = PQftype(m_result, i);
    // A null keeps its column's type, as a null QVariant of that meta type.
    if (PQgetisnull(m_result, row, i))
        return QVariant(PgValues::metaTypeOf(oid), nullptr);
    return PgValues::valueOf(PQgetvalue(m_result, row, i), oid, numericalPrecisionPolicy());
}

bool PgResult::isNull(int i)
{
    return !m_result || PQgetisnull(m_result, rowInResult(), i);
}

int PgResult::size()
{
    return m_size;
}

int PgResult::numRowsAffected()
{
    if (!m_result)
        return -1;
    // The server's count comes as text; a command that reports no count gives an empty text, which
    // becomes 0.
    const char *tuples = PQcmdTuples(m_result);
    return QByteArray::fromRawData(tuples, qstrlen(tuples)).toInt();
}

QSqlRecord PgResult::record() const
{
    QSqlRecord info;
    if (!isActive() || !isSelect() || !m_result)
        return info;
    const int count = PQnfields(m_result);
    for (int i = 0; i < count; ++i)
        info.append(PgValues::fieldOf(m_result, i));
    return info;
}

QVariant PgResult::lastInsertId() const
{
    // Rows written by the program read their keys back with RETURNING.
    return QVariant();
}

// Ends the open statement but keeps m_result, so the current row can still be read.
void PgResult::detachFromResultSet()
{
    if (m_sent && pgDriver())
        pgDriver()->finish(this);
    m_sent = false;
    m_streaming = false;
}

bool PgResult::readRows(Connection &connection, RowStore &store)
{
    // Only a select standing on its first row can be handed over, since PgRows starts from the
    // current row.
    if (at() != 0 || !isActive() || !isSelect() || !m_result)
        return false;
    return PgRows::read(connection, *this, store);
}

DbError::Diagnostics PgResult::diagnostics() const
{
    DbError::Diagnostics d;
    // Only a failed statement carries these fields.
    if (!m_result || PQresultStatus(m_result) != PGRES_FATAL_ERROR)
        return d;
    // A field the server did not send comes back as a null pointer and becomes an empty string.
    auto field = [this](int code) { return QString::fromUtf8(PQresultErrorField(m_result, code)); };
    d.constraint = field(PG_DIAG_CONSTRAINT_NAME);
    d.table = field(PG_DIAG_TABLE_NAME);
    d.column = field(PG_DIAG_COLUMN_NAME);
    d.detail = field(PG_DIAG_MESSAGE_DETAIL);
    return d;
}
