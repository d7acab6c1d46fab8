/*
 * Turns a CSV file's bytes into a Sheet in two steps. read checks the size limit; decode picks
 * UTF-8 (with or without a byte-order mark) or falls back to code page 950 through iconv; parse
 * then walks the text one character at a time. parse picks the separator from the first line, then
 * fills cells and rows with the endCell and endRow lambdas, which share the cell and row counters
 * with the main loop. withoutGuard takes the export's apostrophe off each cell as it ends, and
 * every refusal is thrown as DbError in the user's words.
 */
#include "import/csvreader.h"

#include "core/dberror.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>

namespace {

/// \a bytes from code page 950 to UTF-16 through iconv; throws at the first byte it cannot convert.
QString fromCodePage950(const QByteArray &bytes)
{
    // A descriptor is opened for each call and closed before any conversion error is thrown, so
    // nothing outlives one decode.
    iconv_t cd = iconv_open("UTF-8", "CP950");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw DbError::refused(QStringLiteral("這個系統無法轉換 Big5 編碼（缺少 CP950 轉換表），請把檔案另存為 UTF-8 後再匯入。"));
    QByteArray out;
    out.resize(bytes.size() * 2 + 16); // a Big5 pair becomes three UTF-8 bytes at most
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *dst = out.data();
    size_t outLeft = size_t(out.size());
    // One call converts the whole input. On failure `in` has moved past the bytes already
    // converted, which gives the offset reported below.
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    const int err = errno;
    iconv_close(cd);
    if (rc == size_t(-1)) {
        // The offset counts from 0, so the message adds 1: a bad first byte is reported as byte 1.
        const qint64 at = qint64(in - bytes.constData());
        Q_UNUSED(err);
        throw DbError::refused(
            QStringLiteral("檔案的編碼無法辨識：既不是 UTF-8，也不是 Big5（第 %1 個位元組起無法轉換）。"
                           "請在試算表程式中另存為「CSV UTF-8」後再匯入。")
                .arg(at + 1));
    }
    // outLeft is the unused tail of the buffer, so this keeps only what iconv wrote.
    out.resize(out.size() - int(outLeft));
    return QString::fromUtf8(out);
}

// The characters after which a leading apostrophe counts as the export's guard.
bool isGuarded(QChar c)
{
    switch (c.unicode()) {
    case '=': case '+': case '-': case '@': case '\t': case '\r':
        return true;
    default:
        return false;
    }
}

[[noreturn]] void tooMany(const QString &what, qint64 limit)
{
    throw DbError::refused(QStringLiteral("檔案超過匯入的上限：最多 %1 %2。請分成幾個檔案匯入。").arg(limit).arg(what));
}

} // namespace

QString CsvReader::decode(const QByteArray &bytes)
{
    // A byte-order mark settles the encoding without checking the rest; the three mark bytes are
    // left out of the text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    // The whole buffer is decoded at once; hasError afterwards is the one test that separates
    // UTF-8 from Big5.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromCodePage950(bytes);
}

QString CsvReader::withoutGuard(const QString &cell)
{
    // Needs two characters, so a lone apostrophe stays. "'=SUM(A1)" becomes "=SUM(A1)", while
    // "'abc" keeps its apostrophe.
    if (cell.size() >= 2 && cell.front() == QLatin1Char('\'') && isGuarded(cell.at(1)))
        return cell.mid(1);
    return cell;
}

