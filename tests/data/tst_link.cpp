// The master-detail link: the detail follows the master's current row, new
// detail rows take the link values, pending detail rows are stored or dropped
// before the master moves or changes, and a detail query with parameters named
// like the link fields is run again instead of filtered. SQLite and PostgreSQL.

#include "sql/connection.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "rows/linkindex.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <limits>

namespace {

/// "a b c" as a list of words.
QStringList names(const char *words)
{
    // SkipEmptyParts keeps doubled spaces from adding empty names, and names("") is an empty list.
    return QString::fromUtf8(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString script(const QString &backend)
{
    // The line ids follow insert order: A1 holds bolt (1) and gear (3), A3 holds nut (2), pin (4)
    // and cog (5), and A2 holds none.
    return QStringLiteral("CREATE TABLE doc (docno varchar(10) PRIMARY KEY, title varchar(40), auditing integer);\n"
                          "CREATE TABLE line (%1, docno varchar(10), item varchar(20), qty integer);\n"
                          "INSERT INTO doc VALUES ('A1', 'first', NULL);\n"
                          "INSERT INTO doc VALUES ('A2', 'empty', NULL);\n"
                          "INSERT INTO doc VALUES ('A3', 'third', NULL);\n"
                          "INSERT INTO line (docno, item, qty) VALUES ('A1', 'bolt', 1);\n"
                          "INSERT INTO line (docno, item, qty) VALUES ('A3', 'nut', 2);\n"
                          "INSERT INTO line (docno, item, qty) VALUES ('A1', 'gear', 3);\n"
                          "INSERT INTO line (docno, item, qty) VALUES ('A3', 'pin', 4);\n"
                          "INSERT INTO line (docno, item, qty) VALUES ('A3', 'cog', 5);\n")
        .arg(TestDb::serialKey(backend));
}

int count(Connection &c, const QString &where)
{
    QSqlQuery q = c.execute(QStringLiteral("SELECT COUNT(*) FROM line WHERE ") + where);
    // -1 when the query returns no row.
    return q.next() ? q.value(0).toInt() : -1;
}

QStringList items(Dataset &ds)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, ds.requireField(QStringLiteral("item"))).toString();
    return out;
}

QList<int> ids(Dataset &ds)
{
    QList<int> out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, ds.requireField(QStringLiteral("id"))).toInt();
    return out;
}

/// Lines with equal sort keys (kept in table order), nulls, and text that sorts
/// by character code; A2 has none at first.
const char *sortedLines = "CREATE TABLE sline (%1, docno varchar(10), item varchar(20), price numeric(12,2), qty integer);\n"
                          "INSERT INTO sline (docno, item, price, qty) VALUES ('A1', 'nut', 2.50, 1);\n"
                          "INSERT INTO sline (docno, item, price, qty) VALUES ('A3', 'bolt', 1.00, 2);\n"
                          "INSERT INTO sline (docno, item, price, qty) VALUES ('A1', 'bolt', 2.50, 3);\n"
                          "INSERT INTO sline (docno, item, price, qty) VALUES ('A1', NULL, 9.00, 4);\n"
                          "INSERT INTO sline (docno, item, price, qty) VALUES ('A1', 'bolt', 2.50, 5);\n"
                          "INSERT INTO sline (docno, item, price, qty) VALUES ('A3', 'gear', NULL, 6);\n"
                          "INSERT INTO sline (docno, item, price, qty) VALUES ('A1', 'nut', 10.00, 7);\n"
                          "INSERT INTO sline (docno, item, price, qty) VALUES ('A1', 'bolt', NULL, 8);\n"
                          "INSERT INTO sline (docno, item, price, qty) VALUES ('A3', 'bolt', 1.00, 9);\n"
                          "INSERT INTO sline (docno, item, price, qty) VALUES ('A1', 'Axe', 0.50, 10);\n"
                          "INSERT INTO sline (docno, item, price, qty) VALUES ('A3', NULL, NULL, 11);\n";

} // namespace

