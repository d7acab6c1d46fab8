/*
 * Converts a grid's selected cells to tab-separated text and turns such text back into new dataset
 * rows. Copying groups the selection by row, keeps only columns both selected and shown, in the
 * header's visual order, formats values with cellText() and quotes them with line(). Pasting
 * splits text with parse(), maps cells onto shown columns without autoValue from the current
 * column rightward, checks every line fits before touching the dataset, then appends and posts one
 * row per line, stopping at the first DbError.
 */
#include "gridclipboard.h"

#include "dataset.h"
#include "datasetmodel.h"
#include "dbgrid.h"
#include "messagebox.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMap>
#include <QSet>

namespace {

/// The visual positions of the columns shown, in order, as logical indexes.
QVector<int> shownColumns(const DBGrid *grid)
{
    QVector<int> columns;
    const QHeaderView *header = grid->horizontalHeader();
    // Walking visual positions gives the order the user sees after moving columns; the logical
    // index is what the dataset uses.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

} // namespace

QString GridClipboard::cellText(const Field &field, const QVariant &value)
{
    // A null value gives an empty cell for every field type.
    if (value.isNull())
        return QString();
    switch (field.type) {
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case FieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        // A time of exactly midnight is written as the date alone; any other time adds hh:mm:ss.
        return dt.time().msecsSinceStartOfDay() == 0 ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                                     : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case FieldType::Date:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldType::Float:
        // Fifteen significant digits with 'g', so 0.1 is written as 0.1 rather than a long binary
        // expansion.
        return QString::number(value.toDouble(), 'g', 15);
    case FieldType::Binary:
        // Binary contents are never copied; the cell stays empty.
        return QString();
    default:
        return value.toString();
    }
}

QString GridClipboard::line(const QStringList &cells)
{
    QStringList out;
    for (const QString &cell : cells) {
        // A cell is quoted when it holds a tab or line break or starts with a quote, and its
        // quotes are doubled: a"b stays as it is, while "x becomes """x".
        if (cell.contains(QLatin1Char('\t')) || cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'))
            || cell.startsWith(QLatin1Char('"'))) {
            QString quoted = cell;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            out << cell;
        }
    }
    return out.join(QLatin1Char('\t'));
}

QString GridClipboard::selectionText(const DBGrid *grid)
{
    const Dataset *ds = grid->datasetModel()->dataset();
    if (!ds || !ds->isActive())
        return QString();
    QModelIndexList cells = grid->selectionModel()->selectedIndexes();
    // With nothing selected, the current cell alone is copied.
    if (cells.isEmpty() && grid->currentIndex().isValid())
        cells << grid->currentIndex();
    // QMap keeps rows ascending whatever order the selection model returns them in.
    QMap<int, QSet<int>> byRow; // rows in order; columns selected in each
    QSet<int> columnsUsed;
    for (const QModelIndex &cell : cells) {
        // Indexes past the dataset's records or fields are dropped.
        if (cell.row() < ds->recordCount() && cell.column() < ds->fieldCount()) {
            byRow[cell.row()].insert(cell.column());
            columnsUsed.insert(cell.column());
        }
    }
    QVector<int> columns;
    for (int column : shownColumns(grid)) {
        if (columnsUsed.contains(column))
            columns.append(column);
    }
    QStringList lines;
    for (auto it = byRow.cbegin(); it != byRow.cend(); ++it) {
        QStringList row;
        // Only selected columns appear; selecting column 0 of row 2 and column 3 of row 5 gives
        // two lines of two cells, the first line's second cell and the second line's first cell
        // empty.
        for (int column : columns)
            row << (it.value().contains(column) ? cellText(ds->field(column), ds->valueAt(it.key(), column)) : QString());
        lines << line(row);
    }
    return lines.join(QLatin1Char('\n'));
}

void GridClipboard::copy(const DBGrid *grid)
{
    QGuiApplication::clipboard()->setText(selectionText(grid));
}

QList<QStringList> GridClipboard::parse(const QString &text)
{
    QList<QStringList> lines;
    QStringList cells;
    QString cell;
    // quoted is true inside a quoted cell; lineOpen is true once the current line has a character
    // outside quotes, so the end of the text still closes that line.
    bool quoted = false;
    bool lineOpen = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote inside quotes stands for one quote character.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cell += c;
            }
            continue;
        }
        lineOpen = true;
        // A quote opens a quoted cell only as the cell's first character; after a closing quote,
        // further characters are appended to the same cell.
        if (c == QLatin1Char('"') && cell.isEmpty()) {
            quoted = true;
        } else if (c == QLatin1Char('\t')) {
            cells << cell;
            cell.clear();
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // CR LF counts as one line end, as do a lone CR and a lone LF.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            cells << cell;
            lines << cells;
            cells.clear();
            cell.clear();
            lineOpen = false;
        } else {
            cell += c;
        }
    }
    // Text without a final line break still yields its last line, so "a\tb" gives one line of two
    // cells and "a\n" gives one line; empty text gives none, and an unclosed quote leaves
    // everything after it in one final cell.
    if (lineOpen || quoted) {
        cells << cell;
        lines << cells;
    }
    return lines;
}

