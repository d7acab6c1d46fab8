/*
 * Backs up and restores the connected database in the way each backend allows. SQLite goes through
 * SqliteBackup. PostgreSQL runs pg_dump and pg_restore, found on the PATH and checked against the
 * server's major version. SQL Server backs up with a BACKUP DATABASE statement that writes to the
 * server's own disk, and restoring it is refused. Restoring first requires an existing file, and
 * refuses a database that has tables unless force is set. A PostgreSQL backup is written to a
 * ".partial" file and renamed only after pg_restore --list reads it back.
 */
#include "catalog/tools/databasebackup.h"

#include "catalog/sqlitebackup.h"
#include "core/dberror.h"
#include "sql/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>

namespace {

/// A conninfo value in single quotes, so a database name is never read as options.
QString conninfoValue(const QString &value)
{
    // Backslashes are escaped before quotes; the other order would double the backslashes added
    // for quotes. Example: O'Brien becomes 'O\'Brien'.
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// %1 is the tool's name and %2 the server's major version.
const QString missingClient = QStringLiteral(
    "找不到 PostgreSQL 的用戶端工具 %1。請安裝 Debian 套件 postgresql-client（sudo apt-get install postgresql-client），"
    "版本不可低於伺服器的 %2。");

} // namespace

DatabaseBackup::DatabaseBackup(Connection &connection, const ConnectionParams &params)
    : m_connection(connection), m_params(params)
{
}

QString DatabaseBackup::sqlServerBackupStatement(const QString &database)
{
    // The file path is bound to "?" as a value, and the database name is quoted by the SQL Server
    // dialect.
    return QStringLiteral("BACKUP DATABASE %1 TO DISK = ? WITH INIT, CHECKSUM")
        .arg(SqlDialect::of(Backend::SqlServer).quoteIdentifier(database));
}

QString DatabaseBackup::sqlServerVerifyStatement()
{
    return QStringLiteral("RESTORE VERIFYONLY FROM DISK = ? WITH CHECKSUM");
}

QStringList DatabaseBackup::pgDumpArguments(const QString &file)
{
    // --no-password makes the tool fail rather than prompt; the password reaches it only through
    // PGPASSWORD in pgEnvironment().
    return {QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--file=") + file};
}

QStringList DatabaseBackup::pgRestoreArguments(const QString &database, const QString &file)
{
    // With --single-transaction and --exit-on-error, a failing restore leaves nothing applied,
    // which is why restorePostgres() reports the database unchanged. --clean --if-exists drops the
    // existing objects first. The database is passed as a quoted conninfo value.
    return {QStringLiteral("--clean"),         QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
            QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"), QStringLiteral("--no-password"),
            QStringLiteral("--dbname=dbname=") + conninfoValue(database), file};
}

QProcessEnvironment DatabaseBackup::pgEnvironment(const ConnectionParams &params)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Whatever the caller's shell set for other work must not redirect the copy.
    for (const char *name : {"PGHOST", "PGPORT", "PGDATABASE", "PGUSER", "PGPASSWORD", "PGSERVICE", "PGOPTIONS"})
        env.remove(QLatin1String(name));
    if (!params.host.isEmpty())
        env.insert(QStringLiteral("PGHOST"), params.host);
    if (params.port > 0)
        env.insert(QStringLiteral("PGPORT"), QString::number(params.port));
    // Set even when empty, unlike the other variables.
    env.insert(QStringLiteral("PGDATABASE"), params.databaseName);
    if (!params.user.isEmpty())
        env.insert(QStringLiteral("PGUSER"), params.user);
    if (!params.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), params.password);
    return env;
}

