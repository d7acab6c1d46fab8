#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

/// Tab-separated text as spreadsheet programs put it on the clipboard, read
/// and written without any widget, so the whole of it is tested as tables of
/// cases and fuzzed.
///
/// Lines end with LF, CR LF or CR; cells are apart by tabs. A cell is quoted
/// only when it starts with a quote and that quote closes (a pair of quotes
/// inside stands for one) right before a tab, a line end or the end of the
/// text: then it may hold tabs and line breaks. Any other quote is an ordinary
/// character, so `"Best" pen` stays as typed. A quote that opens a cell and
/// never closes is refused: read on, it would swallow every following line
/// into one cell. Lines with nothing but blanks are skipped.
class ClipboardText
{
public:
    struct Row
    {
        int line = 0; ///< 1-based line of the text the row starts on
        QStringList cells;
    };

    /// \a text split into rows. Reading stops at a cell whose opening quote
    /// never closes: rows holds the rows before it, unterminatedLine its line
    /// (0 when the whole text was read).
    struct Parsed
    {
        QVector<Row> rows;
        int unterminatedLine = 0;
    };

    static Parsed parse(const QString &text);
    /// \a cells as one line, quoting the cells that need it, so that parse()
    /// gives them back unchanged.
    static QString line(const QStringList &cells);
};
