#include "sql/pgdriver.h"

#include "sql/pgresult.h"
#include "sql/pgvalues.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <cerrno>
#include <poll.h>
#include <utility>
#include <vector>

Q_DECLARE_OPAQUE_POINTER(PGconn *)
Q_DECLARE_METATYPE(PGconn *)

namespace {

/// Parameters of one statement in the form PQsendQueryParams takes.
struct Parameters
{
    explicit Parameters(const QVariantList &values)
    {
        texts.reserve(size_t(values.size()));
        for (const QVariant &v : values) {
            bool binary = false;
            texts.push_back(PgValues::parameter(v, &binary));
            formats.push_back(binary ? 1 : 0);
        }
        for (const QByteArray &t : texts) {
            pointers.push_back(t.isNull() ? nullptr : t.constData());
            lengths.push_back(int(t.size()));
        }
    }
    int count() const { return int(texts.size()); }

    std::vector<QByteArray> texts;
    std::vector<const char *> pointers;
    std::vector<int> lengths;
    std::vector<int> formats;
};

} // namespace

QString PgDriver::driverName()
{
    return QStringLiteral("TAVREN_PG");
}

PgDriver::PgDriver(QObject *parent) : QSqlDriver(parent) {}

PgDriver::~PgDriver()
{
    if (m_conn)
        PQfinish(m_conn);
}

bool PgDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case Transactions:
    case QuerySize:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case PositionalPlaceholders:
    case LowPrecisionNumbers:
        return true;
    default:
        return false;
    }
}

bool PgDriver::open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
                    const QString &options)
{
    close();
    // Keywords rather than one conninfo text: nothing in a value needs quoting.
    QList<QPair<QByteArray, QByteArray>> params;
    const auto add = [&params](const char *key, const QString &value) {
        if (!value.isEmpty())
            params.append({QByteArray(key), value.toUtf8()});
    };
    add("host", host);
    add("port", port > 0 ? QString::number(port) : QString());
    add("dbname", db);
    add("user", user);
    add("password", password);
    const QStringList pairs = options.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        const int eq = int(pair.indexOf(QLatin1Char('=')));
        if (eq > 0)
            params.append({pair.left(eq).trimmed().toUtf8(), pair.mid(eq + 1).trimmed().toUtf8()});
    }
    // What Qt's driver set after connecting, here in the start-up message:
    // UTF-8 text, ISO dates and the bytea text it read.
    params.append({QByteArrayLiteral("client_encoding"), QByteArrayLiteral("UTF8")});
    params.append({QByteArrayLiteral("options"), QByteArrayLiteral("-c DateStyle=ISO -c bytea_output=escape")});
    std::vector<const char *> keys, values;
    for (const auto &p : params) {
        keys.push_back(p.first.constData());
        values.push_back(p.second.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        setLastError(QSqlError(QStringLiteral("Unable to connect"), QString::fromUtf8(PQerrorMessage(m_conn)).trimmed(),
                               QSqlError::ConnectionError));
        PQfinish(m_conn);
        m_conn = nullptr;
        setOpenError(true);
        return false;
    }
    setOpen(true);
    setOpenError(false);
    return true;
}

void PgDriver::close()
{
    m_open = nullptr;
    m_inPipeline = false;
    m_first.clear();
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    setOpen(false);
    setOpenError(false);
}

QSqlResult *PgDriver::createResult() const
{
    return new PgResult(this);
}

QVariant PgDriver::handle() const
{
    return QVariant::fromValue(m_conn);
}

