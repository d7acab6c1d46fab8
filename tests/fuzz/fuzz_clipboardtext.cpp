// Fuzz target: the paste parser. Any text must parse without a crash or a
// hang; every row it gives must start on a line of the text, in order, and
// come back unchanged when written as a line and parsed again, so that what
// the grid copies pastes back as it was.

#include "widgets/clipboardtext.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const ClipboardText::Parsed parsed = ClipboardText::parse(text);
    const int lines = int(text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r'))) + 1;
    int last = 0;
    for (const ClipboardText::Row &row : parsed.rows) {
        if (row.line <= last || row.line > lines || row.cells.isEmpty())
            std::abort();
        last = row.line;
        const ClipboardText::Parsed again = ClipboardText::parse(ClipboardText::line(row.cells));
        if (again.unterminatedLine != 0 || again.rows.size() != 1 || again.rows[0].cells != row.cells)
            std::abort();
    }
    if (parsed.unterminatedLine != 0 && (parsed.unterminatedLine < last || parsed.unterminatedLine > lines))
        std::abort();
    return 0;
}
