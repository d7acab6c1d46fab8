#include "filter/fieldvalues.h"

#include "filter/filterexpression.h"

#include <QDateTime>
#include <limits>

namespace FieldValues {

/// Reads "[+-]digits[.digits]" (blanks around allowed); false for anything else.
bool parseDec(QStringView s, Dec &out)
{
    // Blanks by hand: QStringView::trimmed() is a visible share of a sort.
    while (!s.isEmpty() && s.front().unicode() <= ' ')
        s = s.mid(1);
    while (!s.isEmpty() && s.back().unicode() <= ' ')
        s.chop(1);
    if (s.isEmpty())
        return false;
    // Most text is not a number: give up on the first character.
    const QChar first = s.front();
    if (!isDigit(first) && first != QLatin1Char('-') && first != QLatin1Char('+') && first != QLatin1Char('.'))
        return false;
    qsizetype i = 0;
    out.negative = false;
    if (s.at(0) == QLatin1Char('-') || s.at(0) == QLatin1Char('+')) {
        out.negative = s.at(0) == QLatin1Char('-');
        ++i;
    }
    const qsizetype wholeStart = i;
    while (i < s.size() && isDigit(s.at(i)))
        ++i;
    const qsizetype wholeEnd = i;
    qsizetype fracStart = i, fracEnd = i;
    if (i < s.size() && s.at(i) == QLatin1Char('.')) {
        ++i;
        fracStart = i;
        while (i < s.size() && isDigit(s.at(i)))
            ++i;
        fracEnd = i;
    }
    if (i != s.size() || (wholeEnd == wholeStart && fracEnd == fracStart))
        return false;
    qsizetype ws = wholeStart;
    while (ws < wholeEnd && s.at(ws) == QLatin1Char('0'))
        ++ws;
    qsizetype fe = fracEnd;
    while (fe > fracStart && s.at(fe - 1) == QLatin1Char('0'))
        --fe;
    out.whole = s.mid(ws, wholeEnd - ws);
    out.fraction = s.mid(fracStart, fe - fracStart);
    return true;
}

int compareDec(const Dec &a, const Dec &b)
{
    const bool aNeg = a.negative && !a.isZero();
    const bool bNeg = b.negative && !b.isZero();
    if (aNeg != bNeg)
        return aNeg ? -1 : 1;
    int magnitude = 0;
    if (a.whole.size() != b.whole.size()) {
        magnitude = a.whole.size() < b.whole.size() ? -1 : 1;
    } else {
        const int c = a.whole.compare(b.whole);
        if (c != 0) {
            magnitude = c < 0 ? -1 : 1;
        } else {
            const qsizetype n = qMax(a.fraction.size(), b.fraction.size());
            for (qsizetype i = 0; i < n && magnitude == 0; ++i) {
                const QChar ca = i < a.fraction.size() ? a.fraction.at(i) : QLatin1Char('0');
                const QChar cb = i < b.fraction.size() ? b.fraction.at(i) : QLatin1Char('0');
                if (ca != cb)
                    magnitude = ca < cb ? -1 : 1;
            }
        }
    }
    return aNeg ? -magnitude : magnitude;
}

static int sign(double x)
{
    return x < 0 ? -1 : (x > 0 ? 1 : 0);
}

int compareNum(const Num &a, const Num &b)
{
    if (a.type == Num::Double || b.type == Num::Double)
        return sign(a.toDouble() - b.toDouble());
    if (a.type == Num::Int && b.type == Num::Int)
        return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    // At least one exact decimal: compare digit by digit.
    QString aText, bText;
    Dec ad = a.dec, bd = b.dec;
    if (a.type == Num::Int) {
        aText = QString::number(a.i);
        parseDec(aText, ad);
    }
    if (b.type == Num::Int) {
        bText = QString::number(b.i);
        parseDec(bText, bd);
    }
    return compareDec(ad, bd);
}

static bool isIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return true;
    default:
        return false;
    }
}

