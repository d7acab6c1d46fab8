#pragma once

#include <QString>
#include <QStringList>
#include <optional>

/// Where the program keeps what is local to one machine and user: the login
/// file info.ini, the remembered grid settings, and the report templates.
///
/// They belong beside the program file, and there they stay while that folder
/// can be written (a copy unpacked into a folder of the user's, or the build
/// tree). An installed program lives in a folder only the administrator may
/// write (/usr/bin); then each user keeps info.ini and the grid settings in
/// his own folder, ~/.config/tavren/ (the XDG configuration folder), and
/// report templates are read from his own "report" folder there first and
/// from the shared, installed templates after it. A template the designer
/// saves goes to the user's copy, so nobody changes another user's report.
class LocalSettings
{
public:
    /// Folder of the running program, without a trailing separator.
    static QString programFolder();
    /// Whether the program's folder can be written by this user.
    static bool programFolderWritable();
    /// The user's own folder, ~/.config/tavren (not created here).
    static QString userFolder();

    /// Folder of info.ini and the grid settings: the program's folder when it
    /// can be written, otherwise the user's own folder (created when missing).
    static QString folder();
    /// Path of info.ini.
    static QString infoIniPath();
    /// Path of the settings file that remembers grid column widths and order
    /// per user and form; beside info.ini.
    static QString gridSettingsPath();

    /// Folders searched for a report template, in order: the program's own
    /// "report" folder when the program's folder can be written; otherwise
    /// the user's "report" folder, then the installed templates (the
    /// program's "report" folder, or share/tavren/report of the installation
    /// when the program sits in a bin folder).
    static QStringList reportFolders();
    /// Where a template saved by the designer goes: the first of reportFolders()
    /// (created when missing).
    static QString reportSaveFolder();
    /// Full path of template file \a fileName ("客戶資料.Rtm") in the first of
    /// reportFolders() that has it; empty when none has it.
    static QString findReport(const QString &fileName);

    /// Tests: pretends the program lives in \a folder and whether it can be
    /// written (root may write anywhere, so a test cannot make it read-only).
    /// An empty \a folder restores the real one.
    static void overrideProgramFolder(const QString &folder, std::optional<bool> writable = std::nullopt);
};
