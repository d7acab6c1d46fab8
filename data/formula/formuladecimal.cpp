#include "formula/formuladecimal.h"

#include "core/field.h"

#include <cmath>

namespace {

constexpr quint64 Limit = 1000000000000000000ULL; // 10^18: a mantissa's magnitude stays below it

/// An unsigned 128-bit magnitude, spelled out so that every compiler builds it.
struct Wide
{
    quint64 hi = 0;
    quint64 lo = 0;

    bool isZero() const { return hi == 0 && lo == 0; }
    bool fits() const { return hi == 0 && lo < Limit; }
    friend bool operator<(const Wide &a, const Wide &b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; }
};

Wide multiply64(quint64 a, quint64 b)
{
    const quint64 a0 = a & 0xffffffffULL, a1 = a >> 32;
    const quint64 b0 = b & 0xffffffffULL, b1 = b >> 32;
    const quint64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const quint64 middle = (p00 >> 32) + (p01 & 0xffffffffULL) + (p10 & 0xffffffffULL);
    Wide r;
    r.lo = (middle << 32) | (p00 & 0xffffffffULL);
    r.hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    return r;
}

Wide wideAdd(const Wide &a, const Wide &b)
{
    Wide r;
    r.lo = a.lo + b.lo;
    r.hi = a.hi + b.hi + (r.lo < a.lo ? 1 : 0);
    return r;
}

/// a - b for a >= b.
Wide wideSubtract(const Wide &a, const Wide &b)
{
    Wide r;
    r.lo = a.lo - b.lo;
    r.hi = a.hi - b.hi - (a.lo < b.lo ? 1 : 0);
    return r;
}

/// a * 10; the callers keep a below 2^124.
Wide times10(const Wide &a)
{
    const Wide eight{(a.hi << 3) | (a.lo >> 61), a.lo << 3};
    const Wide two{(a.hi << 1) | (a.lo >> 63), a.lo << 1};
    return wideAdd(eight, two);
}

/// a / d and the remainder, bit by bit: slow beside a machine division, but a
/// formula divides a handful of times per keystroke.
Wide wideDivide(const Wide &a, quint64 d, quint64 *remainder)
{
    Wide q;
    Wide r;
    for (int bit = 127; bit >= 0; --bit) {
        r = Wide{(r.hi << 1) | (r.lo >> 63), r.lo << 1};
        const quint64 next = bit >= 64 ? (a.hi >> (bit - 64)) & 1 : (a.lo >> bit) & 1;
        r.lo |= next;
        const Wide dd{0, d};
        if (!(r < dd)) {
            r = wideSubtract(r, dd);
            if (bit >= 64)
                q.hi |= quint64(1) << (bit - 64);
            else
                q.lo |= quint64(1) << bit;
        }
    }
    *remainder = r.lo;
    return q;
}

Wide scaledUp(quint64 magnitude, int digits)
{
    Wide w{0, magnitude};
    for (int i = 0; i < digits; ++i)
        w = times10(w);
    return w;
}

quint64 magnitudeOf(qint64 m)
{
    return m < 0 ? quint64(-m) : quint64(m);
}

} // namespace

/// Builds a FormulaDecimal from a sign, an exact magnitude and its scale.
struct FormulaWide
{
    /// Drops fraction digits until the magnitude fits eighteen digits and the
    /// scale MaxScale, then rounds once by the first digit dropped (half away
    /// from zero needs no more: x.5000 and x.5001 both go up). Nothing when
    /// even no fraction leaves too many digits.
    static std::optional<FormulaDecimal> make(bool negative, Wide magnitude, int scale)
    {
        quint64 dropped = 0;
        bool dropping = false;
        while (scale > FormulaDecimal::MaxScale || (!magnitude.fits() && scale > 0)) {
            magnitude = wideDivide(magnitude, 10, &dropped);
            --scale;
            dropping = true;
        }
        if (dropping && dropped >= 5) {
            magnitude = wideAdd(magnitude, Wide{0, 1});
            if (!magnitude.fits() && scale > 0) {
                magnitude = wideDivide(magnitude, 10, &dropped); // ends in zero after carrying over
                --scale;
            }
        }
        if (!magnitude.fits())
            return std::nullopt;
        const qint64 m = qint64(magnitude.lo);
        return FormulaDecimal(negative ? -m : m, scale);
    }

    /// \a a and \a b as magnitudes on their common scale.
    static int align(const FormulaDecimal &a, const FormulaDecimal &b, Wide *wa, Wide *wb)
    {
        const int scale = qMax(a.m_scale, b.m_scale);
        *wa = scaledUp(magnitudeOf(a.m_mantissa), scale - a.m_scale);
        *wb = scaledUp(magnitudeOf(b.m_mantissa), scale - b.m_scale);
        return scale;
    }
};

std::optional<FormulaDecimal> FormulaDecimal::fromText(QStringView text)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    Wide magnitude;
    int digits = 0;
    int scale = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        const int d = c.digitValue();
        if (d < 0)
            return std::nullopt;
        if (magnitude.isZero() && d == 0 && !point)
            continue; // leading zeros count for nothing
        if (++digits > 36)
            return std::nullopt;
        magnitude = wideAdd(times10(magnitude), Wide{0, quint64(d)});
        if (point)
            ++scale;
    }
    // At least one digit, and a point needs one beside it.
    const qsizetype body = text.size() - (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0);
    if (body == 0 || (point && body == 1))
        return std::nullopt;
    return FormulaWide::make(negative && !magnitude.isZero(), magnitude, scale);
}

