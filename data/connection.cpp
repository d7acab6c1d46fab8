/*
 * Wraps one named Qt database connection. mapToQt() turns an OLE DB style connection string into
 * Qt driver parameters for SQLite, PostgreSQL or SQL Server through FreeTDS. open() registers or
 * reuses the named connection, applies those parameters and sets per-backend session options.
 * execute() and executeNamed() run statements with bound values, and the transaction calls keep
 * m_inTransaction in step with the driver. Failures become DbError, and connectionLost() separates
 * a dropped server from an ordinary statement error. setConnectionString() must come before
 * open(), and every statement call throws until open() succeeds.
 */
#include "connection.h"
#include "connectionstring.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>

namespace {

// Each Connection takes the next number atomically, so connections created on any thread get
// distinct Qt connection names.
QAtomicInt connectionCounter;

/// ODBC connection-string values with ';', '{' or '}' go in braces.
QString odbcValue(const QString &value)
{
    // A value is left as it is only when it has none of the three characters and no blanks at
    // either end. For example "a;b" becomes "{a;b}" and "x}y" becomes "{x}}y}"; only '}' is
    // doubled inside the braces.
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{'))
        && !value.contains(QLatin1Char('}')) && value.trimmed() == value)
        return value;
    QString inner = value;
    inner.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + inner + QLatin1Char('}');
}

QString lostConnectionText()
{
    return QStringLiteral("與資料庫的連接已中斷，請檢查網路或伺服器後重新啟動程式。");
}

/// Whether \a error (the last failure on \a db) means the server is gone.
///
/// Drivers report a dropped connection as an ordinary statement error, with
/// the server's last words ("terminating connection due to administrator
/// command") or with no text at all (a failed commit), and they never
/// reconnect. So: SQLSTATE class 08 and the shutdown codes say it outright;
/// otherwise a trivial probe decides. A PostgreSQL transaction that an earlier
/// error aborted refuses the probe with 25P02, and that connection is alive.
bool connectionLost(const QSqlDatabase &db, const QSqlError &error)
{
    // The code is checked before anything else, so these errors never cost a probe round trip.
    const QString code = error.nativeErrorCode();
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
        || code == QLatin1String("57P03"))
        return true;
    // A handle that is no longer open counts as lost without probing.
    if (!db.isOpen())
        return true;
    // The probe runs on the same connection. If it succeeds, the failure was the statement's own.
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT 1")))
        return false;
    // Any probe failure other than the aborted-transaction code counts as a lost connection.
    return probe.lastError().nativeErrorCode() != QLatin1String("25P02");
}

} // namespace