int DatabaseBackup::toolMajorVersion(const QString &versionText)
{
    // Example: "pg_dump (PostgreSQL) 16.2" gives 16; text without a match gives 0.
    static const QRegularExpression version(QStringLiteral("\\(PostgreSQL\\)\\s+(\\d+)"));
    const QRegularExpressionMatch m = version.match(versionText);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

bool DatabaseBackup::hasTables() const
{
    QSqlQuery q;
    switch (m_params.backend) {
    case Backend::SQLite:
        // The underscore is escaped because it is a LIKE wildcard, so only names starting with
        // "sqlite_" are skipped.
        q = m_connection.execute(QStringLiteral("select count(*) from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\'"));
        break;
    case Backend::PostgreSQL:
        q = m_connection.execute(QStringLiteral("select count(*) from information_schema.tables "
                                                "where table_schema not in ('pg_catalog', 'information_schema')"));
        break;
    case Backend::SqlServer:
        q = m_connection.execute(QStringLiteral("select count(*) from sys.tables where is_ms_shipped = 0"));
        break;
    }
    // No row or a zero count means false.
    return q.next() && q.value(0).toInt() > 0;
}

void DatabaseBackup::backup(const QString &file, QStringList &report)
{
    // A blank path is refused before any backend does work.
    if (file.trimmed().isEmpty())
        throw DbError::refused(QStringLiteral("沒有指定備份檔案。"));
    switch (m_params.backend) {
    case Backend::SQLite:
        backupSqlite(file, report);
        return;
    case Backend::PostgreSQL:
        backupPostgres(file, report);
        return;
    case Backend::SqlServer: {
        // The driver's database name is the whole ODBC text; the server knows its own.
        QSqlQuery name = m_connection.execute(QStringLiteral("select db_name()"));
        const QString database = name.next() ? name.value(0).toString() : QString();
        // Releases the result before the next statement runs on the same connection.
        name.finish();
        m_connection.execute(sqlServerBackupStatement(database), {file});
        report << QStringLiteral("SQL Server 已把資料庫 %1 備份到 %2。注意：這個檔案在 SQL Server 所在的電腦上，不在本機。")
                      .arg(database, file);
        return;
    }
    }
}

void DatabaseBackup::restore(const QString &file, bool force, QStringList &report)
{
    if (m_params.backend == Backend::SqlServer)
        throw DbError::refused(QStringLiteral("SQL Server 的資料庫不能在連線中還原自己；請在伺服器上用 SQL Server Management Studio "
                                              "或 sqlcmd 執行 RESTORE DATABASE ... FROM DISK = '%1' WITH REPLACE。")
                                   .arg(file));
    if (!QFileInfo(file).isFile())
        throw DbError::refused(QStringLiteral("備份檔案 %1 不存在。").arg(file));
    if (m_params.backend == Backend::SQLite)
        restoreSqlite(file, force, report);
    else
        restorePostgres(file, force, report);
    // Runs after either restore, because the tables may now differ from what the connection had
    // recorded.
    m_connection.forgetTableInfo();
}

void DatabaseBackup::refuseOverwrite(bool force) const
{
    // With force the count query is never run.
    if (!force && hasTables())
        throw DbError::refused(QStringLiteral("資料庫已有資料表，還原會以備份覆蓋其中全部的資料。"
                                              "確定要覆蓋時，請加上 --force 再執行一次。資料庫沒有改變。"));
}

void DatabaseBackup::backupSqlite(const QString &file, QStringList &report)
{
    SqliteBackup(m_connection).backupTo(file);
    report << QStringLiteral("已備份到 %1，完整性檢查通過。").arg(file);
}

void DatabaseBackup::restoreSqlite(const QString &file, bool force, QStringList &report)
{
    // SqliteBackup decides when to call refuseOverwrite; the lambda keeps force for that moment.
    SqliteBackup(m_connection).restoreFrom(file, [&] { refuseOverwrite(force); });
    report << QStringLiteral("已從 %1 還原資料庫 %2。").arg(file, m_params.databaseName);
}

QString DatabaseBackup::postgresTool(const QString &tool) const
{
    QSqlQuery q = m_connection.execute(QStringLiteral("show server_version_num"));
    // Example: 160002 / 10000 = 16. With no row the major is 0, so any tool version passes the
    // comparison below.
    const int serverMajor = q.next() ? q.value(0).toInt() / 10000 : 0;
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty())
        throw DbError::refused(missingClient.arg(tool).arg(serverMajor));
    QProcess version;
    version.start(path, {QStringLiteral("--version")});
    // A tool that does not answer --version within 30 seconds, or exits non-zero, is reported as
    // missing.
    if (!version.waitForFinished(30000) || version.exitCode() != 0)
        throw DbError::refused(missingClient.arg(tool).arg(serverMajor));
    const int toolMajor = toolMajorVersion(QString::fromLocal8Bit(version.readAllStandardOutput()));
    // A newer tool is accepted; only an older one is refused.
    if (toolMajor < serverMajor)
        throw DbError::refused(QStringLiteral("%1 的版本是 %2，比伺服器的 %3 舊，不能用來備份或還原。"
                                              "請安裝新版的 Debian 套件 postgresql-client（至少 %3 版）。")
                                   .arg(tool)
                                   .arg(toolMajor)
                                   .arg(serverMajor));
    return path;
}

