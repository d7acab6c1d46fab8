/*
 * Reads the first worksheet of an .xlsx workbook into a Sheet. read opens the zip from memory and
 * reads its parts in a fixed order: first the workbook (date system and the first sheet's relation
 * id), then its relations (paths of the sheet, shared strings and styles), then shared strings and
 * styles, and the sheet last. The sheet comes last because its cells refer to shared strings by
 * index and to styles to tell dates from numbers. Each part is streamed through a ZipEntryDevice
 * under the import limits and parsed with QXmlStreamReader. The reader's members carry what one
 * part yields to the next.
 */
#include "import/xlsxreader.h"

#include "core/dberror.h"
#include "import/zipentrydevice.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <cmath>
#include <zip.h>

namespace {

// Column indexes from 0 must stay below this; the number of cell styles read is capped at four
// times it.
constexpr int maxColumns = 16384; // XFD, the last column a sheet has

[[noreturn]] void damaged(const QString &why)
{
    throw DbError::refused(QStringLiteral("這不是可以讀取的 Excel 檔（.xlsx）：%1").arg(why));
}

[[noreturn]] void tooMany(const QString &what, qint64 limit)
{
    throw DbError::refused(QStringLiteral("工作表超過匯入的上限：最多 %1 %2。請分成幾個檔案匯入。").arg(limit).arg(what));
}

/// A relationship's target as a path inside the zip: relative to xl/, or absolute from the root.
QString partPath(const QString &target)
{
    // A leading slash means a path from the zip root: "/xl/worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml".
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QString path = QStringLiteral("xl/") + target;
    // Each pass removes one "dir/../": "xl/../customXml/item.xml" has before = -1 and loses its
    // first 6 characters, giving "customXml/item.xml".
    while (path.contains(QStringLiteral("/../"))) {
        const int at = int(path.indexOf(QStringLiteral("/../")));
        const int before = int(path.lastIndexOf(QLatin1Char('/'), at - 1));
        path.remove(before + 1, at + 4 - before - 1);
    }
    return path;
}

// Only h and s are looked for, because m stands for months as well as minutes.
bool hasTimeParts(const QString &code)
{
    for (QChar c : code) {
        const QChar l = c.toLower();
        if (l == QLatin1Char('h') || l == QLatin1Char('s'))
            return true;
    }
    return false;
}

/// \a code without quoted text, escaped characters and bracketed parts ([Red], [$-404]), which name no date part.
QString formatLetters(const QString &code)
{
    QString out;
    bool quoted = false;
    int bracket = 0;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            // Inside quotes every character is dropped until the closing quote.
            quoted = c != QLatin1Char('"');
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // A backslash escapes the next character, and _ and * are followed by a padding
            // character, so both characters are skipped.
            ++i;
        } else if (c == QLatin1Char('[')) {
            // bracket counts depth; only a bracket opening with h, m or s keeps that one letter.
            ++bracket;
            // Elapsed time ([h], [mm], [ss]) is a time part all the same.
            if (i + 1 < code.size() && QStringLiteral("hms").contains(code.at(i + 1).toLower()))
                out += code.at(i + 1);
        } else if (c == QLatin1Char(']')) {
            // A stray closing bracket never makes the depth negative.
            bracket = qMax(0, bracket - 1);
        } else if (!bracket) {
            out += c;
        }
    }
    return out;
}

} // namespace

XlsxReader::~XlsxReader()
{
    if (m_zip)
        zip_discard(m_zip);
}