bool PgDriver::command(const char *sql, const QString &what)
{
    if (!isOpen()) {
        setLastError(QSqlError(what, QString(), QSqlError::TransactionError));
        return false;
    }
    drainOpenStatement();
    // Commands waiting for the next statement go first, in the same message.
    QByteArray text;
    for (const QByteArray &command : std::exchange(m_first, {}))
        text += command + "; ";
    text += sql;
    PGresult *result = PQexec(m_conn, text.constData());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    // A COMMIT in a transaction that an error aborted answers "ROLLBACK":
    // nothing was saved, and that is a failure.
    const bool rolledBack = ok && qstrcmp(sql, "COMMIT") == 0 && qstrcmp(PQcmdStatus(result), "ROLLBACK") == 0;
    if (!ok || rolledBack)
        setLastError(rolledBack ? QSqlError(what, QStringLiteral("伺服器已回復這個交易。"), QSqlError::TransactionError)
                                : makeError(what, result, QSqlError::TransactionError));
    PQclear(result);
    return ok && !rolledBack;
}

// The BEGIN waits for the transaction's first statement and goes in its round
// trip: a transaction costs its statements and the COMMIT, nothing more.
bool PgDriver::beginTransaction()
{
    if (!isOpen()) {
        setLastError(QSqlError(QStringLiteral("Could not begin transaction"), QString(),
                               QSqlError::TransactionError));
        return false;
    }
    // What the server said meanwhile is read without waiting: a session it
    // ended fails here, as a BEGIN sent at once would.
    // (Twice: the server's last words first, then the end of the stream.)
    if (!PQconsumeInput(m_conn) || !PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK) {
        setLastError(makeError(QStringLiteral("Could not begin transaction"), nullptr, QSqlError::TransactionError));
        return false;
    }
    m_first.append(QByteArrayLiteral("BEGIN"));
    return true;
}