/// The number in \a v when it is one: integers, doubles, bools (1/0) and, when
/// \a textToo, text holding a plain decimal number.
bool toNum(const QVariant &v, bool textToo, Num &out)
{
    const int t = v.metaType().id();
    if (isIntegerType(t)) {
        out.type = Num::Int;
        out.i = v.toLongLong();
        return true;
    }
    if (t == QMetaType::ULongLong || t == QMetaType::ULong) {
        const qulonglong u = v.toULongLong();
        if (u <= qulonglong(std::numeric_limits<qlonglong>::max())) {
            out.type = Num::Int;
            out.i = qlonglong(u);
        } else {
            out.type = Num::Double;
            out.d = double(u);
        }
        return true;
    }
    if (t == QMetaType::Double || t == QMetaType::Float) {
        out.type = Num::Double;
        out.d = v.toDouble();
        return true;
    }
    if (t == QMetaType::Bool) {
        out.type = Num::Int;
        out.i = v.toBool() ? 1 : 0;
        return true;
    }
    if (textToo && t == QMetaType::QString) {
        out.text = textOf(v);
        if (!parseDec(out.text, out.dec))
            return false;
        out.type = Num::Decimal;
        return true;
    }
    return false;
}

double Num::toDouble() const
{
    switch (type) {
    case Int: return double(i);
    case Double: return d;
    case Decimal: return text.trimmed().toDouble();
    }
    return 0;
}

Stamp stampOf(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDate: return {v.toDate(), QTime(0, 0)};
    case QMetaType::QTime: return {QDate(), v.toTime()};
    default: {
        const QDateTime dt = v.toDateTime();
        return {dt.date(), dt.time()};
    }
    }
}

int compareStamp(const Stamp &a, const Stamp &b)
{
    if (a.date != b.date)
        return a.date < b.date ? -1 : 1;
    if (a.time != b.time)
        return a.time < b.time ? -1 : 1;
    return 0;
}

/// Reads 'yyyy-MM-dd', 'yyyy-MM-dd hh:mm[:ss[.zzz]]' (or with "T"), and "/" for "-".
std::optional<Stamp> parseStamp(const QString &text)
{
    QString s = text.trimmed();
    s.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (s.size() < 8)
        return std::nullopt;
    // QDate reads the date part of a longer text and drops the rest: only a bare date goes there.
    if (s.size() <= 10) {
        const QDate date = QDate::fromString(s, Qt::ISODate);
        return date.isValid() ? std::optional<Stamp>(Stamp{date, QTime(0, 0)}) : std::nullopt;
    }
    if (s.size() > 10 && s.at(10) == QLatin1Char(' '))
        s[10] = QLatin1Char('T');
    // A time the local zone skips makes no valid local QDateTime, yet its date
    // and time are what the user wrote.
    const QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (dt.date().isValid() && dt.time().isValid())
        return Stamp{dt.date(), dt.time()};
    return std::nullopt;
}

} // namespace FieldValues

using namespace FieldValues;

// ---- Ordering for sort -------------------------------------------------------

namespace {

/// Classes of values in sort order; values of different classes order by class.
/// Text that is a plain decimal number belongs to the numbers, so Decimal
/// columns (kept as decimal text) sort by value, and the order stays total
/// for a text column that mixes numbers and words.
enum class SortClass { Null, Number, Date, Text, Bytes, Other };

SortClass sortClassOf(const QVariant &v, Num &num)
{
    if (isNullValue(v))
        return SortClass::Null;
    if (toNum(v, true, num))
        return SortClass::Number;
    const int t = v.metaType().id();
    if (isDateType(t))
        return SortClass::Date;
    if (t == QMetaType::QString)
        return SortClass::Text;
    if (t == QMetaType::QByteArray)
        return SortClass::Bytes;
    return SortClass::Other;
}

int compareDates(const QVariant &a, const QVariant &b)
{
    const int ta = a.metaType().id(), tb = b.metaType().id();
    if (ta == QMetaType::QTime || tb == QMetaType::QTime) {
        if (ta != tb)
            return ta == QMetaType::QTime ? -1 : 1; // a bare time before any date
        const QTime x = a.toTime(), y = b.toTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // Wall-clock values, as the columns hold them: no time zone is asked.
    return compareStamp(stampOf(a), stampOf(b));
}

} // namespace

int compareFieldValues(const QVariant &a, const QVariant &b)
{
    Num na, nb;
    const SortClass ca = sortClassOf(a, na);
    const SortClass cb = sortClassOf(b, nb);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    switch (ca) {
    case SortClass::Null:
        return 0;
    case SortClass::Number:
        return compareNum(na, nb);
    case SortClass::Date:
        return compareDates(a, b);
    case SortClass::Text: {
        const int c = QString::compare(textOf(a), textOf(b), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case SortClass::Bytes: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case SortClass::Other: {
        const int c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
    return 0;
}
