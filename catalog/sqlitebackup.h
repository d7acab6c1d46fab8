#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class Connection;

/// A copy of a SQLite database file through SQLite's online backup API, and
/// the way back; what the client's 備份資料庫 and tavren-admin's backup and
/// restore do on SQLite.
///
/// The API copies the live file page by page while other clients keep
/// working. Copied in one step, the copy holds the read lock throughout and is
/// one consistent state; copied in steps (pagesPerStep > 0) the lock is let go
/// between steps, so the client's window stays responsive, and SQLite starts
/// the copy over by itself when another connection writes meanwhile, so the
/// result is still one consistent state. A write through the connection being
/// copied is carried into the copy as it happens.
///
/// The copy is written beside the target under a ".partial" name, checked
/// with "PRAGMA integrity_check" and only then given the target's name, so a
/// failed or cancelled run never spoils an older backup of the same name.
/// Restoring copies the file's pages back into the live database, so clients
/// holding the file open see the restored data. Failures throw DbError.
class SqliteBackup
{
public:
    /// \a done of \a total pages copied; returning false cancels the copy.
    using Progress = std::function<bool(int done, int total)>;

    /// Works on \a connection, an open SQLite connection that must outlive this object.
    explicit SqliteBackup(Connection &connection);

    /// Copies the database into \a file; \a pagesPerStep pages at a time
    /// (-1: all at once), \a progress told after every step. Returns false
    /// when \a progress cancelled it, leaving nothing behind.
    bool backupTo(const QString &file, const Progress &progress = {}, int pagesPerStep = -1);
    /// Checks \a file and copies its pages over the live database's;
    /// \a beforeCopy runs once the file passed the check and may throw to stop.
    void restoreFrom(const QString &file, const std::function<void()> &beforeCopy = {});

    /// The lines "PRAGMA integrity_check" answers for \a file, opened read-only:
    /// "ok" alone for a sound file. Throws DbError when it cannot be opened.
    static QStringList integrityCheck(const QString &file);

    /// How long a copy waits for other clients' write locks to go before it gives up.
    static constexpr int busyWaitMilliseconds = 30000;

private:
    /// The file name of the connected database.
    QString databaseFile() const;

    Connection &m_connection;
};