// Reads the column letters that start a reference in base 26, with A as 1: "C5" gives 3, so index
// 2; "AA1" gives 1*26+1 = 27, so index 26. No letters, or more than three, give -1.
int XlsxReader::columnOf(const QString &reference)
{
    int column = 0;
    int letters = 0;
    for (QChar c : reference) {
        const char16_t u = c.toUpper().unicode();
        if (u < 'A' || u > 'Z')
            break;
        column = column * 26 + (u - 'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters ? column - 1 : -1;
}

bool XlsxReader::isDateFormat(int id, const QString &code)
{
    // Built-in date and time formats, and the ones a Chinese Excel adds (27 to 36, 50 to 58).
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return true;
    // Custom formats start at id 164. A lower id outside the ranges above is a built-in number
    // format, and a custom id with no code is not a date.
    if (id < 164 || code.isEmpty())
        return false;
    // Any date or time letter left once quoted text and brackets are removed makes a date:
    // "yyyy/mm/dd" does, while "0.00" and "[Red]0" do not.
    const QString letters = formatLetters(code).toLower();
    for (QChar c : letters) {
        if (c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y') || c == QLatin1Char('h')
            || c == QLatin1Char('s'))
            return true;
    }
    return false;
}

void XlsxReader::open(const QByteArray &bytes)
{
    // The buffer source reads these bytes without copying them, so m_bytes keeps them alive for as
    // long as the archive is open.
    m_bytes = bytes;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
    if (!source)
        damaged(QString::fromUtf8(zip_error_strerror(&error)));
    // On success the archive owns the source; only on failure is the source freed here.
    m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!m_zip) {
        zip_source_free(source);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        damaged(QStringLiteral("檔案不是 zip 格式（%1）。").arg(why));
    }
    zip_error_fini(&error);
}

template <typename Parse>
bool XlsxReader::readPart(const QString &name, bool optional, Parse parse)
{
    // Part names are found without regard to case.
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        if (optional)
            return false;
        damaged(QStringLiteral("缺少「%1」。").arg(name));
    }
    // The device stops at the import limits and keeps its reason. That refusal is checked before
    // the XML error, since a stream cut short also looks like broken XML.
    ZipEntryDevice device(m_zip, index, name, m_limits);
    QXmlStreamReader xml(&device);
    parse(xml);
    if (!device.refusal().isEmpty())
        throw DbError::refused(device.refusal());
    if (xml.hasError())
        damaged(QStringLiteral("「%1」的第 %2 行格式錯誤（%3）。").arg(name).arg(xml.lineNumber()).arg(xml.errorString()));
    return true;
}

void XlsxReader::readWorkbook(QXmlStreamReader &xml)
{
    // Stops at the end or at an invalid token; readPart then reports the XML error.
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const auto v = xml.attributes().value(QLatin1String("date1904"));
            // Picks the epoch numberCell counts date serials from.
            m_date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                // The relation id is the id attribute that has a namespace (r:id), not a plain id.
                if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                    m_sheetRelation = a.value().toString();
            }
            // Returning here leaves the rest of the workbook unread.
            return; // the first sheet is the one imported
        }
    }
}

void XlsxReader::readRelations(QXmlStreamReader &xml)
{
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const QString target = partPath(a.value(QLatin1String("Target")).toString());
        const auto type = a.value(QLatin1String("Type"));
        // The sheet's relation is found by its id, the others by the end of their type. When a
        // type appears more than once, the last relation of that type is kept.
        if (a.value(QLatin1String("Id")) == m_sheetRelation)
            m_sheetPart = target;
        else if (type.endsWith(QLatin1String("/sharedStrings")))
            m_sharedPart = target;
        else if (type.endsWith(QLatin1String("/styles")))
            m_stylesPart = target;
    }
}

// Collects the text of the rich-text element whose start tag was just read, from each t element
// outside rPh (which holds phonetic readings). depth starts at 1 for that element, so the reader
// stops on its closing tag.
QString XlsxReader::richText(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    int phonetic = 0;
    while (depth > 0 && !xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && !phonetic) {
                // readElementText consumes t's end tag, so the depth raised for t is lowered here
                // instead.
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
        }
    }
    return text;
}

void XlsxReader::readSharedStrings(QXmlStreamReader &xml)
{
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
            // Each shared string counts against maxCells, so an oversized table is refused while
            // it is being read.
            if (m_shared.size() >= m_limits.maxCells)
                tooMany(QStringLiteral("格"), m_limits.maxCells);
            // The position in m_shared is the index that cells with t="s" give.
            m_shared << richText(xml);
        }
    }
}

