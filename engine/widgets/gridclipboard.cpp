/*
 * Copies grid cells to the clipboard as text and pastes text back as new dataset rows. Both
 * directions take the grid's column order from its header's visual order, so they follow what the
 * user sees. selectionText() groups the selected cells by row and fills a rectangle of rows by
 * columns used. paste() parses the text with ClipboardText and appends one row per line, posting
 * each row before the next. Any refused line, a cancel or an unclosed quote ends the paste at that
 * point. The rows already posted stay, and the count returned says how many there are.
 */
#include "widgets/gridclipboard.h"

#include "core/fieldformat.h"
#include "widgets/clipboardtext.h"
#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "widgets/dbgrid.h"
#include "window/messagebox.h"
#include "window/slowworkprogress.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>

namespace {

// Progress is reported every 256 lines, so the callback and its dialog cost little on large
// pastes.
constexpr int progressStep = 256;

/// The visual positions of the columns shown, in order, as logical indexes.
QVector<int> shownColumns(const DBGrid *grid)
{
    QVector<int> columns;
    const QHeaderView *header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

/// Whether every column shown of \a row is selected.
bool wholeRowSelected(const DBGrid *grid, int row)
{
    const QItemSelectionModel *selection = grid->selectionModel();
    const QVector<int> columns = shownColumns(grid);
    // With no shown columns no row counts as whole; all_of alone would answer true for an empty
    // list.
    return !columns.isEmpty() && std::all_of(columns.cbegin(), columns.cend(), [&](int column) {
        return selection->isSelected(grid->model()->index(row, column));
    });
}

} // namespace

QString GridClipboard::selectionText(const DBGrid *grid)
{
    const Dataset *ds = grid->datasetModel()->dataset();
    if (!ds || !ds->isActive())
        return QString();
    // selectedIndexes() comes in no useful order. Grouping the cells into the QMap below sorts
    // them by row.
    QModelIndexList cells = grid->selectionModel()->selectedIndexes();
    if (cells.isEmpty() && grid->currentIndex().isValid())
        cells << grid->currentIndex();
    QMap<int, QSet<int>> byRow; // rows in order; columns selected in each
    QSet<int> columnsUsed;
    for (const QModelIndex &cell : cells) {
        // Indexes past the dataset's records or fields are dropped and never reach valueAt().
        if (cell.row() < ds->recordCount() && cell.column() < ds->fieldCount()) {
            byRow[cell.row()].insert(cell.column());
            columnsUsed.insert(cell.column());
        }
    }
    const QItemSelectionModel *selection = grid->selectionModel();
    // hasSelection() is false when only the current cell was taken above, so copying a single
    // current cell never adds a title line.
    const bool wholeRows = !byRow.isEmpty() && selection->hasSelection()
        && std::all_of(byRow.keyBegin(), byRow.keyEnd(), [&](int row) { return wholeRowSelected(grid, row); });
    QVector<int> columns;
    // Column order follows the header's visual order, not the order of selection. When rows are
    // whole, every shown column is kept.
    for (int column : shownColumns(grid)) {
        if (wholeRows || columnsUsed.contains(column))
            columns.append(column);
    }
    QStringList lines;
    if (wholeRows) {
        QStringList titles;
        for (int column : columns)
            titles << ds->field(column).label();
        lines << ClipboardText::line(titles);
    }
    for (auto it = byRow.cbegin(); it != byRow.cend(); ++it) {
        QStringList row;
        for (int column : columns) {
            // A cell inside the rectangle but not selected becomes empty text so the columns stay
            // aligned. For example, selecting cells (0,A) and (1,C) gives the columns A and C, and
            // the lines "a0<tab>" and "<tab>c1".
            const bool copied = wholeRows || it.value().contains(column);
            row << (copied ? FieldFormat::text(ds->field(column), ds->valueAt(it.key(), column),
                                               FieldFormat::Mode::Clipboard)
                           : QString());
        }
        lines << ClipboardText::line(row);
    }
    // Lines are joined with \n and the text carries no trailing line break.
    return lines.join(QLatin1Char('\n'));
}

void GridClipboard::copy(const DBGrid *grid)
{
    QGuiApplication::clipboard()->setText(selectionText(grid));
}

int GridClipboard::pasteClipboard(DBGrid *grid)
{
    return paste(grid, QGuiApplication::clipboard()->text());
}

int GridClipboard::paste(DBGrid *grid, const QString &text)
{
    // Shown only when the paste takes a while; 取消 stops it between lines.
    SlowWorkProgress progress(grid, QStringLiteral("正在貼上資料…"), QStringLiteral("貼上"), QStringLiteral("貼上進度"),
                              1000);
    // Each report goes to the dialog, and the dialog's answer decides whether the paste goes on.
    const int pasted = paste(grid, text, [&progress](int done, int total) { return progress.step(done, total); });
    return pasted;
}

int GridClipboard::paste(DBGrid *grid, const QString &text, const Progress &progress)
{
    Dataset *ds = grid->datasetModel()->dataset();
    // Refused silently with 0 when the grid forbids pasting or the dataset is missing, inactive or
    // read-only.
    if (!grid->isPasteAllowed() || !ds || !ds->isActive() || !ds->canModify())
        return 0;
    const ClipboardText::Parsed parsed = ClipboardText::parse(text);
    // A text holding only an unclosed quote still goes on, so that the message about that line is
    // shown.
    if (parsed.rows.isEmpty() && !parsed.unterminatedLine)
        return 0;
    // The columns from the current one on that a pasted cell may fill.
    QVector<int> columns = shownColumns(grid);
    // indexOf() gives -1 when there is no current cell or its column is hidden; qMax then starts
    // at the first shown column. With shown columns [3,0,5] and current column 0, from is 1 and
    // the columns are [0,5].
    const int from = qMax(0, int(columns.indexOf(grid->currentIndex().column())));
    columns = columns.mid(from);
    // autoValue columns are removed, so cell k of a line always goes to columns[k] among the
    // columns that remain.
    columns.erase(std::remove_if(columns.begin(), columns.end(),
                                 [ds](int f) { return ds->field(f).autoValue; }),
                  columns.end());
    ds->checkBrowseMode();
    // The grid shows the last row pasted once, at the end, however the paste ends.
    grid->setFollowPaused(true);
    // The guard resumes following on every way out of this function, including the early returns.
    const auto follow = qScopeGuard([grid] { grid->setFollowPaused(false); });
    int pasted = 0;
    // pasted is captured by reference, so the message counts the rows posted up to the failing
    // line.
    const auto refuse = [grid, &pasted](const QString &where, const QString &why, const QString &detail) {
        MessageBox::Request request;
        request.text = QStringLiteral("貼上停在%1：%2這一行沒有貼上，之前的 %3 行已貼上。").arg(where, why).arg(pasted);
        request.icon = MessageBox::Icon::Warning;
        request.detail = detail;
        MessageBox::ask(grid, request);
    };
    const int total = int(parsed.rows.size());
    for (int n = 0; n < total; ++n) {
        if (progress && n % progressStep == 0 && !progress(n, total))
            return pasted; // cancelled: the lines before stay, as after a refused line
        const ClipboardText::Row &row = parsed.rows[n];
        const QStringList &cells = row.cells;
        // Checked before append(), so an overlong line never leaves a half-made row.
        if (cells.size() > columns.size()) {
            refuse(QStringLiteral("第 %1 行").arg(row.line),
                   QStringLiteral("這一行有 %1 格資料，但從目前欄位起只有 %2 個欄位可以貼上。")
                       .arg(cells.size())
                       .arg(columns.size()),
                   QString());
            return pasted;
        }
        // k stays -1 while no cell is being set. A failure in append() or post() then names the
        // line only, while a failure during a cell names its column, counted from 1.
        int k = -1;
        try {
            ds->append();
            // An empty cell becomes null for every type but String, which keeps the empty text.
            for (k = 0; k < cells.size(); ++k) {
                const Field &field = ds->field(columns[k]);
                // Full-width digits and signs count as numbers and dates.
                const QString value = field.type == FieldType::String
                    ? cells[k]
                    : cells[k].normalized(QString::NormalizationForm_KC);
                // A read-only column accepts only an empty cell. Any other text throws here and is
                // handled like any database error below.
                if (field.readOnly && !value.isEmpty())
                    throw DbError::refused(QStringLiteral("欄位「%1」不能修改。").arg(field.label()));
                // A computed cell is left to its formula, which the other cells fill.
                if (!field.readOnly && !field.computed)
                    ds->setValue(columns[k], value.isEmpty() && field.type != FieldType::String ? QVariant() : QVariant(value));
            }
            // Reset before post(), so a refusal from post() names the line rather than the last
            // cell.
            k = -1;
            ds->post();
            ++pasted;
        } catch (const DbError &e) {
            // cancel() runs only if the append got as far as insert state.
            if (ds->state() == Dataset::State::Insert)
                ds->cancel(); // only this line goes; the rows before it stay
            const QString where = k >= 0
                ? QStringLiteral("第 %1 行第 %2 欄（%3）").arg(row.line).arg(k + 1).arg(ds->field(columns[k]).label())
                : QStringLiteral("第 %1 行").arg(row.line);
            refuse(where, QString(), e.fullText());
            return pasted;
        }
    }
    // The final report covers the whole text. A false answer still keeps every posted row.
    if (progress && !progress(total, total))
        return pasted;
    // unterminatedLine holds that line's number. Its message comes only after every complete line
    // before it was pasted.
    if (parsed.unterminatedLine)
        refuse(QStringLiteral("第 %1 行").arg(parsed.unterminatedLine),
               QStringLiteral("這一行有一格以引號開頭，引號卻沒有結束。"), QString());
    return pasted;
}