// fetchAndAddRelaxed returns the value before the increment, so the first connection is named
// "tavren-0".
Connection::Connection(QObject *parent)
    : QObject(parent),
      m_name(QStringLiteral("tavren-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

// close() runs first, emitting connectionChanged(false) if the connection was open, and only then
// is the name unregistered from Qt.
Connection::~Connection()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
}

ConnectionParams Connection::mapToQt(const QString &connectionString)
{
    const ConnectionString cs = ConnectionString::parse(connectionString);
    const QString provider = cs.value(QStringLiteral("Provider")).trimmed();
    const QString source = cs.value(QStringLiteral("Data Source"));
    ConnectionParams p;
    p.user = cs.value(QStringLiteral("User ID"));
    p.password = cs.value(QStringLiteral("Password"));

    // The provider comparison ignores case and surrounding blanks. User ID and Password, read
    // above, are cleared for SQLite.
    if (provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) {
        p.backend = Backend::SQLite;
        p.driver = QStringLiteral("QSQLITE");
        p.databaseName = source;
        p.user.clear();
        p.password.clear();
        // Waits up to 5000 ms for another writer's lock instead of failing at once.
        p.options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
        return p;
    }
    if (provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
        p.backend = Backend::PostgreSQL;
        p.driver = QStringLiteral("QPSQL");
        p.databaseName = cs.value(QStringLiteral("Initial Catalog"));
        // "host", "host:port", "[v6-address]" or "[v6-address]:port".
        QString host = source.trimmed();
        const int bracket = host.indexOf(QLatin1Char(']'));
        const int colon = host.lastIndexOf(QLatin1Char(':'));
        // With brackets, a colon after ']' marks a port: "[::1]:5432" gives port 5432 and host
        // "::1". Without brackets, exactly one colon is needed, so "db:5432" splits but a bare
        // "::1" stays whole. A port that is not a number leaves the host untouched.
        const bool hasPort = bracket >= 0 ? colon > bracket : (colon > 0 && host.count(QLatin1Char(':')) == 1);
        if (hasPort) {
            bool ok = false;
            const int port = host.mid(colon + 1).toInt(&ok);
            if (ok) {
                p.port = port;
                host.truncate(colon);
            }
        }
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        p.host = host;
        p.options = QStringLiteral("connect_timeout=10");
        return p;
    }
    if (provider.startsWith(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive)
        || provider.startsWith(QLatin1String("SQLNCLI"), Qt::CaseInsensitive)
        || provider.startsWith(QLatin1String("MSOLEDBSQL"), Qt::CaseInsensitive)) {
        // SQL Server through unixODBC and FreeTDS. "host,port" and "host\instance"
        // are the two SQL Server ways of naming a server; FreeTDS wants them apart.
        p.backend = Backend::SqlServer;
        p.driver = QStringLiteral("QODBC");
        QString server = source.trimmed();
        // Port 1433 is the default. "srv,1500" gives port 1500, and a non-numeric text after the
        // comma is dropped while the default port stays. "srv\SQLEXPRESS" gives an instance.
        int port = 1433;
        QString instance;
        const int comma = server.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            bool ok = false;
            const int parsed = server.mid(comma + 1).trimmed().toInt(&ok);
            if (ok)
                port = parsed;
            server.truncate(comma);
        }
        const int slash = server.indexOf(QLatin1Char('\\'));
        if (slash >= 0) {
            instance = server.mid(slash + 1);
            server.truncate(slash);
        }
        // "tcp:" asks SQL Server clients for TCP, the only way FreeTDS talks anyway;
        // "." and "(local)" are their names for this machine, unknown to the resolver.
        server = server.trimmed();
        if (server.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
            server = server.mid(4).trimmed();
        if (server == QLatin1String(".") || server.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
            server = QStringLiteral("localhost");
        p.host = server;
        // With an instance, the port is -1 and the connection string names INSTANCE instead of
        // PORT.
        p.port = instance.isEmpty() ? port : -1;
        QStringList parts;
        parts << QStringLiteral("DRIVER={FreeTDS}")
              << QStringLiteral("SERVER=") + odbcValue(server);
        if (instance.isEmpty())
            parts << QStringLiteral("PORT=%1").arg(port);
        else
            parts << QStringLiteral("INSTANCE=") + odbcValue(instance);
        parts << QStringLiteral("DATABASE=") + odbcValue(cs.value(QStringLiteral("Initial Catalog")))
              << QStringLiteral("UID=") + odbcValue(p.user)
              << QStringLiteral("PWD=") + odbcValue(p.password)
              << QStringLiteral("TDS_Version=7.4")
              << QStringLiteral("ClientCharset=UTF-8");
        // For QODBC, the database name carries the whole ODBC connection string. Every user-given
        // value in it passes through odbcValue().
        p.databaseName = parts.join(QLatin1Char(';'));
        p.options = QStringLiteral("SQL_ATTR_CONNECTION_TIMEOUT=10;SQL_ATTR_LOGIN_TIMEOUT=10");
        return p;
    }
    // Any other provider, an empty one included, is refused before anything is registered.
    throw DbError(QStringLiteral("不支援的資料提供者「%1」。").arg(provider), QString(), QString(),
                  DbError::Kind::Connection);
}

void Connection::setConnectionString(const QString &text)
{
    m_connectionString = text;
}

void Connection::open()
{
    // open() always closes first, so calling it again reconnects with the current connection
    // string.
    close();
    const ConnectionParams p = mapToQt(m_connectionString);
    if (!QSqlDatabase::isDriverAvailable(p.driver))
        throw DbError(QStringLiteral("找不到資料庫驅動程式 %1。").arg(p.driver), QString(), QString(),
                      DbError::Kind::Connection);
    // false keeps an existing registration from being opened before its parameters are set.
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(p.driver, m_name);
    // When the connection string switches backend, the old registration is dropped. db is reset
    // first so no copy of the handle is still alive when the name is removed.
    if (db.driverName() != p.driver) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        db = QSqlDatabase::addDatabase(p.driver, m_name);
    }
    db.setDatabaseName(p.databaseName);
    db.setHostName(p.host);
    db.setPort(p.port);
    db.setUserName(p.user);
    db.setPassword(p.password);
    db.setConnectOptions(p.options);
    // The SQLite file name is checked before db.open(), so a blank name never reaches the driver.
    if (p.backend == Backend::SQLite && p.databaseName.trimmed().isEmpty())
        throw DbError(QStringLiteral("沒有指定資料庫檔案。"), QString(), QString(), DbError::Kind::Connection);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        throw DbError(QStringLiteral("無法連接資料庫。"), error.text(), QString(), DbError::Kind::Connection,
                      error.nativeErrorCode());
    }
    m_backend = p.backend;
    // The table-name cache belongs to the previous database and is emptied on every open.
    m_tableNames.clear();
    if (m_backend == Backend::PostgreSQL) {
        QSqlQuery q(db);
        // dbo comes before public, the same order resolveTableName() prefers for unqualified
        // names.
        q.exec(QStringLiteral("SET search_path TO dbo, public"));
    } else if (m_backend == Backend::SQLite) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    }
    emit connectionChanged(true);
}

