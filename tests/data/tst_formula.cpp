// The calculation formula language: exact decimals, precedence, rounding,
// NULLs, sums over lines, and the messages of texts that cannot be read.
// Pure logic: no database needed.

#include "core/dberror.h"
#include "formula/formula.h"

#include <QTest>

namespace {

/// One row as a dataset hands it over: Decimal as decimal text, Integer as
/// qlonglong, Float as double, a bit as bool.
QVariant rowValue(const QString &name)
{
    // Keys are stored in lower case, and rowValue lowers the asked name first, so "QTY" and
    // "Price" find "qty" and "price". 單價 has no case and is found as written. A name not in the
    // table gives an invalid QVariant, which the "unknown field" row expects to evaluate to NULL.
    static const QHash<QString, QVariant> row{
        {QStringLiteral("qty"), qlonglong(3)},
        {QStringLiteral("price"), QStringLiteral("19.99")},
        {QStringLiteral("rate"), 0.05},
        {QStringLiteral("disc"), QStringLiteral("0.125")},
        {QStringLiteral("zero"), QStringLiteral("0.00")},
        {QStringLiteral("vip"), true},
        {QStringLiteral("note"), QStringLiteral("not a number")},
        {QStringLiteral("nothing"), QVariant()},
        {QStringLiteral("單價"), QStringLiteral("2.5")},
        {QStringLiteral("big"), QStringLiteral("999999999999999999")},
    };
    return row.value(name.toLower());
}

// Gives the values of \a field over every line of \a page, as a sum reads them: decimal text,
// qlonglong or null.
QVariantList lineValues(const QString &page, const QString &field)
{
    // The page must match exactly, but the field is matched without case, so "訂單明細.AMOUNT" sums
    // the same lines. 10.10 + 0.20 + 5 = 15.3, with the null skipped.
    if (page == QStringLiteral("訂單明細") && field.compare(QStringLiteral("amount"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("10.10"), QVariant(), QStringLiteral("0.20"), qlonglong(5)};
    // A page with no lines gives no values, which the "sum of no lines" row expects to sum to 0.
    if (page == QStringLiteral("empty"))
        return {};
    // A page with only null lines also expects 0, not NULL.
    if (page == QStringLiteral("nulls"))
        return {QVariant(), QVariant()};
    // Any other page gives one text value that is not a number, which the "sum of text" row
    // expects to make the whole sum NULL.
    return {QStringLiteral("x")};
}

/// The value of \a text on the row, "NULL" for none.
QString evaluated(const QString &text)
{
    // An empty optional is how evaluate reports NULL.
    const std::optional<FormulaDecimal> v = Formula::parse(text).evaluate(rowValue, lineValues);
    // The expected texts carry no trailing zeros: ten times 0.01 is compared against "0.1" and
    // round(price * disc, 2) against "2.5".
    return v ? v->trimmed().toString() : QStringLiteral("NULL");
}

} // namespace

// Each *_data slot fills the table that the slot of the same name without the suffix reads through
// QFETCH.
class tst_formula : public QObject
{
    Q_OBJECT
private slots:
    void values_data();
    void values();
    void storedValue_data();
    void storedValue();
    void decimals();
    void refused_data();
    void refused();
    void namesAndSums();
};

// Each row pairs a formula text with the text evaluated() prints for it.
void tst_formula::values_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Arithmetic is exact where a double is not.
    QTest::newRow("decimal add") << "0.1 + 0.2" << "0.3";
    // 3 × 19.99 = 59.97 exactly, with no binary tail.
    QTest::newRow("money times quantity") << "qty * price" << "59.97";
    QTest::newRow("many small amounts") << "0.01+0.01+0.01+0.01+0.01+0.01+0.01+0.01+0.01+0.01" << "0.1";
    // rate comes in as the double 0.05 but is read as the decimal 0.05, so 19.99 × 0.05 = 0.9995.
    QTest::newRow("float field read as its digits") << "price * rate" << "0.9995";
    // The bool true counts as 1, so 1 × 7 = 7.
    QTest::newRow("bool as one") << "vip * 7" << "7";
    // Precedence and grouping.
    QTest::newRow("times before plus") << "1 + 2 * 3" << "7";
    QTest::newRow("parentheses") << "(1 + 2) * 3" << "9";
    QTest::newRow("left to right minus") << "10 - 4 - 3" << "3";
    QTest::newRow("left to right divide") << "100 / 10 / 5" << "2";
    QTest::newRow("unary minus") << "-qty * -2" << "6";
    QTest::newRow("unary plus and minus") << "- -+1" << "1";
    QTest::newRow("sign binds before times") << "-2 * 3 + 1" << "-5";
    // 3 × 2.5 = 7.5; 7.5 ÷ 5 = 1.5; 1.5 − 1 = 0.5.
    QTest::newRow("unicode operators") << "qty × 單價 ÷ 5 − 1" << "0.5";
    // Full-width digits, brackets and signs read as their ASCII forms: (2 + 1) × 2 = 6.
    QTest::newRow("full-width") << "（２＋１）＊２" << "6";
    QTest::newRow("names in any case") << "QTY * Price" << "59.97";
    QTest::newRow("bracketed name") << "[qty] * 2" << "6";
    // Division keeps digits; a third times three stays below one until rounded.
    QTest::newRow("one third") << "1 / 3" << "0.333333333333333333";
    // The nineteenth digit of 2/3 is a 6, so the eighteenth rounds up to 7.
    QTest::newRow("two thirds rounds last digit") << "2 / 3" << "0.666666666666666667";
    QTest::newRow("negative division") << "-7 / 2" << "-3.5";
    QTest::newRow("division of fractions") << "0.3 / 0.1" << "3";
    // round: half away from zero.
    QTest::newRow("round half up") << "round(2.5, 0)" << "3";
    QTest::newRow("round half away negative") << "round(-2.5, 0)" << "-3";
    // 1.005 is held exactly, so it rounds up to 1.01.
    QTest::newRow("round 1.005") << "round(1.005, 2)" << "1.01";
    QTest::newRow("round below half") << "round(1.0049, 2)" << "1";
    // 19.99 × 0.125 = 2.49875, which rounds to 2.50 and prints as 2.5.
    QTest::newRow("round of product") << "round(price * disc, 2)" << "2.5";
    // 1/3 × 3 is 0.999999999999999999; only round turns it into 1.
    QTest::newRow("round of third") << "round(1/3*3, 2)" << "1";
    // Asking for more digits than the value has adds none.
    QTest::newRow("round keeps fewer digits") << "round(1.5, 4)" << "1.5";
    // if and comparisons.
    QTest::newRow("if true") << "if(qty > 2, 1, 0)" << "1";
    QTest::newRow("if false") << "if(qty >= 4, 1, 0)" << "0";
    QTest::newRow("if equal across scales") << "if(1.50 = 1.5, 1, 0)" << "1";
    QTest::newRow("if not equal") << "if(qty <> 3, 1, 2)" << "2";
    QTest::newRow("if less") << "if(-1 < 0, 1, 2)" << "1";
    QTest::newRow("if less or equal") << "if(zero <= 0, qty, 2)" << "3";
    // 19.99 × (1 − 0.125) = 19.99 × 0.875 = 17.49125.
    QTest::newRow("if discount") << "if(qty >= 3, price * (1 - disc), price)" << "17.49125";
    QTest::newRow("nested if") << "if(qty > 5, 1, if(qty > 2, 2, 3))" << "2";
    // Sums over lines.
    QTest::newRow("sum skips nulls") << "sum(訂單明細.amount)" << "15.3";
    // 15.3 × 1.05 = 16.065, which rounds half away from zero to 16.07.
    QTest::newRow("sum in arithmetic") << "round(sum(訂單明細.AMOUNT) * 1.05, 2)" << "16.07";
    QTest::newRow("sum of no lines") << "sum(empty.amount)" << "0";
    QTest::newRow("sum of null lines") << "sum(nulls.amount)" << "0";
    QTest::newRow("sum of text") << "sum(other.amount)" << "NULL";
    // NULL in, NULL out.
    QTest::newRow("null field") << "qty * nothing" << "NULL";
    QTest::newRow("unknown field") << "qty * missing" << "NULL";
    QTest::newRow("text field") << "note + 1" << "NULL";
    QTest::newRow("null in if condition") << "if(nothing > 0, 1, 2)" << "NULL";
    // Only the branch that is taken is evaluated, so the NULL in the other branch does not leak
    // out.
    QTest::newRow("null in unused branch") << "if(qty > 0, 1, nothing)" << "1";
    QTest::newRow("null rounded") << "round(nothing, 2)" << "NULL";
    QTest::newRow("division by zero") << "qty / zero" << "NULL";
    QTest::newRow("division by literal zero") << "1 / 0" << "NULL";
    // 999999999999999999 squared is about 10^36, more than the decimal holds, so the result is
    // NULL rather than wrapped.
    QTest::newRow("overflow") << "big * big" << "NULL";
    QTest::newRow("large but fits") << "big - 1" << "999999999999999998";
    // Eighteen nines divided by ten keeps all eighteen significant digits.
    QTest::newRow("digits beyond eighteen rounded") << "big / 10" << "99999999999999999.9";
}

void tst_formula::values()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(evaluated(text), expected);
}

