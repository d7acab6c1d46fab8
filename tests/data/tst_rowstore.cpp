// The row store's text arena at its limits and the values drivers hand over
// that do not fit a column. Pure logic: no database needed.
//
// The arena is set up with tiny blocks here, so that thousands of blocks and the
// arena's own limit are reached with a few hundred kilobytes.

#include "core/dberror.h"
#include "filter/filterexpression.h"
#include "rows/rowsorter.h"
#include "rows/rowstore.h"

#include <QTest>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

Q_DECLARE_METATYPE(FieldType)

namespace {

RowStore::TextLimits tinyBlocks(qint64 maxBlocks)
{
    RowStore::TextLimits limits;
    limits.blockShift = 6; // 64 bytes
    limits.maxBlocks = maxBlocks;
    return limits;
}

QString textOfRow(int row, int edit = 0)
{
    return QStringLiteral("列%1-第%2版-").arg(row).arg(edit) + QString(row % 50, QLatin1Char('x'));
}

} // namespace

class TestRowStore : public QObject
{
    Q_OBJECT
private slots:
    void textPastFourThousandBlocks();
    void fullArenaRefusesAndKeepsValues();
    void editsGiveTheirSpaceBack();
    void valuesLongerThanTheLengthField();
    void integerColumnKeepsOutOfRangeNumbers_data();
    void integerColumnKeepsOutOfRangeNumbers();
    void moneyFromDoublesKeepsItsText_data();
    void moneyFromDoublesKeepsItsText();
    void moneyFromIntegers();
    void sortMatchesValueOrder_data();
    void sortMatchesValueOrder();
};

void TestRowStore::textPastFourThousandBlocks()
{
    // Positions once had room for 4,096 blocks; past that new text overwrote old.
    RowStore store(tinyBlocks(1 << 16));
    store.reset({FieldType::Integer, FieldType::String, FieldType::Binary});
    const int rows = 6000;
    for (int i = 0; i < rows; ++i) {
        const int id = store.addRow();
        store.setValue(id, 0, i);
        store.setValue(id, 1, textOfRow(i));
        store.setValue(id, 2, textOfRow(i).toUtf8());
    }
    for (int i = 0; i < rows; ++i) {
        QCOMPARE(store.value(i, 0).toLongLong(), qint64(i));
        QCOMPARE(store.value(i, 1).toString(), textOfRow(i));
        QCOMPARE(store.value(i, 2).toByteArray(), textOfRow(i).toUtf8());
    }
}

void TestRowStore::fullArenaRefusesAndKeepsValues()
{
    RowStore store(tinyBlocks(200));
    store.reset({FieldType::String});
    int stored = 0;
    bool refused = false;
    for (int i = 0; i < 10000 && !refused; ++i) {
        const int id = store.addRow();
        try {
            store.setValue(id, 0, textOfRow(i));
            ++stored;
        } catch (const DbError &e) {
            refused = true;
            QVERIFY(!e.message().isEmpty());
            QVERIFY(store.isNull(id, 0));
        }
    }
    QVERIFY(refused);
    QVERIFY(stored > 100);
    // A refused edit leaves the old value in place.
    QVERIFY_THROWS_EXCEPTION(DbError, store.setValue(0, 0, QString(500, QLatin1Char('y'))));
    for (int i = 0; i < stored; ++i)
        QCOMPARE(store.value(i, 0).toString(), textOfRow(i));
}

