// Fuzz target: the calculation formula language, parsed, asked for its names
// and evaluated against a row of every value type a dataset hands over and
// lines with NULLs; and the exact decimals it computes with, read from the
// same text, must agree with themselves: a + 1 - 1 is a when exact, and the text a value
// prints reads back as the same value.

#include "core/dberror.h"
#include "formula/formula.h"

#include <QDateTime>
#include <cstdlib>

namespace {

QVariant rowValue(const QString &name)
{
    static const QHash<QString, QVariant> row{
        {QStringLiteral("qty"), qlonglong(-9223372036854775807LL - 1)},
        {QStringLiteral("price"), QStringLiteral("12.50")},
        {QStringLiteral("rate"), 1e300},
        {QStringLiteral("done"), true},
        {QStringLiteral("name"), QStringLiteral("中文")},
        {QStringLiteral("day"), QDate(2024, 1, 15)},
        {QStringLiteral("big"), QStringLiteral("999999999999999999")},
        {QStringLiteral("tiny"), QStringLiteral("0.000000000000000001")},
    };
    return row.value(name.toLower());
}

QVariantList lines(const QString &, const QString &field)
{
    if (field.compare(QStringLiteral("amount"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("1.10"), QVariant(), QStringLiteral("-999999999999999999"), qlonglong(5)};
    return {QVariant(), QStringLiteral("x")};
}

void checkDecimal(const FormulaDecimal &a)
{
    const std::optional<FormulaDecimal> again = FormulaDecimal::fromText(a.toString());
    if (!again || FormulaDecimal::compare(*again, a) != 0)
        std::abort();
    const FormulaDecimal one = FormulaDecimal::fromInteger(1);
    // Exact when no digit had to be dropped to fit.
    const std::optional<FormulaDecimal> sum = FormulaDecimal::add(a, one);
    if (sum && sum->scale() == a.scale()) {
        const std::optional<FormulaDecimal> back = FormulaDecimal::subtract(*sum, one);
        if (!back || FormulaDecimal::compare(*back, a) != 0)
            std::abort();
    }
    for (int digits = 0; digits <= FormulaDecimal::MaxScale; digits += 6)
        a.rounded(digits).toString();
    if (!a.isZero())
        FormulaDecimal::divide(one, a);
    FormulaDecimal::multiply(a, a);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<FormulaDecimal> d = FormulaDecimal::fromText(text))
        checkDecimal(*d);
    try {
        const Formula formula = Formula::parse(text);
        formula.fieldNames();
        formula.sums();
        const std::optional<FormulaDecimal> v = formula.evaluate(rowValue, lines);
        const std::optional<FormulaDecimal> w = formula.evaluate(rowValue, lines);
        if (v.has_value() != w.has_value() || (v && FormulaDecimal::compare(*v, *w) != 0))
            std::abort();
        if (v) {
            checkDecimal(*v);
            Formula::toFieldValue(v, FieldType::Decimal, 2);
            Formula::toFieldValue(v, FieldType::Integer, 0);
            Formula::toFieldValue(v, FieldType::Float, -1);
        }
        formula.evaluate({}, {});
    } catch (const DbError &) {
    }
    return 0;
}
