// The filter language and the value ordering that filter and sort share.
// Pure logic: no database needed.

#include "core/dberror.h"
#include "filter/filterexpression.h"
#include "rows/rowstore.h"

#include <QDateTime>
#include <QTest>
#include <algorithm>
#include <limits>

namespace {

// Column names in the order of each row's cells. Filters resolve names against this list.
const QStringList columns{QStringLiteral("id"),    QStringLiteral("name"),    QStringLiteral("qty"),
                          QStringLiteral("price"), QStringLiteral("rate"),    QStringLiteral("auditing"),
                          QStringLiteral("sysdate"), QStringLiteral("born"),  QStringLiteral("code")};

/// Rows as a dataset hands them over: Decimal columns as decimal text, bit
/// columns as bool (NULL for never set), datetime as QDateTime.
QList<QVariantList> rows()
{
    // Row 3 holds typed nulls (a Bool and a QDateTime with no value), and row 4 holds plain
    // invalid QVariants. The expected ids treat both as NULL. Row 2 pads its name with blanks, and
    // row 4's code "05" is numeric text.
    const QVariant null;
    return {
        {1, QStringLiteral("Apple"), 5, QStringLiteral("12.5000"), 0.5, true,
         QDateTime(QDate(2024, 1, 15), QTime(10, 30)), QDate(2000, 1, 1), QStringLiteral("A01")},
        {2, QStringLiteral("banana  "), 0, QStringLiteral("3.10"), 1.25, false,
         QDateTime(QDate(2024, 2, 1), QTime(0, 0)), QDate(1999, 12, 31), QStringLiteral("中文")},
        {3, QStringLiteral("Cherry's"), 12, QStringLiteral("100"), -2.0, QVariant(QMetaType(QMetaType::Bool)),
         QVariant(QMetaType(QMetaType::QDateTime)), null, null},
        {4, QStringLiteral("中文品名"), -3, QStringLiteral("-0.50"), 0.0, null,
         QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), QDate(2000, 1, 1), QStringLiteral("05")},
    };
}

// The lookup is a linear, case-insensitive scan, so "QTY" and "qty" both resolve. An unknown name
// gives -1, and bind turns that into a Filter error.
int columnIndex(const QString &name)
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

/// Ids of the rows that \a text keeps, "1,3".
QString matchingIds(const QString &text)
{
    // The filter is parsed, bound and run against fresh rows on every call. Ids come back joined
    // by commas, or as an empty string when no row matches.
    FilterExpression f = FilterExpression::parse(text);
    f.bind(columnIndex);
    QStringList ids;
    for (const QVariantList &row : rows()) {
        if (f.matches([&row](int i) { return row.at(i); }))
            ids << row.at(0).toString();
    }
    return ids.join(QLatin1Char(','));
}

// compareFieldValues may return any magnitude, so cases compare only the sign.
int sign(int x)
{
    return x < 0 ? -1 : (x > 0 ? 1 : 0);
}

} // namespace

class TestFilter : public QObject
{
    Q_OBJECT
private slots:
    void matching_data();
    void matching();
    void parseErrors_data();
    void parseErrors();
    void deepNesting_data();
    void deepNesting();
    void longChains_data();
    void longChains();
    void unknownFieldNamesTheField();
    void fieldNamesAndEmptyFilter();
    void ordering_data();
    void ordering();
    void orderingIsTotalOnMixedValues();
    void storeAgreesWithValues_data();
    void storeAgreesWithValues();
};

