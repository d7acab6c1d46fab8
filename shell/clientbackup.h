#pragma once

#include <QString>
#include <functional>

class Connection;
class QDate;
class QWidget;

/// 備份資料庫 in the client: on SQLite, a copy of the whole database in a
/// file the user chooses, made through SqliteBackup a few pages at a time
/// under a progress dialog with 取消 (the window stays responsive and other
/// clients keep working), checked with "PRAGMA integrity_check" before it
/// takes the chosen name. On PostgreSQL and SQL Server the copy is made on
/// the server's side, which the client cannot reach: the user is told to have
/// it done with tavren-admin backup.
class ClientBackup
{
public:
    /// The dispatcher's work for the "backup" command: refuses a user
    /// without the right on it, then runs the backup over \a parent.
    static void run(QWidget *parent, Connection &connection, const QString &login);

    /// Copies \a connection's database into \a path with the progress
    /// dialog and tells the user how it went; true when the file was written.
    static bool backupTo(QWidget *parent, Connection &connection, const QString &path);

    /// The name the chooser suggests on \a day: "tavren-20261213.sqlite".
    static QString suggestedName(const QDate &day);

    /// Pages copied between two looks at the window.
    static constexpr int pagesPerStep = 64;

    /// Tests: \a chooser answers the file chooser with a path (empty cancels);
    /// an empty function shows the real one again.
    using PathChooser = std::function<QString(const QString &suggested)>;
    static void setPathChooser(PathChooser chooser);
};