bool PgDriver::inTransaction() const
{
    if (beginPending())
        return true;
    if (rollbackPending() || !m_conn)
        return false;
    // PQTRANS_ACTIVE is another statement still handing out rows, which is
    // read away before the next one; it says nothing of a block.
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

QByteArray PgDriver::lastTransactionCommand() const
{
    for (auto it = m_first.crbegin(); it != m_first.crend(); ++it) {
        if (*it == "BEGIN" || *it == "ROLLBACK")
            return *it;
    }
    return QByteArray();
}

bool PgDriver::commitTransaction()
{
    return command("COMMIT", QStringLiteral("Could not commit transaction"));
}

bool PgDriver::rollbackTransaction()
{
    // A transaction that never reached the server has nothing to roll back.
    if (!m_first.isEmpty() && m_first.constLast() == "BEGIN") {
        m_first.removeLast();
        return true;
    }
    return command("ROLLBACK", QStringLiteral("Could not rollback transaction"));
}

QString PgDriver::escapeIdentifier(const QString &identifier, IdentifierType) const
{
    if (identifier.isEmpty() || isIdentifierEscaped(identifier, TableName))
        return identifier;
    QString quoted = identifier;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    quoted.replace(QLatin1Char('.'), QLatin1String("\".\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void PgDriver::drainOpenStatement() const
{
    if (!m_open || !m_conn)
        return;
    while (PGresult *r = PQgetResult(m_conn))
        PQclear(r);
    endPipeline();
    const_cast<PgResult *>(m_open)->m_streaming = false;
    const_cast<PgResult *>(m_open)->m_sent = false;
    m_open = nullptr;
}

void PgDriver::endPipeline() const
{
    if (!m_inPipeline)
        return;
    m_inPipeline = false;
    // Up to the end marker: statements skipped after a failure each answer
    // and end with a null of their own on the way.
    for (int nulls = 0; nulls < 8 && PQstatus(m_conn) == CONNECTION_OK;) {
        PGresult *r = PQgetResult(m_conn);
        if (!r) {
            ++nulls;
            continue;
        }
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync)
            break;
    }
    PQexitPipelineMode(m_conn);
}

bool PgDriver::sendAfterFirst(const QByteArray &sql, const QVariantList &values, bool simple, bool singleRow) const
{
    const QList<QByteArray> first = std::exchange(m_first, {});
    // Text without values runs as written, "?" included, as a simple query
    // would; in a pipeline it goes as one statement of the extended protocol.
    Q_UNUSED(simple);
    const QByteArray &text = sql;
    const Parameters p(values);
    bool sent = PQenterPipelineMode(m_conn);
    for (const QByteArray &command : first)
        sent = sent && PQsendQueryParams(m_conn, command.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    sent = sent
        && PQsendQueryParams(m_conn, text.constData(), p.count(), nullptr, p.pointers.data(), p.lengths.data(),
                             p.formats.data(), 0);
    if (sent && singleRow)
        PQsetSingleRowMode(m_conn);
    sent = sent && PQpipelineSync(m_conn);
    if (!sent) {
        if (PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF) {
            while (PGresult *r = PQgetResult(m_conn))
                PQclear(r);
            PQexitPipelineMode(m_conn);
        }
        return false;
    }
    m_inPipeline = true;
    m_singleRowSet = false;
    // The commands' own answers; the statement's follow for its owner.
    bool ok = true;
    QSqlError failure;
    for (int i = 0; i < first.size(); ++i) {
        PGresult *answer = PQgetResult(m_conn);
        if (ok && (!answer || PQresultStatus(answer) != PGRES_COMMAND_OK)) {
            ok = false;
            failure = makeError(QStringLiteral("Unable to create query"), answer, QSqlError::StatementError);
        }
        if (!answer)
            break;
        PQclear(answer);
        while (PGresult *r = PQgetResult(m_conn))
            PQclear(r);
    }
    if (!ok) {
        // What was skipped: read it away and report the command's failure.
        endPipeline();
        m_firstFailure = failure;
        return false;
    }
    return true;
}

bool PgDriver::send(PgResult *owner, const QByteArray &sql, const QVariantList &values, bool simple,
                    bool singleRow) const
{
    if (!m_conn)
        return false;
    drainOpenStatement();
    m_firstFailure = QSqlError();
    if (!m_first.isEmpty()) {
        if (!sendAfterFirst(sql, values, simple, singleRow))
            return false;
        m_open = owner;
        return true;
    }
    int sent = 0;
    if (simple) {
        sent = PQsendQuery(m_conn, sql.constData());
    } else {
        const Parameters p(values);
        sent = PQsendQueryParams(m_conn, sql.constData(), p.count(), nullptr, p.pointers.data(), p.lengths.data(),
                                 p.formats.data(), 0);
    }
    if (!sent)
        return false;
    m_singleRowSet = singleRow && PQsetSingleRowMode(m_conn);
    m_open = owner;
    return true;
}

PGresult *PgDriver::nextResult(const PgResult *owner) const
{
    if (!m_conn || m_open != owner)
        return nullptr;
    PGresult *r = PQgetResult(m_conn);
    if (!r) {
        endPipeline();
        m_open = nullptr;
    }
    return r;
}

void PgDriver::finish(const PgResult *owner) const
{
    if (m_open == owner)
        drainOpenStatement();
}

QSqlError PgDriver::makeError(const QString &what, const PGresult *result, QSqlError::ErrorType type) const
{
    if (!result && m_firstFailure.isValid())
        return m_firstFailure;
    QString message = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn)).trimmed();
    if (message.isEmpty() && m_conn)
        message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    QString code;
    if (result) {
        code = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        if (!code.isEmpty())
            message += QStringLiteral("(%1)").arg(code);
    }
    return QSqlError(what, message, type, code);
}

bool PgDriver::flushAll() const
{
    // Non-blocking while the batch goes out: the server answers the first
    // statements while later ones are still being sent, and those answers are
    // taken in as they come, so neither side waits on a full socket.
    for (;;) {
        const int left = PQflush(m_conn);
        if (left == 0)
            return true;
        if (left < 0)
            return false;
        pollfd fd{PQsocket(m_conn), POLLIN | POLLOUT, 0};
        if (::poll(&fd, 1, -1) < 0 && errno != EINTR)
            return false;
        if ((fd.revents & POLLIN) && !PQconsumeInput(m_conn))
            return false;
        if (fd.revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
    }
}

QVector<QSqlQuery> PgDriver::runTogether(const QVector<PgStatement> &statements) const
{
    QVector<QSqlQuery> queries;
    queries.reserve(statements.size());
    std::vector<PGresult *> answers(size_t(statements.size()), nullptr);
    drainOpenStatement();
    bool sent = m_conn && PQsetnonblocking(m_conn, 1) == 0 && PQenterPipelineMode(m_conn);
    // libpq resets single-row mode when a statement is sent outside a
    // pipeline, not inside one: after a streamed statement the first
    // statement of the pipeline would stream too. An empty statement takes
    // that mode first, in the same round trip.
    // Commands waiting for the next statement go first, each in a segment
    // of its own so that one failing leaves the batch alone.
    const QList<QByteArray> first = std::exchange(m_first, {});
    for (const QByteArray &command : first)
        sent = sent && PQsendQueryParams(m_conn, command.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)
            && PQpipelineSync(m_conn);
    const bool absorb = sent && m_singleRowSet && first.isEmpty();
    if (absorb)
        sent = PQsendQueryParams(m_conn, "", 0, nullptr, nullptr, nullptr, nullptr, 0);
    m_singleRowSet = false;
    int sentCount = 0;
    for (int i = 0; sent && i < statements.size(); ++i) {
        int count = 0;
        const QByteArray sql = PgValues::numberedPlaceholders(statements[i].sql, &count).toUtf8();
        // A value the server cannot take is not sent: the statement goes
        // without values, fails, and reports the server's error for it.
        const bool nul = PgValues::nulInText(statements[i].values).isValid();
        const Parameters p(nul ? QVariantList() : statements[i].values);
        // Each statement is its own segment: one that fails does not abort the others.
        sent = PQsendQueryParams(m_conn, sql.constData(), p.count(), nullptr, p.pointers.data(), p.lengths.data(),
                                 p.formats.data(), 0)
            && PQpipelineSync(m_conn);
        if (sent)
            ++sentCount;
    }
    sent = sent && flushAll();
    if (m_conn)
        PQsetnonblocking(m_conn, 0);
    const QSqlError sendError = sent ? QSqlError()
                                     : makeError(QStringLiteral("Unable to send query"), nullptr,
                                                 QSqlError::StatementError);
    for (int i = 0; sent && i < first.size(); ++i) {
        while (PGresult *r = PQgetResult(m_conn))
            PQclear(r);
        if (PGresult *sync = PQgetResult(m_conn))
            PQclear(sync);
    }
    if (absorb) {
        while (PGresult *r = PQgetResult(m_conn))
            PQclear(r);
    }
    for (int i = 0; sent && i < sentCount; ++i) {
        // The statement's results up to the end marker, then its sync.
        while (PGresult *r = PQgetResult(m_conn)) {
            if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            if (!answers[size_t(i)])
                answers[size_t(i)] = r;
            else
                PQclear(r);
            if (PQstatus(m_conn) == CONNECTION_BAD)
                break;
        }
        if (answers[size_t(i)]) {
            if (PGresult *sync = PQgetResult(m_conn))
                PQclear(sync);
        }
    }
    if (m_conn && PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF && !PQexitPipelineMode(m_conn)) {
        // Something is still pending: read it away and leave pipeline mode.
        while (PGresult *r = PQgetResult(m_conn))
            PQclear(r);
        PQexitPipelineMode(m_conn);
    }
    for (int i = 0; i < statements.size(); ++i) {
        auto *result = static_cast<PgResult *>(createResult());
        PGresult *answer = answers[size_t(i)];
        if (const QSqlError nul = PgValues::nulInText(statements[i].values); nul.isValid()) {
            if (answer)
                PQclear(answer);
            result->setQuery(statements[i].sql);
            result->setLastError(nul);
        } else if (answer) {
            result->adopt(answer, statements[i].sql);
        } else {
            result->setQuery(statements[i].sql);
            result->setLastError(sendError.isValid() ? sendError
                                                     : makeError(QStringLiteral("Unable to get result"), nullptr,
                                                                 QSqlError::StatementError));
        }
        queries.append(QSqlQuery(result));
    }
    return queries;
}
