#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class DBGrid;
struct Field;

/// Copying a grid's cells as tab-separated text, and pasting such text as
/// new rows, in the form spreadsheet programs use (ClipboardText: one line per
/// row, cells apart by tabs, a cell holding a tab, line break or leading quote
/// in quotes).
class GridClipboard
{
public:
    /// The selected cells (the current cell when none is selected) as text:
    /// the rows and columns of the selection in the order the grid shows them,
    /// cells not selected inside it left empty. Values as the grid shows them;
    /// check boxes as TRUE or FALSE, empty cells empty. When every row of the
    /// selection is selected whole, every column shown is copied and a first
    /// line holds the column titles, as a spreadsheet wants it.
    static QString selectionText(const DBGrid *grid);
    /// Puts selectionText() on the clipboard.
    static void copy(const DBGrid *grid);

    /// Lines pasted so far and in all; returning false cancels the paste.
    using Progress = std::function<bool(int done, int total)>;

    /// Appends each line of \a text as a new row of \a grid's dataset and posts
    /// it (a dataset holding its writes keeps it held). Cells fill the columns
    /// shown from the current column on; columns the server fills are skipped;
    /// blank lines are skipped. A paste that runs past a second shows its
    /// progress with a Cancel button. Returns the number of rows pasted.
    ///
    /// One rule for stopping: a line that cannot be pasted (a value a field
    /// cannot take, more cells than columns, a quote that never closes) stops
    /// the paste with a message naming the line, and so does Cancel; the rows
    /// pasted before it stay (held, where the dataset holds its writes), so the
    /// user can mend them or give up the document.
    static int paste(DBGrid *grid, const QString &text);
    /// paste() reporting to \a progress instead of a progress dialog.
    static int paste(DBGrid *grid, const QString &text, const Progress &progress);
    /// paste() with the clipboard's text.
    static int pasteClipboard(DBGrid *grid);
};
