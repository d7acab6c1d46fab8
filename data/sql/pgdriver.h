#pragma once

#include "sql/sqlstatement.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <libpq-fe.h>

class PgResult;
class QSqlQuery;

/// One statement of a batch.
using PgStatement = SqlStatement;

/// A Qt SQL driver that speaks to PostgreSQL through libpq itself.
///
/// Over a network the cost of a statement is its round trips. Qt's own driver
/// runs every bound statement as PREPARE, EXECUTE and DEALLOCATE, three round
/// trips, and has no way to send independent statements together. This one
/// sends a bound statement as one unnamed extended-protocol message
/// (PQsendQueryParams: parse, bind and execute in one go), a statement without
/// values as one simple query, and a batch of independent statements in
/// libpq's pipeline mode, all answered in one round trip (runTogether()).
///
/// Every layer above reads QSqlQuery as before: results are PgResult objects
/// whose values are built the way Qt's driver built them (PgValues), so the
/// change is in how statements travel, not in what they return. A forward-only
/// query streams its rows (single-row mode), so a large table never sits in
/// libpq's memory whole; only one such stream can be open on a connection, and
/// a statement sent while one is open first reads the rest of it away, as the
/// server requires.
///
/// handle() is the PGconn, as with Qt's driver, so the dialect's watchdog and
/// transaction checks reach the socket the same way.
class PgDriver : public QSqlDriver
{
public:
    /// The name connection parameters give the driver (ConnectionParams::driver);
    /// Connection::open() hands QSqlDatabase a PgDriver object for it.
    static QString driverName();

    explicit PgDriver(QObject *parent = nullptr);
    ~PgDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &options) override;
    void close() override;
    QSqlResult *createResult() const override;
    QVariant handle() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QString escapeIdentifier(const QString &identifier, IdentifierType type) const override;

    PGconn *connection() const { return m_conn; }

    /// Runs \a statements in one round trip and returns one query per
    /// statement, in order, each holding its whole result (not forward-only).
    /// Each statement stands alone: one that fails leaves the others' results,
    /// and its query is inactive with the server's error in lastError(). A
    /// failure to send at all fails them all alike.
    QVector<QSqlQuery> runTogether(const QVector<PgStatement> &statements) const;

    /// Makes the next statement sent go after \a command (one without values
    /// or rows, such as "START TRANSACTION READ ONLY") in the same round trip.
    /// Should \a command fail, the statement does not run and fails with its
    /// error. Commands given before the next statement go in their order.
    void sendFirst(const QByteArray &command) const { m_first.append(command); }
    /// Takes back sendFirst()'s \a command when no statement took it along.
    void takeBackFirst(const QByteArray &command) const
    {
        if (!m_first.isEmpty() && m_first.constLast() == command)
            m_first.removeLast();
    }
    /// Sends ROLLBACK ahead of the next statement, in its round trip, rather
    /// than on its own now: ending a read-only transaction nobody waits for.
    /// The transaction counts as ended from here on (rollbackPending()).
    void rollbackWithNext() const { m_first.append(QByteArrayLiteral("ROLLBACK")); }
    /// Commands wait to go ahead of the next statement (sendFirst(), rollbackWithNext()).
    bool carriesCommands() const { return !m_first.isEmpty(); }
    /// A ROLLBACK waits for the next statement: the server's transaction is as good as over.
    bool rollbackPending() const { return lastTransactionCommand() == "ROLLBACK"; }
    /// A BEGIN waits for the next statement (beginTransaction()): a transaction is as good as open.
    bool beginPending() const { return lastTransactionCommand() == "BEGIN"; }
    /// Whether the server holds a transaction open, whoever began it, counting
    /// a BEGIN or ROLLBACK that waits for the next statement as sent.
    bool inTransaction() const;

    // For PgResult.
    /// Sends \a sql with \a values (in "$n" form when there are values; as a
    /// simple query, which may hold several statements, when \a simple).
    /// \a owner streams its rows when \a singleRow. False on a send failure.
    bool send(PgResult *owner, const QByteArray &sql, const QVariantList &values, bool simple, bool singleRow) const;
    /// The next result of \a owner's statement, or null when it has no more.
    PGresult *nextResult(const PgResult *owner) const;
    /// Reads away what is left of \a owner's statement, when it is the one open.
    void finish(const PgResult *owner) const;
    /// The error for \a what failed, with the server's message and SQLSTATE
    /// taken from \a result when there is one, else from the connection.
    QSqlError makeError(const QString &what, const PGresult *result, QSqlError::ErrorType type) const;

private:
    /// Runs \a sql, which returns no rows, for the transaction calls.
    bool command(const char *sql, const QString &what);
    void drainOpenStatement() const;
    /// Sends what libpq holds, taking in answers meanwhile; false when the connection failed.
    bool flushAll() const;

    PGconn *m_conn = nullptr;
    /// The result whose statement is still handing out rows, if any.
    mutable const PgResult *m_open = nullptr;
    /// The last statement sent outside a pipeline asked for single-row mode.
    mutable bool m_singleRowSet = false;
    /// sendFirst()'s and rollbackWithNext()'s commands, for the next send().
    mutable QList<QByteArray> m_first;
    /// The last BEGIN or ROLLBACK waiting in m_first, or nothing.
    QByteArray lastTransactionCommand() const;
    /// Why the last send failed when sendFirst()'s command did.
    mutable QSqlError m_firstFailure;
    /// The open statement went in a pipeline, whose end is still to be read.
    mutable bool m_inPipeline = false;
    /// Sends m_first and then the statement in one pipeline.
    bool sendAfterFirst(const QByteArray &sql, const QVariantList &values, bool simple, bool singleRow) const;
    /// Reads the pipeline's end marker and leaves pipeline mode.
    void endPipeline() const;
};
