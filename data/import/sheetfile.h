#pragma once

#include "import/importlimits.h"
#include "import/sheet.h"

#include <QString>

/// Reads a file to import by its kind: .xlsx through XlsxReader, anything
/// else as CSV (CsvReader).
class SheetFile
{
public:
    /// The name filter of the file dialog.
    static QString dialogFilter();
    /// Reads \a path; throws DbError (refused) with the reason in the user's words.
    static Sheet read(const QString &path, const ImportLimits &limits = ImportLimits());
};
