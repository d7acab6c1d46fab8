/*
 * Copies a result's rows into a RowStore without building a QVariant for each cell. A path is
 * chosen once per column, from the column's type OID, the store's column type and the precision
 * policy. A cell takes the direct path when its text fits that path; otherwise it falls back to
 * PgValues::valueOf(). A whole result is read in one pass. A stream is read result by result
 * through streamNext(), and any error streamNext() records is thrown only after the loop.
 */
#include "sql/pgrows.h"

#include "sql/connection.h"
#include "sql/pgresult.h"
#include "sql/pgvalues.h"
#include "rows/rowstore.h"

#include <QSqlError>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

/// How one column's cells go into the store.
enum class Path { Text, Integer, Real, Date, Timestamp, Boolean, Variant };

// For example, numeric goes in as text under HighPrecision, because valueOf() would yield that
// same text; under the other policies it needs valueOf()'s conversion. A date in a text column
// also takes the Variant path.
Path pathFor(unsigned oid, FieldType column, QSql::NumericalPrecisionPolicy policy)
{
    using namespace PgValues;
    const bool dateColumn = column == FieldType::Date || column == FieldType::DateTime;
    switch (oid) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
        return Path::Integer;
    case Float4Oid:
    case Float8Oid:
        return Path::Real;
    case NumericOid:
        return policy == QSql::HighPrecision ? Path::Text : Path::Variant;
    case DateOid:
        return dateColumn ? Path::Date : Path::Variant;
    case TimestampOid:
        return dateColumn ? Path::Timestamp : Path::Variant;
    case BoolOid:
        return column == FieldType::Boolean ? Path::Boolean : Path::Variant;
    default:
        // Every OID that valueOf() reads as a QString goes in as raw UTF-8. Bytea, time and
        // timestamps with a time zone take the Variant path.
        return metaTypeOf(oid).id() == QMetaType::QString ? Path::Text : Path::Variant;
    }
}

/// "yyyy-mm-dd hh:mm:ss" with at most three fraction digits: what the store
/// parses to the millisecond Qt would give. More digits are rounded by Qt.
bool plainTimestamp(const char *text, int len)
{
    // A length of 19 means no fraction. Lengths 21 to 23 are a dot at index 19 followed by one to
    // three digits. A bare dot at length 20 is refused.
    return len == 19 || (len > 20 && len <= 23 && text[19] == '.');
}

} // namespace

bool PgRows::read(Connection &connection, PgResult &result, RowStore &store)
{
    const int columns = store.columnCount();
    const QSql::NumericalPrecisionPolicy policy = result.numericalPrecisionPolicy();
    // Paths and OIDs are worked out once per call, not once per cell.
    std::vector<Path> paths(static_cast<size_t>(columns));
    std::vector<unsigned> oids(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        // Result column c is taken to be store column c; the caller has checked that the counts
        // match.
        oids[size_t(c)] = PQftype(result.m_result, c);
        paths[size_t(c)] = pathFor(oids[size_t(c)], store.columnType(c), policy);
    }
    // A whole result starts at the current row; a stream starts at row 0 of its current result.
    int first = result.rowInResult();
    for (;;) {
        const PGresult *r = result.m_result;
        const int rows = PQntuples(r);
        for (int i = first; i < rows; ++i) {
            // The row is added before its cells; skipped null cells stay null.
            const int row = store.addRow();
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(r, i, c))
                    continue; // a new row is null throughout
                const char *text = PQgetvalue(r, i, c);
                const int len = PQgetlength(r, i, c);
                Path path = paths[size_t(c)];
                if (path == Path::Integer) {
                    qint64 n = 0;
                    // The whole text must be consumed. Anything that does not parse, such as an
                    // overflow, falls back to the Variant path.
                    const auto [end, ec] = std::from_chars(text, text + len, n);
                    if (ec == std::errc() && end == text + len)
                        store.setInteger(row, c, n);
                    else
                        path = Path::Variant;
                } else if (path == Path::Real) {
                    double d = 0;
                    // An out-of-range value fails here and takes the Variant path, where it gets
                    // what strtod gives.
                    const auto [end, ec] = std::from_chars(text, text + len, d);
                    if (ec == std::errc() && end == text + len)
                        store.setReal(row, c, d);
                    else
                        path = Path::Variant;
                } else if (path == Path::Text || (path == Path::Date && len == 10)
                           || (path == Path::Timestamp && plainTimestamp(text, len))) {
                    store.setUtf8(row, c, text, len);
                } else if (path == Path::Boolean) {
                    // The server writes a boolean as text beginning with 't' or 'f'.
                    store.setInteger(row, c, text[0] == 't' ? 1 : 0);
                } else {
                    path = Path::Variant;
                }
                if (path == Path::Variant)
                    store.setValue(row, c, PgValues::valueOf(text, oids[size_t(c)], policy));
            }
        }
        // A whole result is done after one pass. In a stream, streamNext() frees the current
        // result and loads the next row, and returns false at the end or on an error.
        if (result.m_whole || !result.streamNext())
            break;
        first = 0;
    }
    // Rows appended before the failure stay in the store.
    if (result.lastError().isValid())
        throw connection.errorFor(result.lastError(), result.lastQuery());
    return true;
}
