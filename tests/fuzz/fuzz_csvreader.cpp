// Fuzz target: the CSV reader of imports. Any bytes must either read or be
// refused with a DbError, never crash or hang; the rows read are numbered in
// increasing order, none wider than the sheet, and the limits hold.

#include "core/dberror.h"
#include "import/csvreader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ImportLimits limits;
    limits.maxRows = 200;
    limits.maxCells = 2000;
    try {
        const Sheet sheet = CsvReader::read(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), limits);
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
