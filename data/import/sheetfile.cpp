#include "import/sheetfile.h"

#include "core/dberror.h"
#include "import/csvreader.h"
#include "import/xlsxreader.h"

#include <QFile>
#include <QFileInfo>

QString SheetFile::dialogFilter()
{
    return QStringLiteral("試算表檔 (*.csv *.xlsx);;CSV 檔 (*.csv);;Excel 檔 (*.xlsx)");
}

Sheet SheetFile::read(const QString &path, const ImportLimits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError::refused(QStringLiteral("無法開啟檔案「%1」：%2").arg(QFileInfo(path).fileName(), file.errorString()));
    // A packed workbook is held whole (its parts unpack under the limits);
    // a CSV file is text that is held whole anyway.
    if (file.size() > limits.maxEntryBytes)
        throw DbError::refused(QStringLiteral("檔案太大：最多 %1 MB。請分成幾個檔案匯入。")
                                   .arg(limits.maxEntryBytes / (1024 * 1024)));
    const QByteArray bytes = file.readAll();
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) || bytes.startsWith("PK\x03\x04"))
        return XlsxReader::read(bytes, limits);
    return CsvReader::read(bytes, limits);
}
