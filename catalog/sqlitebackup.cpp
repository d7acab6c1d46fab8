/*
 * Backs up and restores a SQLite database through SQLite's online backup API, working on the raw
 * sqlite3 handle taken from the Qt driver of the program's connection. backupTo() copies the live
 * database into a separate file opened by SqliteFile, checks that file's integrity and renames it
 * into place. restoreFrom() checks a file first and then copies its pages over the live database.
 * copyPages() runs the page loop for both directions, waiting out locks and reporting progress.
 * Every failure becomes a DbError.
 */
#include "catalog/sqlitebackup.h"

#include "core/dberror.h"
#include "sql/connection.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QThread>

#include <sqlite3.h>

namespace {

sqlite3 *liveHandle(Connection &connection)
{
    const QVariant handle = connection.database().driver()->handle();
    // The driver handle's type name is "sqlite3*" only for the SQLite driver. Together with the
    // backend test, this refuses any other connection before the pointer is read out.
    if (connection.backend() != Backend::SQLite || !handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("無法取得 SQLite 連接，不能備份或還原。"));
    // The QVariant stores the pointer itself, so its data is read as a sqlite3* and dereferenced
    // once.
    return *static_cast<sqlite3 *const *>(handle.constData());
}

/// A database file opened apart from the program's connection; closed on every path.
class SqliteFile
{
public:
    SqliteFile(const QString &path, int flags)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            // sqlite3_open_v2 can leave a handle even when it fails, and that handle then carries
            // the message. Without one only the code's text is available. The handle is closed
            // before throwing.
            const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DbError(QStringLiteral("無法開啟檔案 %1。").arg(path), why);
        }
        // Each handle waits up to busyWaitMilliseconds for another connection's lock before a
        // statement reports busy.
        sqlite3_busy_timeout(m_db, SqliteBackup::busyWaitMilliseconds);
    }
    ~SqliteFile() { sqlite3_close(m_db); }
    // Copying is deleted because two objects would close the same handle.
    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;
    sqlite3 *db() const { return m_db; }

    QStringList integrityCheck() const
    {
        QStringList lines;
        sqlite3_stmt *statement = nullptr;
        // A failed prepare is reported as a single line, which checkSound() rejects since it is
        // not "ok".
        if (sqlite3_prepare_v2(m_db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK)
            return {QString::fromUtf8(sqlite3_errmsg(m_db))};
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        // A step that ends other than SQLITE_DONE adds its message after the rows read so far.
        if (rc != SQLITE_DONE)
            lines << QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(statement);
        return lines;
    }

private:
    sqlite3 *m_db = nullptr;
};

/// Copies the pages of \a from into \a to, \a pagesPerStep at a time (-1: in
/// one step); waits while another connection holds a lock. False when
/// \a progress cancelled.
bool copyPages(sqlite3 *to, sqlite3 *from, sqlite3 *errorsOf, const QString &what, int pagesPerStep,
               const SqliteBackup::Progress &progress)
{
    // The destination is named first. SQLite leaves errors from sqlite3_backup_init on the
    // destination connection, which is why callers pass the destination as errorsOf.
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw DbError(what, QString::fromUtf8(sqlite3_errmsg(errorsOf)));
    int rc = SQLITE_OK;
    int waited = 0;
    bool cancelled = false;
    while (true) {
        rc = sqlite3_backup_step(backup, pagesPerStep);
        // While another connection holds a lock, the loop waits in 50 ms steps up to 30000 ms,
        // that is 600 tries. progress(0, 0) lets the caller cancel during the wait.
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < SqliteBackup::busyWaitMilliseconds) {
            QThread::msleep(50);
            waited += 50;
            if (progress && !progress(0, 0)) {
                cancelled = true;
                break;
            }
            continue;
        }
        if (rc == SQLITE_OK) {
            // Another step to go: let the caller show it and keep the window alive.
            waited = 0;
            // done is total minus remaining. With 1000 pages and 400 remaining, the caller hears
            // (600, 1000).
            const int total = sqlite3_backup_pagecount(backup);
            if (progress && !progress(total - sqlite3_backup_remaining(backup), total)) {
                cancelled = true;
                break;
            }
            continue;
        }
        // SQLITE_DONE ends the loop here, as do any other error and a lock that outlasted the
        // wait.
        break;
    }
    // Finished on every path, whether cancelled, failed or done, before returning or throwing.
    sqlite3_backup_finish(backup);
    if (cancelled)
        return false;
    if (rc != SQLITE_DONE)
        throw DbError(what, QString::fromUtf8(sqlite3_errstr(rc)));
    return true;
}

