#pragma once

#include "core/dberror.h"
#include "sql/readahead.h"
#include "sql/sqldialect.h"
#include "sql/statementwatchdog.h"
#include "sql/tableinfo.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

/// The program's one database connection.
///
/// It takes the stored connection string (see ConnectionString), maps the
/// provider to a Qt SQL driver and a dialect (SqlDialect: everything that
/// differs between the database products), and reports lost connections the
/// same way on all of them.
///
/// Every statement runs under a deadline of the client's own (see
/// StatementWatchdog): past "Command Timeout" seconds (900 unless the
/// connection string says otherwise, 0 for none) the connection is cut and the
/// statement fails with the lost-connection error instead of hanging the
/// program. statementStarted() and statementFinished() frame each wait, for a
/// busy cursor.
///
/// A lost connection stays lost: drivers never reconnect by themselves, and a
/// transaction that was open on it is gone with it. Once a failure is known
/// to be a lost server (isLost()), every further statement fails at once with
/// the same error, without waiting on the dead socket, until reopen() connects
/// the same object again. Datasets hold this object, not the driver's
/// connection, and prepare each statement when they run it, so those opened
/// before the loss go on working after reopen().
///
/// Over a network the cost of a user action is its round trips, so the
/// connection counts the statements it sends (statementCount()): every
/// statement, bound or not, the transaction calls and the session set-up, one
/// each however many rows it returns. Tests assert that figure where they
/// would otherwise time a window over a slow line. Column information of a
/// table (tableColumns()) is read once while the connection stays open.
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
    /// True once a statement failed because the server went away; cleared by open().
    bool isLost() const { return m_lost; }
    /// Opens the connection again with the same string, for a server that came
    /// back; same as open() (the dead connection is closed first). Throws DbError(Connection).
    void reopen() { open(); }
    /// Throws DbError(Connection) when no statement can run: "尚未連接資料庫。"
    /// before open() and after close(), the lost-connection error once the
    /// server went away (also when the driver closed the connection itself).
    void checkUsable(const QString &sql = QString());

    /// What differs on this connection's database product; SQLite before the first open().
    const SqlDialect &dialect() const { return *m_dialect; }
    Backend backend() const { return m_dialect->backend(); }
    QSqlDatabase database() const;

    /// Object name as this backend wants it: "dbo.orders" stays on SQL Server and
    /// PostgreSQL (schema dbo) and becomes "orders" on SQLite.
    QString qualify(const QString &name) const { return m_dialect->qualify(name); }
    /// Quotes an identifier (possibly owner-qualified) for use in SQL text.
    QString quoteName(const QString &name) const { return m_dialect->quoteName(name); }
    /// \a name ("dbo.Customer") as the table is spelled on the server. SQL Server
    /// and SQLite match table names without regard to case, and catalogs rely on
    /// that; PostgreSQL folds unquoted names to lower case but matches quoted ones
    /// exactly, so there the stored spelling is looked up (an exact match first).
    /// A name not found comes back as given, for the server to report.
    QString resolveTableName(const QString &name);

    /// The columns of \a table as SqlDialect::tableColumns() reads them, asked of
    /// the server once per table while this connection stays open; a table not
    /// found is asked again next time, since it may be created later. Callers
    /// pass the name resolveTableName() gave (the dataset does), so one table is
    /// one entry; the cache itself sends nothing to find it. Empty when there
    /// is no such table; throws DbError.
    QVector<ColumnInfo> tableColumns(const QString &table);
    /// Drops what tableColumns() and columnNames() remember, for code that changed a table's
    /// columns by other means. Statements sent here that can change a table
    /// (anything but SELECT, WITH, INSERT, UPDATE, DELETE and the transaction
    /// words), the end of a transaction in which one was sent, and open(),
    /// close() and reopen() drop it themselves.
    void forgetTableInfo();
    /// The names of \a table's columns in their stored order, as
    /// SqlDialect::columnNames() reads them; remembered and forgotten like
    /// tableColumns(). Empty when there is no such table.
    QStringList columnNames(const QString &table);

    /// Statements sent to the server through this connection since it was made
    /// or since resetStatementCount(): each execute(), prepared run, dataset
    /// read, catalog read, procedure call, transaction begin, commit and
    /// rollback, each statement of the session set-up and the probe that asks
    /// whether the server is still there after a failure count one. What the
    /// driver sends by itself while connecting is not counted, nor are the rows
    /// of a result fetched. Tests assert this instead of timing.
    qint64 statementCount() const { return m_statementCount; }
    /// Times this connection waited for the server since it was made or since
    /// resetStatementCount(): one per statement, except that statements sent
    /// together (executeTogether()) on a server that takes them so wait once.
    qint64 roundTripCount() const { return m_roundTrips; }
    void resetStatementCount()
    {
        m_statementCount = 0;
        m_roundTrips = 0;
    }

    /// A forward-only query on this connection with the precision policy that keeps money exact.
    QSqlQuery newQuery() const;
    /// Runs \a query, made on this connection's database (newQuery() or a
    /// QSqlQuery on database()) and prepared, and counts it; returns what
    /// QSqlQuery::exec() returns. The caller holds the StatementScope and reads
    /// the error, as with a bare exec().
    bool run(QSqlQuery &query);
    /// The same for \a sql run unprepared.
    bool run(QSqlQuery &query, const QString &sql);
    /// Prepares \a sql, binds \a values positionally ("?" or named in order) and runs it.
    /// Throws DbError with the server's message and the statement.
    QSqlQuery execute(const QString &sql, const QVariantList &values = {});
    /// execute() of a read whose rows may be many (a dataset's): its rows
    /// stream, so reads named ahead (readAhead()) never ride with it as
    /// whole results; they go first, together, in a round trip of their own.
    QSqlQuery executeRows(const QString &sql, const QVariantList &values = {});
    /// Same, with values bound by name (":name").
    QSqlQuery executeNamed(const QString &sql, const QVariantMap &values);
    /// execute() of \a sql after \a command, a statement without values or
    /// rows (a transaction's begin); on PostgreSQL both go in one round trip.
    /// Throws DbError for either, \a sql not having run when \a command failed.
    QSqlQuery executeAfter(const QString &command, const QString &sql, const QVariantList &values);
    /// Ends the server's transaction with a ROLLBACK that goes with the next
    /// statement, in its round trip, on PostgreSQL; elsewhere at once. For a
    /// transaction whose end nobody waits on (a read-only one); its failure
    /// is not reported. The transaction counts as ended from here on.
    void rollbackWithNext();
    /// One statement of executeTogether() or readAhead().
    using Statement = SqlStatement;
    /// Runs independent \a statements, none of which needs another's result,
    /// and returns one query per statement in order, each with its whole
    /// result. On PostgreSQL they go to the server together and cost one round
    /// trip; elsewhere they run one after the other. A statement that fails
    /// leaves the others' results: its query is inactive and holds the error
    /// (errorFor() makes the DbError). Throws DbError when nothing can run.
    QVector<QSqlQuery> executeTogether(const QVector<Statement> &statements);
    /// Whether executeTogether() sends its statements in one round trip here.
    bool sendsTogether() const;

    /// Names reads that the action under way is about to execute(), so that
    /// they go to the server with its next read outside a transaction, in that
    /// round trip, and execute() of the same text with the same values takes
    /// the answer without sending (see ReadAhead). Only where statements travel
    /// together (sendsTogether()) and inside a ReadAheadScope; elsewhere
    /// nothing happens and each read is sent where it is executed.
    void readAhead(const QVector<Statement> &reads);
    /// readAhead() of executeNamed(\a sql, \a values).
    void readAheadNamed(const QString &sql, const QVariantMap &values);
    /// readAhead() of what columnNames(\a table) would send, unless it is known already.
    void readAheadColumnNames(const QString &table);
    /// One user action's reads ahead: what is not asked for by the end of the
    /// scope is dropped. Nested scopes count once.
    class ReadAheadScope
    {
    public:
        explicit ReadAheadScope(Connection &connection);
        ~ReadAheadScope();
        ReadAheadScope(const ReadAheadScope &) = delete;
        ReadAheadScope &operator=(const ReadAheadScope &) = delete;

    private:
        Connection &m_connection;
    };

    void beginTransaction();
    /// Begins a transaction that is going to write, as the dialect wants it
    /// (SqlDialect::beginForWrites()): on SQLite the write lock is taken here.
    void beginWriteTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    /// Runs \a work inside one transaction: commits when it returns, rolls back
    /// and rethrows when it throws (a failing rollback does not hide the first error).
    void runInTransaction(const std::function<void()> &work);
    /// The same, begun with beginWriteTransaction(): for work that locks rows
    /// with SqlDialect::lockRows() before it reads what it is going to change.
    void runInWriteTransaction(const std::function<void()> &work);

    /// Throws DbError(Connection) when the server no longer answers; used after a
    /// failure whose driver text is empty (a dropped connection reports nothing).
    void checkAlive();

    /// Builds a DbError from a failed query, recognising a lost connection.
    DbError errorFor(const QSqlQuery &query, const QString &message = QString());
    /// The same for \a error, raised by \a sql outside a QSqlQuery.
    DbError errorFor(const QSqlError &error, const QString &sql, const QString &message = QString());

    /// Holds the statement deadline and the started/finished signals while it
    /// lives; nested ones count once. execute() and the transaction calls take
    /// one themselves; code that runs a QSqlQuery of its own holds one around exec().
    class StatementScope
    {
    public:
        explicit StatementScope(Connection &connection);
        ~StatementScope();
        StatementScope(const StatementScope &) = delete;
        StatementScope &operator=(const StatementScope &) = delete;

    private:
        Connection &m_connection;
    };
    /// Seconds a statement may wait for the server; 0 without limit.
    int statementDeadline() const { return m_deadline; }

