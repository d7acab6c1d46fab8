/*
 * Turns a stored field value into report text. text() picks the rule by field type: booleans
 * choose one half of a "yes;no" format, dates and times use Qt's date notation with default
 * patterns, and numbers with a format go to number(). number() takes the run of pattern characters
 * inside the format as the pattern, derives decimals and grouping from it, and keeps the literal
 * text on either side.
 */
#include "reports/reportvalueformat.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace {

// Characters of a number pattern; any other character in a format is literal text kept around the
// number.
bool isPatternChar(QChar c)
{
    return c == QLatin1Char('#') || c == QLatin1Char('0') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

// Puts a comma before every third digit counted from the right; expects bare digits, with no sign
// or decimal part.
QString grouped(const QString &digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    // The first group holds size % 3 digits: "1234567" has lead 1, so commas go before indices 1
    // and 4, giving "1,234,567"; "123456" has lead 0 and gets one comma before index 3.
    const int lead = int(digits.size()) % 3;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString ReportValueFormat::number(double number, const QString &format)
{
    if (format.isEmpty())
        return QString::number(number, 'g', 15);
    // With "NT$ #,##0.00" first is 4 and last is 12, so "NT$ " is kept in front; a format with no
    // pattern character becomes all prefix, and the number is rounded to a whole value.
    qsizetype first = 0;
    while (first < format.size() && !isPatternChar(format.at(first)))
        ++first;
    qsizetype last = format.size();
    while (last > first && !isPatternChar(format.at(last - 1)))
        --last;
    const QString pattern = format.mid(first, last - first);
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    // Only the count of characters after '.' matters, whichever they are: "#,##0.00" gives 2
    // decimals.
    const int decimals = point < 0 ? 0 : int(pattern.size() - point - 1);
    QString plain = QString::number(std::abs(number), 'f', decimals);
    // The sign is dropped when rounding leaves no nonzero digit, so -0.001 with two decimals
    // prints "0.00", not "-0.00".
    const bool negative = number < 0 && plain.contains(QRegularExpression(QStringLiteral("[1-9]"))) ;
    if (pattern.contains(QLatin1Char(','))) {
        const qsizetype dot = plain.indexOf(QLatin1Char('.'));
        // Only the integer part is grouped: 1234.5 with "#,##0.00" becomes "1234.50", then "1,234"
        // plus ".50".
        plain = grouped(dot < 0 ? plain : plain.left(dot)) + (dot < 0 ? QString() : plain.mid(dot));
    }
    return format.left(first) + (negative ? QStringLiteral("-") : QString()) + plain + format.mid(last);
}

QString ReportValueFormat::text(const QVariant &value, FieldType type, const QString &format)
{
    if (value.isNull())
        return QString();
    switch (type) {
    case FieldType::Boolean: {
        // The split is at the first ';'. Without one, a fixed pair of words is used.
        const int split = int(format.indexOf(QLatin1Char(';')));
        if (split >= 0)
            return value.toBool() ? format.left(split) : format.mid(split + 1);
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    }
    case FieldType::Date:
        return value.toDate().toString(format.isEmpty() ? QStringLiteral("yyyy/MM/dd") : format);
    case FieldType::DateTime:
        return value.toDateTime().toString(format.isEmpty() ? QStringLiteral("yyyy/MM/dd HH:mm") : format);
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Decimal:
        // An empty format keeps the value's own text instead of number()'s 15-digit form.
        if (format.isEmpty())
            return value.toString();
        return number(value.toDouble(), format);
    case FieldType::String:
    case FieldType::Binary:
        break;
    }
    return value.toString();
}
