#include "sql/connection.h"
#include "sql/connectionstring.h"
#include "sql/pgdriver.h"
#include "sql/pgresult.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <utility>

namespace {

QAtomicInt connectionCounter;

/// Whether \a error (the last failure on \a db) means the server is gone.
///
/// Drivers report a dropped connection as an ordinary statement error, with
/// the server's last words ("terminating connection due to administrator
/// command") or with no text at all (a failed commit), and they never
/// reconnect. So: SQLSTATE class 08 and the shutdown codes say it outright;
/// otherwise a trivial probe decides (announced through \a sending). A
/// PostgreSQL transaction that an earlier error aborted refuses the probe with
/// 25P02, and that connection is alive.
bool serverGone(const QSqlDatabase &db, const QSqlError &error, const std::function<void(const QString &)> &sending)
{
    const QString code = error.nativeErrorCode();
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
        || code == QLatin1String("57P03"))
        return true;
    if (!db.isOpen())
        return true;
    QSqlQuery probe(db);
    const QString sql = QStringLiteral("SELECT 1");
    sending(sql);
    if (probe.exec(sql))
        return false;
    return probe.lastError().nativeErrorCode() != QLatin1String("25P02");
}

/// What \a sql, by its first word, may do to the tables' columns: nothing (a
/// query, a row change, a begin), end a transaction (which may undo a DDL in
/// it), or change them (DDL, a procedure call, a script, a SET of the search
/// path: anything not known to be harmless).
enum class ShapeEffect { None, EndsTransaction, Changes };

ShapeEffect shapeEffect(const QString &sql)
{
    int i = 0;
    const int n = int(sql.size());
    // Past blanks, comments and opening brackets to the first word.
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace() || c == QLatin1Char('(')) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && sql.at(j).isLetter())
        ++j;
    const QStringView word = QStringView(sql).mid(i, j - i);
    const auto is = [&](std::initializer_list<const char *> words) {
        for (const char *w : words) {
            if (word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    if (is({"select", "with", "insert", "update", "delete", "values", "begin", "start", "savepoint", "release"}))
        return ShapeEffect::None;
    if (is({"commit", "rollback", "end", "abort"}))
        return ShapeEffect::EndsTransaction;
    return ShapeEffect::Changes;
}

} // namespace

Connection::StatementScope::StatementScope(Connection &connection) : m_connection(connection)
{
    if (m_connection.m_statementDepth++ > 0)
        return;
    if (m_connection.m_deadline > 0 && m_connection.m_interrupter)
        m_connection.m_watchdog.arm(std::chrono::seconds(m_connection.m_deadline), m_connection.m_interrupter);
    emit m_connection.statementStarted();
}

Connection::StatementScope::~StatementScope()
{
    if (--m_connection.m_statementDepth > 0)
        return;
    m_connection.m_watchdog.disarm();
    emit m_connection.statementFinished();
}

Connection::Connection(QObject *parent)
    : QObject(parent),
      m_name(QStringLiteral("tavren-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

Connection::~Connection()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
}

ConnectionParams Connection::mapToQt(const QString &connectionString)
{
    const ConnectionString cs = ConnectionString::parse(connectionString);
    const QString provider = cs.value(QStringLiteral("Provider")).trimmed();
    const SqlDialect *dialect = SqlDialect::forProvider(provider);
    if (!dialect)
        throw DbError::connectionFault(QStringLiteral("不支援的資料提供者「%1」。").arg(provider));
    ConnectionParams p = dialect->connectionParams(cs);
    const QString deadline = cs.value(QStringLiteral("Command Timeout")).trimmed();
    if (!deadline.isEmpty()) {
        bool ok = false;
        const int seconds = deadline.toInt(&ok);
        if (!ok || seconds < 0)
            throw DbError::connectionFault(QStringLiteral("連接字串的 Command Timeout「%1」不是有效的秒數。").arg(deadline));
        p.statementDeadline = seconds;
    }
    return p;
}

void Connection::setConnectionString(const QString &text)
{
    m_connectionString = text;
}

void Connection::open()
{
    close();
    const ConnectionParams p = mapToQt(m_connectionString);
    const SqlDialect &dialect = SqlDialect::of(p.backend);
    // The program's own PostgreSQL driver is handed to the connection as an
    // object; Qt's drivers are found by name.
    const bool ownDriver = p.driver == PgDriver::driverName();
    if (!ownDriver && !QSqlDatabase::isDriverAvailable(p.driver))
        throw DbError::connectionFault(QStringLiteral("找不到資料庫驅動程式 %1。").arg(p.driver));
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    const bool sameDriver = db.isValid()
        && (ownDriver ? dynamic_cast<PgDriver *>(db.driver()) != nullptr : db.driverName() == p.driver);
    if (!sameDriver) {
        db = QSqlDatabase();
        if (QSqlDatabase::contains(m_name))
            QSqlDatabase::removeDatabase(m_name);
        db = ownDriver ? QSqlDatabase::addDatabase(new PgDriver, m_name) : QSqlDatabase::addDatabase(p.driver, m_name);
    }
    db.setDatabaseName(p.databaseName);
    db.setHostName(p.host);
    db.setPort(p.port);
    db.setUserName(p.user);
    db.setPassword(p.password);
    db.setConnectOptions(p.options);
    dialect.checkParams(p);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        throw DbError(QStringLiteral("無法連接資料庫。"), error.text(), QString(), DbError::Kind::Connection,
                      error.nativeErrorCode());
    }
    m_dialect = &dialect;
    m_lost = false;
    m_open = true;
    m_deadline = p.statementDeadline;
    m_watchdog.reset();
    m_tableNames.clear();
    forgetTableInfo();
    m_shapesChanged = false;
    try {
        m_dialect->setUpSession(*this);
    } catch (const DbError &) {
        db.close();
        m_open = false;
        throw;
    }
    m_interrupter = m_dialect->interrupter(db);
    emit connectionChanged(true);
}

void Connection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    m_interrupter = nullptr;
    m_open = false;
    forgetTableInfo();
    m_readAhead.clear();
    if (db.isOpen()) {
        db.close();
        m_inTransaction = false;
        emit connectionChanged(false);
    }
}