void tst_formula::storedValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QVariant>("expected");
    // 3 × 19.99 × 0.125 = 7.49625, which is stored at scale 2 as "7.50".
    QTest::newRow("money to two") << "qty * price * disc" << int(FieldType::Decimal) << 2 << QVariant(QStringLiteral("7.50"));
    QTest::newRow("half away at scale") << "0.125" << int(FieldType::Decimal) << 2 << QVariant(QStringLiteral("0.13"));
    QTest::newRow("negative half away") << "-0.125" << int(FieldType::Decimal) << 2 << QVariant(QStringLiteral("-0.13"));
    QTest::newRow("padded to scale") << "qty" << int(FieldType::Decimal) << 2 << QVariant(QStringLiteral("3.00"));
    QTest::newRow("third times three") << "1 / 3 * 3" << int(FieldType::Decimal) << 2 << QVariant(QStringLiteral("1.00"));
    // A scale of -1 keeps the digits as computed: 19.99 / 2 = 9.995.
    QTest::newRow("unknown scale") << "price / 2" << int(FieldType::Decimal) << -1 << QVariant(QStringLiteral("9.995"));
    // 3.5 rounds half away from zero to 4, stored as a qlonglong.
    QTest::newRow("integer rounds") << "7 / 2" << int(FieldType::Integer) << 0 << QVariant(qlonglong(4));
    // A Float field receives a double.
    QTest::newRow("float") << "1 / 4" << int(FieldType::Float) << -1 << QVariant(0.25);
    QTest::newRow("null stays null") << "nothing" << int(FieldType::Decimal) << 2 << QVariant();
}