// Worked example: "auditing<>1" drops row 1 (true) and keeps row 2 (false) and rows 3 and 4
// (NULL). <> keeps NULL, while = and the ordering operators drop it.
void TestFilter::matching_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("ids");

    // NULL rules: the master form's "auditing<>1" must keep never-approved rows.
    QTest::newRow("ne 1 keeps NULL") << "auditing<>1" << "2,3,4";
    QTest::newRow("eq 0 drops NULL") << "auditing=0" << "2";
    QTest::newRow("eq false") << "Auditing = FALSE" << "2";
    QTest::newRow("eq 'true' text") << "auditing = 'true'" << "1";
    QTest::newRow("bare bool") << "auditing" << "1";
    QTest::newRow("not bare bool") << "not auditing" << "2,3,4";
    QTest::newRow("eq null") << "auditing = null" << "3,4";
    QTest::newRow("ne null") << "auditing <> null" << "1,2";
    QTest::newRow("ordering with NULL is false") << "sysdate < '2100-01-01'" << "1,2,4";
    QTest::newRow("ne keeps NULL date") << "sysdate <> '2024-02-01'" << "1,3,4";

    // Numbers.
    QTest::newRow("gt") << "qty > 3" << "1,3";
    QTest::newRow("range, field case") << "QTY >= 5 and qty <= 12" << "1,3";
    QTest::newRow("not equal bang") << "qty != 0" << "1,3,4";
    QTest::newRow("negative literal left") << "-3 = qty" << "4";
    QTest::newRow("double") << "rate = 0.5 or rate < -1" << "1,3";
    QTest::newRow("decimal text exact") << "price = 12.5" << "1";
    QTest::newRow("decimal trailing zeros") << "price = 3.1000" << "2";
    // Decimal text is compared exactly. A literal that differs from 12.5 only past double
    // precision does not match "12.5000".
    QTest::newRow("decimal beyond double") << "price = 12.50000000000000000001" << "";
    QTest::newRow("decimal ordering") << "price > 99.99" << "3";
    QTest::newRow("decimal negative") << "price < 0 and price = -0.5" << "4";
    // Row 4's "05" equals the number 5. Against the quoted '5' below it is compared as text, and
    // "05" differs from "5".
    QTest::newRow("numeric text meets number") << "code = 5" << "4";

    // Text: quotes, case and padding as the server compares them.
    QTest::newRow("text ignores case") << "name = 'APPLE'" << "1";
    QTest::newRow("text ignores trailing blanks") << "name = 'banana'" << "2";
    QTest::newRow("quote doubled") << "name = 'Cherry''s'" << "3";
    QTest::newRow("chinese") << "name = '中文品名' or code = '中文'" << "2,4";
    // Text ordering ignores case, so "Apple" falls below 'b'. The banana, cherry and Chinese names
    // are above it.
    QTest::newRow("text ordering") << "name > 'b'" << "2,3,4";
    QTest::newRow("text is not a number") << "code = '5'" << "";
    QTest::newRow("bracketed field") << "[name] <> 'apple' and [qty] > 0" << "3";

    // Dates against literals.
    QTest::newRow("datetime ge date") << "sysdate >= '2024-01-01'" << "1,2";
    // Row 1 at 10:30:00 and row 4 in 2023 are earlier. Row 2 on 2024-02-01 is not, and row 3's
    // NULL is never ordered.
    QTest::newRow("datetime lt stamp") << "sysdate < '2024-01-15 10:30:01'" << "1,4";
    QTest::newRow("datetime eq midnight") << "sysdate = '2024-02-01'" << "2";
    QTest::newRow("hash date") << "sysdate = #2024/02/01#" << "2";
    QTest::newRow("date eq") << "born = '2000-01-01'" << "1,4";
    QTest::newRow("date vs number never equal") << "born = 5" << "";

    // Structure.
    QTest::newRow("precedence and over or") << "qty = 5 or qty = 0 and auditing" << "1";
    QTest::newRow("parentheses") << "(qty = 5 or qty = 0) and not auditing" << "2";
    QTest::newRow("nested not") << "not not (qty > 0)" << "1,3";
    QTest::newRow("mixed") << "(qty > 0 or price < 0) and auditing <> 1" << "3,4";
    QTest::newRow("constant true") << "1 = 1" << "1,2,3,4";
    QTest::newRow("constant false") << "false" << "";
    // Keywords match in any case. Row 3's NULL code makes code = 'a01' false, so NOT of it is true
    // and row 3 is kept. Row 1's "A01" equals 'a01' ignoring case and is dropped.
    QTest::newRow("keywords any case") << "qty > 0 AND NOT code = 'a01' Or qty < 0" << "3,4";
}

