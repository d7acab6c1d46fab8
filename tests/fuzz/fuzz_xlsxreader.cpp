// Fuzz target: the XLSX reader of imports (zip, workbook, relationships,
// shared strings, styles, the sheet). Any bytes must either read or be refused
// with a DbError, never crash, hang or unpack past the limits; rows come in
// increasing order, none wider than the sheet.

#include "core/dberror.h"
#include "import/xlsxreader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ImportLimits limits;
    limits.maxEntryBytes = 4 * 1024 * 1024;
    limits.ratioFloorBytes = 64 * 1024;
    limits.maxRows = 1000;
    limits.maxCells = 100000;
    try {
        const Sheet sheet = XlsxReader::read(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), limits);
        int last = 0;
        qint64 cells = 0;
        for (const Sheet::Row &row : sheet.rows) {
            if (row.line <= last || row.cells.size() > sheet.columns)
                std::abort();
            last = row.line;
            cells += row.cells.size();
        }
        if (sheet.rows.size() > limits.maxRows || cells > limits.maxCells)
            std::abort();
    } catch (const DbError &) {
    }
    return 0;
}
