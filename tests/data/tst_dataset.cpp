// The dataset on its own: states and events, navigation flags, filter and sort,
// searching, the write path (keys read back, optimistic conflicts, transactions,
// Chinese text), SQL Server style types on SQLite and the grid model. Every case
// runs on SQLite and on the private PostgreSQL server.

#include "connection.h"
#include "datasetmodel.h"
#include "dataset.h"
#include "datasource.h"
#include "sqlwriter.h"
#include "testdb.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace {

/// "a b c" as a list of words.
QStringList names(const char *words)
{
    // Splits on single spaces and drops empty parts, so names("") gives an empty list and doubled
    // spaces add no blank entries; every expected list of names below is written this way.
    return QString::fromUtf8(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Chooses the key declaration per backend: "serial" takes its value from a PostgreSQL sequence,
// while SQLite's "INTEGER PRIMARY KEY" is the rowid alias, so on both the key is filled by the
// database when an insert leaves it out.
QString serialKey(const QString &backend)
{
    return backend == QLatin1String("postgres") ? QStringLiteral("id serial PRIMARY KEY")
                                                : QStringLiteral("id INTEGER PRIMARY KEY");
}

/// Five items; two have no approval value (NULL auditing), one has no quantity.
QString itemScript(const QString &backend)
{
    // The INSERTs name every column but the key, so the ids come out 1 to 5 in the order pear,
    // apple, Apricot, fig, kiwi; the cases rely on that order (row 0 is pear with id 1, row 3 is
    // fig), and on qty defaulting to 7.
    return QStringLiteral("CREATE TABLE item (%1, name varchar(40), qty integer DEFAULT 7, price numeric(12,2),"
                          " auditing integer, done boolean);\n"
                          "INSERT INTO item (name, qty, price, auditing, done) VALUES ('pear', 5, 1.50, 1, true);\n"
                          "INSERT INTO item (name, qty, price, auditing, done) VALUES ('apple', 2, 2.25, NULL, false);\n"
                          "INSERT INTO item (name, qty, price, auditing, done) VALUES ('Apricot', 5, 0.10, 0, NULL);\n"
                          "INSERT INTO item (name, qty, price, auditing, done) VALUES ('fig', NULL, 3.00, NULL, true);\n"
                          "INSERT INTO item (name, qty, price, auditing, done) VALUES ('kiwi', 2, 9.99, 1, false);\n")
        .arg(serialKey(backend));
}

QVariant scalar(Connection &c, const QString &sql, const QVariantList &binds = {})
{
    // Runs on the dataset's own Connection, so it sees the same database and the same open
    // transaction as the dataset under test.
    QSqlQuery q = c.execute(sql, binds);
    // Only the first column of the first row is read; a query that returns no row yields an
    // invalid QVariant, whose toInt() is 0.
    return q.next() ? q.value(0) : QVariant();
}

QStringList column(Dataset &ds, const QString &field)
{
    QStringList out;
    // The field is resolved once, before the loop; an unknown name throws DbError here instead of
    // giving an empty list.
    const int f = ds.requireField(field);
    // Walks the rows the dataset currently counts, so under a filter only the visible rows appear,
    // in the current sort order; rows are read by index through valueAt, and the loop calls no
    // navigation method.
    for (int r = 0; r < ds.recordCount(); ++r)
        out << (ds.valueAt(r, f).isNull() ? QStringLiteral("<null>") : ds.valueAt(r, f).toString());
    return out;
}

} // namespace

// Runs every dataset case through QtTest, mostly once per backend row from addBackendRows; each
// case builds its own Connection and Dataset on a database opened by m_db, so no case sees another
// case's rows.
class TestDataset : public QObject
{
    Q_OBJECT

    TestDb m_db;
    // Kept by openItems so a second Connection can open the same database, as another user would
    // in optimisticConflict.
    QString m_connectionString;

    /// A fresh database of \a backend holding the item table, and the dataset over "dbo.item".
    void openItems(Connection &c, Dataset &ds, const QString &backend)
    {
        // The database and its table must exist before the dataset opens, because open() reads the
        // table; so the script runs first and open() comes last.
        m_connectionString = m_db.open(c, backend);
        TestDb::runScript(c, itemScript(backend));
        // The "dbo." prefix is given on every backend; the cases show it opening the plain table
        // "item" on SQLite and PostgreSQL alike.
        ds.setTableName(QStringLiteral("dbo.item"));
        ds.open();
    }

private slots:
    // Removes QT_QPA_PLATFORMTHEME from the process environment once, before any case runs.
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    // Each _data slot adds the backend rows, and QFETCH in the case reads the "backend" string of
    // the row being run.
    void fieldsAndTypes_data() { addBackendRows(); }
    void fieldsAndTypes()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        QCOMPARE(ds.recordCount(), 5);
        // Field names keep the table's column order and spelling.
        QCOMPARE(ds.fieldNames(), names("id name qty price auditing done"));
        // Field lookup ignores case: "ID" finds the column "id".
        const Field &id = ds.field(ds.requireField(QStringLiteral("ID")));
        QVERIFY(id.primaryKey && id.autoValue);
        QCOMPARE(id.type, FieldType::Integer);
        // Fields by index: 3 is price (numeric, right aligned), 1 is name (left aligned), 5 is
        // done (boolean).
        QCOMPARE(ds.field(3).type, FieldType::Decimal);
        QVERIFY(ds.field(3).alignment & Qt::AlignRight);
        QVERIFY(ds.field(1).alignment & Qt::AlignLeft);
        QCOMPARE(ds.field(5).type, FieldType::Boolean);
        QVERIFY(ds.canModify());
        // A NULL boolean stays NULL, it does not become false.
        ds.moveTo(2);
        QVERIFY(ds.value(QStringLiteral("done")).isNull());
        QCOMPARE(ds.value(QStringLiteral("price")).toDouble(), 0.1);
        // An unknown field name throws rather than returning an invalid value.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.value(QStringLiteral("nosuch")));
    }

    void stateMachineAndEvents_data() { addBackendRows(); }
    void stateMachineAndEvents()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        QSignalSpy stateSpy(&ds, &Dataset::stateChanged);
        QSignalSpy fieldSpy(&ds, &Dataset::fieldChanged);
        QSignalSpy afterPost(&ds, &Dataset::afterPost);

        // In Browse state a write is refused with DbError; edit() must come first.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.setValue(QStringLiteral("name"), QStringLiteral("x")));
        ds.edit();
        QCOMPARE(ds.state(), Dataset::State::Edit);
        // Entering Edit alone does not mark the row modified; only a setValue does.
        QVERIFY(!ds.modified());
        ds.setValue(QStringLiteral("name"), QStringLiteral("pear2"));
        QVERIFY(ds.modified());
        QCOMPARE(fieldSpy.count(), 1);
        // fieldChanged fires once per setValue and carries the field index, 1 for name.
        QCOMPARE(fieldSpy.first().first().toInt(), 1);

        // A handler vetoes the post: nothing is written and nothing typed is lost.
        bool veto = true;
        // Connected after the first setValue, so only the post and the auto-post below see it; the
        // flag switches the same handler off later instead of disconnecting it.
        connect(&ds, &Dataset::beforePost, this, [&] {
            if (veto)
                throw AbortError();
        });
        // AbortError from beforePost reaches the caller of post(); the unchanged state, the kept
        // value and an afterPost count of 0 show nothing was written.
        QVERIFY_THROWS_EXCEPTION(AbortError, ds.post());
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(ds.value(QStringLiteral("name")).toString(), QStringLiteral("pear2"));
        QCOMPARE(afterPost.count(), 0);
        // ... and a veto on the auto-post keeps the dataset on its row.
        QVERIFY_THROWS_EXCEPTION(AbortError, ds.next());
        QCOMPARE(ds.recNo(), 0);

        veto = false;
        ds.post();
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(afterPost.count(), 1);
        // id 1 is pear, so the server now holds the posted name.
        QCOMPARE(scalar(c, QStringLiteral("SELECT name FROM item WHERE id = 1")).toString(), QStringLiteral("pear2"));

        // A bad value is refused with the field's name and the edit buffer stays as it was.
        ds.edit();
        try {
            // "abc" cannot become qty's integer, so the error has kind Field and a fixed Chinese
            // message that names both the field and the value.
            ds.setValue(QStringLiteral("qty"), QStringLiteral("abc"));
            QFAIL("no error");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Field);
            QCOMPARE(e.message(), QStringLiteral("欄位「qty」的值「abc」不是有效的數字。"));
        }
        // Surrounding spaces are accepted for a number; cancel() then drops the edit and the value
        // reads 5 again.
        ds.setValue(QStringLiteral("qty"), QStringLiteral(" 12 "));
        ds.cancel();
        QCOMPARE(ds.value(QStringLiteral("qty")).toInt(), 5);
        // At least four transitions: Browse to Edit, back to Browse on post, Edit again, and
        // Browse on cancel.
        QVERIFY(stateSpy.count() >= 4);
    }

    void newRowsAndAutoPost_data() { addBackendRows(); }
    void newRowsAndAutoPost()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        // Defaults come from the new-record handler, in Insert state; they alone do not make the row modified.
        connect(&ds, &Dataset::newRecord, this, [&] {
            QCOMPARE(ds.state(), Dataset::State::Insert);
            ds.setValue(QStringLiteral("auditing"), 0);
        });
        ds.last();
        ds.append();
        QCOMPARE(ds.recordCount(), 6);
        QCOMPARE(ds.recNo(), 5);
        // Even with auditing set by the handler, the row counts as not modified, so defaults alone
        // do not make it worth posting.
        QVERIFY(!ds.modified());
        // Leaving an untouched new row discards it: the count goes back from 6 to 5 and nothing
        // reaches the server.
        ds.first(); // an untouched new row is dropped
        QCOMPARE(ds.recordCount(), 5);
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item")).toInt(), 5);

        ds.moveTo(2);
        // insert() opens the new row at the current position, so it becomes row 2 and the old row
        // 2, Apricot, moves to 3.
        ds.insert(); // before the current row
        QCOMPARE(ds.recNo(), 2);
        ds.setValue(QStringLiteral("name"), QStringLiteral("lime"));
        // After the post the dataset moves on from the new row 2 to row 3, now Apricot.
        ds.next(); // a typed new row is posted before moving
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.recordCount(), 6);
        QCOMPARE(ds.valueAt(2, 1).toString(), QStringLiteral("lime"));
        QCOMPARE(ds.recNo(), 3);
        // The auditing default set by the newRecord handler was written together with the name.
        QCOMPARE(scalar(c, QStringLiteral("SELECT auditing FROM item WHERE name = 'lime'")).toInt(), 0);

        // Keys and server defaults are read back after the insert.
        ds.moveTo(2);
        // The id was never typed: it is read back from the server after the insert, and equals
        // MAX(id) because the key was generated.
        const QVariant id = ds.value(QStringLiteral("id"));
        QVERIFY(!id.isNull());
        QCOMPARE(id.toInt(), scalar(c, QStringLiteral("SELECT MAX(id) FROM item")).toInt());
        // qty was never set, so 7 is the column default read back from the server.
        QCOMPARE(ds.value(QStringLiteral("qty")).toInt(), 7);

        // Edit of an empty dataset starts a new row.
        Dataset empty(&c);
        // A WHERE that matches nothing gives an open, empty dataset whose fields are still known,
        // so it can be written.
        empty.setSql(QStringLiteral("SELECT * FROM item WHERE id < 0"));
        empty.open();
        QVERIFY(empty.canModify());
        // With no row to edit, edit() starts a new row and the state is Insert instead of Edit.
        empty.edit();
        QCOMPARE(empty.state(), Dataset::State::Insert);
        empty.setValue(QStringLiteral("name"), QStringLiteral("plum"));
        empty.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name = 'plum'")).toInt(), 1);

        // Delete removes the row here and on the server.
        ds.moveTo(2);
        // Row 2 is lime from above; removal brings the count from 6 back to 5 here and deletes the
        // row in the table.
        ds.remove();
        QCOMPARE(ds.recordCount(), 5);
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name = 'lime'")).toInt(), 0);
    }

    void errorsSayWhatFailed_data() { addBackendRows(); }
    void errorsSayWhatFailed()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        Dataset missing(&c);
        missing.setTableName(QStringLiteral("dbo.nosuch"));
        try {
            // Opening a missing table throws with the server's own message and the failing SQL,
            // and leaves the dataset inactive.
            missing.open();
            QFAIL("opened a missing table");
        } catch (const DbError &e) {
            QVERIFY(!e.serverMessage().isEmpty());
            QVERIFY(e.sql().contains(QStringLiteral("nosuch")));
        }
        QVERIFY(!missing.isActive());

        // label is NOT NULL with no default, and code is a typed key the dataset must supply
        // itself.
        TestDb::runScript(c, QStringLiteral("CREATE TABLE strict (code varchar(5) PRIMARY KEY, label varchar(20) NOT NULL);\n"));
        Dataset strict(&c);
        strict.setTableName(QStringLiteral("strict"));
        // The display label is what messages use: the error below must name the column by its
        // label, not by "label".
        strict.setDisplayLabel(QStringLiteral("label"), QStringLiteral("名稱"));
        strict.open();
        strict.append();
        strict.setValue(QStringLiteral("code"), QStringLiteral("A"));
        try {
            // The missing required value is caught as a Field error, and the row stays in Insert
            // so the value can still be supplied.
            strict.post();
            QFAIL("posted without a required value");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Field);
            QVERIFY2(e.message().contains(QStringLiteral("名稱")), qPrintable(e.message()));
        }
        QCOMPARE(strict.state(), Dataset::State::Insert);
        strict.setValue(QStringLiteral("label"), QStringLiteral("ok"));
        strict.post();
        // A duplicate key is the server's refusal, passed on with its own words.
        strict.append();
        strict.setValue(QStringLiteral("code"), QStringLiteral("A"));
        strict.setValue(QStringLiteral("label"), QStringLiteral("again"));
        try {
            strict.post();
            QFAIL("posted a duplicate key");
        } catch (const DbError &e) {
            QVERIFY(!e.serverMessage().isEmpty());
        }
        // After the failed post the typed label is kept; cancel() then drops the new row, leaving
        // only the first "A" row.
        QCOMPARE(strict.value(QStringLiteral("label")).toString(), QStringLiteral("again"));
        strict.cancel();
        QCOMPARE(strict.recordCount(), 1);
    }

    void eofAndBof_data() { addBackendRows(); }
    void eofAndBof()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        // Right after open the dataset is on row 0 with bof set and eof clear.
        QVERIFY(ds.bof());
        QVERIFY(!ds.eof());
        ds.next();
        QVERIFY(!ds.bof());
        ds.last();
        // last() sets eof at once, unlike next() arriving at the last row below.
        QVERIFY(ds.eof());
        QCOMPARE(ds.recNo(), 4);
        ds.moveTo(3);
        QVERIFY(!ds.eof() && !ds.bof());
        ds.next();
        QCOMPARE(ds.recNo(), 4);
        // next() from row 3 lands on row 4 without eof; eof is set only by a further next() that
        // cannot move.
        QVERIFY(!ds.eof()); // arrived at the last row: not yet at the end
        QSignalSpy moved(&ds, &Dataset::recordChanged);
        // The spy is made just before this call so it counts only this step: no recordChanged,
        // because the position stays 4.
        ds.next();          // next on the last row sets EOF without moving
        QVERIFY(ds.eof());
        QCOMPARE(ds.recNo(), 4);
        QCOMPARE(moved.count(), 0);
        ds.first();
        QVERIFY(ds.bof());
        // prior() on row 0 keeps bof set and the position at 0.
        ds.prior();
        QVERIFY(ds.bof());
        QCOMPARE(ds.recNo(), 0);
        // The classic loop visits every row once.
        int seen = 0;
        // Since arriving at the last row leaves eof clear, the body also runs for row 4: 5 passes
        // for 5 rows.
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
        // Setting the text alone changes nothing; the filter applies once setFiltered(true) is
        // called.
        ds.setFilter(QStringLiteral("auditing<>1"));
        QCOMPARE(ds.recordCount(), 5); // not filtered yet
        ds.setFiltered(true);
        // Rows never approved (NULL) stay visible.
        QCOMPARE(column(ds, QStringLiteral("name")), names("apple Apricot fig"));
        // "done" stands alone as a boolean test: qty >= 5 gives pear and Apricot, and done is true
        // only for pear, Apricot's being NULL.
        ds.setFilter(QStringLiteral("qty >= 5 and done"));
        QCOMPARE(column(ds, QStringLiteral("name")), names("pear"));
        // qty 5 gives pear and Apricot, the name gives kiwi; the result keeps table order.
        ds.setFilter(QStringLiteral("qty = 5 or name = 'kiwi'"));
        QCOMPARE(column(ds, QStringLiteral("name")), names("pear Apricot kiwi"));
        try {
            // A malformed expression throws a Filter error that quotes the expression; an unknown
            // column below also throws.
            ds.setFilter(QStringLiteral("qty >>> 2"));
            QFAIL("no error");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Filter);
            QVERIFY2(e.message().contains(QStringLiteral("qty >>> 2")), qPrintable(e.message()));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, ds.setFilter(QStringLiteral("nosuch = 1")));
        // Both refused filters left the previous one in force: qty = 5 or name = 'kiwi' still
        // gives 3 rows.
        QCOMPARE(ds.recordCount(), 3); // the last good filter still applies
        ds.setFiltered(false);

        // Stable, nulls first; DESC reverses the order of keys but not of equal rows.
        ds.setSort(QStringLiteral("qty"));
        // qty is 5, 2, 5, NULL, 2 down the rows: ascending puts fig (NULL) first, then apple and
        // kiwi (2), then pear and Apricot (5), each pair in table order.
        QCOMPARE(column(ds, QStringLiteral("name")), names("fig apple kiwi pear Apricot"));
        ds.setSort(QStringLiteral("qty DESC, name"));
        // DESC puts 5 before 2 and moves NULL last; the second key puts Apricot before pear, while
        // apple and kiwi keep table order.
        QCOMPARE(column(ds, QStringLiteral("name")), names("Apricot pear apple kiwi fig"));
        ds.setSort(QStringLiteral("price desc"));
        // Lowercase "desc" is accepted; kiwi has the highest price, 9.99.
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
        // Exact, case-sensitive match by default; fig is row 3.
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("fig")}));
        QCOMPARE(ds.recNo(), 3);
        // A failed locate returns false and does not move.
        QVERIFY(!ds.locate(QStringLiteral("name"), {QStringLiteral("FIG")}));
        QCOMPARE(ds.recNo(), 3); // no match: stays
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("FIG")}, Dataset::CaseInsensitive));
        // The caption dictionary's prefix search.
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("Apr")}, Dataset::PartialKey));
        QCOMPARE(ds.recNo(), 2);
        // Several fields are joined with ";" and matched in order against the list: qty 2 with
        // name kiwi is row 4, while apple has qty 2 but another name.
        QVERIFY(ds.locate(QStringLiteral("qty;name"), {2, QStringLiteral("kiwi")}));
        QCOMPARE(ds.recNo(), 4);
        // The text "2.25" matches apple's decimal price; text that is no number, such as "many"
        // for qty, gives false rather than an error.
        QVERIFY(ds.locate(QStringLiteral("price"), {QStringLiteral("2.25")}));
        QVERIFY(!ds.locate(QStringLiteral("qty"), {QStringLiteral("many")}));

        ds.first();
        // lookup returns the result field of the first match, kiwi's qty 2, and the current row
        // stays 0.
        QCOMPARE(ds.lookup(QStringLiteral("name"), {QStringLiteral("kiwi")}, QStringLiteral("qty")).toInt(), 2);
        QCOMPARE(ds.recNo(), 0); // lookup does not move
        // No match gives a null QVariant.
        QVERIFY(ds.lookup(QStringLiteral("name"), {QStringLiteral("none")}, QStringLiteral("qty")).isNull());
        const QVariantList both =
            ds.lookup(QStringLiteral("name"), {QStringLiteral("fig")}, QStringLiteral("qty;price")).toList();
        QCOMPARE(both.size(), 2);
        QVERIFY(both[0].isNull());
        ds.close();
        // A closed dataset refuses lookup with DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.lookup(QStringLiteral("name"), {QStringLiteral("fig")}, QStringLiteral("qty")));
    }

    void optimisticConflict_data() { addBackendRows(); }
    void optimisticConflict()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        // A second connection on the same database changes rows the dataset has already read, as
        // another user would.
        Connection other;
        other.setConnectionString(m_connectionString);
        other.open();
        // pear's qty on the server is now 99 while the dataset still holds 5, the value it read.
        other.execute(QStringLiteral("UPDATE item SET qty = 99 WHERE name = 'pear'"));

        ds.edit();
        ds.setValue(QStringLiteral("qty"), 6);
        try {
            // The write is checked against the read value 5, no longer on the server, so it fails
            // as a Conflict; the edit is kept and the server keeps 99.
            ds.post();
            QFAIL("the other user's change went unnoticed");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Conflict);
        }
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(ds.value(QStringLiteral("qty")).toInt(), 6);
        QCOMPARE(scalar(c, QStringLiteral("SELECT qty FROM item WHERE name = 'pear'")).toInt(), 99);
        ds.cancel();
        // cancel() alone keeps the stale 5; refresh() rereads and shows 99.
        ds.refresh();
        QCOMPARE(ds.value(QStringLiteral("qty")).toInt(), 99);

        // A change to another column does not conflict; a NULL original is matched as NULL.
        other.execute(QStringLiteral("UPDATE item SET price = 1.75 WHERE name = 'fig'"));
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("fig")}));
        ds.edit();
        ds.setValue(QStringLiteral("qty"), 1);
        ds.setValue(QStringLiteral("auditing"), 1);
        ds.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT qty FROM item WHERE name = 'fig'")).toInt(), 1);

        // A row deleted by someone else cannot be deleted again.
        other.execute(QStringLiteral("DELETE FROM item WHERE name = 'kiwi'"));
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("kiwi")}));
        try {
            ds.remove();
            QFAIL("no conflict");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Conflict);
        }
        QCOMPARE(ds.recordCount(), 5);

        // Refresh stays on the same row by its key although the rows before it changed.
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("fig")}));
        // pear, row 0, is deleted before fig, so fig's index changes on refresh; the dataset finds
        // fig again by its key.
        other.execute(QStringLiteral("DELETE FROM item WHERE name = 'pear'"));
        QSignalSpy refreshed(&ds, &Dataset::afterRefresh);
        ds.refresh();
        QCOMPARE(refreshed.count(), 1);
        // kiwi and pear are gone on the server: 5 - 2 = 3 rows.
        QCOMPARE(ds.recordCount(), 3);
        QCOMPARE(ds.value(QStringLiteral("name")).toString(), QStringLiteral("fig"));
    }

    void transactionRollback_data() { addBackendRows(); }
    void transactionRollback()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        // The dataset writes through c, so its posts join this transaction.
        c.beginTransaction();
        ds.append();
        ds.setValue(QStringLiteral("name"), QStringLiteral("ghost"));
        ds.post();
        // Inside the transaction the same connection already sees the new row.
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name = 'ghost'")).toInt(), 1);
        c.rollback();
        // The rollback removes the row on the server; refresh() then rereads and the dataset shows
        // the original 5.
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name = 'ghost'")).toInt(), 0);
        ds.refresh();
        QCOMPARE(ds.recordCount(), 5);
    }

    void chineseText_data() { addBackendRows(); }
    void chineseText()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        const QString text = QStringLiteral("企業管理測試");
        ds.append();
        ds.setValue(QStringLiteral("name"), text);
        ds.post();
        Dataset again(&c);
        // A named parameter in the SQL is bound from setParameterValue, here with non-Latin text.
        again.setSql(QStringLiteral("SELECT name FROM item WHERE name = :name"));
        again.setParameterValue(QStringLiteral("name"), text);
        again.open();
        QCOMPARE(again.recordCount(), 1);
        QCOMPARE(again.value(0).toString(), text);
        // Prefix search works on the Chinese text as well, finding the row just posted.
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("企業")}, Dataset::PartialKey));

        // Text longer than the store's blocks, between short ones, comes back whole.
        TestDb::runScript(c, QStringLiteral("CREATE TABLE memo (k integer PRIMARY KEY, body text);\n"));
        // Four characters repeated 400000 times make 1,600,000 characters of mixed CJK and ASCII,
        // stored between two one-character values so any split or mixed read shows in row 0, 1 or
        // 2.
        const QString big = QString(QStringLiteral("管理ab")).repeated(400000);
        // The long text is bound as a parameter, not put into the SQL text.
        c.execute(QStringLiteral("INSERT INTO memo VALUES (1, 'x'), (2, ?), (3, 'y')"), {big});
        Dataset memo(&c);
        memo.setSql(QStringLiteral("SELECT body FROM memo ORDER BY k"));
        memo.open();
        QCOMPARE(memo.valueAt(0, 0).toString(), QStringLiteral("x"));
        QCOMPARE(memo.valueAt(1, 0).toString(), big);
        QCOMPARE(memo.valueAt(2, 0).toString(), QStringLiteral("y"));
    }

    void updatableOrNot_data() { addBackendRows(); }
    void updatableOrNot()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset items(&c);
        openItems(c, items, backend);
        Dataset joined(&c);
        // A join gives fields the dataset cannot map to one table row, so it is read-only, and
        // edit() fails with a State error while staying in Browse.
        joined.setSql(QStringLiteral("SELECT a.name, b.qty FROM item a JOIN item b ON a.id = b.id"));
        joined.open();
        QVERIFY(!joined.canModify());
        try {
            joined.edit();
            QFAIL("a join was written");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::State);
        }
        QCOMPARE(joined.state(), Dataset::State::Browse);

        Dataset one(&c);
        // One table with its key, so the query can be written; the computed "twice" column is
        // read-only.
        one.setSql(QStringLiteral("SELECT id, name, qty * 2 AS twice FROM dbo.item WHERE qty >= :min ORDER BY name"));
        // The parameter name is given with its colon here and without it elsewhere; both forms
        // bind.
        one.setParameterValue(QStringLiteral(":min"), 5);
        one.open();
        // qty >= 5 keeps pear and Apricot; fig's NULL qty fails the comparison.
        QCOMPARE(one.recordCount(), 2);
        QVERIFY(one.canModify());
        QVERIFY(one.field(2).readOnly);
        one.edit();
        one.setValue(QStringLiteral("name"), QStringLiteral("apricot"));
        one.post();
        // The change reaches the table although the dataset was opened from SQL text, not a table
        // name.
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name = 'apricot'")).toInt(), 1);

        // setReadOnly overrides a writable table: canModify is false and append throws.
        items.setReadOnly(true);
        QVERIFY(!items.canModify());
        QVERIFY_THROWS_EXCEPTION(DbError, items.append());
    }

    void storedProcedureResult()
    {
        // Runs only on the PostgreSQL server, since this case has no _data slot and skips when
        // that server is absent.
        if (!TestDb::hasPostgres())
            QSKIP("procedures need the PostgreSQL server");
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, QStringLiteral("postgres"));
        // The function returns the item rows with qty at least its argument, ordered by name.
        TestDb::runScript(c, QStringLiteral(
            "CREATE FUNCTION dbo.items_from(minqty integer) RETURNS TABLE(name varchar, qty integer)"
            " AS $$ SELECT name, qty FROM dbo.item WHERE qty >= minqty ORDER BY name $$ LANGUAGE sql;\n"));
        Dataset proc(&c);
        proc.setProcedureName(QStringLiteral("dbo.items_from"));
        // refreshParameters reads the procedure's parameters so minqty can then be set by name.
        proc.refreshParameters();
        proc.setParameterValue(QStringLiteral("minqty"), 5);
        proc.open();
        // qty >= 5 gives Apricot and pear; the result is typed, qty being Integer, but cannot be
        // written.
        QCOMPARE(column(proc, QStringLiteral("name")), names("Apricot pear"));
        QCOMPARE(proc.field(1).type, FieldType::Integer);
        QVERIFY(!proc.canModify());
        QVERIFY_THROWS_EXCEPTION(DbError, proc.edit());
    }

    void declaredTypes_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        // Each row is named by its declaration text; the type is stored as int to fit the int
        // column.
        const auto row = [](const char *decl, FieldType t, int size) {
            QTest::newRow(decl) << QString::fromLatin1(decl) << int(t) << size;
        };
        row("bit", FieldType::Boolean, 0);
        row("BIT", FieldType::Boolean, 0);
        row("datetime", FieldType::DateTime, 0);
        row("smalldatetime", FieldType::DateTime, 0);
        row("date", FieldType::Date, 0);
        row("money", FieldType::Decimal, 0);
        row("decimal(12, 2)", FieldType::Decimal, 0);
        row("numeric(18,4)", FieldType::Decimal, 0);
        row("smallint", FieldType::Integer, 0);
        row("bigint", FieldType::Integer, 0);
        row("INTEGER", FieldType::Integer, 0);
        row("float", FieldType::Float, 0);
        row("real", FieldType::Float, 0);
        // Only string declarations report a size, from the number in parentheses; "(max)", no
        // length and binary lengths all give 0.
        row("nvarchar(20)", FieldType::String, 20);
        row("char(10)", FieldType::String, 10);
        row("[nvarchar](max)", FieldType::String, 0);
        row("text", FieldType::String, 0);
        row("image", FieldType::Binary, 0);
        row("varbinary(16)", FieldType::Binary, 0);
        // An empty declaration falls back to String with size 0.
        row("", FieldType::String, 0);
    }
    void declaredTypes()
    {
        QFETCH(QString, declared);
        QFETCH(int, type);
        QFETCH(int, size);
        // Starts at -1 so that a reported 0 proves the function wrote the size.
        int got = -1;
        QCOMPARE(int(fieldTypeFromDeclaration(declared, &got)), type);
        QCOMPARE(got, size);
    }

    void sqlServerTypesOnSqlite()
    {
        Connection c;
        // SQLite only: it accepts SQL Server type names as declarations, and the dataset derives
        // its field types from that text.
        m_db.open(c, QStringLiteral("sqlite"));
        TestDb::runScript(c, QStringLiteral(
            "CREATE TABLE pay (id int PRIMARY KEY, ok bit, amount money, paid datetime, who nvarchar(20),"
            " n smallint, day smalldatetime, rate float);\n"
            "INSERT INTO pay VALUES (1, 1, 1234567.89, '2024-01-02 10:20:30', 'x', 3, '2024-01-02 00:00:00', 0.5);\n"
            "INSERT INTO pay VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL);\n"));
        Dataset ds(&c);
        ds.setTableName(QStringLiteral("dbo.pay"));
        ds.open();
        // One expected type per column in table order: int, bit, money, datetime, nvarchar,
        // smallint, smalldatetime, float.
        const QList<FieldType> expected{FieldType::Integer,  FieldType::Boolean, FieldType::Decimal,
                                        FieldType::DateTime, FieldType::String,  FieldType::Integer,
                                        FieldType::DateTime, FieldType::Float};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(ds.field(i).type, expected[i]);
        // nvarchar(20) gives size 20.
        QCOMPARE(ds.field(4).size, 20);
        QVERIFY(!ds.field(0).autoValue); // "int", not the rowid alias
        // bit 1 reads as a true boolean, money as the exact text "1234567.89", and the datetime
        // text as a QDateTime.
        QCOMPARE(ds.value(QStringLiteral("ok")), QVariant(true));
        QCOMPARE(ds.value(QStringLiteral("amount")).toString(), QStringLiteral("1234567.89"));
        QCOMPARE(ds.value(QStringLiteral("paid")).toDateTime(),
                 QDateTime(QDate(2024, 1, 2), QTime(10, 20, 30)));
        // The second row has NULL in every column but the key; a NULL bit stays NULL.
        ds.next();
        QVERIFY(ds.value(QStringLiteral("ok")).isNull());

        // Money stays exact through a write and a new read.
        ds.edit();
        // 0.1 + 0.2 as a double is 0.30000000000000004; stored as money it reads back as "0.3".
        ds.setValue(QStringLiteral("amount"), 0.1 + 0.2);
        ds.setValue(QStringLiteral("ok"), false);
        // A date-time given as text without seconds is accepted; the server then holds it with
        // ":00" seconds added.
        ds.setValue(QStringLiteral("paid"), QStringLiteral("2024-02-29 08:00"));
        ds.post();
        ds.refresh();
        // refresh() rereads from the server, so these are the stored values, not the edit buffer.
        QCOMPARE(ds.value(QStringLiteral("amount")).toString(), QStringLiteral("0.3"));
        QCOMPARE(ds.value(QStringLiteral("ok")), QVariant(false));
        QCOMPARE(ds.value(QStringLiteral("paid")).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(8, 0)));
        QCOMPARE(scalar(c, QStringLiteral("SELECT paid FROM pay WHERE id = 2")).toString(),
                 QStringLiteral("2024-02-29 08:00:00"));
    }

    void gridModel_data() { addBackendRows(); }
    void gridModel()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        // The display label becomes the grid's horizontal header.
        ds.setDisplayLabel(QStringLiteral("name"), QStringLiteral("名稱"));
        DatasetModel model(&ds);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("名稱"));
        // Row 0 is pear with done true, shown as Checked; column 3, price, keeps its right
        // alignment.
        QCOMPARE(model.data(model.index(0, 5), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model.data(model.index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
                 Qt::AlignRight);
        // The model starts read-only: setData returns false until setEditable(true).
        QVERIFY(!model.setData(model.index(1, 1), QStringLiteral("x")));
        model.setEditable(true);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // An edit through the grid moves the dataset to row 1 and puts it in Edit.
        QVERIFY(model.setData(model.index(1, 1), QStringLiteral("banana")));
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(ds.recNo(), 1);
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("banana"));
        QVERIFY(changed.count() >= 1);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        ds.setFilter(QStringLiteral("qty = 2"));
        ds.setFiltered(true); // posts the edit first, then the view changes
        // One reset for the new set of rows; qty = 2 leaves apple, now banana, and kiwi, and
        // banana has reached the server.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name = 'banana'")).toInt(), 1);
    }

    void dataSourceAutoEdit_data() { addBackendRows(); }
    void dataSourceAutoEdit()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        // DataSource wraps the dataset and passes on its state and field changes.
        DataSource source(&ds);
        QSignalSpy state(&source, &DataSource::stateChanged);
        QSignalSpy field(&source, &DataSource::fieldChanged);
        source.setAutoEdit(false);
        // With autoEdit off, edit() returns false and leaves the dataset in Browse.
        QVERIFY(!source.edit());
        QCOMPARE(ds.state(), Dataset::State::Browse);
        source.setAutoEdit(true);
        QVERIFY(source.edit());
        QCOMPARE(ds.state(), Dataset::State::Edit);
        // setValue by index; the data source passes on exactly one field change.
        ds.setValue(1, QStringLiteral("x"));
        QCOMPARE(field.count(), 1);
        ds.cancel();
        // Two state changes: Browse to Edit, then back on cancel.
        QCOMPARE(state.count(), 2);

        ds.setFilter(QStringLiteral("qty > 100"));
        ds.setFiltered(true);
        // qty > 100 matches no row, so edit() starts a new row in Insert.
        QVERIFY(source.edit()); // nothing to edit: a new row
        QCOMPARE(ds.state(), Dataset::State::Insert);
        ds.cancel();
        ds.setReadOnly(true);
        // A read-only dataset refuses edit through the source even with autoEdit on.
        QVERIFY(!source.edit());
    }

    // A handler that refuses a new row must leave an empty dataset empty, with
    // both flags set, so that "while not eof" loops and the grid agree.
    void newRecordRefusedOnEmpty_data() { addBackendRows(); }
    void newRecordRefusedOnEmpty()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        ds.setFilter(QStringLiteral("qty > 100"));
        ds.setFiltered(true);
        QVERIFY(ds.isEmpty());
        // The handler throws DbError on every new row, so neither append nor insert can create
        // one.
        connect(&ds, &Dataset::newRecord, this, [] { throw DbError(QStringLiteral("no")); });
        // Both ways of adding a row are tried on the same empty dataset; each must undo its
        // partial row before the next try.
        for (const bool append : {true, false}) {
            QVERIFY_THROWS_EXCEPTION(DbError, append ? ds.append() : ds.insert());
            QCOMPARE(ds.state(), Dataset::State::Browse);
            QCOMPARE(ds.recordCount(), 0);
            // recNo -1 means there is no current row.
            QCOMPARE(ds.recNo(), -1);
            QVERIFY(ds.bof());
            QVERIFY(ds.eof());
        }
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
        TestDb::runScript(c, QStringLiteral("CREATE TABLE rate (id integer PRIMARY KEY, amount numeric(24,10));\n"
                                            "INSERT INTO rate VALUES (1, 0);\n"));
        Dataset rate(&c);
        rate.setTableName(QStringLiteral("dbo.rate"));
        rate.open();
        // Each case pairs a double with the plain decimal text it must become: small fractions
        // without an exponent, and 1e12 written out in full.
        const QList<QPair<double, QString>> cases{{0.00001, QStringLiteral("0.00001")},
                                                  {-0.0000025, QStringLiteral("-0.0000025")},
                                                  {123456789.25, QStringLiteral("123456789.25")},
                                                  {1e12, QStringLiteral("1000000000000")}};
        for (const auto &[number, text] : cases) {
            rate.edit();
            rate.setValue(QStringLiteral("amount"), number);
            // The text is the same in the edit buffer, after the post, and when the server matches
            // amount against it.
            QCOMPARE(rate.value(QStringLiteral("amount")).toString(), text);
            rate.post();
            QCOMPARE(rate.value(QStringLiteral("amount")).toString(), text);
            // Binding the text must find exactly one row, so the stored value equals the decimal
            // text.
            QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM rate WHERE amount = ?"), {text}).toInt(), 1);
        }
        // Kept in the row store the same way: a filter and a sort see a number.
        ds.first();
        ds.edit();
        // pear's price becomes 0.00004; the filter range below compares it as a number.
        ds.setValue(QStringLiteral("price"), 0.00004);
        ds.post();
        ds.setFilter(QStringLiteral("price > 0 and price < 0.0001"));
        ds.setFiltered(true);
        QCOMPARE(column(ds, QStringLiteral("name")), names("pear"));
        ds.setFiltered(false);
        // As numbers the prices order 0.00004, 0.10, 2.25, 3.00, 9.99: pear, Apricot, apple, fig,
        // kiwi.
        ds.setSort(QStringLiteral("price"));
        QCOMPARE(column(ds, QStringLiteral("name")), names("pear Apricot apple fig kiwi"));
    }

    // SQL Server does not run here, so the INSERT it gets is checked as text. It
    // must read the new row back without an OUTPUT clause (refused on tables
    // with triggers) and bind every value.
    void insertStatementText_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("table");  // name:flags, flags k = key, a = filled by the server
        QTest::addColumn<QString>("values"); // per field: a value, or - for none
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("binds");
        // The SQL Server rows only build statement text; no server is contacted.
        const int ss = int(Backend::SqlServer);
        // id is a key filled by the server, so only the typed name is inserted and the row is read
        // back through SCOPE_IDENTITY(); the untyped qty is left to its default.
        QTest::newRow("identity key") << ss << "id:ka name: qty:" << "- pear -"
            << "INSERT INTO [dbo].[orders] ([name]) VALUES (?); SELECT [id], [name], [qty] FROM [dbo].[orders]"
               " WHERE [id] = SCOPE_IDENTITY()"
            << "pear";
        // With nothing typed the insert uses DEFAULT VALUES and binds nothing.
        QTest::newRow("identity, all defaults") << ss << "id:ka qty:" << "- -"
            << "INSERT INTO [dbo].[orders] DEFAULT VALUES; SELECT [id], [qty] FROM [dbo].[orders]"
               " WHERE [id] = SCOPE_IDENTITY()"
            << "";
        // Typed keys are inserted and then used to read the row back, so the binds are the three
        // values followed by the two key values again.
        QTest::newRow("typed key") << ss << "code:k part:k label:" << "A 企業 x"
            << "INSERT INTO [dbo].[orders] ([code], [part], [label]) VALUES (?, ?, ?); SELECT [code], [part], [label]"
               " FROM [dbo].[orders] WHERE [code] = ? AND [part] = ?"
            << "A|企業|x|A|企業";
        // A key neither typed nor filled as identity cannot be found after the insert, so no
        // read-back is added.
        QTest::newRow("key from a default") << ss << "guid:k label:" << "- x"
            << "INSERT INTO [dbo].[orders] ([label]) VALUES (?)" << "x";
        // Without a key there is no read-back either.
        QTest::newRow("no key") << ss << "label: n:" << "x -" << "INSERT INTO [dbo].[orders] ([label]) VALUES (?)" << "x";
        // PostgreSQL reads back with RETURNING; SQLite gets only the INSERT, and its table name
        // drops the "dbo" schema.
        QTest::newRow("postgres") << int(Backend::PostgreSQL) << "id:ka name:" << "- pear"
            << "INSERT INTO \"dbo\".\"orders\" (\"name\") VALUES (?) RETURNING \"id\", \"name\"" << "pear";
        QTest::newRow("sqlite") << int(Backend::SQLite) << "id:ka name:" << "- pear"
            << "INSERT INTO \"orders\" (\"name\") VALUES (?)" << "pear";
    }
    void insertStatementText()
    {
        QFETCH(int, backend);
        QFETCH(QString, table);
        QFETCH(QString, values);
        QFETCH(QString, sql);
        QFETCH(QString, binds);
        QVector<Field> fields;
        QVector<QVariant> row;
        QVector<bool> changed;
        const QStringList specs = table.split(QLatin1Char(' '));
        const QStringList given = values.split(QLatin1Char(' '));
        // Builds one Field, one value and one changed flag per spec; "-" means NULL and unchanged.
        for (int i = 0; i < specs.size(); ++i) {
            Field f;
            f.name = specs[i].section(QLatin1Char(':'), 0, 0);
            // The flags follow the colon: k marks a key, a a value filled by the server.
            f.primaryKey = specs[i].section(QLatin1Char(':'), 1).contains(QLatin1Char('k'));
            f.autoValue = specs[i].section(QLatin1Char(':'), 1).contains(QLatin1Char('a'));
            fields << f;
            row << (given[i] == QLatin1String("-") ? QVariant() : QVariant(given[i]));
            changed << (given[i] != QLatin1String("-"));
        }
        // The fourth argument is a vector of true values, one per field.
        const SqlWriter writer(Backend(backend), QStringLiteral("dbo.orders"), fields, QVector<bool>(fields.size(), true));
        const SqlWriter::Statement st = writer.insertStatement(row, changed);
        QCOMPARE(st.sql, sql);
        QStringList bound;
        // Binds are compared as text joined with "|", so no binds compare as "".
        for (const QVariant &v : st.values)
            bound << v.toString();
        QCOMPARE(bound.join(QLatin1Char('|')), binds);
        QVERIFY(!st.sql.contains(QStringLiteral("OUTPUT")));
    }

    // The grid model stays consistent with what it announced through every
    // change of the rows: Qt's model checker watches each signal.
    void gridModelAnnouncesChanges_data() { addBackendRows(); }
    void gridModelAnnouncesChanges()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        DatasetModel model(&ds);
        model.setEditable(true);
        // The tester checks each signal of the model against its rows and reports through QtTest,
        // so any inconsistent announcement fails the case.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // A title or alignment set while the grid shows the rows reaches the grid.
        QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
        QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
        ds.setDisplayLabel(QStringLiteral("name"), QStringLiteral("品名"));
        QCOMPARE(header.count(), 1);
        // The header change names section 1, the name column.
        QCOMPARE(header.first().at(1).toInt(), 1);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("品名"));
        cells.clear();
        // The alignment change arrives as one dataChanged over column 2, qty, reaching down to row
        // 4, the last of the five rows.
        ds.setAlignment(QStringLiteral("qty"), Qt::AlignCenter);
        QCOMPARE(cells.count(), 1);
        QCOMPARE(cells.first().at(0).toModelIndex().column(), 2);
        QCOMPARE(cells.first().at(1).toModelIndex().row(), 4);
        // append adds a row to the grid (6), and cancel removes it again (5).
        ds.append();
        QCOMPARE(model.rowCount(), 6);
        ds.cancel();
        QCOMPARE(model.rowCount(), 5);
        ds.moveTo(2);
        // lime is inserted at row 2 and posted; remove deletes it again.
        ds.insert();
        ds.setValue(QStringLiteral("name"), QStringLiteral("lime"));
        ds.post();
        QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("lime"));
        ds.remove();
        QCOMPARE(model.rowCount(), 5);
        // Edits row 4, kiwi, through the grid; the sort and filter that follow act while that edit
        // is pending.
        QVERIFY(model.setData(model.index(4, 1), QStringLiteral("kiwi2")));
        ds.setSort(QStringLiteral("name DESC"));
        // qty = 2 leaves apple and kiwi2.
        ds.setFilter(QStringLiteral("qty = 2"));
        ds.setFiltered(true);
        QCOMPARE(model.rowCount(), 2);
        ds.refresh();
        // Closing empties the grid, columns included; reopening keeps the filter, so 2 rows again.
        ds.close();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
        ds.open();
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(reset.count() > 0);

        // A dataset destroyed under a grid leaves it empty, announced.
        auto *gone = new Dataset(&c);
        gone->setTableName(QStringLiteral("item"));
        gone->open();
        DatasetModel orphan(gone);
        QAbstractItemModelTester orphanTester(&orphan, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy orphanReset(&orphan, &QAbstractItemModel::modelReset);
        QCOMPARE(orphan.rowCount(), 5);
        // Deleting the dataset resets the model once and leaves no rows and no columns.
        delete gone;
        QCOMPARE(orphanReset.count(), 1);
        QCOMPARE(orphan.rowCount(), 0);
        QCOMPARE(orphan.columnCount(), 0);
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
        // The same connection then changes pear on the server, so the pending row can no longer be
        // posted without a conflict.
        ds.setValue(QStringLiteral("qty"), 1);
        c.execute(QStringLiteral("UPDATE item SET qty = 50 WHERE name = 'pear'"));
        ds.setFilter(QStringLiteral("qty > 3")); // not filtered yet: nothing to store
        QCOMPARE(ds.state(), Dataset::State::Edit);
        // setSort posts the pending row first; that post fails, so the sort text stays empty and
        // the state stays Edit.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.setSort(QStringLiteral("name")));
        QCOMPARE(ds.sort(), QString());
        QCOMPARE(ds.state(), Dataset::State::Edit);
        ds.cancel();
        // Something else rebuilds the rows: still in table order.
        ds.setFiltered(true);
        // qty > 3 keeps pear and Apricot, listed in table order because the refused sort was never
        // applied.
        QCOMPARE(column(ds, QStringLiteral("name")), names("pear Apricot"));
    }

    // A row is written only when the dataset can tell it from every other row:
    // a query that leaves out the table's key is read-only, and in a table
    // without a key a row that has a twin is not changed at all (both would be).
    void writesNeedOneRow_data() { addBackendRows(); }
    void writesNeedOneRow()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset items(&c);
        openItems(c, items, backend);
        Dataset noKey(&c);
        // Without id the rows cannot be told apart, so the dataset is read-only.
        noKey.setSql(QStringLiteral("SELECT name, qty FROM dbo.item"));
        noKey.open();
        QVERIFY(!noKey.canModify());
        QVERIFY_THROWS_EXCEPTION(DbError, noKey.edit());

        // dup has no key: the first two rows are identical and the third is unique.
        TestDb::runScript(c, QStringLiteral("CREATE TABLE dup (name varchar(10), qty integer);\n"
                                            "INSERT INTO dup VALUES ('a', 1);\n"
                                            "INSERT INTO dup VALUES ('a', 1);\n"
                                            "INSERT INTO dup VALUES ('b', 2);\n"));
        Dataset dup(&c);
        dup.setTableName(QStringLiteral("dbo.dup"));
        dup.open();
        QVERIFY(dup.canModify());
        // Row 0 is one of the twins; a write matching its values would reach 2 rows, so the post
        // is refused with a message containing that count and no row changes.
        dup.edit();
        dup.setValue(QStringLiteral("qty"), 5);
        try {
            dup.post();
            QFAIL("both twins were written");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("2")), qPrintable(e.message()));
        }
        QCOMPARE(dup.state(), Dataset::State::Edit);
        QCOMPARE(dup.value(QStringLiteral("qty")).toInt(), 5);
        // Both twins still have qty 1 on the server.
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM dup WHERE qty = 1")).toInt(), 2);
        dup.cancel();
        // Deleting a twin is refused the same way; all 3 rows remain.
        QVERIFY_THROWS_EXCEPTION(DbError, dup.remove());
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM dup")).toInt(), 3);
        // The 'b' row is unique, so both its update and its delete go through, leaving the 2
        // twins.
        dup.last();
        dup.edit();
        dup.setValue(QStringLiteral("qty"), 3);
        dup.post();
        dup.remove();
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM dup")).toInt(), 2);
    }

    // An empty text is a value, not NULL: it reads back as empty, and a row
    // whose text was empty can be changed without looking like someone else's edit.
    void emptyTextIsNotNull_data() { addBackendRows(); }
    void emptyTextIsNotNull()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        // Changed through c, outside the dataset; refresh() brings in the empty name.
        c.execute(QStringLiteral("UPDATE item SET name = '' WHERE name = 'pear'"));
        ds.refresh();
        // The value is an empty string that is not null.
        QCOMPARE(ds.value(QStringLiteral("name")), QVariant(QStringLiteral("")));
        QVERIFY(!ds.value(QStringLiteral("name")).toString().isNull());
        ds.edit();
        // pear's read name is empty, so the write must match it as '' and not as NULL to find the
        // row.
        ds.setValue(QStringLiteral("name"), QStringLiteral("梨"));
        ds.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT name FROM item WHERE id = 1")).toString(), QStringLiteral("梨"));

        // Typed empty, stored, and changed again.
        ds.edit();
        // An empty string typed in is stored as '', not NULL, and the row can still be changed
        // afterwards.
        ds.setValue(QStringLiteral("name"), QStringLiteral(""));
        ds.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name = ''")).toInt(), 1);
        ds.edit();
        ds.setValue(QStringLiteral("name"), QStringLiteral("pear"));
        ds.post();
        // Neither NULL nor '' remains in the name column.
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name IS NULL OR name = ''")).toInt(), 0);
    }

    // A text column sorts as text, the way the server orders it, even when
    // some of its values look like numbers; money sorts by value.
    void textSortsAsText_data() { addBackendRows(); }
    void textSortsAsText()
    {
        QFETCH(QString, backend);
        Connection c;
        // No item table here; the code table holds a varchar column with number-like values and a
        // numeric column.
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
        // As text, "010" < "10" < "1x" < "9" character by character, with NULL first.
        QCOMPARE(column(ds, QStringLiteral("code")), names("<null> 010 10 1x 9"));
        ds.setSort(QStringLiteral("amount DESC"));
        // amount descending: 100 (k 5), 10 (k 2), 9.5 (k 1), 1.25 (k 4), and NULL (k 3) last.
        QCOMPARE(column(ds, QStringLiteral("k")), names("5 2 1 4 3"));
    }

    // Catalogs written for SQL Server name tables without regard to case; a
    // table created as "customer" opens and saves as "dbo.Customer" on every backend.
    void tableNamesIgnoreCase_data() { addBackendRows(); }
    void tableNamesIgnoreCase()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        // Created lower case and without a schema; opened below as "dbo.Customer".
        TestDb::runScript(c, QStringLiteral("CREATE TABLE customer (id integer PRIMARY KEY, name varchar(20));\n"
                                            "INSERT INTO customer VALUES (1, 'a');\n"));
        Dataset ds(&c);
        ds.setTableName(QStringLiteral("dbo.Customer"));
        ds.open();
        QCOMPARE(ds.recordCount(), 1);
        QVERIFY(ds.canModify());
        ds.edit();
        ds.setValue(QStringLiteral("name"), QStringLiteral("b"));
        ds.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT name FROM customer")).toString(), QStringLiteral("b"));

        Dataset query(&c);
        // The mixed-case name works inside SQL text too, and the query stays writable.
        query.setSql(QStringLiteral("SELECT * FROM dbo.CUSTOMER WHERE id = :id"));
        query.setParameterValue(QStringLiteral("id"), 1);
        query.open();
        QVERIFY(query.canModify());
        query.edit();
        query.setValue(QStringLiteral("name"), QStringLiteral("c"));
        query.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT name FROM customer")).toString(), QStringLiteral("c"));
    }
};

// Runs the cases with a core application and no GUI.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