void XlsxReader::readStyles(QXmlStreamReader &xml)
{
    // codes maps custom format ids to their codes; xfFormats holds each cell style's format id,
    // listed by style index.
    QHash<int, QString> codes;
    QVector<int> xfFormats;
    bool inCellXfs = false;
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("numFmt")) {
                codes.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                             xml.attributes().value(QLatin1String("formatCode")).toString());
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                // At most 16384 * 4 = 65536 cell styles.
                if (xfFormats.size() >= maxColumns * 4)
                    damaged(QStringLiteral("樣式太多。"));
                xfFormats << xml.attributes().value(QLatin1String("numFmtId")).toInt();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    m_dateStyles.resize(xfFormats.size());
    for (int i = 0; i < xfFormats.size(); ++i) {
        const int id = xfFormats[i];
        const QString code = codes.value(id);
        // m_dateStyles holds 0 for a number, 1 for a date and 2 for a date with time: built-in ids
        // 18 to 22 and 45 to 47, or a custom code whose letters contain h or s.
        if (!isDateFormat(id, code))
            m_dateStyles[i] = 0;
        else
            m_dateStyles[i] = (id >= 18 && id <= 22) || (id >= 45 && id <= 47) || hasTimeParts(formatLetters(code)) ? 2 : 1;
    }
}

QVariant XlsxReader::numberCell(const QString &text, int style) const
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    // Text that is not a number stays text, and empty text becomes null.
    if (!ok)
        return text.isEmpty() ? QVariant() : QVariant(text);
    const char dateStyle = style >= 0 && style < m_dateStyles.size() ? m_dateStyles[style] : 0;
    // A number in a non-date style, or outside the range of dates, stays a double.
    if (!dateStyle || !std::isfinite(d) || d < 0 || d > 2958466) // past 9999-12-31 Excel shows no date either
        return d;
    // Serial days from the epoch; the 1900 system counts a 29 February 1900
    // that never was, so its serials below 60 start a day later.
    QDate base = m_date1904 ? QDate(1904, 1, 1) : d < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    // Whole days plus the fraction as milliseconds: 45292.75 gives 45292 days and 64800000 ms,
    // that is 18:00.
    qint64 days = qint64(std::floor(d));
    qint64 msecs = std::llround((d - double(days)) * 86400000.0);
    // Rounding can reach a whole day, for example with a fraction of 0.9999999999; it then carries
    // into the next day.
    if (msecs >= 86400000) {
        ++days;
        msecs -= 86400000;
    }
    // Below 60 the base is a day earlier, so serial 60, the day that never was, gives the same
    // date as 59, and 61 is the day after it.
    const QDate date = base.addDays(days);
    // A date style with no time of day gives a QDate; a time part, or a style with time, gives a
    // QDateTime.
    if (dateStyle == 1 && msecs == 0)
        return date;
    return QDateTime(date, QTime(0, 0).addMSecs(int(msecs)));
}