class TestLink : public QObject
{
    Q_OBJECT

    TestDb m_db;

    // Members are built in declaration order, so master exists before source and source before
    // detail; they are destroyed in reverse, so detail goes first.
    struct Fixture
    {
        Connection c;
        Dataset master{&c};
        DataSource source{&master};
        Dataset detail{&c};
    };

    // byParameter gives the detail a query with a :docno parameter instead of a table, so
    // following the master runs the query again.
    void open(Fixture &f, const QString &backend, bool byParameter = false)
    {
        m_db.open(f.c, backend);
        TestDb::runScript(f.c, script(backend));
        f.master.setTableName(QStringLiteral("dbo.doc"));
        f.master.open();
        if (byParameter)
            f.detail.setSql(QStringLiteral("SELECT * FROM dbo.line WHERE docno = :docno"));
        else
            f.detail.setTableName(QStringLiteral("dbo.line"));
        // The link is set before open, so the first fill already shows the lines of A1, the
        // master's first row.
        f.detail.setMasterSource(&f.source);
        f.detail.setMasterFields(QStringLiteral("docno"));
        f.detail.open();
    }

private slots:
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    void followsMaster_data() { addBackendRows(); }
    void followsMaster()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        QCOMPARE(items(f.detail), names("bolt gear"));
        // Counts the resets from here on: one for each master move.
        QSignalSpy reset(&f.detail, &Dataset::rowsReset);
        f.master.next();
        QCOMPARE(f.detail.recordCount(), 0);
        f.master.next();
        QCOMPARE(items(f.detail), names("nut pin cog"));
        QCOMPARE(reset.count(), 2);
        // After following, the detail stands on its first row.
        QVERIFY(f.detail.bof());

        // Moving a detail row to another document re-files it.
        f.detail.edit();
        // Moving nut, the first A3 line, to A2; prior then returns the master to A2, where nut now
        // shows.
        f.detail.setValue(QStringLiteral("docno"), QStringLiteral("A2"));
        f.detail.post();
        f.master.prior();
        QCOMPARE(items(f.detail), names("nut"));

        // A new master row has no link value yet: no detail rows.
        f.master.append();
        QCOMPARE(f.detail.recordCount(), 0);
        f.master.cancel();
        QCOMPARE(items(f.detail), names("nut"));

        // Link fields named differently on each side.
        Dataset other(&f.c);
        other.setSql(QStringLiteral("SELECT id, docno AS doc_ref, item FROM line"));
        other.setMasterSource(&f.source);
        // Master field docno is matched to detail field doc_ref.
        other.setMasterFields(QStringLiteral("docno"));
        other.setDetailFields(QStringLiteral("doc_ref"));
        other.open();
        // The master is still on A2, so only nut shows.
        QCOMPARE(items(other), names("nut"));
        f.master.first();
        QCOMPARE(items(other), names("bolt gear"));

