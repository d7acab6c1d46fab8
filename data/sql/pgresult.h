#pragma once

#include "core/dberror.h"

#include <QSqlResult>
#include <libpq-fe.h>

class Connection;
class PgDriver;
class RowStore;

/// The result of one statement run by PgDriver, read through QSqlQuery.
///
/// A forward-only query streams: each fetch takes the next row from libpq and
/// drops the one before. Any other query holds its whole result, as does a
/// result handed over by a batch (adopt()). Values are built by PgValues,
/// exactly as Qt's own PostgreSQL driver builds them.
class PgResult : public QSqlResult
{
public:
    explicit PgResult(const PgDriver *driver);
    ~PgResult() override;

    /// The current PGresult.
    QVariant handle() const override;
    /// Takes \a result, the answer to \a sql, as this query's whole result.
    bool adopt(PGresult *result, const QString &sql);
    /// Appends the current row and every row after it to \a store, straight
    /// from the server's text (PgRows), then finishes. False, reading nothing,
    /// unless the query stands on its first row with one value per column of
    /// \a store. Throws DbError (through \a connection) when reading fails.
    bool readRows(Connection &connection, RowStore &store);
    /// The server's error fields of the statement that failed (constraint,
    /// table, column, detail), empty when it did not fail or said none. The
    /// error text alone names no field in words a program can rely on.
    DbError::Diagnostics diagnostics() const;

protected:
    bool reset(const QString &sql) override;
    bool prepare(const QString &sql) override;
    bool exec() override;
    bool fetch(int i) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    bool fetchNext() override;
    QVariant data(int i) override;
    bool isNull(int i) override;
    int size() override;
    int numRowsAffected() override;
    QSqlRecord record() const override;
    QVariant lastInsertId() const override;
    void detachFromResultSet() override;

private:
    friend class PgDriver;
    friend class PgRows;
    const PgDriver *pgDriver() const;
    void cleanup();
    /// Sends the statement and takes its first answer.
    bool run(const QByteArray &sql, const QVariantList &values, bool simple);
    /// Looks at the first answer: rows, a command's success or an error.
    bool takeFirst();
    /// The next streamed row into m_result; false at the end or on an error.
    bool streamNext();
    int rowInResult() const;

    PGresult *m_result = nullptr;
    QByteArray m_prepared;       ///< the prepared text, placeholders numbered
    bool m_streaming = false;    ///< rows come one by one and more may follow
    bool m_whole = false;        ///< m_result holds every row
    bool m_sent = false;         ///< a statement of ours is open on the connection
    int m_size = -1;
};