bool Connection::connected() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

QString Connection::resolveTableName(const QString &name)
{
    const QString qualified = qualify(name);
    if (!connected())
        return qualified;
    const auto known = m_tableNames.constFind(qualified);
    if (known != m_tableNames.cend())
        return *known;
    QVector<ColumnInfo> columns;
    const QString resolved = m_dialect->storedTableName(*this, qualified, &columns);
    if (resolved.isEmpty())
        return qualified; // not remembered: the table may be created later
    m_tableNames.insert(qualified, resolved);
    // Read with the name where the dialect can: tableColumns() of the name given back.
    if (!columns.isEmpty())
        m_tableColumns.insert(qualify(resolved), columns);
    return resolved;
}

QVector<ColumnInfo> Connection::tableColumns(const QString &table)
{
    // Keyed without resolving: on PostgreSQL a name that does not resolve is
    // looked up on every call, and the cache must not add statements of its own.
    const QString key = qualify(table);
    const auto known = m_tableColumns.constFind(key);
    if (known != m_tableColumns.cend())
        return *known;
    const QVector<ColumnInfo> columns = m_dialect->tableColumns(*this, table);
    if (!columns.isEmpty())
        m_tableColumns.insert(key, columns);
    return columns;
}

QStringList Connection::columnNames(const QString &table)
{
    const QString key = qualify(table);
    const auto known = m_columnNames.constFind(key);
    if (known != m_columnNames.cend())
        return *known;
    const QStringList names = m_dialect->columnNames(*this, table);
    if (!names.isEmpty())
        m_columnNames.insert(key, names);
    return names;
}

void Connection::forgetTableInfo()
{
    m_tableColumns.clear();
    m_columnNames.clear();
}

void Connection::sending(const QString &sql, bool waits)
{
    ++m_statementCount;
    if (waits && !std::exchange(m_nextSharesWait, false))
        ++m_roundTrips;
    emit statementSent(sql);
    m_readAhead.sending(sql);
    switch (shapeEffect(sql)) {
    case ShapeEffect::None:
        break;
    case ShapeEffect::EndsTransaction:
        // Columns read after a change in this transaction may be undone with
        // it; the read-only transactions of catalog queries end with a rollback
        // too, and keep them.
        if (m_shapesChanged)
            forgetTableInfo();
        m_shapesChanged = false;
        break;
    case ShapeEffect::Changes:
        forgetTableInfo();
        m_shapesChanged = m_shapesChanged || m_inTransaction;
        break;
    }
}

bool Connection::run(QSqlQuery &query)
{
    sending(query.lastQuery());
    return query.exec();
}

bool Connection::run(QSqlQuery &query, const QString &sql)
{
    sending(sql);
    return query.exec(sql);
}

QSqlQuery Connection::newQuery() const
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return q;
}

void Connection::checkUsable(const QString &sql)
{
    if (!connected()) {
        // The driver closes a connection it found broken; that is no close of ours.
        if (m_open)
            throw lostError(QString(), sql, QString());
        throw DbError::notConnected(sql);
    }
    if (m_lost)
        throw DbError::connectionFault(QStringLiteral("與資料庫的連接已中斷。"), sql);
}

QSqlQuery Connection::execute(const QString &sql, const QVariantList &values)
{
    checkUsable(sql);
    if (m_readAheadDepth > 0) {
        if (std::optional<QSqlQuery> answer = m_readAhead.take({sql, values}))
            return std::move(*answer);
        if (m_readAhead.hasWaiting() && carriesReadAhead(sql))
            return executeWithReadAhead(sql, values);
    }
    QSqlQuery q = newQuery();
    StatementScope scope(*this);
    // Without values the text runs as it is: the PostgreSQL driver prepares every
    // statement it is asked to prepare, and the server cannot prepare DDL or CALL.
    if (values.isEmpty()) {
        if (!run(q, sql))
            throw errorFor(q);
        return q;
    }
    if (!q.prepare(sql))
        throw errorFor(q);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!run(q))
        throw errorFor(q);
    return q;
}

