/*
 * Turns a field's stored value into text for one of three reading modes and pads decimal text out
 * to its column's scale. Both padToScale() overloads share one scan, paddingFor(), which checks
 * that the text is plain decimal and works out how many zeros, and whether a point, it needs. The
 * QString overload scans UTF-16 units and builds a new string. The byte overload writes into the
 * caller's buffer. text() picks the form by field type and mode, and goes through padToScale() for
 * decimals outside the clipboard.
 */
#include "core/fieldformat.h"

#include "core/field.h"

#include <QDateTime>
#include <cstring>

namespace {

// A time of exactly midnight shows as the date alone. Milliseconds show only when asked for and
// not zero: 10:00:00.500 reads "10:00:00.500" in Edit and "10:00:00" in Grid.
QString dateTimeText(const QDateTime &dt, bool withMilliseconds)
{
    if (dt.time().msecsSinceStartOfDay() == 0)
        return dt.toString(QStringLiteral("yyyy-MM-dd"));
    if (withMilliseconds && dt.time().msec() != 0)
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

/// How many zeros, and whether a point, plain decimal text \a text of
/// \a length characters needs to show \a scale decimals; false when it is not
/// plain decimal text ("-12.5": digits with at most one point and a leading minus).
template <class Char>
bool paddingFor(const Char *text, qsizetype length, int scale, int *zeros, bool *point)
{
    // Only a minus is skipped. A plus sign or a blank fails below as a non-digit.
    qsizetype i = length > 0 && text[0] == '-' ? 1 : 0;
    bool digits = false;
    qsizetype decimals = -1; // digits after the point; -1 while no point is seen
    for (; i < length; ++i) {
        const auto c = text[i];
        // A second point falls to the last branch and refuses the text.
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (decimals >= 0)
                ++decimals;
        } else {
            return false;
        }
    }
    // A bare "-" or "." has no digit and is refused.
    if (!digits)
        return false;
    *point = decimals < 0;
    *zeros = int(qMax<qsizetype>(0, scale - qMax<qsizetype>(decimals, 0)));
    // Worked: "12.5" at scale 2 has one decimal, so one zero and no point gives "12.50". "350000"
    // never saw a point, so it needs a point and two zeros.
    return true;
}

} // namespace

QString FieldFormat::padToScale(const QString &decimal, int scale)
{
    int zeros = 0;
    bool point = false;
    // The same string comes back when there is nothing to add. That covers no known scale, text
    // that is not plain, and enough decimals already ("1.234" at scale 2 keeps all three).
    if (scale <= 0 || !paddingFor(decimal.utf16(), decimal.size(), scale, &zeros, &point) || zeros == 0)
        return decimal;
    return decimal + (point ? QStringLiteral(".") : QString()) + QString(zeros, QLatin1Char('0'));
}

int FieldFormat::padToScale(const char *decimal, qsizetype length, int scale, char *out, qsizetype room)
{
    int zeros = 0;
    bool point = false;
    // Returning 0 leaves out untouched, so the caller goes on with the bytes it passed.
    if (scale <= 0 || !paddingFor(decimal, length, scale, &zeros, &point) || zeros == 0)
        return 0;
    const qsizetype total = length + (point ? 1 : 0) + zeros;
    if (total > room)
        return 0;
    std::memcpy(out, decimal, size_t(length));
    char *p = out + length;
    if (point)
        *p++ = '.';
    std::memset(p, '0', size_t(zeros));
    return int(total);
}

QString FieldFormat::text(const Field &field, const QVariant &value, Mode mode)
{
    if (value.isNull() || !value.isValid())
        return QString();
    switch (field.type) {
    case FieldType::DateTime:
        return dateTimeText(value.toDateTime(), mode == Mode::Edit);
    case FieldType::Date:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    case FieldType::Decimal:
        // Clipboard text keeps the decimal exactly as stored, without padding, so a spreadsheet
        // receives the stored digits.
        return mode == Mode::Clipboard ? value.toString() : padToScale(value.toString(), field.scale);
    case FieldType::Boolean:
        switch (mode) {
        case Mode::Grid: return QString();
        case Mode::Edit: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case Mode::Clipboard: return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        }
        return QString();
    case FieldType::Binary:
        return mode == Mode::Clipboard ? QString() : QStringLiteral("(%1 位元組)").arg(value.toByteArray().size());
    case FieldType::String:
    case FieldType::Integer:
        break;
    }
    return value.toString();
}