void Connection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen()) {
        db.close();
        // Closing ends the session, so no transaction is left marked open.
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

QString Connection::qualify(const QString &name) const
{
    return qualify(m_backend, name);
}

QString Connection::quoteName(const QString &name) const
{
    return quoteName(m_backend, name);
}

QString Connection::resolveTableName(const QString &name)
{
    const QString qualified = qualify(name);
    // Only PostgreSQL on a live connection is looked up; other backends get the qualified name
    // unchanged.
    if (m_backend != Backend::PostgreSQL || !connected())
        return qualified;
    const auto known = m_tableNames.constFind(qualified);
    if (known != m_tableNames.cend())
        return *known;
    const int dot = int(qualified.indexOf(QLatin1Char('.')));
    const QString schema = dot >= 0 ? qualified.left(dot).trimmed() : QString();
    const QString table = dot >= 0 ? qualified.mid(dot + 1).trimmed() : qualified;
    // Without a schema the search path decides: dbo first, then public.
    QSqlQuery q = execute(
        QStringLiteral("SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                       " WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND lower(c.relname) = lower(?)"
                       " AND (lower(n.nspname) = lower(?) OR (? = '' AND n.nspname IN ('dbo', 'public')))"
                       " ORDER BY (c.relname = ?) DESC, (n.nspname = ?) DESC, (n.nspname = 'dbo') DESC LIMIT 1"),
        {table, schema, schema, table, schema});
    // The query matches the name without regard to case and prefers, in order, an exact-case table
    // name, an exact-case schema, then dbo. For example, "I_USER" with no schema finds dbo.i_user
    // before public.i_user.
    if (!q.next())
        return qualified; // not remembered: the table may be created later
    // With a schema, the result is "schema.table" as the server spells both. Without one, only the
    // table name is returned, so the search path still decides the schema.
    const QString resolved =
        dot >= 0 ? q.value(0).toString() + QLatin1Char('.') + q.value(1).toString() : q.value(1).toString();
    // Only successful lookups are cached, keyed by the qualified name asked for.
    m_tableNames.insert(qualified, resolved);
    return resolved;
}

QString Connection::qualify(Backend backend, const QString &name)
{
    const QString trimmed = name.trimmed();
    // SQLite has no dbo schema, so "dbo.i_user" becomes "i_user". Any other prefix is kept.
    if (backend == Backend::SQLite && trimmed.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive))
        return trimmed.mid(4);
    return trimmed;
}

QString Connection::quoteName(Backend backend, const QString &name)
{
    // Each dot-separated part is quoted on its own, so "dbo.i_user" becomes "[dbo].[i_user]" on
    // SQL Server and "dbo"."i_user" elsewhere. A dot inside a name is therefore taken as a
    // separator.
    const QStringList parts = qualify(backend, name).split(QLatin1Char('.'));
    QStringList quoted;
    for (const QString &part : parts) {
        if (backend == Backend::SqlServer) {
            QString p = part;
            p.replace(QLatin1String("]"), QLatin1String("]]"));
            quoted << QLatin1Char('[') + p + QLatin1Char(']');
        } else {
            QString p = part;
            p.replace(QLatin1String("\""), QLatin1String("\"\""));
            quoted << QLatin1Char('"') + p + QLatin1Char('"');
        }
    }
    return quoted.join(QLatin1Char('.'));
}

QSqlQuery Connection::newQuery() const
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    // HighPrecision hands numeric columns back as strings instead of doubles, so decimal values
    // keep all their digits.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return q;
}