void checkSound(const SqliteFile &file, const QString &path)
{
    const QStringList lines = file.integrityCheck();
    // Only the single line "ok" passes. Otherwise at most the first ten lines go into the error's
    // detail.
    if (lines != QStringList{QStringLiteral("ok")})
        throw DbError(QStringLiteral("檔案 %1 沒有通過完整性檢查（PRAGMA integrity_check）。").arg(path),
                      lines.mid(0, 10).join(QLatin1Char('\n')));
}

} // namespace

SqliteBackup::SqliteBackup(Connection &connection) : m_connection(connection) {}

QString SqliteBackup::databaseFile() const
{
    return m_connection.database().databaseName();
}

QStringList SqliteBackup::integrityCheck(const QString &file)
{
    return SqliteFile(file, SQLITE_OPEN_READONLY).integrityCheck();
}

bool SqliteBackup::backupTo(const QString &file, const Progress &progress, int pagesPerStep)
{
    // A blank or empty name is refused before anything is opened.
    if (file.trimmed().isEmpty())
        throw DbError::refused(QStringLiteral("沒有指定備份檔案。"));
    const QFileInfo target(file);
    // Compared as absolute paths, so a relative name pointing at the live file is refused as well.
    if (target.absoluteFilePath() == QFileInfo(databaseFile()).absoluteFilePath())
        throw DbError::refused(QStringLiteral("備份檔案不能是資料庫檔案本身。"));
    sqlite3 *live = liveHandle(m_connection);
    // Written beside the target and renamed at the end: an older backup of
    // the same name survives a failed run.
    const QString partial = target.absoluteFilePath() + QStringLiteral(".partial");
    // Clears any leftover of an earlier run, since the copy is created under this name.
    QFile::remove(partial);
    try {
        {
            // This inner scope closes the writing handle before the file is reopened read-only for
            // the check.
            SqliteFile copy(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            if (!copyPages(copy.db(), live, copy.db(), QStringLiteral("備份失敗。"), pagesPerStep, progress)) {
                // A cancelled copy leaves no partial file behind.
                QFile::remove(partial);
                return false;
            }
        }
        SqliteFile check(partial, SQLITE_OPEN_READONLY);
        checkSound(check, partial);
    } catch (...) {
        // Any failure, the integrity check included, removes the partial file before passing the
        // exception on.
        QFile::remove(partial);
        throw;
    }
    // QFile::rename does not overwrite an existing file, so the old backup is removed first. Both
    // SQLite handles on the partial file are closed by now.
    QFile::remove(target.absoluteFilePath());
    if (!QFile::rename(partial, target.absoluteFilePath())) {
        QFile::remove(partial);
        throw DbError(QStringLiteral("無法寫入備份檔案 %1。").arg(file));
    }
    return true;
}

void SqliteBackup::restoreFrom(const QString &file, const std::function<void()> &beforeCopy)
{
    // Compared by absolute path, as in backupTo().
    if (QFileInfo(file).absoluteFilePath() == QFileInfo(databaseFile()).absoluteFilePath())
        throw DbError::refused(QStringLiteral("備份檔案就是資料庫檔案本身。"));
    sqlite3 *live = liveHandle(m_connection);
    // Opened read-only and checked before beforeCopy runs, so a damaged file stops the restore
    // with the live database untouched.
    SqliteFile source(file, SQLITE_OPEN_READONLY);
    checkSound(source, file);
    if (beforeCopy)
        beforeCopy();
    // Copied in one step with no progress callback, so it cannot be cancelled and its result needs
    // no check. The live handle is the destination and carries any error.
    copyPages(live, source.db(), live, QStringLiteral("還原失敗；資料庫沒有改變。"), -1, {});
}
