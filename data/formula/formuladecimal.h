#pragma once

#include <QString>
#include <QVariant>
#include <optional>

/// An exact decimal number of a calculation formula: a signed mantissa of at
/// most eighteen digits and a scale of 0 to 18 fraction digits.
///
/// Money is added, multiplied and compared exactly: 0.1 + 0.2 is 0.3, and
/// 1.005 rounded to two digits is 1.01, which neither double nor a long double
/// promise (and a long double is a double on some compilers). Every operation
/// works on the exact result in 128 bits and only then fits it back into
/// eighteen digits, dropping fraction digits with one rounding, half away from
/// zero, as a person rounds money. Eighteen significant digits lose nothing on
/// any amount a business column holds (decimal(18,4) at most); only a result
/// that needs more digits than that before its point overflows, and a formula
/// gives NULL for it. Division keeps as many fraction digits as fit (up to
/// eighteen) and rounds the last one; the value stored is rounded again to
/// its column's scale, so a third times three stores 1.00, not 0.99.
class FormulaDecimal
{
public:
    static constexpr int MaxScale = 18;

    FormulaDecimal() = default;
    static FormulaDecimal fromInteger(int value) { return FormulaDecimal(value, 0); }

    /// "[+-]digits[.digits]" with blanks around (any script's decimal digits);
    /// nothing for another text or more than 36 digits.
    static std::optional<FormulaDecimal> fromText(QStringView text);
    /// The number a field's value holds (decimal text, an integer, a double,
    /// a boolean as 1 or 0); nothing for NULL, a text that is not a number
    /// and any other type.
    static std::optional<FormulaDecimal> fromVariant(const QVariant &value);

    qint64 mantissa() const { return m_mantissa; }
    int scale() const { return m_scale; }
    bool isZero() const { return m_mantissa == 0; }
    /// Plain text with all scale() fraction digits ("-12.50").
    QString toString() const;
    double toDouble() const;

    /// The value with exactly \a digits fraction digits (0 to MaxScale): rounded
    /// half away from zero when it has more, padded with zeros when it has
    /// fewer (kept as it is when the zeros would not fit).
    FormulaDecimal rounded(int digits) const;
    /// Without trailing zeros in the fraction ("2.50" becomes "2.5").
    FormulaDecimal trimmed() const;

    // Arithmetic: nothing when the result does not fit (or b is zero in divide).
    static std::optional<FormulaDecimal> add(const FormulaDecimal &a, const FormulaDecimal &b);
    static std::optional<FormulaDecimal> subtract(const FormulaDecimal &a, const FormulaDecimal &b);
    static std::optional<FormulaDecimal> multiply(const FormulaDecimal &a, const FormulaDecimal &b);
    static std::optional<FormulaDecimal> divide(const FormulaDecimal &a, const FormulaDecimal &b);
    FormulaDecimal negated() const { return FormulaDecimal(-m_mantissa, m_scale); }
    /// By value: <0, 0 or >0 ("1.50" equals "1.5").
    static int compare(const FormulaDecimal &a, const FormulaDecimal &b);

private:
    FormulaDecimal(qint64 mantissa, int scale) : m_mantissa(mantissa), m_scale(scale) {}
    friend struct FormulaWide;

    qint64 m_mantissa = 0; ///< |m_mantissa| < 10^18, so that negation and widening are safe
    int m_scale = 0;
};