void TestFilter::matching()
{
    QFETCH(QString, filter);
    QFETCH(QString, ids);
    QCOMPARE(matchingIds(filter), ids);
}

// Each reason is a fragment the message must contain. Several quote the offending token, such as
// "6", "~", "5x", "and" or "not".
void TestFilter::parseErrors_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing value") << "qty >" << "缺少比較值";
    QTest::newRow("missing value before and") << "qty > and name = 'x'" << "缺少比較值";
    QTest::newRow("two values") << "qty > 5 6" << "「6」出現在不該出現的位置";
    QTest::newRow("open paren") << "(qty > 5" << "缺少右括號";
    QTest::newRow("extra paren") << "qty > 5)" << "多了右括號";
    QTest::newRow("empty parens") << "()" << "括號內缺少條件";
    QTest::newRow("open quote") << "name = 'abc" << "單引號";
    QTest::newRow("open bracket") << "[qty > 5" << "「]」";
    QTest::newRow("dangling and") << "qty > 5 and" << "「and」之後缺少條件";
    QTest::newRow("dangling not") << "not" << "「not」之後缺少條件";
    QTest::newRow("no left side") << "= 5" << "比較符號之前缺少欄位或值";
    QTest::newRow("unknown character") << "qty ~ 5" << "無法辨識的字元「~」";
    QTest::newRow("number glued to word") << "qty > 5x" << "「5x」";
}

