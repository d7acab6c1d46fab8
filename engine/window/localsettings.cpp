/*
 * Resolves where settings and report templates live from the program's folder and whether it can
 * be written, with a test override held in two file-level variables. folder() and reportFolders()
 * both branch on programFolderWritable(), so that single check decides where info.ini, the grid
 * settings and saved templates go.
 */
#include "window/localsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// An empty s_folder means no override; s_writable holds a value only while an override folder is
// set.
QString s_folder;
std::optional<bool> s_writable;

const QString reportName = QStringLiteral("report");

} // namespace

QString LocalSettings::programFolder()
{
    return s_folder.isEmpty() ? QCoreApplication::applicationDirPath() : s_folder;
}

bool LocalSettings::programFolderWritable()
{
    // Without an override the check is made afresh on every call, not cached.
    if (s_writable)
        return *s_writable;
    const QFileInfo info(programFolder());
    return info.isDir() && info.isWritable();
}

QString LocalSettings::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tavren");
}

QString LocalSettings::folder()
{
    if (programFolderWritable())
        return programFolder();
    const QString own = userFolder();
    // A folder that cannot be made shows up as a failed write of the file itself.
    QDir().mkpath(own);
    return own;
}

QString LocalSettings::infoIniPath()
{
    return folder() + QStringLiteral("/info.ini");
}

QString LocalSettings::gridSettingsPath()
{
    return folder() + QStringLiteral("/grids.ini");
}

QStringList LocalSettings::reportFolders()
{
    const QString beside = programFolder() + QLatin1Char('/') + reportName;
    if (programFolderWritable())
        return {beside};
    QString installed = beside;
    // Example: a program in /usr/bin with no /usr/bin/report gives /usr/share/tavren/report after
    // cleanPath.
    if (!QFileInfo(beside).isDir()) {
        // An installed program: bin/tavren with its templates in share/tavren/report.
        installed = QDir::cleanPath(programFolder() + QStringLiteral("/../share/tavren/") + reportName);
    }
    return {userFolder() + QLatin1Char('/') + reportName, installed};
}

QString LocalSettings::reportSaveFolder()
{
    // Never empty: both branches of reportFolders() return at least one folder. The mkpath result
    // is not checked.
    const QString first = reportFolders().constFirst();
    QDir().mkpath(first);
    return first;
}

QString LocalSettings::findReport(const QString &fileName)
{
    for (const QString &dir : reportFolders()) {
        const QString path = dir + QLatin1Char('/') + fileName;
        // An empty fileName yields a path ending in '/', which is no file, so the result is empty.
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

void LocalSettings::overrideProgramFolder(const QString &folder, std::optional<bool> writable)
{
    s_folder = folder;
    s_writable = folder.isEmpty() ? std::nullopt : writable;
}
