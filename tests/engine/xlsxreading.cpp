/*
 * Reads parts of an .xlsx by running the external unzip tool, and cuts one cell out of sheet XML
 * with a regular expression.
 */
#include "xlsxreading.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace XlsxReading {

QByteArray unzipped(const QString &path, const QString &member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, member});
    // Waits at most ten seconds. A timeout or a non-zero exit gives an empty array.
    if (!unzip.waitForFinished(10000) || unzip.exitCode() != 0)
        return QByteArray();
    return unzip.readAllStandardOutput();
}

QString cell(const QString &sheet, const QString &ref)
{
    // The quote after the reference keeps "B2" from matching "B20". The match ends at a
    // self-closing tag or at the first </c>.
    const QRegularExpression re(QStringLiteral("<c r=\"%1\"[^>]*?(/>|>.*?</c>)").arg(ref));
    return re.match(sheet).captured(0);
}

} // namespace XlsxReading