// The message must start with a fixed prefix that embeds the whole filter text, followed by the
// reason. Every parse error has kind Filter.
void TestFilter::parseErrors()
{
    QFETCH(QString, filter);
    QFETCH(QString, reason);
    try {
        FilterExpression::parse(filter);
        QFAIL("no error raised");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::Filter);
        QVERIFY2(e.message().startsWith(QStringLiteral("無法解析篩選條件「%1」：").arg(filter)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

namespace {

QString repeated(const QString &piece, int times)
{
    QString s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

} // namespace

// The depth limit sits at 200: 200 parentheses parse and 201 are refused. An odd count of nots
// negates, so 199 keep rows 2 and 4 (qty 0 and -3). The mixed row has 101 of each and is refused
// though neither kind alone passes 200, so both kinds add up toward the same depth.
void TestFilter::deepNesting_data()
{
    // Nesting that once recursed until the stack ran out.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("ids"); // empty: refused as nested too deeply
    const auto parens = [](int n) { return repeated(QStringLiteral("("), n) + QStringLiteral("qty > 0") + repeated(QStringLiteral(")"), n); };
    QTest::newRow("200 parentheses") << parens(200) << "1,3";
    QTest::newRow("201 parentheses") << parens(201) << "";
    QTest::newRow("20,000 parentheses") << parens(20000) << "";
    QTest::newRow("200 nots") << repeated(QStringLiteral("not "), 200) + QStringLiteral("qty > 0") << "1,3";
    QTest::newRow("199 nots") << repeated(QStringLiteral("NOT "), 199) + QStringLiteral("qty > 0") << "2,4";
    QTest::newRow("20,000 nots") << repeated(QStringLiteral("not "), 20000) + QStringLiteral("qty > 0") << "";
    QTest::newRow("nots and parentheses together")
        << repeated(QStringLiteral("not ("), 101) + QStringLiteral("qty > 0") + repeated(QStringLiteral(")"), 101) << "";
    QTest::newRow("20,000 nested ors")
        << repeated(QStringLiteral("(id = 1 or "), 20000) + QStringLiteral("id = 3") + repeated(QStringLiteral(")"), 20000)
        << "";
}

// Rows with expected ids must match. The others must be refused at parse time with the nesting
// message. That message stays under 300 characters even for a filter tens of thousands long, so
// the filter text is not quoted there in full.
void TestFilter::deepNesting()
{
    QFETCH(QString, filter);
    QFETCH(QString, ids);
    if (!ids.isEmpty()) {
        QCOMPARE(matchingIds(filter), ids);
        return;
    }
    try {
        FilterExpression::parse(filter);
        QFAIL("no error raised");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::Filter);
        QVERIFY2(e.message().contains(QStringLiteral("巢狀層次太深")), qPrintable(e.message()));
        QVERIFY2(e.message().size() < 300, "the whole text of a long filter fills the message box");
    }
}

// Every qty is above -10, so the 100,000 ands reduce to qty > 0, which gives rows 1 and 3. In the
// mixed row each "and" pair binds first, and only row 2 satisfies it, so rows 2 and 3 match.
void TestFilter::longChains_data()
{
    // Chains of any length are no nesting: they are read, matched and freed in loops.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("ids");
    QTest::newRow("100,000 ands") << repeated(QStringLiteral("qty > -10 and "), 100000) + QStringLiteral("qty > 0") << "1,3";
    QTest::newRow("100,000 ors") << repeated(QStringLiteral("id = 9 or "), 100000) + QStringLiteral("id = 4") << "4";
    QTest::newRow("mixed") << repeated(QStringLiteral("id = 2 and qty = 0 or "), 50000) + QStringLiteral("id = 3") << "2,3";
}

void TestFilter::longChains()
{
    QFETCH(QString, filter);
    QFETCH(QString, ids);
    QCOMPARE(matchingIds(filter), ids);
}

// The unknown name is not noticed by parse, only by bind. The error names the field in corner
// brackets.
void TestFilter::unknownFieldNamesTheField()
{
    FilterExpression f = FilterExpression::parse(QStringLiteral("qty > 1 and [單價] = 2"));
    try {
        f.bind(columnIndex);
        QFAIL("no error raised");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::Filter);
        QVERIFY2(e.message().contains(QStringLiteral("「單價」")), qPrintable(e.message()));
    }
}

// Names are listed as first written and in order. The later "qty" adds nothing because names are
// compared ignoring case. A blank filter is empty: it binds without resolving any name and keeps
// every row.
void TestFilter::fieldNamesAndEmptyFilter()
{
    const FilterExpression f = FilterExpression::parse(QStringLiteral("Qty > 1 and [unit price] = 2 or qty < 0"));
    QCOMPARE(f.fieldNames(), (QStringList{QStringLiteral("Qty"), QStringLiteral("unit price")}));

    FilterExpression empty = FilterExpression::parse(QStringLiteral("  "));
    QVERIFY(empty.isEmpty());
    empty.bind([](const QString &) { return -1; });
    QVERIFY(empty.matches([](int) { return QVariant(); }));
}

// Expected is the sign of a compared with b, and ordering checks b against a for the opposite
// sign. NULL sorts first, and a typed null equals a plain one. Decimal text compares by value:
// "10.00" is above "9.5", and "-0.00" equals "0". true counts as 1. Plain text compares
// case-sensitively, so "B" is below "a", unlike filter equality.
void TestFilter::ordering_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<int>("expected");
    const QVariant null;
    QTest::newRow("null first") << null << QVariant(-5) << -1;
    QTest::newRow("typed null equals null") << QVariant(QMetaType(QMetaType::Int)) << null << 0;
    QTest::newRow("int vs double") << QVariant(2) << QVariant(10.5) << -1;
    QTest::newRow("decimal text by value") << QVariant(QStringLiteral("10.00")) << QVariant(QStringLiteral("9.5")) << 1;
    QTest::newRow("decimal text vs double") << QVariant(QStringLiteral("12.50")) << QVariant(12.5) << 0;
    QTest::newRow("decimal text vs int") << QVariant(QStringLiteral("12.01")) << QVariant(qlonglong(12)) << 1;
    QTest::newRow("decimal beyond double") << QVariant(QStringLiteral("99999999999999999999.01"))
                                           << QVariant(QStringLiteral("99999999999999999999.001")) << 1;
    QTest::newRow("negative zero") << QVariant(QStringLiteral("-0.00")) << QVariant(QStringLiteral("0")) << 0;
    QTest::newRow("negative decimals") << QVariant(QStringLiteral("-2.5")) << QVariant(QStringLiteral("-10")) << 1;
    QTest::newRow("bools") << QVariant(true) << QVariant(false) << 1;
    QTest::newRow("bool as number") << QVariant(true) << QVariant(1) << 0;
    QTest::newRow("date vs datetime") << QVariant(QDate(2024, 1, 1)) << QVariant(QDateTime(QDate(2024, 1, 1), QTime(10, 0)))
                                      << -1;
    QTest::newRow("text plain, upper first") << QVariant(QStringLiteral("B")) << QVariant(QStringLiteral("a")) << -1;
    QTest::newRow("chinese after latin") << QVariant(QStringLiteral("中")) << QVariant(QStringLiteral("z")) << 1;
    QTest::newRow("numbers before words") << QVariant(QStringLiteral("abc")) << QVariant(5) << 1;
}

// Each pair is compared both ways, so every row also checks antisymmetry.
void TestFilter::ordering()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(int, expected);
    QCOMPARE(sign(compareFieldValues(a, b)), expected);
    QCOMPARE(sign(compareFieldValues(b, a)), -expected);
}

