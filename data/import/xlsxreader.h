#pragma once

#include "import/importlimits.h"
#include "import/sheet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

struct zip;
class QXmlStreamReader;

/// Reads the first worksheet of an Excel workbook (.xlsx) into a Sheet.
///
/// An .xlsx file is a zip of XML parts: the workbook names its sheets, its
/// relationships say which part holds each, the shared strings hold the text
/// most cells point to, the styles say which number formats are dates (a date
/// is stored as a serial number of days). Each part is read as it unpacks,
/// under ImportLimits (ZipEntryDevice), so a zip bomb or a sheet of endless
/// rows is refused with a message instead of filling the memory.
///
/// Cells: shared and inline strings as text, numbers as double, booleans as
/// bool, a number in a date format (built-in formats 14 to 22 and 45 to 47, or
/// a custom format with day, month, year or hour parts) as QDate, or
/// QDateTime when it has a time of day; the 1904 date system is followed.
/// Formula cells give their cached value. Error cells (#N/A) give their text.
class XlsxReader
{
public:
    /// Reads the workbook in \a bytes; throws DbError (refused) with the reason in the user's words.
    static Sheet read(const QByteArray &bytes, const ImportLimits &limits = ImportLimits());
    /// Whether number format \a id (with \a code, for a custom one) shows a date or time.
    static bool isDateFormat(int id, const QString &code);
    /// The column index (from 0) of a cell reference such as "AB12"; -1 when it has no letters.
    static int columnOf(const QString &reference);

private:
    explicit XlsxReader(const ImportLimits &limits) : m_limits(limits) {}
    ~XlsxReader();

    void open(const QByteArray &bytes);
    /// Runs \a parse on part \a name read through the limits; false when the part is missing and \a optional.
    template <typename Parse>
    bool readPart(const QString &name, bool optional, Parse parse);
    void readWorkbook(QXmlStreamReader &xml);
    void readRelations(QXmlStreamReader &xml);
    void readSharedStrings(QXmlStreamReader &xml);
    void readStyles(QXmlStreamReader &xml);
    void readSheet(QXmlStreamReader &xml);
    /// The text of an <si> or <is> element: its <t>, or its runs' <t>, without phonetic guides.
    QString richText(QXmlStreamReader &xml);
    QVariant numberCell(const QString &text, int style) const;

    ImportLimits m_limits;
    QByteArray m_bytes;
    zip *m_zip = nullptr;
    QString m_sheetRelation;
    QString m_sheetPart;
    QString m_sharedPart;
    QString m_stylesPart;
    bool m_date1904 = false;
    QStringList m_shared;
    /// Per cell style (the index a cell's s names): 0 not a date, 1 a date, 2 a date with time.
    QVector<char> m_dateStyles;
    Sheet m_sheet;
};