void Connection::beginTransaction()
{
    checkUsable(QString());
    QSqlDatabase db = database();
    StatementScope scope(*this);
    // On PostgreSQL the BEGIN goes with the transaction's first statement.
    sending(QStringLiteral("BEGIN"), !dynamic_cast<PgDriver *>(db.driver()));
    if (!db.transaction()) {
        const QSqlError error = db.lastError();
        if (lostConnection(error))
            throw lostError(error.text(), QString(), error.nativeErrorCode());
        throw DbError(QStringLiteral("無法開始交易。"), error.text(), QString(), DbError::Kind::General,
                      error.nativeErrorCode());
    }
    m_inTransaction = true;
}

void Connection::beginWriteTransaction()
{
    const QString begin = m_dialect->beginForWrites();
    if (begin.isEmpty()) {
        beginTransaction();
        return;
    }
    execute(begin);
    m_inTransaction = true;
}

void Connection::commit()
{
    QSqlDatabase db = database();
    StatementScope scope(*this);
    sending(QStringLiteral("COMMIT"));
    const bool ok = db.commit();
    m_inTransaction = false;
    if (!ok) {
        const QSqlError error = db.lastError();
        if (lostConnection(error))
            throw lostError(error.text(), QString(), error.nativeErrorCode());
        throw DbError(QStringLiteral("無法提交交易，資料未保存。"), error.text(), QString(), DbError::Kind::General,
                      error.nativeErrorCode());
    }
}

void Connection::rollback()
{
    m_inTransaction = false;
    // The server rolled back whatever was open when the connection went.
    if (m_lost)
        return;
    QSqlDatabase db = database();
    StatementScope scope(*this);
    const auto *pg = dynamic_cast<const PgDriver *>(db.driver());
    sending(QStringLiteral("ROLLBACK"), !(pg && pg->beginPending()));
    if (!db.rollback()) {
        const QSqlError error = db.lastError();
        if (lostConnection(error))
            throw lostError(error.text(), QString(), error.nativeErrorCode());
        throw DbError(QStringLiteral("無法回復交易。"), error.text(), QString(), DbError::Kind::General,
                      error.nativeErrorCode());
    }
}

void Connection::runInTransaction(const std::function<void()> &work)
{
    beginTransaction();
    finishTransaction(work);
}

void Connection::runInWriteTransaction(const std::function<void()> &work)
{
    beginWriteTransaction();
    finishTransaction(work);
}

void Connection::finishTransaction(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        if (m_inTransaction) {
            try {
                rollback();
            } catch (const DbError &) {
                // The error that made us roll back is the one worth reporting.
            }
        }
        throw;
    }
    commit();
}

void Connection::checkAlive()
{
    if (m_lost || lostConnection(QSqlError()))
        throw lostError(QString(), QString(), QString());
}

DbError Connection::lostError(const QString &serverText, const QString &sql, const QString &nativeCode)
{
    const DbError error(lostText(), serverText, sql, DbError::Kind::Connection, nativeCode);
    if (!m_lost) {
        m_lost = true;
        m_inTransaction = false;
        emit connectionLost();
    }
    return error;
}

bool Connection::lostConnection(const QSqlError &error)
{
    // A connection the watchdog cut is gone whatever the driver says; the probe would only wait again.
    return m_watchdog.fired() || serverGone(database(), error, [this](const QString &sql) { sending(sql); });
}

QString Connection::lostText() const
{
    if (m_watchdog.fired())
        return QStringLiteral("資料庫伺服器超過 %1 秒沒有回應，已中斷連接；請檢查網路或伺服器。").arg(m_deadline);
    if (m_lost)
        return QStringLiteral("與資料庫的連接已中斷。");
    return QStringLiteral("與資料庫的連接已中斷，請檢查網路或伺服器。");
}

DbError Connection::errorFor(const QSqlQuery &query, const QString &message)
{
    DbError error = errorFor(query.lastError(), query.lastQuery(), message);
    // PostgreSQL names the constraint, table and column of a refusal field by field.
    if (const auto *pg = dynamic_cast<const PgResult *>(query.result()))
        error.setDiagnostics(pg->diagnostics());
    return error;
}

DbError Connection::errorFor(const QSqlError &err, const QString &sql, const QString &message)
{
    const QString server = err.text().trimmed();
    if (m_lost || lostConnection(err))
        return lostError(server, sql, err.nativeErrorCode());
    return DbError(message.isEmpty() ? QStringLiteral("資料庫操作失敗：") + server : message, server, sql,
                   DbError::Kind::General, err.nativeErrorCode());
}
