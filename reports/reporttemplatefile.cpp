/*
 * Resolves report template names to .Rtm file paths: nameFor() checks a catalog value, pathFor()
 * finds the file in the search folders with a canonical-path check, and savePathFor() gives where
 * a new one is written. A process-wide override folder replaces both the search list and the save
 * folder.
 */
#include "reports/reporttemplatefile.h"

#include "window/localsettings.h"
#include "reports/reporterror.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A function-local static shared by folders() and savePathFor(); empty means no override.
QString &folderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

QStringList ReportTemplateFile::folders()
{
    if (!folderOverride().isEmpty())
        return {folderOverride()};
    return LocalSettings::reportFolders();
}

void ReportTemplateFile::setFolder(const QString &folder)
{
    folderOverride() = folder;
}

QString ReportTemplateFile::nameFor(const QString &catalogValue, bool isNull)
{
    const QString name = catalogValue.trimmed();
    if (isNull || name.isEmpty())
        return QStringLiteral("aa");
    const auto refuse = [&catalogValue](const QString &why) {
        throw ReportError(QStringLiteral("報表範本名稱「%1」不能使用：%2。請在選單設定中改為單純的檔名。")
                              .arg(catalogValue, why));
    };
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            refuse(QStringLiteral("含有控制字元"));
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            refuse(QStringLiteral("含有路徑分隔符號"));
        if (c == QLatin1Char(':'))
            refuse(QStringLiteral("含有磁碟代號或冒號"));
    }
    if (name.contains(QLatin1String("..")))
        refuse(QStringLiteral("含有「..」"));
    return name;
}

QString ReportTemplateFile::pathFor(const QString &name)
{
    for (const QString &base : folders()) {
        const QString path = base + QLatin1Char('/') + name + QStringLiteral(".Rtm");
        const QFileInfo file(path);
        if (!file.exists())
            continue;
        // Canonical paths follow links; the added slash stops a sibling such as report2 from
        // matching the root report, and an empty root, from a base that cannot be resolved, is
        // refused.
        const QString root = QFileInfo(base).canonicalFilePath();
        const QString real = file.canonicalFilePath();
        if (root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
            throw ReportError(QStringLiteral("報表範本「%1」不在報表資料夾「%2」裡，不能使用。").arg(path, base));
        return path;
    }
    // When no folder has the file, the save path is returned even though nothing exists there.
    return savePathFor(name);
}

QString ReportTemplateFile::savePathFor(const QString &name)
{
    const QString base = folderOverride().isEmpty() ? LocalSettings::reportSaveFolder() : folderOverride();
    return base + QLatin1Char('/') + name + QStringLiteral(".Rtm");
}
