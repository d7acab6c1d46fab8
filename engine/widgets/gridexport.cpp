/*
 * Writes a dataset's records to CSV or XLSX in the columns the grid shows. columnsOf() reads each
 * shown column's field, header title and width in characters from the grid header. write() resets
 * the error and cancel state and dispatches to writeCsv() or writeXlsx(). Each writer opens a
 * GridExportFile, writes a title line and then one line per record, and calls report() before each
 * row and once after the last. It commits the temporary file only when everything succeeded;
 * otherwise the GridExportFile destructor unlinks it. report() keeps m_cancelled set once the
 * callback declines, so later rows stop as well.
 */
#include "widgets/gridexport.h"

#include "core/fieldformat.h"
#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "widgets/dbgrid.h"
#include "widgets/gridclipboard.h"
#include "widgets/gridexportfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <map>
#include <xlsxwriter.h>

namespace {

// Rows between progress callbacks. The last row is always reported as well, in report().
constexpr int progressStep = 256;
// Row limit of an XLSX worksheet. The title row takes one, so at most 1048575 records fit.
constexpr int xlsxMaxRows = 1048576;
// Longest text an XLSX cell takes. Titles and String values are cut to this many QChars.
constexpr int xlsxMaxText = 32767;

/// \a text as a CSV cell: quoted when it holds a comma, quote or line break,
/// or begins or ends with a blank.
QByteArray csvCell(const QString &text)
{
    // Searching the UTF-8 bytes is reliable because ASCII bytes never occur inside multibyte UTF-8
    // sequences.
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')
        || (!bytes.isEmpty() && (bytes.front() == ' ' || bytes.back() == ' '))) {
        // Embedded quotes are doubled before wrapping, so a"b becomes "a""b".
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

/// Text that a spreadsheet opening the CSV would run as a formula ("=", "+",
/// "-", "@", and a tab or carriage return before them) gets an apostrophe in
/// front, which spreadsheets show as text and our CSV import takes off again.
/// Quotes do not help: the spreadsheet removes them before it looks.
/// Only text cells: numbers and dates are typed and cannot hold a formula.
QString inertText(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Only the first character decides: "=1" becomes "'=1", while "x=1" is left as it is.
    switch (text.front().unicode()) {
    case '=': case '+': case '-': case '@': case '\t': case '\r':
        return QLatin1Char('\'') + text;
    default:
        return text;
    }
}

/// Significant digits of plain decimal text ("-0012.3400" has four: 1234;
/// "1200" four, its zeros being part of the integer); -1 for other text.
int significantDigits(const QString &text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    const qsizetype point = text.indexOf(QLatin1Char('.'), i);
    const qsizetype intEnd = point < 0 ? text.size() : point;
    qsizetype fracEnd = text.size();
    // No digit on either side of the point, as in "", "-", "." or "+.", gives -1. ".5" goes on and
    // counts one digit.
    if (intEnd == i && (point < 0 || point + 1 == text.size()))
        return -1; // no digits at all
    // Any character other than a digit or the first point gives -1, so "1.2.3" and "1e5" are
    // rejected.
    for (qsizetype k = i; k < text.size(); ++k) {
        if (k != point && !(text[k] >= QLatin1Char('0') && text[k] <= QLatin1Char('9')))
            return -1;
    }
    // Leading zeros of the integer part and trailing zeros of the fraction carry no significance
    // and are skipped.
    while (i < intEnd && text[i] == QLatin1Char('0'))
        ++i;
    qsizetype fracStart = point < 0 ? fracEnd : point + 1;
    while (fracEnd > fracStart && text[fracEnd - 1] == QLatin1Char('0'))
        --fracEnd;
    // For "0.000123" the integer part is empty after the zeros, the fraction loses its leading
    // three zeros, and the result is 3.
    if (i == intEnd) { // 0.000123: the zeros after the point only place the digits
        while (fracStart < fracEnd && text[fracStart] == QLatin1Char('0'))
            ++fracStart;
    }
    // For "-0012.3400", the integer part "12" gives 2 and the fraction "34" gives 2, so the result
    // is 4.
    return int((intEnd - i) + (fracEnd - fracStart));
}

/// A spreadsheet keeps fifteen significant digits of a number: decimal text
/// with more would come back changed (99999999999999.99 as 99999999999999.98),
/// so such a value goes in as text holding it exactly.
bool keepsAsNumber(const QString &decimalText)
{
    // "99999999999999.99" has 16 significant digits, so it is refused and written as text.
    // Non-decimal text gives -1 and is refused too.
    const int digits = significantDigits(decimalText);
    return digits >= 0 && digits <= 15;
}

/// Digits after the decimal point of decimal text "1234.50".
int decimalsOf(const QString &text)
{
    // Trailing zeros count here: "1234.50" gives 2 and "1234" gives 0.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(text.size() - point - 1);
}

} // namespace

GridExport::GridExport(const Dataset *dataset, QVector<Column> columns)
    : m_dataset(dataset), m_columns(std::move(columns))
{
}

QVector<GridExport::Column> GridExport::columnsOf(const DBGrid *grid)
{
    QVector<Column> columns;
    const Dataset *ds = grid->datasetModel()->dataset();
    if (!ds || !ds->isActive())
        return columns;
    const QHeaderView *header = grid->horizontalHeader();
    // Pixel widths become character widths, for example 120 px over an 8 px '0' gives 15. qMax
    // keeps the divisor at least 1.
    const double charWidth = qMax(1, grid->fontMetrics().horizontalAdvance(QLatin1Char('0')));
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // Columns whose logical index is outside the dataset's fields are skipped, as hidden ones
        // are.
        if (logical < 0 || logical >= ds->fieldCount() || header->isSectionHidden(logical))
            continue;
        // The title comes from the model's header data, so the file uses the same titles the grid
        // displays.
        columns.append({logical, grid->model()->headerData(logical, Qt::Horizontal).toString(),
                        header->sectionSize(logical) / charWidth});
    }
    return columns;
}

