#pragma once

#include "import/importlimits.h"
#include "import/sheet.h"

#include <QByteArray>
#include <QString>

/// Reads a CSV file into a Sheet: the files our own export writes, and the
/// ones spreadsheet programs save.
///
/// - Encoding: UTF-8 with or without a byte-order mark; a file that is not
///   valid UTF-8 is taken for Big5 as Windows writes it (code page 950, the
///   encoding of a Traditional Chinese Excel's "CSV"), converted with the C
///   library's iconv, since Qt's own converters know no Big5 on every system.
///   A file that is neither is refused, naming the byte where it goes wrong.
/// - Cells apart by commas (by tabs when the first line has tabs and no
///   comma); a quoted cell may hold commas, line breaks and doubled quotes.
///   A quote that never closes is refused naming its line.
/// - The apostrophe our export puts before text a spreadsheet would run as a
///   formula ("=", "+", "-", "@", tab, carriage return) is taken off again,
///   so an exported file imports as it was.
/// - Rows are numbered as a spreadsheet numbers them (a quoted line break
///   does not start a row); rows whose every cell is empty are left out.
/// Every cell is text; an empty cell is null.
class CsvReader
{
public:
    /// Decodes and parses \a bytes; throws DbError (refused) with the reason in the user's words.
    static Sheet read(const QByteArray &bytes, const ImportLimits &limits = ImportLimits());
    /// The text of \a bytes (UTF-8, else code page 950); throws DbError when it is neither.
    static QString decode(const QByteArray &bytes);
    /// Cells of \a text; throws DbError on a quote left open or past \a limits.
    static Sheet parse(const QString &text, const ImportLimits &limits = ImportLimits());
    /// \a cell without the apostrophe our export adds before formula-like text.
    static QString withoutGuard(const QString &cell);
};