void TestRowStore::editsGiveTheirSpaceBack()
{
    // A long session edits the same rows over and over; replaced text must not
    // pile up until the arena is full.
    RowStore::TextLimits limits;
    limits.blockShift = 10;
    limits.maxBlocks = 400; // 400 KiB: far less than the edits below write in all
    RowStore store(limits);
    store.reset({FieldType::String, FieldType::Decimal, FieldType::Binary});
    const int rows = 200;
    for (int i = 0; i < rows; ++i) {
        const int id = store.addRow();
        store.setValue(id, 0, textOfRow(i));
        store.setValue(id, 1, QStringLiteral("%1.50").arg(i));
        if (i % 3)
            store.setValue(id, 2, textOfRow(i).toUtf8());
    }
    const qint64 before = store.bytesUsed();
    for (int edit = 1; edit <= 100; ++edit) {
        for (int i = 0; i < rows; i += 2) {
            store.setValue(i, 0, textOfRow(i, edit));
            store.setValue(i, 1, QStringLiteral("%1.%2").arg(i).arg(edit));
        }
        store.setNull(edit, 2); // a cleared cell gives its bytes back too
    }
    QVERIFY2(store.bytesUsed() < before * 4,
             qPrintable(QStringLiteral("%1 bytes before the edits, %2 after").arg(before).arg(store.bytesUsed())));
    for (int i = 0; i < rows; ++i) {
        const bool edited = i % 2 == 0;
        QCOMPARE(store.value(i, 0).toString(), textOfRow(i, edited ? 100 : 0));
        QCOMPARE(store.value(i, 1).toString(),
                 edited ? QStringLiteral("%1.100").arg(i) : QStringLiteral("%1.50").arg(i));
        if (i >= 1 && i <= 100)
            QVERIFY(store.isNull(i, 2));
        else
            QCOMPARE(store.value(i, 2).toByteArray(), i % 3 ? textOfRow(i).toUtf8() : QByteArray());
    }
}

void TestRowStore::valuesLongerThanTheLengthField()
{
    // Lengths of 16 MiB and more do not fit beside the position; they live in front of the bytes.
    RowStore store;
    store.reset({FieldType::String, FieldType::Binary});
    const QString longText = QString(6 * 1024 * 1024, QChar(0x4E2D)) + QStringLiteral("尾"); // 18 MiB of UTF-8
    const QByteArray longBytes(17 * 1024 * 1024, '\x01');
    for (int i = 0; i < 3; ++i)
        store.addRow();
    store.setValue(0, 0, QStringLiteral("前"));
    store.setValue(1, 0, longText);
    store.setValue(1, 1, longBytes);
    store.setValue(2, 0, QStringLiteral("後"));
    QCOMPARE(store.value(0, 0).toString(), QStringLiteral("前"));
    QCOMPARE(store.value(1, 0).toString(), longText);
    QCOMPARE(store.value(1, 1).toByteArray(), longBytes);
    QCOMPARE(store.value(2, 0).toString(), QStringLiteral("後"));
    // Replacing the long value lets the arena drop it, the others stay.
    store.setValue(1, 1, QByteArray("short"));
    QCOMPARE(store.value(1, 0).toString(), longText);
    QCOMPARE(store.value(1, 1).toByteArray(), QByteArray("short"));
}

void TestRowStore::integerColumnKeepsOutOfRangeNumbers_data()
{
    const QVariant max = std::numeric_limits<qlonglong>::max();
    const QVariant min = std::numeric_limits<qlonglong>::min();
    QTest::addColumn<QVariant>("driverValue");
    QTest::addColumn<QVariant>("kept"); // invalid: null
    QTest::newRow("text inf") << QVariant(QStringLiteral("inf")) << max;
    QTest::newRow("text -inf") << QVariant(QStringLiteral("-inf")) << min;
    QTest::newRow("text 1e30") << QVariant(QStringLiteral("1e30")) << max;
    QTest::newRow("text -1e30") << QVariant(QStringLiteral("-1e30")) << min;
    QTest::newRow("text nan") << QVariant(QStringLiteral("nan")) << QVariant();
    QTest::newRow("double 1e30") << QVariant(1e30) << max;
    QTest::newRow("double -1e30") << QVariant(-1e30) << min;
    QTest::newRow("double nan") << QVariant(std::numeric_limits<double>::quiet_NaN()) << QVariant();
    QTest::newRow("double 2.5") << QVariant(2.5) << QVariant(qlonglong(3));
    QTest::newRow("text 12.00") << QVariant(QStringLiteral("12.00")) << QVariant(qlonglong(12));
    QTest::newRow("largest") << QVariant(QStringLiteral("9223372036854775807")) << max;
}

