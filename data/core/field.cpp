#include "core/field.h"

#include "core/datetext.h"
#include "core/dberror.h"

#include <QDateTime>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

DbError notValid(const QString &fieldName, const QVariant &value, const QString &what)
{
    return DbError::refused(
        QStringLiteral("欄位「%1」的值「%2」不是有效的%3。").arg(fieldName, value.toString(), what));
}

/// Decimal text as the server would write it: optional sign, digits, optional fraction.
bool isDecimalText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    return re.match(text).hasMatch();
}

/// \a d as a whole number when it is one that a 64-bit integer holds.
bool wholeNumber(double d, qlonglong *n)
{
    // 2^63 is exact as a double; NaN fails both comparisons.
    constexpr double Limit = 9223372036854775808.0;
    if (!(d >= -Limit && d < Limit))
        return false;
    *n = qlonglong(d);
    return d == double(*n);
}

QString normalizedDecimal(QString text)
{
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    if (text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('0'));
    else if (text.startsWith(QLatin1String("-.")))
        text.insert(1, QLatin1Char('0'));
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    static const char *const formats[] = {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm",
                                          "yyyy/MM/dd HH:mm:ss",     "yyyy/MM/dd HH:mm",    "yyyy-MM-dd",
                                          "yyyy/MM/dd"};
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (dt.isValid())
        return dt;
    for (const char *f : formats) {
        dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return QDateTime();
}

} // namespace

QVariant coerceToFieldType(const QVariant &value, FieldType type, const QString &fieldName)
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    const int typeId = value.metaType().id();
    const bool isText = typeId == QMetaType::QString || typeId == QMetaType::QByteArray;
    const QString text = isText ? value.toString().trimmed() : QString();
    // An empty text in a non-text field means "no value", as a cleared edit box does.
    if (isText && text.isEmpty() && type != FieldType::String && type != FieldType::Binary)
        return QVariant();

    switch (type) {
    case FieldType::String: {
        if (typeId == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QString s = value.toString();
        // Servers keep text NUL-free, and PostgreSQL's driver cuts a value at a NUL
        // into an unterminated literal: say so before anything is sent.
        if (s.contains(QChar(0)))
            throw DbError::refused(QStringLiteral("欄位「%1」的文字含有空字元（NUL, U+0000），資料庫無法儲存。"
                                                  "請刪除這個不可見的字元後再試。").arg(fieldName));
        return s;
    }
    case FieldType::Integer: {
        bool ok = false;
        qlonglong n = 0;
        if (typeId == QMetaType::Bool)
            return qlonglong(value.toBool() ? 1 : 0);
        if (typeId == QMetaType::Double || typeId == QMetaType::Float) {
            ok = wholeNumber(value.toDouble(), &n);
        } else if (isText) {
            n = text.toLongLong(&ok);
            if (!ok && isDecimalText(text)) // "12.00" from a decimal source; too many digits stay refused
                ok = wholeNumber(text.toDouble(), &n);
        } else {
            n = value.toLongLong(&ok);
        }
        if (!ok) // "1.5" is a number but not a whole one; "abc" is no number at all
            throw notValid(fieldName, value,
                           isText && !isDecimalText(text) ? QStringLiteral("數字") : QStringLiteral("整數"));
        return n;
    }
    case FieldType::Float: {
        bool ok = false;
        const double d = isText ? text.toDouble(&ok) : value.toDouble(&ok);
        if (!ok && !(typeId == QMetaType::Bool))
            throw notValid(fieldName, value, QStringLiteral("數字"));
        return typeId == QMetaType::Bool ? double(value.toBool()) : d;
    }
    case FieldType::Decimal: {
        if (isText) {
            if (!isDecimalText(text))
                throw notValid(fieldName, value, QStringLiteral("數字"));
            return normalizedDecimal(text);
        }
        if (typeId == QMetaType::Double || typeId == QMetaType::Float)
            return decimalTextFromDouble(value.toDouble());
        if (typeId == QMetaType::Bool)
            return QString(value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (!ok)
            throw notValid(fieldName, value, QStringLiteral("數字"));
        return QString::number(n);
    }
    case FieldType::Boolean: {
        if (isText) {
            const QString t = text.toLower();
            if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("t")
                || t == QLatin1String("y") || t == QLatin1String("yes") || t == QStringLiteral("是"))
                return true;
            if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("f")
                || t == QLatin1String("n") || t == QLatin1String("no") || t == QStringLiteral("否"))
                return false;
            throw notValid(fieldName, value, QStringLiteral("是非值"));
        }
        if (typeId == QMetaType::Bool)
            return value.toBool();
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            throw notValid(fieldName, value, QStringLiteral("是非值"));
        return d != 0;
    }
    case FieldType::DateTime:
    case FieldType::Date: {
        QDateTime dt;
        if (typeId == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (typeId == QMetaType::QDate)
            dt = value.toDate().startOfDay();
        else if (isText) {
            dt = parseDateTime(text);
            if (!dt.isValid()) {
                // The forms a user types (20261213, 115/12/13) and the check
                // that the day exists are DateText's, the one reading of typed dates.
                const QDate day = DateText::parse(text);
                if (!day.isValid())
                    throw DbError::refused(DateText::refusal());
                dt = day.startOfDay();
            }
        }
        if (!dt.isValid())
            throw notValid(fieldName, value, QStringLiteral("日期"));
        if (type == FieldType::Date)
            return dt.date();
        return dt;
    }
    case FieldType::Binary:
        return value.toByteArray();
    }
    return value;
}