QString GridExport::suffix(Format format)
{
    return format == Format::Csv ? QStringLiteral("csv") : QStringLiteral("xlsx");
}

bool GridExport::report(const Progress &progress, int done)
{
    // For 1000 records the callback runs at 0, 256, 512, 768 and 1000. Once it answers false,
    // m_cancelled stays set for the rest of this write.
    if (progress && (done % progressStep == 0 || done == m_dataset->recordCount())
        && !progress(done, m_dataset->recordCount()))
        m_cancelled = true;
    return !m_cancelled;
}

bool GridExport::write(Format format, const QString &path, const Progress &progress)
{
    // Reset on each call, so errorString() and wasCancelled() describe only this write.
    m_error.clear();
    m_cancelled = false;
    if (!m_dataset || !m_dataset->isActive()) {
        m_error = QStringLiteral("沒有可匯出的資料。");
        return false;
    }
    // Any format other than Csv writes XLSX.
    return format == Format::Csv ? writeCsv(path, progress) : writeXlsx(path, progress);
}

bool GridExport::writeCsv(const QString &path, const Progress &progress)
{
    GridExportFile target(path);
    QFile file;
    if (!target.open()) {
        m_error = target.errorString();
        return false;
    }
    if (!file.open(target.handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        m_error = QStringLiteral("無法建立檔案「%1」：%2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    // The UTF-8 byte-order mark opens the title line, so it is written exactly once, at the start
    // of the file.
    QByteArray line("\xEF\xBB\xBF");
    for (int c = 0; c < m_columns.size(); ++c)
        line += (c ? "," : "") + csvCell(inertText(m_columns[c].title));
    file.write(line + "\r\n");
    const int rows = m_dataset->recordCount();
    for (int row = 0; row < rows; ++row) {
        if (!report(progress, row))
            return false; // the temporary goes with target
        line.clear();
        for (int c = 0; c < m_columns.size(); ++c) {
            const int f = m_columns[c].field;
            const Field &field = m_dataset->field(f);
            const QString text = FieldFormat::text(field, m_dataset->valueAt(row, f), FieldFormat::Mode::Clipboard);
            // Only String values get the apostrophe. Other types come from FieldFormat's Clipboard
            // text unchanged.
            line += (c ? "," : "") + csvCell(field.type == FieldType::String ? inertText(text) : text);
        }
        file.write(line + "\r\n");
    }
    // With zero records this is the only progress call.
    if (!report(progress, rows))
        return false;
    // The individual write() results are not checked. An error left on the file is caught here,
    // before commit(), so a short file is never renamed into place.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        m_error = QStringLiteral("無法寫入檔案「%1」：%2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    if (!target.commit()) {
        m_error = target.errorString();
        return false;
    }
    return true;
}

bool GridExport::writeXlsx(const QString &path, const Progress &progress)
{
    const int rows = m_dataset->recordCount();
    // The +1 is the title row: 1048575 records fit and 1048576 are refused before any file is
    // created.
    if (rows + 1 > xlsxMaxRows) {
        m_error = QStringLiteral("共 %1 筆資料，超過 Excel 工作表的 %2 列上限；請先篩選或改匯出 CSV。")
                      .arg(rows)
                      .arg(xlsxMaxRows - 1);
        return false;
    }
    // The workbook is written to the temporary by name; it stays the same
    // file, so its lock and mode hold.
    GridExportFile target(path);
    if (!target.open()) {
        m_error = target.errorString();
        return false;
    }
    // libxlsxwriter takes C strings, so the temporary's path is encoded in the local file-name
    // encoding.
    const QByteArray tempName = QFile::encodeName(target.tempPath());
    const QByteArray tempDir = QFile::encodeName(QDir::tempPath());
    // Zero-initialised, so every option not set below keeps the library's default.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE; // rows go to disk as written: memory stays flat for large exports
    // The field is a char pointer in the options struct, hence the cast. tempDir stays alive until
    // workbook_close() below.
    options.tmpdir = const_cast<char *>(tempDir.constData());
    lxw_workbook *book = workbook_new_opt(tempName.constData(), &options);
    if (!book) {
        m_error = QStringLiteral("無法建立 Excel 檔案「%1」。").arg(QDir::toNativeSeparators(path));
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *title = workbook_add_format(book);
    format_set_bold(title);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    // One number format per count of decimals, created on first use and reused by later cells.
    std::map<int, lxw_format *> money; // by decimals
    auto moneyFormat = [&](int decimals) {
        lxw_format *&format = money[decimals];
        if (!format) {
            format = workbook_add_format(book);
            // For example, 3 decimals give "#,##0.000" and 0 decimals give "#,##0".
            const QByteArray pattern = decimals > 0 ? "#,##0." + QByteArray(decimals, '0') : QByteArray("#,##0");
            format_set_num_format(format, pattern.constData());
        }
        return format;
    };

    for (int c = 0; c < m_columns.size(); ++c) {
        // Widths under two characters are raised to 2, so a narrow grid column stays visible.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), qMax(2.0, m_columns[c].width), nullptr);
        worksheet_write_string(sheet, 0, lxw_col_t(c), m_columns[c].title.left(xlsxMaxText).toUtf8().constData(), title);
    }
    // Freezes the title row so it stays in view while scrolling.
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_error error = LXW_NO_ERROR;
    // The loop stops at the first library error and also after a cancel.
    for (int row = 0; row < rows && error == LXW_NO_ERROR; ++row) {
        if (!report(progress, row))
            break;
        // Record row goes to sheet row row+1 because row 0 holds the titles. Rows rise in order,
        // as libxlsxwriter's constant-memory mode requires.
        const lxw_row_t r = lxw_row_t(row + 1);
        for (int c = 0; c < m_columns.size() && error == LXW_NO_ERROR; ++c) {
            const int f = m_columns[c].field;
            const QVariant v = m_dataset->valueAt(row, f);
            // A null value leaves the cell blank whatever the field type.
            if (v.isNull())
                continue;
            const lxw_col_t col = lxw_col_t(c);
            switch (m_dataset->field(f).type) {
            case FieldType::Integer: {
                const qlonglong n = v.toLongLong();
                const QByteArray text = QByteArray::number(n);
                // An integer of sixteen or more digits, such as 1234567890123456789, would lose
                // digits as a double and goes in as its decimal text.
                error = keepsAsNumber(QString::fromLatin1(text))
                    ? worksheet_write_number(sheet, r, col, double(n), nullptr)
                    : worksheet_write_string(sheet, r, col, text.constData(), nullptr);
                break;
            }
            case FieldType::Float:
                error = worksheet_write_number(sheet, r, col, v.toDouble(), nullptr);
                break;
            case FieldType::Decimal: {
                // The number format keeps at least two decimals: "1234.5" uses "#,##0.00" and
                // "1.234" uses "#,##0.000".
                const QString text = v.toString();
                error = keepsAsNumber(text)
                    ? worksheet_write_number(sheet, r, col, text.toDouble(), moneyFormat(qMax(2, decimalsOf(text))))
                    : worksheet_write_string(sheet, r, col, text.toUtf8().constData(), nullptr);
                break;
            }
            case FieldType::Boolean:
                error = worksheet_write_boolean(sheet, r, col, v.toBool(), nullptr);
                break;
            case FieldType::Date:
            case FieldType::DateTime: {
                const QDateTime dt = v.toDateTime();
                const QDate d = dt.date();
                const QTime t = dt.time();
                // Years before 1900 cannot be spreadsheet dates, so the cell holds the same text
                // FieldFormat gives for the clipboard.
                if (d.year() < 1900) { // before the spreadsheet's first day: the text as shown
                    error = worksheet_write_string(
                        sheet, r, col, FieldFormat::text(m_dataset->field(f), v, FieldFormat::Mode::Clipboard).toUtf8().constData(), nullptr);
                    break;
                }
                // Milliseconds fold into the seconds, so 12 s 345 ms becomes 12.345.
                lxw_datetime when = {d.year(), d.month(), d.day(), t.hour(), t.minute(),
                                     t.second() + t.msec() / 1000.0};
                error = worksheet_write_datetime(sheet, r, col, &when,
                                                 m_dataset->field(f).type == FieldType::Date ? date : dateTime);
                break;
            }
            // Binary values are left as empty cells.
            case FieldType::Binary:
                break;
            case FieldType::String:
                error = worksheet_write_string(sheet, r, col, v.toString().left(xlsxMaxText).toUtf8().constData(),
                                               nullptr);
                break;
            }
        }
    }
    // The last progress call is made only when every row was written, mirroring writeCsv.
    if (!m_cancelled && error == LXW_NO_ERROR)
        report(progress, rows);
    // Closing writes the file and frees the workbook, also when it is thrown away.
    const lxw_error closed = workbook_close(book);
    // A cancelled export returns false with no error text, whatever close() reported.
    if (m_cancelled)
        return false;
    // The first write error takes precedence over the error from closing.
    if (error == LXW_NO_ERROR)
        error = closed;
    if (error != LXW_NO_ERROR) {
        m_error = QStringLiteral("無法寫入 Excel 檔案「%1」：%2")
                      .arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(error)));
        return false;
    }
    // Only now does the complete temporary replace the target.
    if (!target.commit()) {
        m_error = target.errorString();
        return false;
    }
    return true;
}
