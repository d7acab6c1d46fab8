// Sort and filter order on every column type, with the program in a time zone
// that has daylight saving: dates and date-times are the wall-clock values the
// server holds and order as written, also around midnight, in the hour that
// is skipped in spring and in the hour that repeats in autumn. Money keeps its
// exact text through open, post and refresh. SQLite and PostgreSQL.

#include "itemfixture.h"

#include <QTest>
#include <ctime>

namespace {

bool postgres(const QString &backend)
{
    return backend == QLatin1String("postgres");
}

/// Nine rows with NULLs, equal keys, both daylight-saving changes of
/// Europe/Berlin in 2024 (31 March 02:00-03:00 skipped, 27 October 02:00-03:00
/// twice), text above U+FFFF and above U+E000.
QString ledgerScript(const QString &backend)
{
    const QString stamp = postgres(backend) ? QStringLiteral("timestamp") : QStringLiteral("datetime");
    return QStringLiteral(
               "CREATE TABLE ledger (id integer PRIMARY KEY, name varchar(20), amount numeric(28,6), day date,"
               " stamp %1, paid boolean, qty integer);\n"
               "INSERT INTO ledger VALUES (1, 'b', 10.50, '2024-03-31', '2024-03-31 01:59:00', true, 3);\n"
               "INSERT INTO ledger VALUES (2, 'B', -0.25, '2024-03-30', '2024-03-31 03:00:00', false, NULL);\n"
               "INSERT INTO ledger VALUES (3, NULL, NULL, NULL, NULL, NULL, 3);\n"
               "INSERT INTO ledger VALUES (4, 'b', 10.5, '2024-03-31', '2024-10-27 02:30:00', true, 1);\n"
               "INSERT INTO ledger VALUES (5, 'a', 9.999999, '2024-10-27', '2024-10-27 00:00:00', false, 3);\n"
               "INSERT INTO ledger VALUES (6, '10', 100, '2023-12-31', '2024-10-26 23:59:59', true, 2);\n"
               "INSERT INTO ledger VALUES (7, '9', 0, '2024-10-27', '2024-10-27 02:59:59', NULL, -5);\n"
               "INSERT INTO ledger VALUES (8, '%2', 1234567890123.45, '2024-10-26', '2024-03-31 02:30:00', false, 2);\n"
               "INSERT INTO ledger VALUES (9, '%3', -1234567890123.45, '2024-03-31', '2024-10-27 02:30:00', true, 1);\n")
        .arg(stamp, QString::fromUcs4(U"\U0002000B"), QString::fromUcs4(U"\uFF21"));
}

QStringList ids(Dataset &ds)
{
    return column(ds, QStringLiteral("id"));
}

} // namespace

