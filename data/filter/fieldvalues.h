#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QVariant>
#include <optional>


/// How the data layer compares field values, shared by filters and sorting.
///
/// Values arrive as a dataset stores them: integers, doubles, bools, dates, and
/// Decimal columns as exact decimal text. Numbers compare by value and exactly
/// unless a double is involved; dates by date and time of day.
namespace FieldValues {

inline bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

/// \a text without leading and trailing blanks and control characters
/// (U+0000 to U+0020): how typed values, catalog texts and the login's name and
/// password are trimmed. Other white space, such as the full-width blank
/// U+3000, is kept.
inline QString trimmedText(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

inline bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

/// The text inside a QString variant without the copy that toString() makes
/// (sorting calls this millions of times). Only for variants of type QString.
inline const QString &textOf(const QVariant &v)
{
    return *static_cast<const QString *>(v.constData());
}

inline bool isDateType(int typeId)
{
    return typeId == QMetaType::QDate || typeId == QMetaType::QDateTime || typeId == QMetaType::QTime;
}

/// A decimal number seen in place: sign, integer digits without leading zeros,
/// fraction digits without trailing zeros.
struct Dec
{
    bool negative = false;
    QStringView whole;
    QStringView fraction;
    bool isZero() const { return whole.isEmpty() && fraction.isEmpty(); }
};

/// Reads "[+-]digits[.digits]" (blanks around allowed); false for anything else.
bool parseDec(QStringView text, Dec &out);
int compareDec(const Dec &a, const Dec &b);

/// A number taken from a value: an integer, a double, or exact decimal text.
struct Num
{
    enum Type { Int, Double, Decimal } type = Int;
    qlonglong i = 0;
    double d = 0;
    QStringView text; ///< the decimal text, owned by the variant it came from
    Dec dec;

    double toDouble() const;
};

/// The number in \a v when it is one: integers, doubles, bools (1/0) and, when
/// \a textToo, text holding a plain decimal number.
bool toNum(const QVariant &v, bool textToo, Num &out);
/// Exact unless one side is a double. Returns <0, 0, >0.
int compareNum(const Num &a, const Num &b);

/// Date and time of day as written, without time zones: what a user means by
/// "sysdate >= '2024-01-01'".
struct Stamp
{
    QDate date;
    QTime time;
};

Stamp stampOf(const QVariant &v);
int compareStamp(const Stamp &a, const Stamp &b);
/// Reads 'yyyy-MM-dd', 'yyyy-MM-dd hh:mm[:ss[.zzz]]' (or with "T"), and "/" for "-".
std::optional<Stamp> parseStamp(const QString &text);

} // namespace FieldValues