QSqlQuery Connection::execute(const QString &sql, const QVariantList &values)
{
    if (!connected())
        throw DbError(QStringLiteral("尚未連接資料庫。"), QString(), sql, DbError::Kind::Connection);
    QSqlQuery q = newQuery();
    // Without values the text runs as it is: the PostgreSQL driver prepares every
    // statement it is asked to prepare, and the server cannot prepare DDL or CALL.
    if (values.isEmpty()) {
        if (!q.exec(sql))
            throw errorFor(q);
        return q;
    }
    // Values bind by position, in the order of the '?' placeholders.
    if (!q.prepare(sql))
        throw errorFor(q);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        throw errorFor(q);
    return q;
}

QSqlQuery Connection::executeNamed(const QString &sql, const QVariantMap &values)
{
    if (!connected())
        throw DbError(QStringLiteral("尚未連接資料庫。"), QString(), sql, DbError::Kind::Connection);
    // With no values, the text runs unprepared through execute(), as with positional calls.
    if (values.isEmpty())
        return execute(sql);
    QSqlQuery q = newQuery();
    if (!q.prepare(sql))
        throw errorFor(q);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Keys work with or without the leading colon: "password" binds ":password".
        const QString key = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
        q.bindValue(key, it.value());
    }
    if (!q.exec())
        throw errorFor(q);
    return q;
}

void Connection::beginTransaction()
{
    if (!connected())
        throw DbError(QStringLiteral("尚未連接資料庫。"), QString(), QString(), DbError::Kind::Connection);
    QSqlDatabase db = database();
    if (!db.transaction()) {
        const QSqlError error = db.lastError();
        if (connectionLost(db, error))
            throw DbError(lostConnectionText(), error.text(), QString(), DbError::Kind::Connection,
                          error.nativeErrorCode());
        throw DbError(QStringLiteral("無法開始交易。"), error.text(), QString(), DbError::Kind::General,
                      error.nativeErrorCode());
    }
    m_inTransaction = true;
}

void Connection::commit()
{
    QSqlDatabase db = database();
    const bool ok = db.commit();
    // The flag is cleared whether the commit succeeds or fails, since the driver's transaction is
    // over either way.
    m_inTransaction = false;
    if (!ok) {
        const QSqlError error = db.lastError();
        if (connectionLost(db, error))
            throw DbError(lostConnectionText(), error.text(), QString(), DbError::Kind::Connection,
                          error.nativeErrorCode());
        throw DbError(QStringLiteral("無法提交交易，資料未保存。"), error.text(), QString(), DbError::Kind::General,
                      error.nativeErrorCode());
    }
}

void Connection::rollback()
{
    QSqlDatabase db = database();
    // Cleared before the attempt, so a failed rollback does not leave runInTransaction() trying
    // again.
    m_inTransaction = false;
    if (!db.rollback()) {
        const QSqlError error = db.lastError();
        if (connectionLost(db, error))
            throw DbError(lostConnectionText(), error.text(), QString(), DbError::Kind::Connection,
                          error.nativeErrorCode());
        throw DbError(QStringLiteral("無法回復交易。"), error.text(), QString(), DbError::Kind::General,
                      error.nativeErrorCode());
    }
}

void Connection::runInTransaction(const std::function<void()> &work)
{
    beginTransaction();
    try {
        work();
    } catch (...) {
        // The flag is false if work() committed or rolled back itself, or if the connection was
        // closed, and then no second rollback is tried.
        if (m_inTransaction) {
            try {
                rollback();
            } catch (const DbError &) {
                // The error that made us roll back is the one worth reporting.
            }
        }
        // The original exception is rethrown unchanged, even after a failed rollback.
        throw;
    }
    // commit() lies outside the try, so a failed commit throws without an explicit rollback.
    commit();
}

void Connection::checkAlive()
{
    QSqlDatabase db = database();
    // An empty QSqlError has no code, so only the open check and the probe decide.
    if (connectionLost(db, QSqlError()))
        throw DbError(lostConnectionText(), QString(), QString(), DbError::Kind::Connection);
}

DbError Connection::errorFor(const QSqlQuery &query, const QString &message)
{
    const QSqlError err = query.lastError();
    QString server = err.text().trimmed();
    const QString sql = query.lastQuery();
    if (connectionLost(database(), err))
        return DbError(lostConnectionText(), server, sql, DbError::Kind::Connection, err.nativeErrorCode());
    // Without a caller's message, the server's trimmed text follows the generic prefix.
    return DbError(message.isEmpty() ? QStringLiteral("資料庫操作失敗：") + server : message, server, sql,
                   DbError::Kind::General, err.nativeErrorCode());
}
