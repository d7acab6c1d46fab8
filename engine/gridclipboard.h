#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class DBGrid;
struct Field;

/// Copying a grid's cells as tab-separated text, and pasting such text as
/// new rows, in the form spreadsheet programs use: one line per row, cells
/// apart by tabs, a cell holding a tab, line break or quote in quotes.
class GridClipboard
{
public:
    /// The selected cells (the current cell when none is selected) as text:
    /// the rows and columns of the selection in the order the grid shows them,
    /// cells not selected inside it left empty. Values as the grid shows them;
    /// check boxes as TRUE or FALSE, empty cells empty.
    static QString selectionText(const DBGrid *grid);
    /// Puts selectionText() on the clipboard.
    static void copy(const DBGrid *grid);

    /// Appends each line of \a text as a new row of \a grid's dataset and posts
    /// it (a dataset holding its writes keeps it held). Cells fill the columns
    /// shown from the current column on; columns the server fills are skipped.
    /// A value a field cannot take stops the paste with a message naming the
    /// line and the column; that line is dropped and the rows pasted before it
    /// stay. Returns the number of rows pasted.
    static int paste(DBGrid *grid, const QString &text);
    /// paste() with the clipboard's text.
    static int pasteClipboard(DBGrid *grid);

    /// \a text split into lines and cells; a final line break ends the last
    /// line rather than starting an empty one.
    static QList<QStringList> parse(const QString &text);
    /// \a cells as one line, quoting the cells that need it.
    static QString line(const QStringList &cells);
    /// The text a cell of \a field holding \a value is copied and exported as,
    /// the way the grid shows it.
    static QString cellText(const Field &field, const QVariant &value);
};
