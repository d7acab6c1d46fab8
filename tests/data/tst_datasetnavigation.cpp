// Moving through a dataset: the BOF and EOF rules, filter and sort, locate and
// lookup, and a view change that waits for the row being edited. Every case
// runs on SQLite and on the private PostgreSQL server.

#include "itemfixture.h"

#include <QSignalSpy>
#include <QTest>

class TestDatasetNavigation : public ItemTests
{
    Q_OBJECT

private slots:
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    void eofAndBof_data() { addBackendRows(); }
    void eofAndBof()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        QVERIFY(ds.bof());
        QVERIFY(!ds.eof());
        ds.next();
        QVERIFY(!ds.bof());
        ds.last();
        QVERIFY(ds.eof());
        QCOMPARE(ds.recNo(), 4);
        ds.moveTo(3);
        QVERIFY(!ds.eof() && !ds.bof());
        ds.next();
        QCOMPARE(ds.recNo(), 4);
        QVERIFY(!ds.eof()); // arrived at the last row: not yet at the end
        QSignalSpy moved(&ds, &Dataset::recordChanged);
        ds.next();          // next on the last row sets EOF without moving
        QVERIFY(ds.eof());
        QCOMPARE(ds.recNo(), 4);
        QCOMPARE(moved.count(), 0);
        ds.first();
        QVERIFY(ds.bof());
        ds.prior();
        QVERIFY(ds.bof());
        QCOMPARE(ds.recNo(), 0);
        // The classic loop visits every row once.
        int seen = 0;
        for (ds.first(); !ds.eof(); ds.next())
            ++seen;
        QCOMPARE(seen, 5);
    }

    void filterAndSort_data() { addBackendRows(); }
    void filterAndSort()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        ds.setFilter(QStringLiteral("auditing<>1"));
        QCOMPARE(ds.recordCount(), 5); // not filtered yet
        ds.setFiltered(true);
        // Rows never approved (NULL) stay visible.
        QCOMPARE(column(ds, QStringLiteral("name")), names("apple Apricot fig"));
        ds.setFilter(QStringLiteral("qty >= 5 and done"));
        QCOMPARE(column(ds, QStringLiteral("name")), names("pear"));
        ds.setFilter(QStringLiteral("qty = 5 or name = 'kiwi'"));
        QCOMPARE(column(ds, QStringLiteral("name")), names("pear Apricot kiwi"));
        try {
            ds.setFilter(QStringLiteral("qty >>> 2"));
            QFAIL("no error");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Filter);
            QVERIFY2(e.message().contains(QStringLiteral("qty >>> 2")), qPrintable(e.message()));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, ds.setFilter(QStringLiteral("nosuch = 1")));
        QCOMPARE(ds.recordCount(), 3); // the last good filter still applies
        ds.setFiltered(false);

        // Stable, nulls first; DESC reverses the order of keys but not of equal rows.
        ds.setSort(QStringLiteral("qty"));
        QCOMPARE(column(ds, QStringLiteral("name")), names("fig apple kiwi pear Apricot"));
        ds.setSort(QStringLiteral("qty DESC, name"));
        QCOMPARE(column(ds, QStringLiteral("name")), names("Apricot pear apple kiwi fig"));
        ds.setSort(QStringLiteral("price desc"));
        QCOMPARE(ds.valueAt(0, 1).toString(), QStringLiteral("kiwi"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds.setSort(QStringLiteral("nosuch")));
        // Sorting keeps the current row.
        ds.setSort(QString());
        ds.moveTo(3);
        ds.setSort(QStringLiteral("name"));
        QCOMPARE(ds.value(QStringLiteral("name")).toString(), QStringLiteral("fig"));
    }

    void locateAndLookup_data() { addBackendRows(); }
    void locateAndLookup()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("fig")}));
        QCOMPARE(ds.recNo(), 3);
        QVERIFY(!ds.locate(QStringLiteral("name"), {QStringLiteral("FIG")}));
        QCOMPARE(ds.recNo(), 3); // no match: stays
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("FIG")}, Dataset::CaseInsensitive));
        // The caption dictionary's prefix search.
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("Apr")}, Dataset::PartialKey));
        QCOMPARE(ds.recNo(), 2);
        QVERIFY(ds.locate(QStringLiteral("qty;name"), {2, QStringLiteral("kiwi")}));
        QCOMPARE(ds.recNo(), 4);
        QVERIFY(ds.locate(QStringLiteral("price"), {QStringLiteral("2.25")}));
        QVERIFY(!ds.locate(QStringLiteral("qty"), {QStringLiteral("many")}));

        ds.first();
        QCOMPARE(ds.lookup(QStringLiteral("name"), {QStringLiteral("kiwi")}, QStringLiteral("qty")).toInt(), 2);
        QCOMPARE(ds.recNo(), 0); // lookup does not move
        QVERIFY(ds.lookup(QStringLiteral("name"), {QStringLiteral("none")}, QStringLiteral("qty")).isNull());
        const QVariantList both =
            ds.lookup(QStringLiteral("name"), {QStringLiteral("fig")}, QStringLiteral("qty;price")).toList();
        QCOMPARE(both.size(), 2);
        QVERIFY(both[0].isNull());
        ds.close();
        QVERIFY_THROWS_EXCEPTION(DbError, ds.lookup(QStringLiteral("name"), {QStringLiteral("fig")}, QStringLiteral("qty")));
    }

    // A new sort or filter waits for the pending row: when that row cannot be
    // stored, the rows keep their order and what the dataset reports about it.
    void viewChangeWaitsForPendingRow_data() { addBackendRows(); }
    void viewChangeWaitsForPendingRow()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        ds.edit();
        ds.setValue(QStringLiteral("qty"), 1);
        c.execute(QStringLiteral("UPDATE item SET qty = 50 WHERE name = 'pear'"));
        ds.setFilter(QStringLiteral("qty > 3")); // not filtered yet: nothing to store
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QVERIFY_THROWS_EXCEPTION(DbError, ds.setSort(QStringLiteral("name")));
        QCOMPARE(ds.sort(), QString());
        QCOMPARE(ds.state(), Dataset::State::Edit);
        ds.cancel();
        // Something else rebuilds the rows: still in table order.
        ds.setFiltered(true);
        QCOMPARE(column(ds, QStringLiteral("name")), names("pear Apricot"));
    }

    // A text column sorts as text, the way the server orders it, even when
    // some of its values look like numbers; money sorts by value.
    void textSortsAsText_data() { addBackendRows(); }
    void textSortsAsText()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        TestDb::runScript(c, QStringLiteral("CREATE TABLE code (k integer PRIMARY KEY, code varchar(10), amount numeric(10,2));\n"
                                            "INSERT INTO code VALUES (1, '9', 9.5);\n"
                                            "INSERT INTO code VALUES (2, '10', 10);\n"
                                            "INSERT INTO code VALUES (3, NULL, NULL);\n"
                                            "INSERT INTO code VALUES (4, '1x', 1.25);\n"
                                            "INSERT INTO code VALUES (5, '010', 100);\n"));
        Dataset ds(&c);
        ds.setTableName(QStringLiteral("code"));
        ds.open();
        ds.setSort(QStringLiteral("code"));
        QCOMPARE(column(ds, QStringLiteral("code")), names("<null> 010 10 1x 9"));
        ds.setSort(QStringLiteral("amount DESC"));
        QCOMPARE(column(ds, QStringLiteral("k")), names("5 2 1 4 3"));
    }
};

QTEST_GUILESS_MAIN(TestDatasetNavigation)
#include "tst_datasetnavigation.moc"