void tst_formula::storedValue()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(int, scale);
    QFETCH(QVariant, expected);
    // Only rowValue is passed here, since no formula in this table uses sum.
    const QVariant v = Formula::toFieldValue(Formula::parse(text).evaluate(rowValue), FieldType(type), scale);
    // Nullness is checked on its own first, so a null result can never pass as an equal value of
    // another kind.
    QCOMPARE(v.isNull(), expected.isNull());
    QCOMPARE(v, expected);
}

void tst_formula::decimals()
{
    // Text in and out, as a Decimal field keeps it.
    const struct
    {
        const char *in;
        const char *out;
    } texts[] = {{"12.50", "12.50"}, {"-0.001", "-0.001"}, {"007", "7"}, {" 5. ", "5"}, {".5", "0.5"}, {"-0", "0"},
                 {"0.000000000000000001", "0.000000000000000001"}};
    for (const auto &t : texts) {
        const std::optional<FormulaDecimal> d = FormulaDecimal::fromText(QString::fromLatin1(t.in));
        QVERIFY2(d, t.in);
        QCOMPARE(d->toString(), QString::fromLatin1(t.out));
    }
    // Rejected: empty text, a lone sign or point, two points, an exponent, letters, a doubled sign
    // and a 37-digit number.
    for (const char *bad : {"", "-", ".", "1.2.3", "1e5", "12a", "--1", "1234567890123456789012345678901234567"})
        QVERIFY2(!FormulaDecimal::fromText(QString::fromLatin1(bad)), bad);
    // More than eighteen digits keep the eighteen that matter, rounded once.
    QCOMPARE(FormulaDecimal::fromText(u"1.000000000000000005")->toString(), QStringLiteral("1.00000000000000001"));
    // The value is rounded once, at the eighteenth digit, where the next digit is a 4, so it
    // rounds down. Rounding the 49 to 5 first would have given 1.00000000000000001.
    QCOMPARE(FormulaDecimal::fromText(u"1.0000000000000000049")->toString(), QStringLiteral("1.00000000000000000"));
    // Here the rounding carries into the units and leaves seventeen decimals.
    QCOMPARE(FormulaDecimal::fromText(u"0.99999999999999999999")->toString(), QStringLiteral("1.00000000000000000"));
    // Comparison by value, whatever the scale.
    QCOMPARE(FormulaDecimal::compare(*FormulaDecimal::fromText(u"1.50"), *FormulaDecimal::fromText(u"1.5")), 0);
    QVERIFY(FormulaDecimal::compare(*FormulaDecimal::fromText(u"-2"), *FormulaDecimal::fromText(u"-1.99")) < 0);
    QVERIFY(FormulaDecimal::compare(*FormulaDecimal::fromText(u"0.1"), *FormulaDecimal::fromText(u"-5")) > 0);
    // A double field gives its fifteen digits, not its binary tail.
    QCOMPARE(FormulaDecimal::fromVariant(0.1)->toString(), QStringLiteral("0.1"));
    QVERIFY(!FormulaDecimal::fromVariant(std::numeric_limits<double>::infinity()));
    // 10^18 has nineteen digits, one more than a decimal keeps, so it is refused.
    QVERIFY(!FormulaDecimal::fromVariant(qlonglong(1000000000000000000LL)));
}