// A sort is only stable and safe when the ordering is total; a text column
// that mixes numbers and words ("9", "10", "1x") is where a naive
// "numeric when both look numeric" rule breaks transitivity.
void TestFilter::orderingIsTotalOnMixedValues()
{
    // All ordered pairs and triples of these twelve values are checked for antisymmetry and
    // transitivity. The stable sort then pins the full order. NULL prints as an empty string
    // first, then numbers including true, "9" and "10" by value, then date and time values by
    // time, then non-numeric text such as "1x".
    const QVariantList values{QVariant(),
                              QStringLiteral("9"),
                              QStringLiteral("10"),
                              QStringLiteral("1x"),
                              QStringLiteral("abc"),
                              QStringLiteral("中文"),
                              QStringLiteral("-0.5"),
                              7,
                              2.5,
                              true,
                              QDate(2024, 1, 1),
                              QDateTime(QDate(2023, 5, 1), QTime(8, 0))};
    for (const QVariant &a : values) {
        for (const QVariant &b : values) {
            QCOMPARE(sign(compareFieldValues(a, b)), -sign(compareFieldValues(b, a)));
            for (const QVariant &c : values) {
                if (compareFieldValues(a, b) <= 0 && compareFieldValues(b, c) <= 0)
                    QVERIFY2(compareFieldValues(a, c) <= 0,
                             qPrintable(a.toString() + QLatin1Char(' ') + b.toString() + QLatin1Char(' ') + c.toString()));
            }
        }
    }
    QVariantList sorted = values;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QVariant &x, const QVariant &y) { return compareFieldValues(x, y) < 0; });
    QStringList text;
    for (const QVariant &v : sorted)
        text << v.toString();
    QCOMPARE(text.join(QLatin1Char('|')),
             QStringLiteral("|-0.5|true|2.5|7|9|10|2023-05-01T08:00:00.000|2024-01-01|1x|abc|中文"));
}