int GridClipboard::pasteClipboard(DBGrid *grid)
{
    return paste(grid, QGuiApplication::clipboard()->text());
}

int GridClipboard::paste(DBGrid *grid, const QString &text)
{
    Dataset *ds = grid->datasetModel()->dataset();
    if (!grid->isPasteAllowed() || !ds || !ds->isActive() || !ds->canModify())
        return 0;
    const QList<QStringList> lines = parse(text);
    if (lines.isEmpty())
        return 0;
    // The columns from the current one on that a pasted cell may fill.
    QVector<int> columns = shownColumns(grid);
    // A current column that is hidden or invalid is not found (-1), and qMax turns that into the
    // first shown column.
    const int from = qMax(0, int(columns.indexOf(grid->currentIndex().column())));
    columns = columns.mid(from);
    // autoValue fields are skipped, so a pasted cell moves on to the next column instead.
    columns.erase(std::remove_if(columns.begin(), columns.end(),
                                 [ds](int f) { return ds->field(f).autoValue; }),
                  columns.end());
    // Too many cells would be lost: say so before anything changes.
    for (int n = 0; n < lines.size(); ++n) {
        // One line too long refuses the whole paste before the dataset changes; shorter lines
        // leave their remaining columns unset.
        if (lines[n].size() > columns.size()) {
            MessageBox::show(grid, QStringLiteral("第 %1 行有 %2 格資料，但從目前欄位起只有 %3 個欄位可以貼上，"
                                                  "沒有貼上任何資料。")
                                       .arg(n + 1)
                                       .arg(lines[n].size())
                                       .arg(columns.size()));
            return 0;
        }
    }
    ds->checkBrowseMode();
    int pasted = 0;
    for (int n = 0; n < lines.size(); ++n) {
        const QStringList &cells = lines[n];
        // k names the cell being set, for the error message; -1 means the failure came from
        // append() or post().
        int k = -1;
        try {
            ds->append();
            for (k = 0; k < cells.size(); ++k) {
                const Field &field = ds->field(columns[k]);
                // Full-width digits and signs count as numbers and dates.
                const QString value = field.type == FieldType::String
                    ? cells[k]
                    : cells[k].normalized(QString::NormalizationForm_KC);
                // A read-only field takes an empty cell, which is skipped, but any text in it
                // fails the line.
                if (field.readOnly && !value.isEmpty())
                    throw DbError(QStringLiteral("欄位「%1」不能修改。").arg(field.label()), QString(), QString(),
                                  DbError::Kind::Field);
                if (!field.readOnly)
                    ds->setValue(columns[k], value.isEmpty() && field.type != FieldType::String ? QVariant() : QVariant(value));
            }
            k = -1;
            ds->post();
            ++pasted;
        } catch (const DbError &e) {
            // cancel() is called only while the row is still in insert state.
            if (ds->state() == Dataset::State::Insert)
                ds->cancel(); // only this line goes; the rows before it stay
            const QString where = k >= 0
                ? QStringLiteral("第 %1 行第 %2 欄（%3）").arg(n + 1).arg(k + 1).arg(ds->field(columns[k]).label())
                : QStringLiteral("第 %1 行").arg(n + 1);
            MessageBox::Request request;
            request.text = QStringLiteral("貼上停在%1：這一行沒有貼上，之前的 %2 行已貼上。").arg(where).arg(pasted);
            request.icon = MessageBox::Icon::Warning;
            request.detail = e.fullText();
            MessageBox::ask(grid, request);
            // The first failed line ends the paste; the result counts only the lines posted before
            // it.
            break;
        }
    }
    return pasted;
}
