// Fuzz target: scanning SQL text for statements and placeholders: splitting a
// catalog script for each database, and rewriting ":name" placeholders as "?".

#include "sql/sqlscanner.h"
#include "catalog/sqlscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (Backend backend : {Backend::SQLite, Backend::PostgreSQL, Backend::SqlServer})
        SqlScript::split(text, backend);
    QStringList names;
    SqlScanner::toPositional(text, &names);
    SqlScanner::toPositional(text, &names, true);
    SqlScanner::statements(text);
    SqlScanner::batches(text);
    return 0;
}