std::optional<FormulaDecimal> FormulaDecimal::fromVariant(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return fromInteger(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort: {
        const qint64 v = value.toLongLong();
        if (v <= -qint64(Limit) || v >= qint64(Limit))
            return std::nullopt;
        return FormulaDecimal(v, 0);
    }
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 v = value.toULongLong();
        if (v >= Limit)
            return std::nullopt;
        return FormulaDecimal(qint64(v), 0);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        if (!std::isfinite(v))
            return std::nullopt;
        // The fifteen digits a double holds, as the dataset writes a Decimal field from one.
        return fromText(decimalTextFromDouble(v));
    }
    case QMetaType::QString:
        return fromText(value.toString());
    default:
        return std::nullopt;
    }
}

QString FormulaDecimal::toString() const
{
    QString digits = QString::number(magnitudeOf(m_mantissa));
    if (m_scale > 0) {
        if (digits.size() <= m_scale)
            digits = QString(m_scale - digits.size() + 1, QLatin1Char('0')) + digits;
        digits.insert(digits.size() - m_scale, QLatin1Char('.'));
    }
    return m_mantissa < 0 ? QLatin1Char('-') + digits : digits;
}

double FormulaDecimal::toDouble() const
{
    return toString().toDouble();
}

FormulaDecimal FormulaDecimal::rounded(int digits) const
{
    digits = qBound(0, digits, MaxScale);
    if (digits < m_scale) {
        // Dropping digits always fits.
        Wide w{0, magnitudeOf(m_mantissa)};
        quint64 dropped = 0;
        for (int s = m_scale; s > digits; --s)
            w = wideDivide(w, 10, &dropped);
        if (dropped >= 5)
            w = wideAdd(w, Wide{0, 1});
        if (!w.fits())
            return *this; // 999...9.5 at eighteen digits: left as it is
        const qint64 m = qint64(w.lo);
        return FormulaDecimal(m_mantissa < 0 ? -m : m, digits);
    }
    const Wide w = scaledUp(magnitudeOf(m_mantissa), digits - m_scale);
    if (!w.fits())
        return *this;
    const qint64 m = qint64(w.lo);
    return FormulaDecimal(m_mantissa < 0 ? -m : m, digits);
}

FormulaDecimal FormulaDecimal::trimmed() const
{
    FormulaDecimal r = *this;
    while (r.m_scale > 0 && r.m_mantissa % 10 == 0) {
        r.m_mantissa /= 10;
        --r.m_scale;
    }
    return r;
}

std::optional<FormulaDecimal> FormulaDecimal::add(const FormulaDecimal &a, const FormulaDecimal &b)
{
    Wide wa, wb;
    const int scale = FormulaWide::align(a, b, &wa, &wb);
    const bool na = a.m_mantissa < 0, nb = b.m_mantissa < 0;
    if (na == nb)
        return FormulaWide::make(na, wideAdd(wa, wb), scale);
    if (wa < wb)
        return FormulaWide::make(nb, wideSubtract(wb, wa), scale);
    const Wide diff = wideSubtract(wa, wb);
    return FormulaWide::make(na && !diff.isZero(), diff, scale);
}

std::optional<FormulaDecimal> FormulaDecimal::subtract(const FormulaDecimal &a, const FormulaDecimal &b)
{
    return add(a, b.negated());
}

std::optional<FormulaDecimal> FormulaDecimal::multiply(const FormulaDecimal &a, const FormulaDecimal &b)
{
    const Wide product = multiply64(magnitudeOf(a.m_mantissa), magnitudeOf(b.m_mantissa));
    const bool negative = (a.m_mantissa < 0) != (b.m_mantissa < 0) && !product.isZero();
    return FormulaWide::make(negative, product, a.m_scale + b.m_scale);
}

std::optional<FormulaDecimal> FormulaDecimal::divide(const FormulaDecimal &a, const FormulaDecimal &b)
{
    if (b.isZero())
        return std::nullopt;
    // a / b = (ma * 10^e / mb) at scale e - sb + sa: as many digits as the
    // 128 bits hold (ma < 10^18, so ma * 10^20 < 2^127), at most MaxScale.
    const int e = qMin(MaxScale + b.m_scale - a.m_scale, 20);
    const int scale = e - b.m_scale + a.m_scale;
    const quint64 divisor = magnitudeOf(b.m_mantissa);
    quint64 remainder = 0;
    Wide q = wideDivide(scaledUp(magnitudeOf(a.m_mantissa), e), divisor, &remainder);
    const bool negative = (a.m_mantissa < 0) != (b.m_mantissa < 0);
    if (q.fits() && scale <= MaxScale) {
        // Nothing more is dropped: the remainder rounds the last digit (2r < 2^64: r < divisor < 10^18).
        if (2 * remainder >= divisor)
            q = wideAdd(q, Wide{0, 1});
        if (q.fits())
            return FormulaWide::make(negative && !q.isZero(), q, scale).value_or(FormulaDecimal()).trimmed();
    }
    // Digits are dropped: the first of them decides, the remainder lies below it.
    const std::optional<FormulaDecimal> r = FormulaWide::make(negative && !q.isZero(), q, scale);
    if (!r)
        return std::nullopt;
    return r->trimmed();
}

int FormulaDecimal::compare(const FormulaDecimal &a, const FormulaDecimal &b)
{
    const bool na = a.m_mantissa < 0, nb = b.m_mantissa < 0;
    if (na != nb)
        return na ? -1 : 1;
    Wide wa, wb;
    FormulaWide::align(a, b, &wa, &wb);
    const int byMagnitude = wa < wb ? -1 : (wb < wa ? 1 : 0);
    return na ? -byMagnitude : byMagnitude;
}