void TestRowStore::integerColumnKeepsOutOfRangeNumbers()
{
    QFETCH(QVariant, driverValue);
    QFETCH(QVariant, kept);
    RowStore store;
    store.reset({FieldType::Integer});
    store.addRow();
    store.setValue(0, 0, driverValue);
    if (!kept.isValid()) {
        QVERIFY(store.isNull(0, 0));
        return;
    }
    QCOMPARE(store.value(0, 0).toLongLong(), kept.toLongLong());
}

// SQLite hands money over as doubles; the store writes their text itself and
// must write exactly what decimalTextFromDouble() does, digit for digit.
void TestRowStore::moneyFromDoublesKeepsItsText_data()
{
    QTest::addColumn<QVector<double>>("values");
    QVector<double> cents, wide, edges, raw;
    // Money as users keep it: up to 6 decimals, up to 15 digits.
    quint64 x = 88172645463325252ULL;
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (int i = 0; i < 20000; ++i) {
        const int decimals = int(next() % 7);
        const qint64 digits = qint64(next() % 1000000000000000ULL) / qint64(std::pow(10, next() % 15));
        const double v = double(digits) / std::pow(10.0, decimals);
        cents << (i % 2 ? -v : v);
    }
    // Results of arithmetic, not typed: 0.1 + 0.2, thirds, sums of cents.
    for (int i = 1; i < 5000; ++i)
        wide << 0.1 * i + 0.2 << double(i) / 3 << i * 0.07 * 1.05 << 1e14 / i << 1e-3 / i;
    edges << 0.0 << -0.0 << 1e-4 << 9.99999e-5 << 0.0001234 << 999999999999999.0 << 999999999999999.9
          << 1e15 << 1e15 + 2 << 123456789012345.6 << 0.30000000000000004 << 5e-324 << 1.7976931348623157e308
          << std::numeric_limits<double>::infinity() << 9007199254740993.0 << 0.1 << 100 << 2.5;
    // Any bit pattern.
    for (int i = 0; i < 20000; ++i) {
        const quint64 bits = next();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isnan(d))
            raw << d;
    }
    QTest::newRow("typed money") << cents;
    QTest::newRow("computed") << wide;
    QTest::newRow("edges") << edges;
    QTest::newRow("bit patterns") << raw;
}

void TestRowStore::moneyFromDoublesKeepsItsText()
{
    QFETCH(QVector<double>, values);
    RowStore store;
    store.reset({FieldType::Decimal});
    for (int i = 0; i < values.size(); ++i) {
        store.addRow();
        store.setValue(i, 0, values[i]);
        const QString expected = decimalTextFromDouble(values[i]);
        if (store.value(i, 0).toString() != expected)
            QFAIL(qPrintable(QStringLiteral("%1: %2, expected %3")
                                 .arg(QString::number(values[i], 'g', 17), store.value(i, 0).toString(), expected)));
    }
}

void TestRowStore::moneyFromIntegers()
{
    RowStore store;
    store.reset({FieldType::Decimal});
    const QList<QVariant> values{QVariant(qlonglong(0)), QVariant(qlonglong(-1)), QVariant(100),
                                 QVariant(std::numeric_limits<qlonglong>::max()),
                                 QVariant(std::numeric_limits<qlonglong>::min())};
    for (int i = 0; i < values.size(); ++i) {
        store.addRow();
        store.setValue(i, 0, values[i]);
        QCOMPARE(store.value(i, 0).toString(), values[i].toString());
    }
}

// The sorter reads keys out of the store in its own form (UTF-8 bytes and
// their prefixes, scaled integers for decimals); its order must be the one of
// the values themselves: QString::compare for text, compareFieldValues for the
// rest, nulls first, equal keys in their order.
void TestRowStore::sortMatchesValueOrder_data()
{
    QTest::addColumn<FieldType>("firstType");
    QTest::addColumn<bool>("firstDescending");
    QTest::addColumn<bool>("wideDecimals"); // decimals past 18 digits
    QTest::newRow("text") << FieldType::String << false << false;
    QTest::newRow("text desc") << FieldType::String << true << false;
    QTest::newRow("decimal") << FieldType::Decimal << false << false;
    QTest::newRow("decimal desc") << FieldType::Decimal << true << false;
    QTest::newRow("wide decimal") << FieldType::Decimal << false << true;
    QTest::newRow("integer desc") << FieldType::Integer << true << false;
}