Sheet CsvReader::parse(const QString &text, const ImportLimits &limits)
{
    Sheet sheet;
    const QChar *p = text.constData();
    const qsizetype n = text.size();
    // The separator: a comma, unless the first line has tabs and no comma.
    QChar sep = QLatin1Char(',');
    {
        bool comma = false, tab = false;
        // Only the first line is scanned, and quotes are not parsed here, so a comma inside a
        // quoted cell still counts as a comma.
        for (qsizetype i = 0; i < n && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'); ++i) {
            comma = comma || p[i] == QLatin1Char(',');
            tab = tab || p[i] == QLatin1Char('\t');
        }
        if (tab && !comma)
            sep = QLatin1Char('\t');
    }
    // cells counts every kept cell across all rows, for maxCells; line is the record number stored
    // in Sheet::Row::line and used in messages.
    qint64 cells = 0;
    int line = 1;
    QVector<QVariant> row;
    QString cell;
    // Whether the current row has any non-empty cell once its guard is removed.
    bool anyText = false;
    qsizetype i = 0;
    // Empty text becomes a null QVariant; every cell, empty or not, counts toward maxCells.
    const auto endCell = [&] {
        const QString value = withoutGuard(cell);
        anyText = anyText || !value.isEmpty();
        row.append(value.isEmpty() ? QVariant() : QVariant(value));
        cell.clear();
        if (++cells > limits.maxCells)
            tooMany(QStringLiteral("格"), limits.maxCells);
    };
    const auto endRow = [&] {
        endCell();
        // An all-empty row is dropped and its cells are taken back off the count, so blank lines
        // do not use up the limit.
        if (anyText) {
            if (sheet.rows.size() >= limits.maxRows)
                tooMany(QStringLiteral("列"), limits.maxRows);
            // columns grows to the widest kept row: rows of 3 and 5 cells give 5.
            sheet.columns = qMax(sheet.columns, int(row.size()));
            sheet.rows.append({line, row});
        } else {
            cells -= row.size();
        }
        row = QVector<QVariant>();
        anyText = false;
        // The line number advances at every row end, kept or not. Line breaks inside quotes never
        // reach endRow, so they do not advance it.
        ++line;
    };
    while (i < n) {
        // A quote opens a quoted cell only when nothing has been read into the cell yet.
        if (p[i] == QLatin1Char('"') && cell.isEmpty()) {
            // A quoted cell: up to the quote that is not doubled.
            const int opened = line;
            ++i;
            for (;;) {
                if (i >= n)
                    throw DbError::refused(
                        QStringLiteral("第 %1 行有一格以引號開頭，引號卻沒有結束，檔案無法讀取。").arg(opened));
                if (p[i] == QLatin1Char('"')) {
                    // A doubled quote stands for one literal quote: "a""b" reads as a"b.
                    if (i + 1 < n && p[i + 1] == QLatin1Char('"')) {
                        cell += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Line breaks inside the quotes are copied into the cell unchanged.
                cell += p[i++];
            }
            // Text after the closing quote joins the cell, as spreadsheets read it.
            while (i < n && p[i] != sep && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'))
                cell += p[i++];
            // The separator or line break after the cell is left for the next pass of the loop.
            continue;
        }
        const QChar c = p[i];
        if (c == sep) {
            endCell();
            ++i;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            endRow();
            // CR LF counts as a single break; a lone CR or a lone LF each end a row.
            i += (c == QLatin1Char('\r') && i + 1 < n && p[i + 1] == QLatin1Char('\n')) ? 2 : 1;
        } else {
            // Plain text is taken in one append, up to the next separator or line break.
            const qsizetype start = i;
            while (i < n && p[i] != sep && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r')
                   && !(p[i] == QLatin1Char('"') && i == start && cell.isEmpty()))
                ++i;
            if (i == start) // a quote in the middle of a cell is a plain character
                ++i;
            cell.append(p + start, i - start);
        }
    }
    // Text without a final line break still yields its last row. A trailing break leaves both cell
    // and row empty, so no extra row is added.
    if (!cell.isEmpty() || !row.isEmpty())
        endRow();
    return sheet;
}

Sheet CsvReader::read(const QByteArray &bytes, const ImportLimits &limits)
{
    // The size is checked before decoding, so an oversized file is never converted. The message
    // gives the limit in whole megabytes: 200 with the default limits.
    if (bytes.size() > limits.maxEntryBytes)
        throw DbError::refused(QStringLiteral("檔案太大：CSV 檔最多 %1 MB。請分成幾個檔案匯入。")
                                   .arg(limits.maxEntryBytes / (1024 * 1024)));
    return parse(decode(bytes), limits);
}
