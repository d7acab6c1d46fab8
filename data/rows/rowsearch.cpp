/*
 * Matches grid rows against a search text without building strings. The constructor folds the text
 * into a needle and keeps only the fields whose shown text could hold it. matches then walks those
 * fields of one row in the store. Text and money are decoded from UTF-8 and folded as they are
 * compared; integers, floats and dates are written into a stack buffer in grid form and compared
 * as ASCII. narrows lets a longer search reuse the rows a shorter one left.
 */
#include "rows/rowsearch.h"

#include "rows/rowstore.h"

#include "core/fieldformat.h"

#include <QDate>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// A date key is a Julian day number times this value, plus the milliseconds into that day.
constexpr qint64 MsPerDay = 86400000;

// Writes n as two digits; every caller passes n from 0 to 99.
char *twoDigits(char *out, int n)
{
    out[0] = char('0' + n / 10);
    out[1] = char('0' + n % 10);
    return out + 2;
}

/// Writes "yyyy-MM-dd" and, for a time of day, " hh:mm:ss" of store key \a key; returns the length.
int writeDateKey(qint64 key, bool withTime, char *out)
{
    const qint64 day = key / MsPerDay;
    const int ms = int(key % MsPerDay);
    int year = 0, month = 0, dayOfMonth = 0;
    // Inside this day range the date is computed by integer arithmetic; outside it QDate formats
    // the date and the time of day is left off.
    if (day >= 1721426 && day <= 5373484) { // years 1 to 9999: the civil calendar, by integer arithmetic
        qint64 a = day + 32044;
        const qint64 b = (4 * a + 3) / 146097;
        a -= 146097 * b / 4;
        const qint64 d = (4 * a + 3) / 1461;
        const qint64 e = a - 1461 * d / 4;
        const qint64 m = (5 * e + 2) / 153;
        dayOfMonth = int(e - (153 * m + 2) / 5 + 1);
        month = int(m + 3 - 12 * (m / 10));
        year = int(100 * b + d - 4800 + m / 10);
    } else {
        const QDate date = QDate::fromJulianDay(day);
        return std::snprintf(out, 40, "%s", date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1().constData());
    }
    // The year goes out as two pairs of digits, for example 2024 as "20" and "24", so it always
    // takes four characters.
    char *p = twoDigits(twoDigits(out, year / 100), year % 100);
    *p++ = '-';
    p = twoDigits(p, month);
    *p++ = '-';
    p = twoDigits(p, dayOfMonth);
    // A zero time of day is left off even for a date-time, so midnight shows as a date alone.
    // Milliseconds are dropped: for example, 3723000 ms gives s = 3723, which writes " 01:02:03".
    if (withTime && ms != 0) {
        const int s = ms / 1000;
        *p++ = ' ';
        p = twoDigits(p, s / 3600);
        *p++ = ':';
        p = twoDigits(p, s / 60 % 60);
        *p++ = ':';
        p = twoDigits(p, s % 60);
    }
    return int(p - out);
}

/// Whether every character of \a needle is among \a chars: only then can a
/// number or a date written out hold it, and writing one out is skipped otherwise.
bool onlyOf(const std::u32string &needle, const char *chars)
{
    for (char32_t c : needle) {
        // Any non-ASCII character rules the type out, since the listed characters are all ASCII.
        if (c >= 0x80 || !std::strchr(chars, int(c)))
            return false;
    }
    return true;
}

} // namespace

RowSearch::RowSearch(const QString &text, const QVector<int> &fields, const QVector<Field> &columns)
    : m_text(text)
{
    const QList<uint> chars = text.toUcs4();
    for (uint c : chars)
        m_needle.push_back(fold(char32_t(c)));
    // For example, "12:30" passes only for dates, and "abc" leaves only text and money fields.
    // Because the needle is already folded, an upper-case E counts as the exponent letter too.
    const bool numeric = onlyOf(m_needle, "0123456789-+.e");
    const bool dated = onlyOf(m_needle, "0123456789-: ");
    for (int f : fields) {
        // Field indexes outside columns are skipped.
        if (f < 0 || f >= columns.size())
            continue;
        const FieldType type = columns[f].type;
        if (type == FieldType::Boolean || type == FieldType::Binary)
            continue;
        // Money is kept as text, which may hold what the needle has.
        if ((type == FieldType::Integer || type == FieldType::Float) && !numeric)
            continue;
        if ((type == FieldType::Date || type == FieldType::DateTime) && !dated)
            continue;
        m_fields.append(f);
        m_types.append(type);
        m_scales.append(columns[f].scale);
    }
}