        // A master field that does not exist is an error naming it.
        Dataset broken(&f.c);
        broken.setTableName(QStringLiteral("line"));
        broken.setMasterSource(&f.source);
        broken.setMasterFields(QStringLiteral("nosuch"));
        QVERIFY_THROWS_EXCEPTION(DbError, broken.open());
    }

    void pendingDetailRows_data() { addBackendRows(); }
    void pendingDetailRows()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        // A new detail row takes the master's link value.
        f.detail.append();
        // The appended row took A1 from the master's current row.
        QCOMPARE(f.detail.value(QStringLiteral("docno")).toString(), QStringLiteral("A1"));
        // Filling the link value does not count as a change, which is why the untouched row is
        // dropped on the move.
        QVERIFY(!f.detail.modified());
        f.master.next(); // untouched: dropped
        QCOMPARE(count(f.c, QStringLiteral("docno = 'A1'")), 2);
        f.master.first();
        QCOMPARE(f.detail.recordCount(), 2);

        f.detail.append();
        f.detail.setValue(QStringLiteral("item"), QStringLiteral("washer"));
        f.master.next(); // typed: posted before the master moves
        // The typed row was posted, not dropped, before the master moved.
        QCOMPARE(f.detail.state(), Dataset::State::Browse);
        QCOMPARE(count(f.c, QStringLiteral("docno = 'A1' AND item = 'washer'")), 1);
        f.master.first();
        QCOMPARE(items(f.detail), names("bolt gear washer"));

        // Before the master enters edit state, and before it posts, the details store their rows.
        f.detail.first();
        f.detail.edit();
        f.detail.setValue(QStringLiteral("qty"), 10);
        // Putting the master into edit state posts the pending detail edit first.
        f.master.edit();
        QCOMPARE(f.detail.state(), Dataset::State::Browse);
        QCOMPARE(count(f.c, QStringLiteral("item = 'bolt' AND qty = 10")), 1);
        f.master.setValue(QStringLiteral("title"), QStringLiteral("changed"));
        f.detail.edit();
        f.detail.setValue(QStringLiteral("qty"), 11);
        QStringList order;
        connect(&f.detail, &Dataset::afterPost, this, [&] { order << QStringLiteral("detail"); });
        connect(&f.master, &Dataset::beforePost, this, [&] { order << QStringLiteral("master"); });
        f.master.post();
        // The detail's afterPost fired before the master's beforePost.
        QCOMPARE(order, names("detail master"));
        QCOMPARE(count(f.c, QStringLiteral("item = 'bolt' AND qty = 11")), 1);

        // A failing detail post stops the master's move; the typed value stays.
        f.detail.edit();
        f.detail.setValue(QStringLiteral("qty"), 12);
        // The bolt row changes on the server under the pending edit; the move's detail post is
        // expected to throw.
        f.c.execute(QStringLiteral("UPDATE line SET qty = 0 WHERE item = 'bolt'"));
        QVERIFY_THROWS_EXCEPTION(DbError, f.master.next());
        // The failed post kept the master on its first row.
        QCOMPARE(f.master.recNo(), 0);
        QCOMPARE(f.detail.value(QStringLiteral("qty")).toInt(), 12);
        f.detail.cancel();
        f.master.next();
        // With nothing pending, the master moves to A2, which has no lines.
        QCOMPARE(f.detail.recordCount(), 0);
    }

    void insertedRowsKeepTheirPlace_data() { addBackendRows(); }
    void insertedRowsKeepTheirPlace()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        // Rows inserted before the current one, many times at the same spot, keep
        // the place they were given when the detail is built again from its index.
        f.detail.last();
        for (int i = 0; i < 30; ++i) {
            f.detail.insert();
            f.detail.setValue(QStringLiteral("item"), QStringLiteral("n%1").arg(i));
            f.detail.post();
        }
        const QStringList shown = items(f.detail);
        // The two existing lines plus the 30 inserted ones make 32.
        QCOMPARE(shown.size(), 32);
        QCOMPARE(shown.first(), QStringLiteral("bolt"));
        QCOMPARE(shown.last(), QStringLiteral("gear"));
        QCOMPARE(shown.at(1), QStringLiteral("n29"));
        // Leaving A1 and coming back rebuilds its rows from the index; the order must not change.
        f.master.next();
        f.master.first();
        QCOMPARE(items(f.detail), shown);
    }

    void parameterisedDetail_data() { addBackendRows(); }
    void parameterisedDetail()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend, true);
        QCOMPARE(items(f.detail), names("bolt gear"));
        // The :docno parameter took the master's current docno.
        QCOMPARE(f.detail.parameterValue(QStringLiteral("docno")).toString(), QStringLiteral("A1"));
        // Rows added behind the dataset's back appear: the query runs again on every move.
        f.c.execute(QStringLiteral("INSERT INTO line (docno, item, qty) VALUES ('A2', 'late', 9)"));
        f.master.next();
        QCOMPARE(items(f.detail), names("late"));
        f.detail.append();
        // The new row takes A2 from the master, as a linked table detail would.
        QCOMPARE(f.detail.value(QStringLiteral("docno")).toString(), QStringLiteral("A2"));
        f.detail.setValue(QStringLiteral("item"), QStringLiteral("more"));
        f.master.next();
        f.master.prior();
        // Moving away posted "more", and coming back ran the query again, showing both rows.
        QCOMPARE(items(f.detail), names("late more"));
    }

    // Closing the master is a change of state: a detail row that cannot be
    // stored stops the close, and the master stays open on its row.
    void masterCloseSettlesDetailsFirst_data() { addBackendRows(); }
    void masterCloseSettlesDetailsFirst()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        f.detail.append();
        f.detail.setValue(QStringLiteral("item"), QStringLiteral("washer"));
        f.master.close();
        // Closing the master posted the typed washer row.
        QCOMPARE(count(f.c, QStringLiteral("docno = 'A1' AND item = 'washer'")), 1);

        f.master.open();
        f.detail.first();
        f.detail.edit();
        f.detail.setValue(QStringLiteral("qty"), 42);
        // The bolt row changes on the server under the pending edit.
        f.c.execute(QStringLiteral("UPDATE line SET qty = 0 WHERE item = 'bolt'"));
        QVERIFY_THROWS_EXCEPTION(DbError, f.master.close());
        // The failed close leaves the master open on A1, with the detail still in Edit and its
        // rows and typed value kept.
        QVERIFY(f.master.isActive());
        QCOMPARE(f.master.value(QStringLiteral("docno")).toString(), QStringLiteral("A1"));
        QCOMPARE(f.detail.state(), Dataset::State::Edit);
        QCOMPARE(f.detail.value(QStringLiteral("qty")).toInt(), 42);
        QCOMPARE(items(f.detail), names("bolt gear washer"));
    }

    // A detail of a detail stores its row before the top master moves, even
    // when the detail in between has nothing pending.
    void nestedDetailsSettleFirst_data() { addBackendRows(); }
    void nestedDetailsSettleFirst()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        TestDb::runScript(f.c, QStringLiteral("CREATE TABLE note (nid integer PRIMARY KEY, id integer, body varchar(20));\n"
                                              "INSERT INTO note VALUES (1, 1, 'n1');\n"));
        // The detail acts as master of note through this source.
        DataSource lineSource(&f.detail);
        Dataset note(&f.c);
        note.setTableName(QStringLiteral("dbo.note"));
        note.setMasterSource(&lineSource);
        note.setMasterFields(QStringLiteral("id"));
        note.open();
        // The detail stands on bolt, so note shows its one row.
        QCOMPARE(note.recordCount(), 1);
        note.edit();
        note.setValue(QStringLiteral("body"), QStringLiteral("typed"));
        f.c.execute(QStringLiteral("UPDATE note SET body = 'other' WHERE nid = 1"));
        // The failing note post two levels down stops the top master's move.
        QVERIFY_THROWS_EXCEPTION(DbError, f.master.next());
        QCOMPARE(f.master.recNo(), 0);
        QCOMPARE(items(f.detail), names("bolt gear"));
        QCOMPARE(note.value(QStringLiteral("body")).toString(), QStringLiteral("typed"));

        note.cancel();
        // Refreshing reads the server's body, so the next edit has no conflict.
        note.refresh();
        note.edit();
        note.setValue(QStringLiteral("body"), QStringLiteral("kept"));
        QStringList order;
        connect(&note, &Dataset::afterPost, this, [&] { order << QStringLiteral("note"); });
        connect(&f.master, &Dataset::beforeScroll, this, [&] { order << QStringLiteral("master"); });
        f.master.next();
        // The note posted before the top master's beforeScroll fired.
        QCOMPARE(order, names("note master"));
    }

    // The details follow the master before its after-handlers run, so a
    // handler that fails cannot leave a detail showing another document's rows.
    void floatLinkKeys_data()
    {
        // Each row gives two link values with their field types, and whether keyOf must give them
        // equal keys.
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<FieldType>("typeA");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<FieldType>("typeB");
        QTest::addColumn<bool>("same");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const auto F = FieldType::Float, I = FieldType::Integer, D = FieldType::Decimal;
        QTest::newRow("5.0 = 5") << QVariant(5.0) << F << QVariant(qlonglong(5)) << I << true;
        QTest::newRow("5.0 = '5.00'") << QVariant(5.0) << F << QVariant(QStringLiteral("5.00")) << D << true;
        QTest::newRow("-0.0 = 0") << QVariant(-0.0) << F << QVariant(qlonglong(0)) << I << true;
        QTest::newRow("1e25 = 1e25") << QVariant(1e25) << F << QVariant(1e25) << F << true;
        QTest::newRow("1e25 <> -1e25") << QVariant(1e25) << F << QVariant(-1e25) << F << false;
        // 9223372036854775808.0 is 2^63, one above the largest qlonglong (2^63 − 1), so the keys
        // differ; -2^63 is exactly the smallest qlonglong, so those keys match.
        QTest::newRow("2^63 <> largest integer") << QVariant(9223372036854775808.0) << F
                                                  << QVariant(std::numeric_limits<qlonglong>::max()) << I << false;
        QTest::newRow("-2^63 = smallest integer") << QVariant(-9223372036854775808.0) << F
                                                   << QVariant(std::numeric_limits<qlonglong>::min()) << I << true;
        QTest::newRow("inf <> -inf") << QVariant(inf) << F << QVariant(-inf) << F << false;
        // NaN matches NaN here, unlike a double comparison.
        QTest::newRow("NaN = NaN, as PostgreSQL has it") << QVariant(nan) << F << QVariant(nan) << F << true;
        QTest::newRow("NaN <> 0") << QVariant(nan) << F << QVariant(qlonglong(0)) << I << false;
    }
    void floatLinkKeys()
    {
        QFETCH(QVariant, a);
        QFETCH(FieldType, typeA);
        QFETCH(QVariant, b);
        QFETCH(FieldType, typeB);
        QFETCH(bool, same);
        const QString ka = LinkIndex::keyOf({a}, {typeA});
        const QString kb = LinkIndex::keyOf({b}, {typeB});
        // No value here, NaN included, yields the null key.
        QVERIFY(!LinkIndex::isNullKey(ka));
        QCOMPARE(ka == kb, same);
    }

    void followsFloatMaster_data() { addBackendRows(); }
    void followsFloatMaster()
    {
        // Link values past the integer range (and NaN, where the server keeps it)
        // group their detail rows like any other number.
        QFETCH(QString, backend);
        const bool pg = backend == QLatin1String("postgres");
        Connection c;
        m_db.open(c, backend);
        TestDb::runScript(c, QStringLiteral("CREATE TABLE fm (k double precision, title varchar(10));\n"
                                            "CREATE TABLE fd (k double precision, item varchar(10));\n"
                                            "INSERT INTO fm VALUES (1e25, 'big');\n"
                                            "INSERT INTO fm VALUES (-1e25, 'negative');\n"
                                            "INSERT INTO fd VALUES (1e25, 'a');\n"
                                            "INSERT INTO fd VALUES (-1e25, 'b');\n"
                                            "INSERT INTO fd VALUES (1e25, 'c');\n")
                                 + (pg ? QStringLiteral("INSERT INTO fm VALUES ('NaN', 'nan');\n"
                                                        "INSERT INTO fd VALUES ('NaN', 'd');\n")
                                       : QString()));
        Dataset master(&c);
        DataSource source(&master);
        Dataset detail(&c);
        // Ordered by title: big, then nan (PostgreSQL only), then negative.
        master.setSql(QStringLiteral("SELECT * FROM dbo.fm ORDER BY title"));
        master.open();
        detail.setTableName(QStringLiteral("dbo.fd"));
        detail.setMasterSource(&source);
        detail.setMasterFields(QStringLiteral("k"));
        detail.setDetailFields(QStringLiteral("k"));
        detail.open();
        // 1e25 matches rows a and c.
        QCOMPARE(items(detail), names("a c"));
        master.next();
        if (pg) {
            QCOMPARE(items(detail), names("d"));
            master.next();
        }
        QCOMPARE(items(detail), names("b"));
    }

    // A sorted detail keeps each document's order between moves; whatever was
    // changed, every document then shows exactly what a fresh sort of its rows
    // (read again from the server, in table order) shows.
    void sortedDetailMatchesFreshSort_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("action");
        const struct
        {
            const char *name, *sort, *filter, *action;
        } cases[] = {
            {"two keys, moves only", "item, price DESC", "", "none"},
            {"descending first, moves only", "price DESC, item", "", "none"},
            {"one money key, moves only", "price", "", "none"},
            {"sort key edited", "item, price DESC", "", "edit"},
            {"sort key edited to equal another row's", "item, price DESC", "", "edit equal"},
            {"row moved to another document", "item, price DESC", "", "relink"},
            {"rows appended", "item, price DESC", "", "append"},
            {"rows deleted", "item, price DESC", "", "delete"},
            {"filter, sort key edited", "price DESC, item", "qty > 3", "edit"},
            {"filter, rows appended", "item, price DESC", "qty > 3", "append"},
            {"sort cleared after an append", "item, price DESC", "", "clear sort"},
        };
        // Each case runs once on every backend.
        for (const QString &backend : TestDb::backends()) {
            for (const auto &c : cases)
                QTest::newRow(qPrintable(backend + QStringLiteral(": ") + QString::fromUtf8(c.name)))
                    << backend << QString::fromUtf8(c.sort) << QString::fromUtf8(c.filter)
                    << QString::fromUtf8(c.action);
        }
    }
    void sortedDetailMatchesFreshSort()
    {
        QFETCH(QString, backend);
        QFETCH(QString, sort);
        QFETCH(QString, filter);
        QFETCH(QString, action);
        Connection c;
        m_db.open(c, backend);
        TestDb::runScript(c, script(backend));
        // The sline ids run 1 to 11 in insert order and qty equals id, so the filter qty > 3 keeps
        // ids 4 and above.
        TestDb::runScript(c, QString::fromUtf8(sortedLines).arg(TestDb::serialKey(backend)));
        Dataset master(&c);
        DataSource source(&master);
        Dataset detail(&c);
        master.setTableName(QStringLiteral("doc"));
        master.open();
        detail.setTableName(QStringLiteral("sline"));
        detail.setMasterSource(&source);
        detail.setMasterFields(QStringLiteral("docno"));
        detail.open();
        detail.setSort(sort);
        if (!filter.isEmpty()) {
            detail.setFilter(filter);
            detail.setFiltered(true);
        }
        // Calling recordCount on every document lets each one's rows be shown under the sort
        // before the action runs.
        const auto visitAll = [&] {
            for (master.first(); !master.eof(); master.next())
                detail.recordCount();
            master.first();
        };
        visitAll();

        const auto editRow = [&](int id, const char *item, const QVariant &price) {
            QVERIFY(detail.locate(QStringLiteral("id"), {id}));
            detail.edit();
            detail.setValue(QStringLiteral("item"), QString::fromUtf8(item));
            detail.setValue(QStringLiteral("price"), price);
            detail.post();
        };
        const auto appendRow = [&](const char *item, const QVariant &price, int qty) {
            detail.append();
            detail.setValue(QStringLiteral("item"), QString::fromUtf8(item));
            detail.setValue(QStringLiteral("price"), price);
            detail.setValue(QStringLiteral("qty"), qty);
            detail.post();
        };
        if (action == QLatin1String("edit")) {
            editRow(4, "aaa", QStringLiteral("3.00"));   // a null item to the front of the text order
            editRow(8, "bolt", QStringLiteral("99.00")); // a null price becomes the largest
        } else if (action == QLatin1String("edit equal")) {
            editRow(7, "bolt", QStringLiteral("2.50")); // after 3 and 5, its equals before it in table order
            editRow(1, "bolt", QStringLiteral("2.50")); // shown after them until now, before them in table order
        } else if (action == QLatin1String("relink")) {
            QVERIFY(detail.locate(QStringLiteral("id"), {3}));
            detail.edit();
            detail.setValue(QStringLiteral("docno"), QStringLiteral("A3"));
            detail.post();
        } else if (action == QLatin1String("append") || action == QLatin1String("clear sort")) {
            appendRow("bolt", QStringLiteral("2.50"), 20); // equal to rows 3 and 5: after them
            appendRow("aaa", QVariant(), 21);
            // A2 has no lines, so zip becomes its first.
            master.next();
            appendRow("zip", QStringLiteral("1.00"), 22); // the first line of an empty document
            master.first();
            if (action == QLatin1String("clear sort")) {
                // The expected order is cleared too, so the reference datasets compare in table
                // order.
                detail.setSort(QString());
                sort.clear();
            }
        } else if (action == QLatin1String("delete")) {
            // Ids 5 and 10 are both A1 lines.
            for (int id : {5, 10}) {
                QVERIFY(detail.locate(QStringLiteral("id"), {id}));
                detail.remove();
            }
        }
        QCOMPARE(detail.state(), Dataset::State::Browse);
        master.last(); // the rows shown stay where they were until the detail follows the master again

        for (int pass = 0; pass < 2; ++pass) { // the second pass shows the groups kept by the first
            for (master.first(); !master.eof(); master.next()) {
                const QString docno = master.value(QStringLiteral("docno")).toString();
                // The reference reads every line in id order, then applies the document's filter
                // and the sort.
                Dataset fresh(&c);
                fresh.setSql(QStringLiteral("SELECT * FROM sline ORDER BY id"));
                fresh.setFilter(QStringLiteral("docno = '%1'").arg(docno)
                                + (filter.isEmpty() ? QString() : QStringLiteral(" and ") + filter));
                fresh.setFiltered(true);
                fresh.setSort(sort);
                fresh.open();
                QCOMPARE(ids(detail), ids(fresh));
            }
        }
    }

    void detailsFollowBeforeHandlers_data() { addBackendRows(); }
    void detailsFollowBeforeHandlers()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        // Each handler throws while fail is true.
        bool fail = true;
        const auto boom = [&] {
            if (fail)
                throw DbError(QStringLiteral("handler failed"));
        };
        connect(&f.master, &Dataset::afterScroll, this, boom);
        connect(&f.master, &Dataset::afterOpen, this, boom);
        connect(&f.master, &Dataset::afterCancel, this, boom);

        // The afterScroll handler throws, yet the master is on A3 and the detail already shows
        // A3's lines.
        QVERIFY_THROWS_EXCEPTION(DbError, f.master.last());
        QCOMPARE(f.master.value(QStringLiteral("docno")).toString(), QStringLiteral("A3"));
        QCOMPARE(items(f.detail), names("nut pin cog"));

        // The locate throws after the master reached A1, and the detail already follows it.
        QVERIFY_THROWS_EXCEPTION(DbError, f.master.locate(QStringLiteral("docno"), {QStringLiteral("A1")}));
        QCOMPARE(items(f.detail), names("bolt gear"));

        f.master.close();
        // The afterOpen handler throws, yet the detail shows the lines of A1, where the master
        // opened.
        QVERIFY_THROWS_EXCEPTION(DbError, f.master.open());
        QCOMPARE(items(f.detail), names("bolt gear"));

        fail = false;
        // Handlers pass here, so the append succeeds, and the new master row has no lines.
        f.master.append();
        QCOMPARE(f.detail.recordCount(), 0);
        fail = true;
        // The afterCancel handler throws, yet the master is back on A1 and the detail shows its
        // lines.
        QVERIFY_THROWS_EXCEPTION(DbError, f.master.cancel());
        QCOMPARE(items(f.detail), names("bolt gear"));
    }
};

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