signals:
    void connectionChanged(bool connected);
    /// The server went away under a statement (emitted once per loss).
    void connectionLost();
    /// A statement went to the server (the outermost one when they nest).
    void statementStarted();
    /// The server answered it, or it failed.
    void statementFinished();
    /// \a sql is about to be sent (its text as written, without values); once
    /// for every statement statementCount() counts. Lets a test or the bench
    /// see which statements an action sends.
    void statementSent(const QString &sql);

private:
    /// Runs \a work in the transaction just begun: commits, or rolls back and rethrows.
    void finishTransaction(const std::function<void()> &work);

    QString m_name;
    QString m_connectionString;
    const SqlDialect *m_dialect = &SqlDialect::unconnected();
    bool m_inTransaction = false;
    bool m_lost = false;
    bool m_open = false; ///< open() succeeded and close() was not called since
    int m_deadline = 0;
    int m_statementDepth = 0;
    std::function<void()> m_interrupter;
    StatementWatchdog m_watchdog;
    /// Whether \a error (the last failure) means the server is gone.
    bool lostConnection(const QSqlError &error);
    /// What the user reads then: a deadline that ran out is named as such.
    QString lostText() const;
    /// The error of a lost connection (with the server's \a serverText); marks the connection lost.
    DbError lostError(const QString &serverText, const QString &sql, const QString &nativeCode);

    /// Counts one statement \a sql about to be sent, and its round trip when
    /// \a waits (a statement sent together with others waits with them); forgets
    /// the column information when \a sql may change a table.
    void sending(const QString &sql, bool waits = true);

    QHash<QString, QString> m_tableNames; ///< resolveTableName() answers, per connection
    QHash<QString, QVector<ColumnInfo>> m_tableColumns; ///< tableColumns() answers, by qualified name
    QHash<QString, QStringList> m_columnNames;           ///< columnNames() answers, by qualified name
    qint64 m_statementCount = 0;
    qint64 m_roundTrips = 0;
    bool m_nextSharesWait = false; ///< the next statement sent waits with the one before
    bool m_shapesChanged = false; ///< a statement that may change columns was sent in the open transaction
    ReadAhead m_readAhead;
    int m_readAheadDepth = 0;
    /// Whether reads waiting in m_readAhead may go with \a sql now.
    bool carriesReadAhead(const QString &sql) const;
    /// Sends \a sql with the reads waiting, keeping their answers; returns \a sql's.
    QSqlQuery executeWithReadAhead(const QString &sql, const QVariantList &values);
};