class TestDatasetOrder : public ItemTests
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_tz = qgetenv("TZ");
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void cleanupTestCase()
    {
        if (m_hadTz)
            qputenv("TZ", m_tz);
        else
            qunsetenv("TZ");
        tzset();
    }

    void sortOrder_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("expected");
        const QList<QPair<const char *, const char *>> cases{
            // Text by character code, case sensitive; U+2000B is a surrogate pair and so before U+FF21.
            {"name", "3 6 7 2 5 1 4 8 9"},
            {"name DESC", "9 8 1 4 5 2 7 6 3"},
            // Money by value: 10.50 and 10.5 are equal and keep their order.
            {"amount", "3 9 2 7 5 1 4 6 8"},
            {"amount DESC", "8 6 1 4 5 7 2 9 3"},
            {"day", "3 6 2 1 4 9 8 5 7"},
            {"day DESC", "5 7 8 1 4 9 2 6 3"},
            // 02:30 on 31 March does not exist in Berlin; it stays 02:30, between 01:59 and 03:00.
            {"stamp", "3 1 8 2 6 5 4 9 7"},
            {"stamp DESC", "7 4 9 5 6 2 8 1 3"},
            {"paid", "3 7 2 5 8 1 4 6 9"},
            {"qty", "2 7 4 9 6 8 1 3 5"},
            {"paid DESC, stamp", "1 6 4 9 8 2 5 3 7"},
            {"day, amount DESC", "3 6 2 1 4 9 8 5 7"},
        };
        for (const QString &backend : TestDb::backends()) {
            for (const auto &[sort, expected] : cases)
                QTest::addRow("%s: %s", qPrintable(backend), sort)
                    << backend << QString::fromUtf8(sort) << QString::fromUtf8(expected);
        }
    }

    void sortOrder()
    {
        QFETCH(QString, backend);
        QFETCH(QString, sort);
        QFETCH(QString, expected);
        Connection c;
        Dataset ds(&c);
        openLedger(c, ds, backend);
        ds.setSort(sort);
        QCOMPARE(ids(ds).join(QLatin1Char(' ')), expected);
        // A row edited under the sort keeps the sort's place rules on refresh.
        ds.refresh();
        QCOMPARE(ids(ds).join(QLatin1Char(' ')), expected);
    }

    void filterRows_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        const QList<QPair<const char *, const char *>> cases{
            {"stamp >= '2024-03-31 02:00' and stamp < '2024-03-31 04:00'", "2 8"},
            {"stamp = '2024-10-27 02:30'", "4 9"},
            {"stamp = '2024-10-27 02:30:00.000'", "4 9"},
            {"stamp < '2024-10-27'", "1 2 6 8"},
            {"stamp >= '2024-10-27' and stamp <= '2024-10-27 02:59:59'", "4 5 7 9"},
            {"stamp <> '2024-10-27 00:00'", "1 2 3 4 6 7 8 9"},
            {"day = '2024-03-31'", "1 4 9"},
            {"day > '2024-10-26'", "5 7"},
            {"day <> '2024/03/31'", "2 3 5 6 7 8"},
            {"stamp >= day", "1 2 4 5 6 7 9"},
            {"day = stamp", "3 5"}, // NULL equals NULL in a filter
            {"not stamp", "3"},
            {"amount = 10.5", "1 4"},
            {"amount > 1000000000000 or amount < -1000000000000", "8 9"},
            {"name = 'b' and paid", "1 4"},
        };
        for (const QString &backend : TestDb::backends()) {
            for (const auto &[filter, expected] : cases)
                QTest::addRow("%s: %s", qPrintable(backend), filter)
                    << backend << QString::fromUtf8(filter) << QString::fromUtf8(expected);
        }
    }

    void filterRows()
    {
        QFETCH(QString, backend);
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        Connection c;
        Dataset ds(&c);
        openLedger(c, ds, backend);
        ds.setFilter(filter);
        ds.setFiltered(true);
        QCOMPARE(ids(ds).join(QLatin1Char(' ')), expected);
    }

    // The value in the skipped hour is read, shown, written back with another
    // field's change and read again unchanged.
    void skippedHourRoundTrips_data() { addBackendRows(); }
    void skippedHourRoundTrips()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openLedger(c, ds, backend);
        ds.setSort(QStringLiteral("id"));
        ds.moveTo(7);
        QCOMPARE(ds.value(QStringLiteral("id")).toInt(), 8);
        QCOMPARE(ds.value(QStringLiteral("stamp")).toDateTime().time(), QTime(2, 30));
        ds.edit();
        ds.setValue(QStringLiteral("qty"), 12);
        ds.post();
        ds.refresh();
        ds.moveTo(7);
        QCOMPARE(ds.value(QStringLiteral("qty")).toInt(), 12);
        QCOMPARE(ds.value(QStringLiteral("stamp")).toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                 QStringLiteral("2024-03-31 02:30:00"));
        const QString onServer = postgres(backend) ? QStringLiteral("SELECT to_char(stamp, 'YYYY-MM-DD HH24:MI:SS') FROM ledger WHERE id = 8")
                                                   : QStringLiteral("SELECT stamp FROM ledger WHERE id = 8");
        QCOMPARE(scalar(c, onServer).toString(), QStringLiteral("2024-03-31 02:30:00"));
    }

    // Money keeps every digit the server keeps: PostgreSQL 22 digits of a
    // numeric(28,6), SQLite the 15 significant digits it keeps of a NUMERIC value.
    void moneyKeepsItsText_data() { addBackendRows(); }
    void moneyKeepsItsText()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        const QStringList values = postgres(backend)
            ? QStringList{QStringLiteral("1234567890123456.123456"), QStringLiteral("-9999999999999999.999999"),
                          QStringLiteral("0.000001"), QStringLiteral("100.000000"), QStringLiteral("-0.100000")}
            : QStringList{QStringLiteral("123456789.123456"), QStringLiteral("-98765.4321"), QStringLiteral("0.000001"),
                          QStringLiteral("100"), QStringLiteral("-0.1"), QStringLiteral("999999999999999"),
                          QStringLiteral("12345678901234.5"), QStringLiteral("0.3")};
        TestDb::runScript(c, QStringLiteral("CREATE TABLE money (id integer PRIMARY KEY, amount numeric(28,6), note varchar(10));\n"));
        for (int i = 0; i < values.size(); ++i)
            c.execute(QStringLiteral("INSERT INTO money VALUES (?, ?, 'x')"), {i + 1, values[i]});
        Dataset ds(&c);
        ds.setTableName(QStringLiteral("money"));
        ds.open();
        ds.setSort(QStringLiteral("id"));
        QCOMPARE(column(ds, QStringLiteral("amount")), values);
        for (int i = 0; i < values.size(); ++i) {
            ds.moveTo(i);
            ds.edit();
            ds.setValue(QStringLiteral("note"), QStringLiteral("y"));
            ds.post();
        }
        ds.refresh();
        QCOMPARE(column(ds, QStringLiteral("amount")), values);
        QCOMPARE(column(ds, QStringLiteral("note")), QStringList(values.size(), QStringLiteral("y")));
        for (const QString &v : values)
            QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM money WHERE amount = ?"), {v}).toInt(), 1);
    }

private:
    void openLedger(Connection &c, Dataset &ds, const QString &backend)
    {
        m_db.open(c, backend);
        TestDb::runScript(c, ledgerScript(backend));
        ds.setTableName(QStringLiteral("ledger"));
        ds.open();
    }

    QByteArray m_tz;
    bool m_hadTz = false;
};

QTEST_GUILESS_MAIN(TestDatasetOrder)
#include "tst_datasetorder.moc"