void tst_formula::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("position"); ///< what the message names: "第 n 個字元「x」" or "結尾"
    // Text of only spaces is refused as empty rather than at a position.
    QTest::newRow("empty") << "  " << "是空的";
    // Positions count characters from 1: q-t-y-space-*-space puts the second * at 7.
    QTest::newRow("two operators") << "qty * * price" << "第 7 個字元「*」";
    QTest::newRow("ends early") << "qty *" << "結尾";
    QTest::newRow("open parenthesis") << "(qty + 1" << "結尾";
    QTest::newRow("extra parenthesis") << "qty + 1)" << "第 8 個字元「)」";
    QTest::newRow("two values") << "qty price" << "第 5 個字元「price」";
    QTest::newRow("unknown function") << "max(qty, 1)" << "第 1 個字元「max」";
    QTest::newRow("unknown sign") << "qty % 2" << "第 5 個字元「%」";
    QTest::newRow("dot outside sum") << "lines.amount" << "第 6 個字元「.」";
    // Without a page dot, the refusal falls on the closing parenthesis, character 11.
    QTest::newRow("sum without page") << "sum(amount)" << "第 11 個字元「)」";
    QTest::newRow("round without digits") << "round(qty)" << "第 10 個字元「)」";
    QTest::newRow("round with field digits") << "round(qty, n)" << "第 12 個字元「n」";
    QTest::newRow("round too many digits") << "round(qty, 19)" << "第 12 個字元「19」";
    QTest::newRow("round fraction digits") << "round(qty, 1.5)" << "第 12 個字元「1.5」";
    // if needs a comparison, so the comma after a bare field is refused.
    QTest::newRow("if without comparison") << "if(qty, 1, 2)" << "第 7 個字元「,」";
    QTest::newRow("if two arguments") << "if(qty > 1, 1)" << "第 14 個字元「)」";
    QTest::newRow("comparison outside if") << "qty > 1" << "第 5 個字元「>」";
    QTest::newRow("unclosed bracket") << "[qty * 2" << "第 1 個字元「[」";
    QTest::newRow("empty bracket") << "[] * 2" << "第 1 個字元「[]」";
    QTest::newRow("number too long") << "1234567890123456789012345678901234567" << "第 1 個字元";
    QTest::newRow("bang alone") << "if(qty ! 1, 1, 2)" << "第 8 個字元「!」";
    // 200 nested parentheses are refused with the depth message, not read by deep recursion.
    QTest::newRow("too deep") << QString(200, QLatin1Char('(')) + QStringLiteral("1") + QString(200, QLatin1Char(')'))
                              << "巢狀層次太深";
    // 300 leading signs also count as nesting.
    QTest::newRow("deep signs") << QString(300, QLatin1Char('-')) + QStringLiteral("1") << "巢狀層次太深";
}

void tst_formula::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, position);
    // refusal returns the message as text, while parse throws a DbError for the same formula.
    const QString message = Formula::refusal(text);
    QVERIFY2(message.contains(position), qPrintable(message));
    QVERIFY2(message.startsWith(QStringLiteral("計算公式")), qPrintable(message));
    QVERIFY_THROWS_EXCEPTION(DbError, Formula::parse(text));
}

void tst_formula::namesAndSums()
{
    const Formula f = Formula::parse(QStringLiteral("if(Qty > 0, qty * price, sum(訂單明細.amount) + sum([訂單明細].Amount) + sum(收款.amount))"));
    // Names are matched without case and listed once each, in the spelling of their first
    // appearance, in order of appearance.
    QCOMPARE(f.fieldNames(), QStringList({QStringLiteral("Qty"), QStringLiteral("price")}));
    const QVector<Formula::SumRef> sums = f.sums();
    // sum(訂單明細.amount) and sum([訂單明細].Amount) count as one sum, keeping the first spelling
    // "amount".
    QCOMPARE(sums.size(), 2);
    QCOMPARE(sums[0].page, QStringLiteral("訂單明細"));
    QCOMPARE(sums[0].field, QStringLiteral("amount"));
    QCOMPARE(sums[1].page, QStringLiteral("收款"));
    // Long chains are read in a loop: no depth limit, no deep recursion.
    QString chain = QStringLiteral("0");
    // 5000 × 0.01 = 50 exactly; the depth limit that refuses 200 parentheses does not apply to a
    // chain of plus signs.
    for (int i = 0; i < 5000; ++i)
        chain += QStringLiteral("+0.01");
    QCOMPARE(evaluated(chain), QStringLiteral("50"));
}

QTEST_GUILESS_MAIN(tst_formula)
#include "tst_formula.moc"