void TestRowStore::sortMatchesValueOrder()
{
    QFETCH(FieldType, firstType);
    QFETCH(bool, firstDescending);
    QFETCH(bool, wideDecimals);
    quint64 x = 0x9E3779B97F4A7C15ULL;
    const auto next = [&x](int n) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return int(x % quint64(n));
    };
    // Few letters, so that long shared prefixes and equal keys are common; characters
    // on both sides of the surrogates, which UTF-8 and UTF-16 order differently.
    const QStringList letters{QStringLiteral("a"), QStringLiteral("A"), QStringLiteral(" "), QStringLiteral("0"),
                              QStringLiteral("鋼"), QString::fromUcs4(U"\uFF21"), QString::fromUcs4(U"\U0002000B"),
                              QString::fromUcs4(U"\uE000"), QString::fromUcs4(U"\uD7FF"), QStringLiteral("é")};
    const QStringList words{QStringLiteral("abc"), QStringLiteral("-0"), QStringLiteral("0.10"), QStringLiteral("1e3"),
                            QStringLiteral("")};
    const int rows = 3000;
    RowStore store;
    store.reset({firstType, FieldType::Decimal});
    for (int r = 0; r < rows; ++r) {
        store.addRow();
        QVariant first;
        if (next(12) != 0) {
            if (firstType == FieldType::String) {
                QString t = r % 3 ? QStringLiteral("共同的前綴") : QString(); // 15 bytes alike
                for (int n = next(6); n > 0; --n)
                    t += letters[next(int(letters.size()))];
                first = t;
            } else if (firstType == FieldType::Integer) {
                first = qlonglong(next(50)) - 25;
            } else if (next(15) == 0) {
                first = words[next(int(words.size()))]; // no number
            } else {
                QString t = QString::number(next(2000) - 1000) + QLatin1Char('.') + QString::number(next(100));
                if (wideDecimals && next(4) == 0)
                    t = QStringLiteral("12345678901234567890") + t.mid(t.startsWith(QLatin1Char('-')) ? 1 : 0);
                first = t;
            }
        }
        store.setValue(r, 0, first);
        store.setValue(r, 1, next(8) ? QVariant(QString::number(next(20)) + QStringLiteral(".5")) : QVariant());
    }
    QVector<int> ids(rows);
    std::iota(ids.begin(), ids.end(), 0);
    QVector<int> expected = ids;
    const auto compare = [&](int column, int a, int b) {
        const QVariant va = store.value(a, column), vb = store.value(b, column);
        if (store.columnType(column) != FieldType::String)
            return compareFieldValues(va, vb);
        if (va.isNull() || vb.isNull())
            return va.isNull() == vb.isNull() ? 0 : (va.isNull() ? -1 : 1);
        return QString::compare(va.toString(), vb.toString(), Qt::CaseSensitive);
    };
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        int c = compare(0, a, b);
        if (firstDescending)
            c = -c;
        if (c == 0)
            c = -compare(1, a, b);
        return c < 0;
    });
    QVector<int> sorted = ids;
    RowSorter::sort(sorted, store, {{0, firstDescending}, {1, true}});
    QCOMPARE(sorted, expected);
    // One key alone takes another way through the sorter.
    std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
        const int c = compare(0, a, b);
        return firstDescending ? c > 0 : c < 0;
    });
    QVector<int> single(rows);
    std::iota(single.begin(), single.end(), 0);
    RowSorter::sort(single, store, {{0, firstDescending}});
    QCOMPARE(single, ids);
}

QTEST_GUILESS_MAIN(TestRowStore)
#include "tst_rowstore.moc"
