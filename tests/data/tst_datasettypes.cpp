// Field types: what the server's columns become, SQL Server style declarations
// on SQLite, and money kept exact. SQLite and PostgreSQL.

#include "itemfixture.h"

#include "rows/rowstore.h"
#include "sql/sqldialect.h"

#include <QTest>

// Runs as a QtTest class: every private slot is a test, except initTestCase, and a slot whose name
// ends in _data supplies the rows for the test of the same name.
class TestDatasetTypes : public ItemTests
{
    Q_OBJECT

private slots:
    // QtTest calls this once, before the first test, so the variable is unset for every test in
    // the class.
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    // fieldsAndTypes fetches the backend column from these rows and runs once for each row.
    void fieldsAndTypes_data() { addBackendRows(); }
    void fieldsAndTypes()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        // openItems loads the item table, whose five rows the count below expects.
        openItems(c, ds, backend);
        QCOMPARE(ds.recordCount(), 5);
        // Field names come back in the table's column order, so index 1 is name, 3 is price and 5
        // is done.
        QCOMPARE(ds.fieldNames(), names("id name qty price auditing done"));
        // The field is asked for as "ID" but declared as "id", so requireField is expected to
        // match names without regard to case.
        const Field &id = ds.field(ds.requireField(QStringLiteral("ID")));
        QVERIFY(id.primaryKey && id.autoValue);
        QCOMPARE(id.type, FieldType::Integer);
        QCOMPARE(ds.field(3).type, FieldType::Decimal);
        // Decimal fields are expected to align right and text fields left, as tested on price and
        // name.
        QVERIFY(ds.field(3).alignment & Qt::AlignRight);
        QVERIFY(ds.field(1).alignment & Qt::AlignLeft);
        QCOMPARE(ds.field(5).type, FieldType::Boolean);
        QVERIFY(ds.canModify());
        // A NULL boolean stays NULL, it does not become false.
        ds.moveTo(2);
        QVERIFY(ds.value(QStringLiteral("done")).isNull());
        // QCOMPARE compares doubles fuzzily, so a decimal that converts to a double very near 0.1
        // passes.
        QCOMPARE(ds.value(QStringLiteral("price")).toDouble(), 0.1);
        // An unknown field name throws DbError instead of giving an invalid QVariant.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.value(QStringLiteral("nosuch")));
    }

    void declaredTypes_data()
    {
        QTest::addColumn<QString>("declared");
        // The FieldType is stored as int so the column needs no registered enum type; the test
        // casts back the same way.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        // Each declaration is also the row's name, so the names must differ; "bit" and "BIT" do,
        // and both must map to Boolean.
        const auto row = [](const char *decl, FieldType t, int size) {
            QTest::newRow(decl) << QString::fromLatin1(decl) << int(t) << size;
        };
        row("bit", FieldType::Boolean, 0);
        row("BIT", FieldType::Boolean, 0);
        row("datetime", FieldType::DateTime, 0);
        row("smalldatetime", FieldType::DateTime, 0);
        row("date", FieldType::Date, 0);
        row("money", FieldType::Decimal, 0);
        // Precision and scale in parentheses leave size at 0; only the string types below report a
        // size.
        row("decimal(12, 2)", FieldType::Decimal, 0);
        row("numeric(18,4)", FieldType::Decimal, 0);
        row("smallint", FieldType::Integer, 0);
        row("bigint", FieldType::Integer, 0);
        row("INTEGER", FieldType::Integer, 0);
        row("float", FieldType::Float, 0);
        row("real", FieldType::Float, 0);
        row("nvarchar(20)", FieldType::String, 20);
        row("char(10)", FieldType::String, 10);
        // A bracketed type name with (max) is still a string, and its size stays 0 because no
        // length is given.
        row("[nvarchar](max)", FieldType::String, 0);
        row("text", FieldType::String, 0);
        row("image", FieldType::Binary, 0);
        row("varbinary(16)", FieldType::Binary, 0);
        row("", FieldType::String, 0);
    }
    void declaredTypes()
    {
        QFETCH(QString, declared);
        QFETCH(int, type);
        QFETCH(int, size);
        // Starting at -1 makes the test fail if fieldTypeFromDeclaration never writes the size.
        int got = -1;
        QCOMPARE(int(fieldTypeFromDeclaration(declared, &got)), type);
        QCOMPARE(got, size);
    }

    // This test has no _data rows and runs only on SQLite.
    void sqlServerTypesOnSqlite()
    {
        Connection c;
        m_db.open(c, QStringLiteral("sqlite"));
        // SQLite accepts any type name in a declaration, so these SQL Server names reach the
        // dialect as written.
        TestDb::runScript(c, QStringLiteral(
            "CREATE TABLE pay (id int PRIMARY KEY, ok bit, amount money, paid datetime, who nvarchar(20),"
            " n smallint, day smalldatetime, rate float);\n"
            "INSERT INTO pay VALUES (1, 1, 1234567.89, '2024-01-02 10:20:30', 'x', 3, '2024-01-02 00:00:00', 0.5);\n"
            "INSERT INTO pay VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL);\n"));
        Dataset ds(&c);
        // The table is created as pay; opening dbo.pay expects the dbo. prefix to resolve to it.
        ds.setTableName(QStringLiteral("dbo.pay"));
        ds.open();
        // Types are listed in the CREATE TABLE order: id, ok, amount, paid, who, n, day, rate.
        const QList<FieldType> expected{FieldType::Integer,  FieldType::Boolean, FieldType::Decimal,
                                        FieldType::DateTime, FieldType::String,  FieldType::Integer,
                                        FieldType::DateTime, FieldType::Float};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(ds.field(i).type, expected[i]);
        QCOMPARE(ds.field(4).size, 20);
        // SQLite makes a column a rowid alias only when it is declared exactly INTEGER PRIMARY
        // KEY.
        QVERIFY(!ds.field(0).autoValue); // "int", not the rowid alias
        // The 1 stored in the bit column must read back as the boolean true.
        QCOMPARE(ds.value(QStringLiteral("ok")), QVariant(true));
        // Money reads back as its decimal text, with no binary floating-point digits added.
        QCOMPARE(ds.value(QStringLiteral("amount")).toString(), QStringLiteral("1234567.89"));
        // The stored text is read as this local date and time, with no time-zone shift.
        QCOMPARE(ds.value(QStringLiteral("paid")).toDateTime(),
                 QDateTime(QDate(2024, 1, 2), QTime(10, 20, 30)));
        // The second row holds NULL in every column except id.
        ds.next();
        QVERIFY(ds.value(QStringLiteral("ok")).isNull());

        // Money stays exact through a write and a new read.
        ds.edit();
        ds.setValue(QStringLiteral("amount"), 0.1 + 0.2);
        ds.setValue(QStringLiteral("ok"), false);
        ds.setValue(QStringLiteral("paid"), QStringLiteral("2024-02-29 08:00"));
        ds.post();
        // refresh reads the row again from the server, so the checks below see what was stored,
        // not what was cached.
        ds.refresh();
        QCOMPARE(ds.value(QStringLiteral("amount")).toString(), QStringLiteral("0.3"));
        QCOMPARE(ds.value(QStringLiteral("ok")), QVariant(false));
        QCOMPARE(ds.value(QStringLiteral("paid")).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(8, 0)));
        // scalar bypasses the dataset and shows the raw text SQLite holds.
        QCOMPARE(scalar(c, QStringLiteral("SELECT paid FROM pay WHERE id = 2")).toString(),
                 QStringLiteral("2024-02-29 08:00:00"));
    }

    // Money set from a floating-point number is kept as plain decimal text, so
    // it is written, compared, filtered and sorted as the number it is.
    void decimalFromDouble_data() { addBackendRows(); }
    void decimalFromDouble()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        // The table is created on the connection that openItems opened, beside the item table.
        TestDb::runScript(c, QStringLiteral("CREATE TABLE rate (id integer PRIMARY KEY, amount numeric(24,10));\n"
                                            "INSERT INTO rate VALUES (1, 0);\n"));
        Dataset rate(&c);
        rate.setTableName(QStringLiteral("dbo.rate"));
        rate.open();
        // Each double pairs with the text it must become: plain digits with no exponent and no
        // trailing zeros, so 1e12 gives "1000000000000".
        const QList<QPair<double, QString>> cases{{0.00001, QStringLiteral("0.00001")},
                                                  {-0.0000025, QStringLiteral("-0.0000025")},
                                                  {123456789.25, QStringLiteral("123456789.25")},
                                                  {1e12, QStringLiteral("1000000000000")}};
        for (const auto &[number, text] : cases) {
            // Every pass edits the same single row of rate.
            rate.edit();
            rate.setValue(QStringLiteral("amount"), number);
            // The text is already there before post, so the conversion happens in setValue.
            QCOMPARE(rate.value(QStringLiteral("amount")).toString(), text);
            rate.post();
            QCOMPARE(rate.value(QStringLiteral("amount")).toString(), text);
            // Passing the text as a parameter finds exactly one row, so the server holds the same
            // number.
            QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM rate WHERE amount = ?"), {text}).toInt(), 1);
        }
        // Kept in the row store the same way: a filter and a sort see a number.
        ds.first();
        // The first row in table order is pear, the only name the filter below expects.
        ds.edit();
        ds.setValue(QStringLiteral("price"), 0.00004);
        ds.post();
        // Only the 0.00004 just set lies in this range, which holds only if price compares as a
        // number.
        ds.setFilter(QStringLiteral("price > 0 and price < 0.0001"));
        ds.setFiltered(true);
        QCOMPARE(column(ds, QStringLiteral("name")), names("pear"));
        ds.setFiltered(false);
        // With the smallest price, pear now sorts first.
        ds.setSort(QStringLiteral("price"));
        QCOMPARE(column(ds, QStringLiteral("name")), names("pear Apricot apple fig kiwi"));
    }

    // On SQLite a dataset reads SQLite's own values, not QVariants. Whatever
    // SQLite holds in a column of any field type must land in the row store as
    // it does through QSqlQuery.
    void sqliteReaderStoresWhatQSqlQueryDoes()
    {
        Connection c;
        m_db.open(c, QStringLiteral("sqlite"));
        // Column n has no declared type; each other column has a different declared type, so every
        // value passes through each type's reader.
        TestDb::runScript(c, QStringLiteral("CREATE TABLE mixed (i integer, r real, t varchar(20), m numeric(12,2),"
                                            " d date, dt datetime, b bit, bl blob, n);\n"));
        // SQL literals, so that each kind of value SQLite keeps arrives as it is.
        const QStringList values{
            QStringLiteral("NULL"), QStringLiteral("42"), QStringLiteral("-7"), QStringLiteral("9223372036854775807"),
            QStringLiteral("2.5"), QStringLiteral("0.1"), QStringLiteral("-0.0"), QStringLiteral("1e300"),
            QStringLiteral("1e999"), QStringLiteral("-1e999"), QStringLiteral("''"), QStringLiteral("'abc'"),
            QStringLiteral("' 12 '"), QStringLiteral("'12.345'"), QStringLiteral("'1e5'"), QStringLiteral("'yes'"),
            QStringLiteral("'2024-02-29'"), QStringLiteral("' 2024-05-01 10:20:30.250'"),
            QStringLiteral("'2026-03-08T02:30'"), QStringLiteral("'2024-13-01'"), QStringLiteral("20240501"),
            QStringLiteral("'中文字 ok'"), QStringLiteral("'2024-05-01 十時'"), QStringLiteral("'😀'"),
            QStringLiteral("x''"), QStringLiteral("x'00ff'"), QStringLiteral("CAST(x'ff41' AS TEXT)"),
            QStringLiteral("CAST(x'eda080' AS TEXT)"), QStringLiteral("CAST(x'efbbbf3132' AS TEXT)"),
            QStringLiteral("CAST(x'610062' AS TEXT)")};
        // Each literal goes into all nine columns, so SQLite's column affinity changes it per
        // column: the literal 42 stays an integer in i but is stored as the text '42' in t.
        for (const QString &v : values)
            c.execute(QStringLiteral("INSERT INTO mixed VALUES (%1, %1, %1, %1, %1, %1, %1, %1, %1)").arg(v));

        // Ordering by rowid makes row i of both reads the i-th literal in values.
        const QString select = QStringLiteral("SELECT * FROM mixed ORDER BY rowid");
        QSqlQuery direct = c.execute(select);
        QVERIFY(direct.next());
        QVector<FieldType> types;
        for (const Field &f : c.dialect().describe(direct))
            types << f.type;
        QCOMPARE(types, (QVector<FieldType>{FieldType::Integer, FieldType::Float, FieldType::String,
                                            FieldType::Decimal, FieldType::Date, FieldType::DateTime,
                                            FieldType::Boolean, FieldType::Binary, FieldType::String}));
        RowStore fast;
        fast.reset(types);
        // readRows fills fast straight from SQLite and, as the next check expects, leaves the
        // query no longer active.
        QVERIFY(c.dialect().readRows(c, direct, fast));
        QVERIFY(!direct.isActive());

        // plain is the reference, filled one cell at a time from QSqlQuery::value.
        RowStore plain;
        plain.reset(types);
        QSqlQuery viaQt = c.execute(select);
        while (viaQt.next()) {
            const int row = plain.addRow();
            for (int col = 0; col < types.size(); ++col)
                plain.setValue(row, col, viaQt.value(col));
        }
        // A byte-order mark opening a text is a character of the text: kept.
        const int bom = int(values.indexOf(QStringLiteral("CAST(x'efbbbf3132' AS TEXT)")));
        // Column 2 is t, the varchar column, where the cast text is kept as text.
        QCOMPARE(fast.value(bom, 2), QVariant(QStringLiteral("\uFEFF12")));
        QCOMPARE(fast.rowCount(), int(values.size()));
        QCOMPARE(plain.rowCount(), int(values.size()));
        for (int row = 0; row < plain.rowCount(); ++row) {
            for (int col = 0; col < types.size(); ++col) {
                // QVariant's == treats numbers of different types as equal, so the separate
                // metaType check catches a value stored with another type.
                const QVariant got = fast.value(row, col);
                const QVariant want = plain.value(row, col);
                const QByteArray where = values[row].toUtf8() + " in column " + QByteArray::number(col) + ": "
                                         + got.toString().toUtf8() + " / " + want.toString().toUtf8();
                QVERIFY2(got.isNull() == want.isNull() && got.metaType() == want.metaType() && got == want,
                         where.constData());
            }
        }
    }

    // SQLite can fail on a later row than the first; the open then fails with
    // SQLite's words, and the connection is free for the next statement.
    void sqliteFailureBetweenRows()
    {
        Connection c;
        Dataset items(&c);
        openItems(c, items, QStringLiteral("sqlite"));
        Dataset ds(&c);
        // Rows with id 1 and 2 read normally; on row 3 abs of the smallest 64-bit integer makes
        // SQLite raise an integer overflow, so the error comes after rows have already been read.
        ds.setSql(QStringLiteral("SELECT id, CASE WHEN id < 3 THEN id ELSE abs(-9223372036854775807 - 1) END AS n"
                                 " FROM item ORDER BY id"));
        try {
            ds.open();
            QFAIL("the open read past a failing row");
        } catch (const DbError &e) {
            // serverMessage carries SQLite's own text, which must name the overflow.
            QVERIFY2(e.serverMessage().contains(QLatin1String("integer overflow")), qPrintable(e.serverMessage()));
        }
        // A failed open leaves the dataset inactive.
        QVERIFY(!ds.isActive());
        // The next statement and refresh on the same connection must succeed after the failed
        // read.
        c.execute(QStringLiteral("UPDATE item SET qty = 1 WHERE id = 1"));
        items.refresh();
        QCOMPARE(items.recordCount(), 5);
    }
};

// QTEST_GUILESS_MAIN builds main around a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestDatasetTypes)
#include "tst_datasettypes.moc"
