/*
 * Turns incoming values into RowStore cells. setValue takes a QVariant, either straight from a
 * driver or already in the dataset's form, and converts it by the column's FieldType. setInteger,
 * setReal and setUtf8 take the database's raw values, store the common cases directly and hand the
 * rest to setValue. A conversion that fails leaves the cell null. Most paths end with
 * compactIfWasteful, because replacing text adds to the arena's garbage. Date and DateTime cells
 * hold the dateTimeKey form, built by dateTimeKey or parseDateTimeKey; Date columns divide it back
 * down to a Julian day.
 */
#include "rows/rowstore.h"

#include "rows/rowstoreparts.h"

#include <QDateTime>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

/// Text the driver hands over as a QString (SQLite floats, PostgreSQL numerics) parsed as a number.
double toDouble(const QVariant &v, bool *ok)
{
    // A QString is trimmed and parsed through a view instead of QVariant's own conversion, so "
    // 2.5 " gives 2.5 with ok true.
    if (v.metaType().id() == QMetaType::QString)
        return QStringView(*static_cast<const QString *>(v.constData())).trimmed().toDouble(ok);
    return v.toDouble(ok);
}

/// \a d as an integer column keeps it: out-of-range values become the nearest
/// integer, so they still sort above or below every other; NaN is no number at all.
qint64 wholeNumber(double d, bool *ok)
{
    // Clearing ok makes the caller store the cell as null, so the returned 0 is never shown as a
    // value.
    if (std::isnan(d)) {
        *ok = false;
        return 0;
    }
    // 2^63 is exact as a double; every double below it and at or above -2^63 fits.
    constexpr double Limit = 9223372036854775808.0;
    // Example: 1e19 is at or above 2^63 and becomes qint64 max, -1e19 becomes qint64 min, and
    // -2^63 itself converts exactly.
    if (d >= Limit)
        return std::numeric_limits<qint64>::max();
    if (d < -Limit)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// ok is only ever cleared, never set back to true, so several calls can share one flag and one
// check afterwards; digits("0042x", 0, 4) gives 42.
int digits(QStringView s, int from, int count, bool *ok)
{
    int n = 0;
    for (int i = from; i < from + count; ++i) {
        if (i >= s.size() || !isDigit(s[i])) {
            *ok = false;
            return 0;
        }
        n = n * 10 + (s[i].unicode() - '0');
    }
    return n;
}

/// UTF-8 of \a s into \a out (room for 3 bytes per UTF-16 unit); returns the length.
/// Most cells are ASCII, so the loop is written for that case.
qsizetype encodeUtf8(const QString &s, char *out)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(s.constData());
    const char16_t *end = p + s.size();
    char *o = out;
    // Each UTF-16 unit yields at most 3 bytes, and a surrogate pair (two units) yields 4, so the
    // caller's room of 3 bytes per unit is always enough.
    while (p < end) {
        char32_t u = *p++;
        if (u < 0x80) {
            *o++ = char(u);
        } else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p)) {
            // Example: U+1F600 is written as F0 9F 98 80.
            u = QChar::surrogateToUcs4(char16_t(u), *p++);
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        } else {
            // A lone surrogate becomes U+FFFD (EF BF BD), so this encoder never writes a surrogate
            // code point.
            if (QChar::isSurrogate(u))
                u = 0xFFFD; // a lone surrogate cannot be encoded
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    return o - out;
}

} // namespace