void DatabaseBackup::runTool(const QString &program, const QStringList &arguments, const QString &what) const
{
    QProcess process;
    process.setProcessEnvironment(pgEnvironment(m_params));
    // Standard input is the null device, so a tool that asks for input reads end of file instead
    // of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // A database of a small company dumps in minutes; no deadline of our own.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw DbError(what, QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
}

void DatabaseBackup::backupPostgres(const QString &file, QStringList &report)
{
    // Both tools are checked before anything is written, so a missing pg_restore fails before any
    // dump starts.
    const QString dump = postgresTool(QStringLiteral("pg_dump"));
    const QString restoreTool = postgresTool(QStringLiteral("pg_restore"));
    const QFileInfo target(file);
    // Any leftover ".partial" from an earlier run is removed so that it cannot be taken for this
    // dump.
    const QString partial = target.absoluteFilePath() + QStringLiteral(".partial");
    QFile::remove(partial);
    try {
        runTool(dump, pgDumpArguments(partial), QStringLiteral("pg_dump 備份失敗。"));
        runTool(restoreTool, {QStringLiteral("--list"), partial}, QStringLiteral("備份檔案無法讀回（pg_restore --list）。"));
    } catch (...) {
        // The target file is untouched on failure; only the partial file is deleted.
        QFile::remove(partial);
        throw;
    }
    // QFile::rename does not overwrite an existing file, so the old backup is removed first. If
    // the rename then fails, neither file remains.
    QFile::remove(target.absoluteFilePath());
    if (!QFile::rename(partial, target.absoluteFilePath())) {
        QFile::remove(partial);
        throw DbError(QStringLiteral("無法寫入備份檔案 %1。").arg(file));
    }
    report << QStringLiteral("已用 pg_dump 把資料庫 %1 備份到 %2，並以 pg_restore --list 確認可讀。").arg(m_params.databaseName, file);
}

void DatabaseBackup::restorePostgres(const QString &file, bool force, QStringList &report)
{
    const QString tool = postgresTool(QStringLiteral("pg_restore"));
    // The file is validated before refuseOverwrite, so an unusable file is reported whatever the
    // database holds.
    runTool(tool, {QStringLiteral("--list"), file}, QStringLiteral("檔案 %1 不是可用的 pg_dump 備份（pg_restore --list 失敗）。").arg(file));
    refuseOverwrite(force);
    runTool(tool, pgRestoreArguments(m_params.databaseName, file), QStringLiteral("pg_restore 還原失敗；資料庫沒有改變。"));
    // The dialect's session setup is run again on the connection after the restore.
    m_connection.dialect().setUpSession(m_connection);
    report << QStringLiteral("已用 pg_restore 把 %1 還原到資料庫 %2。").arg(file, m_params.databaseName);
}
