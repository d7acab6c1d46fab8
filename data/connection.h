#pragma once

#include "dberror.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

/// The database products the client can talk to.
enum class Backend { SQLite, PostgreSQL, SqlServer };

/// What a connection string turns into on the Qt SQL side.
///
/// Kept as plain data so that the mapping can be checked without a server
/// (there is no SQL Server on a developer's machine).
struct ConnectionParams
{
    Backend backend = Backend::SQLite;
    QString driver;        ///< Qt driver name: QSQLITE, QPSQL or QODBC
    QString databaseName;  ///< file (SQLite), database (PostgreSQL) or ODBC connection text
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString options;       ///< QSqlDatabase::setConnectOptions text
};

/// The program's one database connection.
///
/// It takes the stored connection string (see ConnectionString), maps the
/// provider to a Qt SQL driver and hides the few differences between the three
/// backends that the rest of the program must not see: the "dbo." owner prefix
/// (dropped on SQLite, a schema on PostgreSQL) and how numbers, text and lost
/// connections are reported.
class Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    /// Maps \a connectionString to driver parameters; throws DbError for an unknown provider.
    static ConnectionParams mapToQt(const QString &connectionString);

    void setConnectionString(const QString &text);
    QString connectionString() const { return m_connectionString; }

    /// Connects with the current string; throws DbError(Connection) with the driver's message.
    /// An open connection is closed first.
    void open();
    void close();
    bool connected() const;

    Backend backend() const { return m_backend; }
    QSqlDatabase database() const;

    /// Object name as this backend wants it: "dbo.orders" stays on SQL Server and
    /// PostgreSQL (schema dbo) and becomes "orders" on SQLite.
    QString qualify(const QString &name) const;
    /// Quotes an identifier (possibly owner-qualified) for use in SQL text.
    QString quoteName(const QString &name) const;
    /// \a name ("dbo.Customer") as the table is spelled on the server. SQL Server
    /// and SQLite match table names without regard to case, and catalogs rely on
    /// that; PostgreSQL folds unquoted names to lower case but matches quoted ones
    /// exactly, so there the stored spelling is looked up (an exact match first).
    /// A name not found comes back as given, for the server to report.
    QString resolveTableName(const QString &name);
    /// The same for a given backend, for statements built without a live connection.
    static QString qualify(Backend backend, const QString &name);
    static QString quoteName(Backend backend, const QString &name);

    /// A forward-only query on this connection with the precision policy that keeps money exact.
    QSqlQuery newQuery() const;
    /// Prepares \a sql, binds \a values positionally ("?" or named in order) and runs it.
    /// Throws DbError with the server's message and the statement.
    QSqlQuery execute(const QString &sql, const QVariantList &values = {});
    /// Same, with values bound by name (":name").
    QSqlQuery executeNamed(const QString &sql, const QVariantMap &values);

    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    /// Runs \a work inside one transaction: commits when it returns, rolls back
    /// and rethrows when it throws (a failing rollback does not hide the first error).
    void runInTransaction(const std::function<void()> &work);

    /// Throws DbError(Connection) when the server no longer answers; used after a
    /// failure whose driver text is empty (a dropped connection reports nothing).
    void checkAlive();

    /// Builds a DbError from a failed query, recognising a lost connection.
    DbError errorFor(const QSqlQuery &query, const QString &message = QString());

signals:
    void connectionChanged(bool connected);

private:
    QString m_name;
    QString m_connectionString;
    Backend m_backend = Backend::SQLite;
    bool m_inTransaction = false;
    QHash<QString, QString> m_tableNames; ///< resolveTableName() answers, per connection
};