void RowStore::setValue(int row, int column, const QVariant &v)
{
    Column &c = *m_columns[size_t(column)];
    // releaseText first counts the old text as garbage; a cell that is already null adds nothing,
    // because releaseText checks the null bit.
    if (v.isNull() || !v.isValid()) {
        releaseText(c, row);
        c.setNull(row, true);
        compactIfWasteful();
        return;
    }
    const int id = v.metaType().id();
    // Each conversion below clears ok when it fails, and the final setNull makes the cell null
    // exactly when ok is false.
    bool ok = true;
    switch (c.type) {
    case FieldType::Integer: {
        qint64 n = 0;
        if (id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::ULongLong
            || id == QMetaType::UInt)
            n = v.toLongLong();
        else if (id == QMetaType::Bool)
            n = v.toBool() ? 1 : 0;
        else if (id == QMetaType::Double || id == QMetaType::Float)
            n = wholeNumber(std::round(v.toDouble()), &ok);
        else {
            // Text is tried as an integer first; text such as "3.7" falls back to a double, which
            // wholeNumber truncates to 3 without rounding.
            n = v.toLongLong(&ok);
            if (!ok) {
                const double d = toDouble(v, &ok);
                if (ok)
                    n = wholeNumber(d, &ok);
            }
        }
        c.ints[row] = n;
        break;
    }
    case FieldType::Float:
        c.doubles[row] = toDouble(v, &ok);
        break;
    case FieldType::Boolean: {
        bool b = false;
        if (id == QMetaType::Bool)
            b = v.toBool();
        else if (id == QMetaType::QString) {
            // Only "1", "t", "true", "y" and "yes", after trimming and lowercasing, are true; any
            // other text, "" included, is false and is never stored as null.
            const QString s = v.toString().trimmed().toLower();
            b = s == QLatin1String("1") || s == QLatin1String("t") || s == QLatin1String("true")
                || s == QLatin1String("y") || s == QLatin1String("yes");
        } else
            b = toDouble(v, &ok) != 0;
        c.bools[row] = b ? 1 : 0;
        break;
    }
    case FieldType::DateTime:
    case FieldType::Date: {
        qint64 key = 0;
        if (id == QMetaType::QDateTime) {
            // A driver's local time in the hour the zone skips is "invalid" but
            // still carries the date and time the server sent: keep those.
            const QDateTime dt = v.toDateTime();
            // The date and the time are checked on their own rather than with dt.isValid(), which
            // is false for a local time inside a skipped hour.
            ok = dt.date().isValid() && dt.time().isValid();
            key = ok ? dateTimeKey(dt) : 0;
        } else if (id == QMetaType::QDate) {
            ok = v.toDate().isValid();
            key = ok ? v.toDate().toJulianDay() * MsPerDay : 0;
        }
        else if (id == QMetaType::QString)
            ok = parseDateTimeKey(*static_cast<const QString *>(v.constData()), &key);
        else
            ok = parseDateTimeKey(v.toString(), &key);
        // A Date column keeps only the Julian day: the integer division drops the milliseconds of
        // the day.
        c.ints[row] = c.type == FieldType::Date ? key / MsPerDay : key;
        break;
    }
    case FieldType::Binary: {
        const QByteArray bytes = v.toByteArray();
        storeBytes(c, row, bytes.constData(), bytes.size());
        break;
    }
    case FieldType::String:
    case FieldType::Decimal: {
        if (id == QMetaType::QString) {
            // Encode straight into the arena: no temporary per cell.
            const QString &s = *static_cast<const QString *>(v.constData());
            // reserve() can throw before releaseText runs, so a full arena leaves the old value
            // untouched. commit() then keeps only the encoded length, not the full reservation of
            // 3 bytes per unit.
            char *out = m_arena->reserve(qint64(s.size()) * 3);
            const TextRef r = m_arena->commit(encodeUtf8(s, out));
            releaseText(c, row);
            c.texts[row] = r;
        } else if (c.type == FieldType::Decimal && (id == QMetaType::Double || id == QMetaType::Float)) {
            char text[40];
            const int len = plainDecimalText(v.toDouble(), text);
            // A length of 0 sends the value through decimalTextFromDouble and a second setValue
            // with that result.
            if (len == 0) {
                setValue(row, column, decimalTextFromDouble(v.toDouble()));
                return;
            }
            storeBytes(c, row, text, len);
        } else if (c.type == FieldType::Decimal && (id == QMetaType::LongLong || id == QMetaType::Int)) {
            char text[24];
            const char *end = std::to_chars(text, text + sizeof text, qint64(v.toLongLong())).ptr;
            storeBytes(c, row, text, end - text);
        } else if (id == QMetaType::QDateTime) {
            // In a text column a date-time is stored as text to the second; its milliseconds are
            // dropped.
            setValue(row, column, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            return;
        } else {
            // The value comes back as a QString and is handled by the QString branch, which ends
            // the recursion.
            setValue(row, column, v.toString());
            return;
        }
        break;
    }
    }
    c.setNull(row, !ok);
    compactIfWasteful();
}

void RowStore::setInteger(int row, int column, qint64 value)
{
    Column &c = *m_columns[size_t(column)];
    switch (c.type) {
    case FieldType::Integer:
        c.ints[row] = value;
        break;
    case FieldType::Float:
        c.doubles[row] = double(value);
        break;
    case FieldType::Boolean:
        c.bools[row] = value != 0 ? 1 : 0;
        break;
    case FieldType::String:
    case FieldType::Decimal: {
        char text[24];
        const char *end = std::to_chars(text, text + sizeof text, value).ptr;
        storeBytes(c, row, text, end - text);
        break;
    }
    default:
        // Date, DateTime and Binary columns go through setValue with a qlonglong.
        setValue(row, column, QVariant(qlonglong(value)));
        return;
    }
    // None of the cases above can fail, so the cell always becomes non-null here.
    c.setNull(row, false);
    compactIfWasteful();
}

void RowStore::setReal(int row, int column, double value)
{
    Column &c = *m_columns[size_t(column)];
    bool ok = true;
    switch (c.type) {
    case FieldType::Integer:
        // Rounds and clamps exactly as setValue does for a Double, so NaN is stored as null.
        c.ints[row] = wholeNumber(std::round(value), &ok);
        break;
    case FieldType::Float:
        c.doubles[row] = value;
        break;
    case FieldType::Boolean:
        c.bools[row] = value != 0 ? 1 : 0;
        break;
    case FieldType::Decimal: {
        char text[40];
        const int len = plainDecimalText(value, text);
        if (len == 0) {
            setValue(row, column, decimalTextFromDouble(value));
            return;
        }
        storeBytes(c, row, text, len);
        break;
    }
    default:
        setValue(row, column, QVariant(value));
        return;
    }
    c.setNull(row, !ok);
    compactIfWasteful();
}

void RowStore::setUtf8(int row, int column, const char *utf8, qsizetype len)
{
    Column &c = *m_columns[size_t(column)];
    switch (c.type) {
    case FieldType::String:
    case FieldType::Decimal:
        storeBytes(c, row, utf8, len);
        c.setNull(row, false);
        compactIfWasteful();
        return;
    case FieldType::Date:
    case FieldType::DateTime: {
        // Dates are ASCII: widened on the stack they parse as the QString would.
        char16_t wide[40];
        // Text too long for the stack buffer leaves the switch and is decoded for setValue at the
        // end.
        if (len > qsizetype(std::size(wide)))
            break;
        for (qsizetype i = 0; i < len; ++i) {
            // Any non-ASCII byte sends the text to setValue as a QString, which parses it the same
            // way.
            if (quint8(utf8[i]) >= 0x80)
                return setValue(row, column, decodedText(QByteArrayView(utf8, len)));
            wide[i] = char16_t(quint8(utf8[i]));
        }
        qint64 key = 0;
        const bool ok = parseDateTimeKey(QStringView(wide, len), &key);
        c.ints[row] = c.type == FieldType::Date ? key / MsPerDay : key;
        c.setNull(row, !ok);
        return;
    }
    default:
        break;
    }
    setValue(row, column, decodedText(QByteArrayView(utf8, len)));
}

qint64 RowStore::dateTimeKey(const QDateTime &dt)
{
    return dt.date().toJulianDay() * MsPerDay + dt.time().msecsSinceStartOfDay();
}

bool RowStore::parseDateTimeKey(QStringView text, qint64 *key)
{
    const QStringView s = text.trimmed();
    bool ok = true;
    // Needs at least "dddd-dd-dd", with '-' or '/' as the separator and the same one at both
    // positions.
    if (s.size() < 10 || (s[4] != u'-' && s[4] != u'/') || s[7] != s[4])
        return false;
    const int y = digits(s, 0, 4, &ok), mo = digits(s, 5, 2, &ok), d = digits(s, 8, 2, &ok);
    if (!ok)
        return false;
    const QDate date(y, mo, d);
    if (!date.isValid())
        return false;
    int ms = 0;
    if (s.size() > 10) {
        // A time must have hh:mm at positions 11 to 15; seconds at 17 and 18 are optional.
        if ((s[10] != u' ' && s[10] != u'T') || s.size() < 16 || s[13] != u':')
            return false;
        const int h = digits(s, 11, 2, &ok), mi = digits(s, 14, 2, &ok);
        int sec = 0, frac = 0;
        if (s.size() >= 19 && s[16] == u':') {
            sec = digits(s, 17, 2, &ok);
            if (s.size() > 20 && s[19] == u'.') {
                int scale = 100;
                // Fraction digits weigh 100, 10, then 1, so ".5" gives 500 and ".123" gives 123;
                // after the third digit the scale reaches 0 and further digits add nothing.
                for (int i = 20; i < s.size() && isDigit(s[i]); ++i, scale /= 10)
                    frac += (s[i].unicode() - '0') * scale;
            }
        }
        if (!ok || h > 23 || mi > 59 || sec > 59)
            return false;
        // Example: 01:02:03.5 gives ((1*60 + 2)*60 + 3)*1000 + 500 = 3,723,500.
        ms = ((h * 60 + mi) * 60 + sec) * 1000 + frac;
    }
    *key = date.toJulianDay() * MsPerDay + ms;
    return true;
}