char32_t RowSearch::fold(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    // Full-width ASCII forms are shifted down to ASCII, and the ideographic space becomes a space,
    // before case folding, so "Ａ" folds to "a".
    if (c >= 0xFF01 && c <= 0xFF5E) // full-width forms of ASCII
        c -= 0xFF01 - 0x21;
    else if (c == 0x3000) // ideographic space
        c = ' ';
    return QChar::toCaseFolded(c);
}

bool RowSearch::narrows(const RowSearch &wider) const
{
    // Only a search over the same fields, in the same order, can be narrowed; otherwise the rows
    // must be searched afresh.
    if (wider.m_fields != m_fields)
        return false;
    // The wider needle must occur inside this one: for example, "abc" narrows "bc", because a row
    // holding "abc" also holds "bc".
    return m_needle.find(wider.m_needle) != std::u32string::npos;
}

bool RowSearch::containsUtf8(const char *bytes, qsizetype length) const
{
    QVarLengthArray<char32_t, 256> folded;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const auto *end = p + length;
    while (p < end) {
        char32_t c = *p++;
        if (c >= 0x80) {
            // The store holds valid UTF-8 (Qt wrote it); stray bytes pass as themselves.
            int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            c &= more == 3 ? 0x07 : more == 2 ? 0x0F : 0x1F;
            for (; more > 0 && p < end; --more)
                c = (c << 6) | (*p++ & 0x3F);
        }
        folded.append(fold(c));
    }
    return std::search(folded.cbegin(), folded.cend(), m_needle.cbegin(), m_needle.cend()) != folded.cend();
}

bool RowSearch::containsLatin1(const char *bytes, qsizetype length) const
{
    // Numbers and dates: plain ASCII, only the needle needs folding.
    const char *end = bytes + length;
    return std::search(bytes, end, m_needle.cbegin(), m_needle.cend(),
                       [](char a, char32_t b) { return char32_t(fold(char32_t(uchar(a)))) == b; })
        != end;
}

bool RowSearch::matches(const RowStore &store, int rowId) const
{
    if (m_needle.empty())
        return true;
    char buffer[48];
    for (int k = 0; k < m_fields.size(); ++k) {
        const int column = m_fields[k];
        if (store.isNull(rowId, column))
            continue;
        int n = 0;
        switch (m_types[k]) {
        case FieldType::Decimal: {
            // Plain ASCII; padded to the column's scale where the grid pads it.
            const QByteArrayView bytes = store.bytesAt(rowId, column);
            // When padToScale gives no length, the stored bytes are searched as they are.
            n = FieldFormat::padToScale(bytes.data(), bytes.size(), m_scales[k], buffer, sizeof buffer);
            if (n > 0)
                break;
            if (containsUtf8(bytes.data(), bytes.size()))
                return true;
            continue;
        }
        case FieldType::String: {
            const QByteArrayView bytes = store.bytesAt(rowId, column);
            if (containsUtf8(bytes.data(), bytes.size()))
                return true;
            continue;
        }
        case FieldType::Integer:
            // to_chars writes plain decimal with no grouping, for example -1200 as "-1200".
            n = int(std::to_chars(buffer, buffer + sizeof buffer, store.integerKey(rowId, column)).ptr - buffer);
            break;
        case FieldType::Float: // as the grid writes it: 15 significant digits
            n = int(std::to_chars(buffer, buffer + sizeof buffer, store.doubleAt(rowId, column),
                                  std::chars_format::general, 15)
                        .ptr
                    - buffer);
            break;
        case FieldType::Date:
        case FieldType::DateTime:
            // Date columns write the date only; DateTime adds the time when it is not midnight.
            n = writeDateKey(store.integerKey(rowId, column), m_types[k] == FieldType::DateTime, buffer);
            break;
        default:
            continue;
        }
        // A field that wrote nothing is passed over.
        if (n > 0 && containsLatin1(buffer, n))
            return true;
    }
    // No kept field held the needle, which is also the result when every kept field was null or
    // the constructor kept none.
    return false;
}
