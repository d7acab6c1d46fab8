/*
 * Maps a sheet's columns to a dataset's fields, then imports the rows through the dataset's own
 * append, setValue and post, holding the posted rows until every row has been checked.
 * matchColumns and positionalColumns build the mapping from targetFields. run takes that mapping,
 * checks each row, collects problems through note, and writes the held rows in one write
 * transaction only when no row failed. A scope guard undoes the held state on every way out of run
 * except success. problemsCsv turns the collected problems into a file the user can open.
 */
#include "import/tableimport.h"

#include "core/dberror.h"
#include "dataset/dataset.h"
#include "sql/connection.h"

#include <QScopeGuard>

namespace {

// Progress is reported every 256 rows and once more at the end.
constexpr int progressStep = 256;

// Quotes the cell, doubling its inner quotes, only when it holds a comma, quote or line break: a"b
// becomes "a""b".
QByteArray csvCell(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

// The key headers are compared by: " Name " and "name" give the same key.
QString folded(const QString &text)
{
    return text.trimmed().toCaseFolded();
}

} // namespace

TableImport::TableImport(Dataset &dataset) : m_dataset(dataset) {}

QVector<int> TableImport::targetFields() const
{
    QVector<int> out;
    for (int f = 0; f < m_dataset.fieldCount(); ++f) {
        const Field &field = m_dataset.field(f);
        // Read-only and auto-valued fields are left out, so no mapping built here ever points at
        // them.
        if (!field.readOnly && !field.autoValue)
            out << f;
    }
    return out;
}

QVector<int> TableImport::matchColumns(const QStringList &headers) const
{
    const QVector<int> targets = targetFields();
    QVector<int> mapping(headers.size(), -1);
    // taken keeps a field from being given to two columns; the first column naming it wins.
    QVector<bool> taken(m_dataset.fieldCount(), false);
    // Captions first: they are what the grid shows and what an export writes;
    // a name only where no caption matched.
    for (int pass = 0; pass < 2; ++pass) {
        // In the second pass, columns already matched by caption are skipped, and only fields
        // still free are compared by name.
        for (int c = 0; c < headers.size(); ++c) {
            const QString header = folded(headers[c]);
            // An empty header never matches anything.
            if (mapping[c] >= 0 || header.isEmpty())
                continue;
            for (int f : targets) {
                const Field &field = m_dataset.field(f);
                const QString key = folded(pass == 0 ? field.label() : field.name);
                if (!taken[f] && key == header) {
                    mapping[c] = f;
                    taken[f] = true;
                    break;
                }
            }
        }
    }
    return mapping;
}

QVector<int> TableImport::positionalColumns(int columns) const
{
    const QVector<int> targets = targetFields();
    QVector<int> mapping(columns, -1);
    // Columns beyond the target fields stay -1: with 5 columns and 3 targets, columns 3 and 4 are
    // not imported.
    for (int c = 0; c < columns && c < targets.size(); ++c)
        mapping[c] = targets[c];
    return mapping;
}

QStringList TableImport::headers(const Sheet &sheet)
{
    QStringList out;
    if (sheet.rows.isEmpty())
        return out;
    const QVector<QVariant> &cells = sheet.rows.front().cells;
    // Pads the list to sheet.columns, so a first row shorter than the widest row still gives one
    // header per column, the missing ones empty.
    for (int c = 0; c < sheet.columns; ++c)
        out << (c < cells.size() ? cells[c].toString().trimmed() : QString());
    return out;
}

QVariant TableImport::cellValue(const QVariant &cell, int field) const
{
    if (cell.isNull())
        return QVariant();
    // Only text bound for a non-text field is normalized. NFKC turns full-width forms into their
    // ASCII ones, while text fields keep the file's characters.
    if (cell.typeId() == QMetaType::QString && m_dataset.field(field).type != FieldType::String) {
        // Full-width digits and signs count as numbers and dates, as typed ones do.
        return cell.toString().normalized(QString::NormalizationForm_KC);
    }
    return cell;
}

void TableImport::note(Result &result, const ImportProblem &problem) const
{
    // Past maxListed problems only the count grows, so the list stays bounded.
    if (result.problems.size() < maxListed)
        result.problems << problem;
    else
        ++result.unlisted;
}

TableImport::Result TableImport::run(const Sheet &sheet, const QVector<int> &mapping, bool header,
                                     const Progress &progress)
{
    Dataset &ds = m_dataset;
    Result result;
    if (!ds.isActive() || !ds.canModify() || ds.isReadOnly())
        throw DbError::notAllowed(QStringLiteral("這個資料表不能新增資料，無法匯入。"));
    // The import needs the held-write state to itself, so rows already held for another reason
    // block it.
    if (ds.holdWrites())
        throw DbError::notAllowed(QStringLiteral("還有尚未儲存的資料，請先儲存或放棄後再匯入。"));
    ds.checkBrowseMode();
    QVector<int> fieldColumn(ds.fieldCount(), -1); // the file column filling each field
    bool anyMapped = false;
    // Builds the reverse of mapping and refuses a field filled by two columns before any row is
    // appended. Entries out of range are ignored, here as in the row loop.
    for (int c = 0; c < mapping.size(); ++c) {
        if (mapping[c] >= 0 && mapping[c] < ds.fieldCount()) {
            if (fieldColumn[mapping[c]] >= 0)
                throw DbError::refused(QStringLiteral("欄位「%1」對應了兩個檔案欄位，請只保留一個。")
                                           .arg(ds.field(mapping[c]).label()));
            fieldColumn[mapping[c]] = c;
            anyMapped = true;
        }
    }
    if (!anyMapped)
        throw DbError::refused(QStringLiteral("沒有任何檔案欄位對應到資料表的欄位，沒有可匯入的資料。"));

    // From here on, posted rows are held instead of written. The guard cancels any open edit,
    // drops the held rows and ends holding on every exit (an exception, a cancel or any problem)
    // until it is dismissed after a successful write.
    ds.setHoldWrites(true);
    auto release = qScopeGuard([&ds] {
        if (ds.isEditing())
            ds.cancel();
        ds.discardHeld();
        ds.setHoldWrites(false);
    });
    const int first = header ? 1 : 0;
    // Import row n is sheet row first + n.
    const int total = int(sheet.rows.size()) - first;
    for (int n = 0; n < total; ++n) {
        // progress is asked at rows 0, 256, 512 and so on. Returning false stops before that row,
        // and the guard then drops everything held.
        if (progress && n % progressStep == 0 && !progress(n, total)) {
            result.cancelled = true;
            return result;
        }
        const Sheet::Row &row = sheet.rows[first + n];
        bool refused = false;
        try {
            // A failure in append or in the new-row step refuses the whole row, with column 0, and
            // its cells are skipped.
            ds.append();
            if (m_newRow)
                m_newRow();
        } catch (const DbError &e) {
            note(result, {row.line, 0, QString(), e.message()});
            if (ds.isEditing())
                ds.cancel();
            continue;
        }
        for (int c = 0; c < mapping.size(); ++c) {
            const int f = mapping[c];
            if (f < 0 || f >= ds.fieldCount())
                continue;
            const QVariant cell = c < row.cells.size() ? row.cells[c] : QVariant();
            // An empty cell gives no value: the new row keeps its default
            // (a column NOT NULL DEFAULT 0 stays 0), a required field stays
            // empty for post() to name.
            if (cell.isNull())
                continue;
            try {
                // A refused cell is noted and the remaining cells are still set, so one row can
                // report several columns.
                ds.setValue(f, cellValue(cell, f));
            } catch (const DbError &e) {
                note(result, {row.line, c + 1, ds.field(f).label(), e.message()});
                refused = true;
            }
        }
        // A row with a refused cell is not posted, so post's errors never add to its cell
        // problems.
        if (!refused) {
            try {
                // A posted row joins the held rows instead of the database; continue skips the
                // cancel below.
                ds.post();
                continue;
            } catch (const DbError &e) {
                // A required field left empty: point at its column when the file has one.
                ImportProblem p{row.line, 0, QString(), e.message()};
                // Takes the first required, non-auto field left null whose caption appears in
                // post's message. When no file column fills that field, fieldColumn is -1, so the
                // column becomes 0.
                for (int f = 0; f < ds.fieldCount() && ds.isEditing(); ++f) {
                    const Field &field = ds.field(f);
                    if (field.required && !field.autoValue && ds.value(f).isNull()
                        && e.message().contains(field.label())) {
                        p.field = field.label();
                        p.column = fieldColumn[f] + 1;
                        break;
                    }
                }
                note(result, p);
            }
        }
        // Cancelling a refused row lets the next append start from browse mode.
        if (ds.isEditing())
            ds.cancel();
    }
    // A last progress call at total of total; cancelling here still stores nothing.
    if (progress && !progress(total, total)) {
        result.cancelled = true;
        return result;
    }
    // Any problem at all leaves the database untouched, because the guard drops every held row.
    if (!result.problems.isEmpty())
        return result;
    Connection *connection = ds.connection();
    if (!connection)
        throw DbError::notConnected();
    try {
        connection->runInWriteTransaction([&ds] { ds.applyHeld(); });
    } catch (const DbError &e) {
        ds.restoreHeld();
        note(result, {0, 0, QString(), QStringLiteral("資料庫拒絕了匯入，沒有任何資料寫入：") + e.fullText()});
        return result;
    }
    // The guard is dismissed so it does not discard the accepted rows; holding is then turned off
    // here instead.
    ds.acceptHeld();
    release.dismiss();
    ds.setHoldWrites(false);
    // Success means every data row was posted, so all of them count as stored.
    result.stored = total;
    return result;
}

QByteArray TableImport::problemsCsv(const QVector<ImportProblem> &problems)
{
    // A UTF-8 byte-order mark, then the header row, with CR LF line ends.
    QByteArray out("\xEF\xBB\xBF");
    out += csvCell(QStringLiteral("行")) + ',' + csvCell(QStringLiteral("欄")) + ',' + csvCell(QStringLiteral("欄位"))
           + ',' + csvCell(QStringLiteral("問題")) + "\r\n";
    for (const ImportProblem &p : problems) {
        // A line or column of 0 is written as an empty cell, so whole-import and whole-row
        // problems leave those columns blank.
        out += (p.line ? QByteArray::number(p.line) : QByteArray()) + ','
               + (p.column ? QByteArray::number(p.column) : QByteArray()) + ',' + csvCell(p.field) + ','
               + csvCell(p.message) + "\r\n";
    }
    return out;
}
