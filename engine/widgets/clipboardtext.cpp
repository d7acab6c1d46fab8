/*
 * Splits clipboard text into rows of cells and joins cells back into a line, under the rules the
 * class states. parse() walks the text once with an index, one cell at a time: a quoted cell when
 * a quote opens it and closes right before a cell end, otherwise a plain run up to the next tab or
 * line end. Each row keeps the line it starts on, counting breaks inside quoted cells, and
 * all-blank rows are dropped.
 */
#include "widgets/clipboardtext.h"

namespace {

bool endsCell(QChar c)
{
    return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool isBlank(const QStringList &cells)
{
    for (const QString &cell : cells) {
        for (const QChar c : cell) {
            if (!c.isSpace())
                return false;
        }
    }
    return true;
}

} // namespace

ClipboardText::Parsed ClipboardText::parse(const QString &text)
{
    Parsed out;
    const QChar *s = text.constData();
    const qsizetype n = text.size();
    const QChar quote = QLatin1Char('"');
    qsizetype i = 0;
    int line = 1;
    while (i < n) {
        Row row;
        row.line = line;
        for (;;) {
            bool quoted = false;
            if (s[i] == quote) {
                // Find the quote that closes this one; pairs inside stand for one quote.
                QString content;
                // Line breaks inside the quotes, counted so the next row's line number stays
                // right.
                int breaks = 0;
                qsizetype j = i + 1;
                bool closed = false;
                while (j < n) {
                    if (s[j] == quote) {
                        if (j + 1 < n && s[j + 1] == quote) {
                            content += quote;
                            j += 2;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    // A CR followed by LF is not counted here, since the LF is.
                    if (s[j] == QLatin1Char('\n') || (s[j] == QLatin1Char('\r') && !(j + 1 < n && s[j + 1] == QLatin1Char('\n'))))
                        ++breaks;
                    content += s[j];
                    ++j;
                }
                // Parsing stops here; the row in progress is not added.
                if (!closed) {
                    out.unterminatedLine = line;
                    return out;
                }
                // Closed right before the cell's end: a quoted cell. Closed
                // before anything else: the quotes were part of the text.
                if (j + 1 == n || endsCell(s[j + 1])) {
                    row.cells << content;
                    // Breaks are added to line only when the quoted cell is accepted.
                    line += breaks;
                    i = j + 1;
                    quoted = true;
                }
            }
            if (!quoted) {
                qsizetype j = i;
                while (j < n && !endsCell(s[j]))
                    ++j;
                row.cells << QString(s + i, j - i);
                i = j;
            }
            if (i < n && s[i] == QLatin1Char('\t')) {
                ++i;
                // So "a\t" gives two cells, a and an empty one.
                if (i == n) { // a tab ends the text: one more, empty, cell
                    row.cells << QString();
                    break;
                }
                continue;
            }
            // i == n here means the text ended without a line end.
            if (i < n) { // a line end: CR LF, LF or CR
                if (s[i] == QLatin1Char('\r') && i + 1 < n && s[i + 1] == QLatin1Char('\n'))
                    ++i;
                ++i;
                ++line;
            }
            break;
        }
        // A skipped blank row has still advanced line, so later rows keep their true line numbers.
        if (!isBlank(row.cells))
            out.rows.append(row);
    }
    return out;
}

// A cell is quoted only when it holds a tab or line break or starts with a quote, with inner
// quotes doubled, which parse() reads back as one quoted cell.
QString ClipboardText::line(const QStringList &cells)
{
    QString out;
    for (qsizetype k = 0; k < cells.size(); ++k) {
        const QString &cell = cells[k];
        if (k)
            out += QLatin1Char('\t');
        if (cell.contains(QLatin1Char('\t')) || cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'))
            || cell.startsWith(QLatin1Char('"'))) {
            QString quoted = cell;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out += QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            out += cell;
        }
    }
    return out;
}
