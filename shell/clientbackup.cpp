/*
 * Runs the client's database backup. run first checks the user's right on the backup command. On a
 * backend other than SQLite it explains that the copy is made on the server; on SQLite it asks for
 * a file and hands it to backupTo. backupTo drives SqliteBackup under a SlowWorkProgress, feeding
 * the progress's step result back so that 取消 can stop the copy, and reports the outcome in a
 * message box. A file-scope PathChooser set through setPathChooser takes the save dialog's place
 * while it is non-empty.
 */
#include "shell/clientbackup.h"

#include "catalog/catalognames.h"
#include "catalog/rightscatalog.h"
#include "catalog/sqlitebackup.h"
#include "core/dberror.h"
#include "sql/connection.h"
#include "window/messagebox.h"
#include "window/slowworkprogress.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace {

// Empty by default, which means the real file dialog is shown.
ClientBackup::PathChooser s_chooser;

QString choosePath(QWidget *parent)
{
    // The user's documents folder: not beside the program, nor beside the
    // database file, which others may read or the program's folder may not hold.
    const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                  .filePath(ClientBackup::suggestedName(QDate::currentDate()));
    if (s_chooser)
        return s_chooser(suggested);
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("備份資料庫"), suggested,
                                                QStringLiteral("SQLite 資料庫 (*.sqlite *.db);;所有檔案 (*)"));
    // ".sqlite" is added only when there is no suffix: "backup" becomes "backup.sqlite", while
    // "x.db" is kept. A path from the test chooser is returned as given.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".sqlite");
    return path;
}

void warn(QWidget *parent, const QString &text, const QString &detail = QString())
{
    MessageBox::Request request;
    request.text = text;
    request.detail = detail;
    request.icon = MessageBox::Icon::Warning;
    MessageBox::ask(parent, request);
}

} // namespace

QString ClientBackup::suggestedName(const QDate &day)
{
    // The date is written as eight digits, year, month and day, so names sort by day.
    return QStringLiteral("tavren-") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".sqlite");
}

void ClientBackup::setPathChooser(PathChooser chooser)
{
    s_chooser = std::move(chooser);
}

void ClientBackup::run(QWidget *parent, Connection &connection, const QString &login)
{
    if (!RightsCatalog(connection).mayUse(login, QString(Catalog::Command::backup))) {
        MessageBox::show(parent, QStringLiteral("你沒有備份資料庫的權限。"));
        return;
    }
    // A PostgreSQL connection gets the pg_dump text; any other backend that is not SQLite gets the
    // SQL Server text.
    if (connection.backend() != Backend::SQLite) {
        const bool postgres = connection.backend() == Backend::PostgreSQL;
        MessageBox::Request request;
        request.icon = MessageBox::Icon::Information;
        request.text = postgres
            ? QStringLiteral("這個資料庫在 PostgreSQL 伺服器上，用戶端無法備份整個資料庫。\n"
                             "請由系統管理員在能連上伺服器的電腦執行：tavren-admin backup 檔案\n"
                             "（它使用伺服器的工具 pg_dump，並確認備份可讀）。")
            : QStringLiteral("這個資料庫在 SQL Server 上，用戶端無法備份整個資料庫。\n"
                             "請由系統管理員執行：tavren-admin backup 檔案\n"
                             "（由 SQL Server 以 BACKUP DATABASE 寫入伺服器所在電腦上的檔案）。");
        MessageBox::ask(parent, request);
        return;
    }
    const QString path = choosePath(parent);
    // An empty path means the user cancelled, and nothing is written or reported.
    if (path.isEmpty())
        return;
    backupTo(parent, connection, path);
}

bool ClientBackup::backupTo(QWidget *parent, Connection &connection, const QString &path)
{
    bool written = false;
    try {
        SlowWorkProgress progress(parent, QStringLiteral("正在備份資料庫到 %1 …").arg(QDir::toNativeSeparators(path)),
                                  QStringLiteral("備份資料庫"), QStringLiteral("備份資料庫的進度"), 300);
        // The copy stops when progress.step returns false; a false result here is then reported as
        // cancelled.
        written = SqliteBackup(connection).backupTo(
            path, [&](int done, int total) { return progress.step(done, total); }, pagesPerStep);
    } catch (const DbError &error) {
        // A lost connection is passed on to the caller instead of being reported as a failed
        // backup. Any other database error becomes a warning with the server's message as detail.
        if (error.kind() == DbError::Kind::Connection)
            throw;
        warn(parent, QStringLiteral("備份失敗，沒有寫入 %1。\n%2").arg(QDir::toNativeSeparators(path), error.message()),
             error.serverMessage());
        return false;
    }
    if (!written) {
        MessageBox::show(parent, QStringLiteral("備份已取消，沒有寫入任何檔案。"));
        return false;
    }
    // The size is read from the finished file and shown in the system locale's units.
    const qint64 bytes = QFileInfo(path).size();
    MessageBox::Request request;
    request.icon = MessageBox::Icon::Information;
    request.text = QStringLiteral("資料庫已備份到 %1（%2），完整性檢查通過。")
                       .arg(QDir::toNativeSeparators(path), QLocale::system().formattedDataSize(bytes));
    MessageBox::ask(parent, request);
    return true;
}