// QTEST_GUILESS_MAIN only defines main. The member definitions below it are still found, because
// the class already declares them.
QTEST_GUILESS_MAIN(TestFilter)
// A filter over a dataset's rows reads some columns straight from the row
// store (text, money, integers, dates) instead of through a QVariant per cell;
// each such comparison must keep exactly the rows the QVariant path keeps.
void TestFilter::storeAgreesWithValues_data()
{
    // Each row fills a one-column store of the given type. Every filter names that column "v". The
    // cells cover edge cases on both paths: empty versus NULL text, a byte order mark, ß against
    // SS, the Kelvin sign against k, a titlecase letter, an emoji, 300 characters and trailing
    // blanks. There is also money text that is no number or exceeds 64 bits, and integer extremes
    // against fractions and exponents.
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantList>("cells");
    QTest::addColumn<QStringList>("filters");
    const QVariant null;
    QTest::newRow("text") << int(FieldType::String)
                          << QVariantList{null, QString(), QStringLiteral("abc"), QStringLiteral("ABC  "),
                                          QStringLiteral("abd"), QStringLiteral("ab"), QStringLiteral("中文"),
                                          QStringLiteral("\uFEFFabc"), QStringLiteral("Straße"),
                                          QStringLiteral("STRASSE"), QStringLiteral("\u212A"), QStringLiteral("k"),
                                          QStringLiteral("ǅ"), QStringLiteral("😀"), QString(300, QLatin1Char('a')),
                                          QStringLiteral("a b ")}
                          << QStringList{QStringLiteral("v = 'abc'"),    QStringLiteral("v <> 'ABC'"),
                                         QStringLiteral("v < 'abd'"),    QStringLiteral("'abc' > v"),
                                         QStringLiteral("v >= 'ab'"),    QStringLiteral("v = ''"),
                                         QStringLiteral("v = 'straße'"), QStringLiteral("v = 'K'"),
                                         QStringLiteral("v > '中'"),     QStringLiteral("v = '\uFEFFABC'"),
                                         QStringLiteral("v < 'ǆ'"),      QStringLiteral("v > '\uFFFF'"),
                                         QStringLiteral("v = 'a b'"),    QStringLiteral("v = 5")};
    QTest::newRow("money") << int(FieldType::Decimal)
                           << QVariantList{null, QStringLiteral("12.50"), QStringLiteral("12.5"), QStringLiteral("-0.0"),
                                           QStringLiteral("0"), QStringLiteral("500"), QStringLiteral("499.999"),
                                           QStringLiteral("abc"), QStringLiteral(" 12 "), QStringLiteral(".5"),
                                           QStringLiteral("123456789012345678901234.5"), QString(), QStringLiteral("-")}
                           << QStringList{QStringLiteral("v = 12.5"),     QStringLiteral("v >= 500"),
                                          QStringLiteral("v < 0.0001"),   QStringLiteral("v = 0"),
                                          QStringLiteral("v > -1"),       QStringLiteral("v = 1e2"),
                                          QStringLiteral("v < 12.50000000000000000001"), QStringLiteral("500 <= v"),
                                          QStringLiteral("v <> 12.5"),    QStringLiteral("v > 123456789012345678901234"),
                                          QStringLiteral("v = '12.5'"),   QStringLiteral("v > 9223372036854775807")};
    QTest::newRow("integer") << int(FieldType::Integer)
                             << QVariantList{null, 0, 5, -3, std::numeric_limits<qlonglong>::max(),
                                             std::numeric_limits<qlonglong>::min()}
                             << QStringList{QStringLiteral("v > 3"),    QStringLiteral("v = 5.0"),
                                            QStringLiteral("v < 2.5"),  QStringLiteral("3 < v"),
                                            QStringLiteral("v <> 0"),   QStringLiteral("v > 9.2e18"),
                                            QStringLiteral("v = 5.00"), QStringLiteral("v = 9223372036854775807"),
                                            QStringLiteral("v = 5e0"),  QStringLiteral("v >= -3e0")};
    QTest::newRow("boolean") << int(FieldType::Boolean) << QVariantList{null, true, false}
                             << QStringList{QStringLiteral("v = 1"), QStringLiteral("v <> 0"), QStringLiteral("v > 0.5"),
                                            QStringLiteral("v = true"), QStringLiteral("v = 'false'")};
}

// Every name binds to column 0. For each row, the store-reading match must give the same answer as
// the match through QVariant values. A failure reports the filter and the cell.
void TestFilter::storeAgreesWithValues()
{
    QFETCH(int, type);
    QFETCH(QVariantList, cells);
    QFETCH(QStringList, filters);
    RowStore store;
    // Resetting with one type makes a single column. addRow returns the new row's index, which
    // receives the cell.
    store.reset({FieldType(type)});
    for (const QVariant &cell : std::as_const(cells))
        store.setValue(store.addRow(), 0, cell);
    for (const QString &text : std::as_const(filters)) {
        FilterExpression f = FilterExpression::parse(text);
        f.bind([](const QString &) { return 0; });
        for (int row = 0; row < store.rowCount(); ++row) {
            const bool viaValues = f.matches([&](int column) { return store.value(row, column); });
            QVERIFY2(f.matches(store, row) == viaValues,
                     qPrintable(text + QStringLiteral(" on ") + store.value(row, 0).toString()));
        }
    }
}

#include "tst_filter.moc"