QString decimalTextFromDouble(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Fifteen significant digits are what a double holds reliably. Most values
    // come out plain; the exponent form ("1e-05") is written out because the
    // decimal readers (and the servers' money columns) take plain digits only.
    // Opening a table converts every money cell here, so the plain case stays cheap.
    const QString plain = QString::number(value, 'g', 15);
    if (!plain.contains(QLatin1Char('e')))
        return plain;
    QString s = QString::number(value, 'e', 14); // [-]d.dddddddddddddde[+-]xx
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative)
        s.remove(0, 1);
    const int e = int(s.indexOf(QLatin1Char('e')));
    const int point = s.mid(e + 1).toInt() + 1; // digits before the decimal point
    QString digits = s.left(e);
    digits.remove(QLatin1Char('.'));
    QString whole, fraction;
    if (point <= 0) {
        whole = QStringLiteral("0");
        fraction = QString(-point, QLatin1Char('0')) + digits;
    } else if (point >= digits.size()) {
        whole = digits + QString(point - digits.size(), QLatin1Char('0'));
    } else {
        whole = digits.left(point);
        fraction = digits.mid(point);
    }
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString text = negative ? QStringLiteral("-") : QString();
    text += whole;
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return text;
}

static constexpr double exactPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

/// Writes \a d as decimalTextFromDouble() does (fifteen significant digits,
/// plain, no trailing zeros) for the values money columns hold, without going
/// through QString: every money cell of a table read from SQLite comes here.
/// Returns the length, or 0 for a value left to decimalTextFromDouble() (zero,
/// very small or large values, more than fifteen digits).
///
/// The decimal m / 10^k with the fewest fraction digits whose nearest double is
/// \a d is the one the fifteen-digit rounding gives: a double is closer to it
/// than half a unit in the fifteenth digit, so the rounding cannot land elsewhere.
int plainDecimalText(double d, char *out)
{
    const double a = std::fabs(d);
    if (!(a >= 1e-4 && a < 1e15))
        return 0;
    for (int k = 0; k < 16; ++k) {
        const double scaled = a * exactPowersOfTen[k];
        if (scaled >= 1e15)
            return 0;
        const double m = std::nearbyint(scaled);
        if (m / exactPowersOfTen[k] != a)
            continue;
        char digits[24];
        char *end = std::to_chars(digits, digits + sizeof digits, quint64(m)).ptr;
        int n = int(end - digits);
        char *o = out;
        if (d < 0)
            *o++ = '-';
        if (n <= k) { // 0.000ddd
            *o++ = '0';
            *o++ = '.';
            for (int z = n; z < k; ++z)
                *o++ = '0';
            std::memcpy(o, digits, size_t(n));
            o += n;
        } else {
            std::memcpy(o, digits, size_t(n - k));
            o += n - k;
            if (k > 0) {
                *o++ = '.';
                std::memcpy(o, digits + n - k, size_t(k));
                o += k;
            }
        }
        return int(o - out);
    }
    return 0;
}
