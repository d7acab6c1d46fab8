// Fuzz target: a connection string as the setup dialog, the store or the command
// line hands it over, parsed, written back and mapped to driver settings.

#include "sql/connection.h"
#include "sql/connectionstring.h"
#include "core/dberror.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const ConnectionString parsed = ConnectionString::parse(text);
    // What is written back reads back the same.
    if (ConnectionString::parse(parsed.toString()).pairs() != parsed.pairs())
        std::abort();
    try {
        Connection::mapToQt(text);
    } catch (const DbError &) {
    }
    return 0;
}