void XlsxReader::readSheet(QXmlStreamReader &xml)
{
    // cells counts slots up to each value, gaps included; rowsSeen counts every row element, empty
    // ones too.
    qint64 cells = 0;
    qint64 rowsSeen = 0;
    int line = 0;
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (!xml.isStartElement() || xml.name() != QLatin1String("row"))
            continue;
        if (++rowsSeen > m_limits.maxRows)
            tooMany(QStringLiteral("列"), m_limits.maxRows);
        const int r = xml.attributes().value(QLatin1String("r")).toInt();
        // A row's r is used when it moves forward; a missing or backward r takes the next number,
        // so rows without r after row 5 become 6, 7 and so on.
        line = r > line ? r : line + 1;
        Sheet::Row row;
        row.line = line;
        // next is the column a cell without r takes: the one after the previous cell.
        int next = 0;
        bool any = false;
        while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
            if (xml.isEndElement() && xml.name() == QLatin1String("row"))
                break;
            if (!xml.isStartElement() || xml.name() != QLatin1String("c"))
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            const QString ref = a.value(QLatin1String("r")).toString();
            const int column = ref.isEmpty() ? next : columnOf(ref);
            // "XFE1" gives 24*676+6*26+5-1 = 16384 and is refused; "XFD1" gives 16383 and is kept.
            if (column < 0 || column >= maxColumns)
                damaged(QStringLiteral("第 %1 列有無效的儲存格位置「%2」。").arg(line).arg(ref));
            next = column + 1;
            const QString type = a.value(QLatin1String("t")).toString();
            // A missing or non-numeric s gives 0, the first cell style.
            const int style = a.value(QLatin1String("s")).toInt();
            QString v;
            QString inlineText;
            bool hasInline = false;
            while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
                if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                    break;
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("v")) {
                    // SkipChildElements keeps only v's own text.
                    v = xml.readElementText(QXmlStreamReader::SkipChildElements);
                } else if (xml.name() == QLatin1String("is")) {
                    inlineText = richText(xml);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement(); // a formula: its cached value is what the sheet shows
                }
            }
            QVariant value;
            // t picks how v is read: s is an index into the shared strings, inlineStr takes its is
            // element, str and e keep the text itself, b is a boolean and d an ISO date. Any other
            // t is read as a number, which its style may turn into a date.
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int i = v.toInt(&ok);
                // A shared-string index that is not a number or lies outside the strings read is
                // refused.
                if (!ok || i < 0 || i >= m_shared.size())
                    damaged(QStringLiteral("第 %1 列的儲存格「%2」指向不存在的共用字串。").arg(line).arg(ref));
                value = m_shared.at(i);
            } else if (type == QLatin1String("inlineStr")) {
                value = hasInline ? inlineText : v;
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                value = v;
            } else if (type == QLatin1String("b")) {
                // A boolean is true only for 1 or true.
                value = v.trimmed() == QLatin1String("1") || v.trimmed() == QLatin1String("true");
            } else if (type == QLatin1String("d")) {
                const QDateTime dt = QDateTime::fromString(v.trimmed(), Qt::ISODateWithMs);
                // An ISO text that does not parse stays text.
                value = dt.isValid() ? QVariant(dt) : QVariant(v);
            } else {
                value = numberCell(v.trimmed(), style);
            }
            // Empty strings become null, and null values take no slot.
            if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
                value = QVariant();
            if (value.isNull())
                continue;
            if (column >= row.cells.size()) {
                // Widening to this column counts the gap too: a row's only value at index 999 adds
                // 1000 cells.
                cells += column + 1 - row.cells.size();
                if (cells > m_limits.maxCells)
                    tooMany(QStringLiteral("格"), m_limits.maxCells);
                row.cells.resize(column + 1);
            }
            row.cells[column] = value;
            any = true;
        }
        // Rows with no value are left out, but their numbers stay used, so later rows keep theirs.
        if (any) {
            m_sheet.columns = qMax(m_sheet.columns, int(row.cells.size()));
            m_sheet.rows.append(std::move(row));
        }
    }
}

Sheet XlsxReader::read(const QByteArray &bytes, const ImportLimits &limits)
{
    // The reader lives only for this call, and its destructor discards the archive on every exit,
    // throws included.
    XlsxReader reader(limits);
    reader.open(bytes);
    reader.readPart(QStringLiteral("xl/workbook.xml"), false, [&](QXmlStreamReader &x) { reader.readWorkbook(x); });
    if (reader.m_sheetRelation.isEmpty())
        damaged(QStringLiteral("活頁簿中沒有工作表。"));
    reader.readPart(QStringLiteral("xl/_rels/workbook.xml.rels"), false,
                    [&](QXmlStreamReader &x) { reader.readRelations(x); });
    if (reader.m_sheetPart.isEmpty())
        damaged(QStringLiteral("找不到第一個工作表。"));
    if (!reader.m_sharedPart.isEmpty())
        reader.readPart(reader.m_sharedPart, true, [&](QXmlStreamReader &x) { reader.readSharedStrings(x); });
    // Without a styles part m_dateStyles stays empty, so every number stays a number.
    if (!reader.m_stylesPart.isEmpty())
        reader.readPart(reader.m_stylesPart, true, [&](QXmlStreamReader &x) { reader.readStyles(x); });
    reader.readPart(reader.m_sheetPart, false, [&](QXmlStreamReader &x) { reader.readSheet(x); });
    // Moves the sheet out, since the reader is destroyed on return.
    return std::move(reader.m_sheet);
}
