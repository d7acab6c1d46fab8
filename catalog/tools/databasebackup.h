#pragma once

#include "sql/sqldialect.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class Connection;

/// "tavren-admin backup" and "restore": a copy of the company's whole
/// database (catalog and business tables) in one file, and back.
///
/// - SQLite: SqliteBackup, the online backup API in one step under one read
///   lock, so the copy is a consistent snapshot while clients keep working;
///   checked before it takes FILE's name. Restoring copies the file's pages
///   back into the live database through the same API, so clients that hold
///   the file open see the restored data; the file is never renamed over the
///   live one, which would leave them on the old, deleted file.
/// - PostgreSQL: pg_dump --format=custom and pg_restore --clean of the
///   connected database, which need the client tools at least as new as the
///   server. The password reaches them through PGPASSWORD in their
///   environment (or ~/.pgpass), never on their command line.
/// - SQL Server: the server writes the backup itself (BACKUP DATABASE), so
///   FILE is a path on the server's machine.
///
/// Messages for the administrator go to \a report; failures throw DbError.
class DatabaseBackup
{
public:
    DatabaseBackup(Connection &connection, const ConnectionParams &params);

    /// Writes the backup to \a file.
    void backup(const QString &file, QStringList &report);
    /// Replaces the database's contents with \a file's after checking it;
    /// refuses a database that has tables unless \a force.
    void restore(const QString &file, bool force, QStringList &report);

    /// "BACKUP DATABASE [db] TO DISK = ? ...": the file is a bound value.
    static QString sqlServerBackupStatement(const QString &database);
    /// "RESTORE VERIFYONLY FROM DISK = ?".
    static QString sqlServerVerifyStatement();

    /// pg_dump's and pg_restore's arguments: no password among them.
    static QStringList pgDumpArguments(const QString &file);
    static QStringList pgRestoreArguments(const QString &database, const QString &file);
    /// The environment that tells the PostgreSQL tools where to connect.
    static QProcessEnvironment pgEnvironment(const ConnectionParams &params);
    /// The major version in "pg_dump (PostgreSQL) 15.5 (Debian 15.5-0+deb12u1)"; 0 when none.
    static int toolMajorVersion(const QString &versionText);

    /// True when the database holds any table of its own.
    bool hasTables() const;

private:
    void backupSqlite(const QString &file, QStringList &report);
    void restoreSqlite(const QString &file, bool force, QStringList &report);
    void backupPostgres(const QString &file, QStringList &report);
    void restorePostgres(const QString &file, bool force, QStringList &report);
    /// Refuses, unless \a force, a database that has tables.
    void refuseOverwrite(bool force) const;
    /// The path of PostgreSQL's \a tool, checked against the server's version.
    QString postgresTool(const QString &tool) const;
    /// Runs \a program; throws with its error output when it fails.
    void runTool(const QString &program, const QStringList &arguments, const QString &what) const;

    Connection &m_connection;
    ConnectionParams m_params;
};
