// Writing rows back: which rows can be written, optimistic conflicts,
// transactions, Chinese and long text, empty text, table names in another case,
// stored procedures and the SQL Server INSERT text. SQLite and PostgreSQL.

#include "itemfixture.h"
#include "sql/sqlwriter.h"

#include <QSignalSpy>
#include <QTest>

class TestDatasetWriting : public ItemTests
{
    Q_OBJECT

private slots:
    // Clears the platform theme variable once before any test slot runs, so no desktop theme
    // setting reaches the process.
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    // Each _data slot that calls addBackendRows feeds the test a "backend" column, which its
    // QFETCH reads; the test then runs once for each row added.
    void optimisticConflict_data() { addBackendRows(); }
    void optimisticConflict()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        Connection other;
        other.setConnectionString(m_connectionString);
        other.open();
        // A second connection changes the pear row behind the dataset's back. The dataset still
        // holds the qty it read earlier, so the post below must notice that the row no longer
        // matches.
        other.execute(QStringLiteral("UPDATE item SET qty = 99 WHERE name = 'pear'"));

        ds.edit();
        ds.setValue(QStringLiteral("qty"), 6);
        try {
            ds.post();
            QFAIL("the other user's change went unnoticed");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Conflict);
        }
        // A failed post leaves the dataset in Edit with the typed value 6 kept, and the database
        // still holds the other user's 99.
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(ds.value(QStringLiteral("qty")).toInt(), 6);
        QCOMPARE(scalar(c, QStringLiteral("SELECT qty FROM item WHERE name = 'pear'")).toInt(), 99);
        ds.cancel();
        // Cancel must come first: refresh is called from Browse, and after it the current row
        // shows the 99 written by the other connection.
        ds.refresh();
        QCOMPARE(ds.value(QStringLiteral("qty")).toInt(), 99);

        // A change to another column does not conflict; a NULL original is matched as NULL.
        other.execute(QStringLiteral("UPDATE item SET price = 1.75 WHERE name = 'fig'"));
        // Only price changed under the dataset, so a post touching qty and auditing still finds
        // the fig row and succeeds.
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("fig")}));
        ds.edit();
        ds.setValue(QStringLiteral("qty"), 1);
        ds.setValue(QStringLiteral("auditing"), 1);
        ds.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT qty FROM item WHERE name = 'fig'")).toInt(), 1);

        // A row deleted by someone else cannot be deleted again.
        other.execute(QStringLiteral("DELETE FROM item WHERE name = 'kiwi'"));
        // Kiwi is already gone from the table. Deleting it through the dataset finds no row and is
        // reported as a conflict.
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("kiwi")}));
        try {
            ds.remove();
            QFAIL("no conflict");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Conflict);
        }
        // After the failed remove the dataset still counts five rows: kiwi is not dropped locally.
        QCOMPARE(ds.recordCount(), 5);

        // Refresh stays on the same row by its key although the rows before it changed.
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("fig")}));
        other.execute(QStringLiteral("DELETE FROM item WHERE name = 'pear'"));
        QSignalSpy refreshed(&ds, &Dataset::afterRefresh);
        ds.refresh();
        QCOMPARE(refreshed.count(), 1);
        // Five rows, minus kiwi and pear deleted by the other connection, leaves 3. Fig must still
        // be current even though pear, deleted before it, shifts the positions.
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
        // The post runs inside the transaction and is visible to the same connection at once. The
        // rollback then takes it away, and refresh is needed for the dataset to drop the ghost
        // row.
        c.beginTransaction();
        ds.append();
        ds.setValue(QStringLiteral("name"), QStringLiteral("ghost"));
        ds.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name = 'ghost'")).toInt(), 1);
        c.rollback();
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
        again.setSql(QStringLiteral("SELECT name FROM item WHERE name = :name"));
        again.setParameterValue(QStringLiteral("name"), text);
        again.open();
        QCOMPARE(again.recordCount(), 1);
        QCOMPARE(again.value(0).toString(), text);
        // PartialKey matches on a leading part of the value, so a two-character prefix finds the
        // six-character name.
        QVERIFY(ds.locate(QStringLiteral("name"), {QStringLiteral("企業")}, Dataset::PartialKey));

        // Text longer than the store's blocks, between short ones, comes back whole.
        TestDb::runScript(c, QStringLiteral("CREATE TABLE memo (k integer PRIMARY KEY, body text);\n"));
        // 4 characters × 400000 = 1,600,000 characters, placed between the one-character rows 'x'
        // and 'y' to check that neighbouring values stay intact.
        const QString big = QString(QStringLiteral("管理ab")).repeated(400000);
        c.execute(QStringLiteral("INSERT INTO memo VALUES (1, 'x'), (2, ?), (3, 'y')"), {big});
        Dataset memo(&c);
        memo.setSql(QStringLiteral("SELECT body FROM memo ORDER BY k"));
        memo.open();
        // valueAt takes (row, column) without moving the current record; rows come back in k
        // order.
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
        joined.setSql(QStringLiteral("SELECT a.name, b.qty FROM item a JOIN item b ON a.id = b.id"));
        joined.open();
        // A join has no single table to write to. Both canModify and edit refuse it, edit with a
        // State error, and the state stays Browse.
        QVERIFY(!joined.canModify());
        try {
            joined.edit();
            QFAIL("a join was written");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::State);
        }
        QCOMPARE(joined.state(), Dataset::State::Browse);

        Dataset one(&c);
        // The schema-qualified name, the parameter and the ORDER BY must not stop the query being
        // written back; only the computed column "twice" becomes read-only.
        one.setSql(QStringLiteral("SELECT id, name, qty * 2 AS twice FROM dbo.item WHERE qty >= :min ORDER BY name"));
        // The parameter name is given here with its leading colon, unlike the other tests, and
        // must still bind :min.
        one.setParameterValue(QStringLiteral(":min"), 5);
        one.open();
        // Exactly two item rows have qty of 5 or more.
        QCOMPARE(one.recordCount(), 2);
        QVERIFY(one.canModify());
        QVERIFY(one.field(2).readOnly);
        one.edit();
        one.setValue(QStringLiteral("name"), QStringLiteral("apricot"));
        one.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name = 'apricot'")).toInt(), 1);

        // setReadOnly overrides a dataset that could otherwise be modified, and append then
        // throws.
        items.setReadOnly(true);
        QVERIFY(!items.canModify());
        QVERIFY_THROWS_EXCEPTION(DbError, items.append());
    }

    // Has no _data slot, so it runs once and only against PostgreSQL.
    void storedProcedureResult()
    {
        if (!TestDb::hasPostgres())
            QSKIP("procedures need the PostgreSQL server");
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, QStringLiteral("postgres"));
        TestDb::runScript(c, QStringLiteral(
            "CREATE FUNCTION dbo.items_from(minqty integer) RETURNS TABLE(name varchar, qty integer)"
            " AS $$ SELECT name, qty FROM dbo.item WHERE qty >= minqty ORDER BY name $$ LANGUAGE sql;\n"));
        Dataset proc(&c);
        proc.setProcedureName(QStringLiteral("dbo.items_from"));
        // refreshParameters runs before setParameterValue, so that minqty is a known parameter of
        // the function.
        proc.refreshParameters();
        proc.setParameterValue(QStringLiteral("minqty"), 5);
        proc.open();
        QCOMPARE(column(proc, QStringLiteral("name")), names("Apricot pear"));
        QCOMPARE(proc.field(1).type, FieldType::Integer);
        // A function result has no table behind it, so the dataset opens it for reading only.
        QVERIFY(!proc.canModify());
        QVERIFY_THROWS_EXCEPTION(DbError, proc.edit());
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
        noKey.setSql(QStringLiteral("SELECT name, qty FROM dbo.item"));
        noKey.open();
        // The select leaves out id, so no row can be told apart, and the dataset refuses writes
        // even though the table has a key.
        QVERIFY(!noKey.canModify());
        QVERIFY_THROWS_EXCEPTION(DbError, noKey.edit());

        TestDb::runScript(c, QStringLiteral("CREATE TABLE dup (name varchar(10), qty integer);\n"
                                            "INSERT INTO dup VALUES ('a', 1);\n"
                                            "INSERT INTO dup VALUES ('a', 1);\n"
                                            "INSERT INTO dup VALUES ('b', 2);\n"));
        Dataset dup(&c);
        dup.setTableName(QStringLiteral("dbo.dup"));
        dup.open();
        // A table with no key at all still reports canModify; the refusal comes only when the post
        // would match several rows.
        QVERIFY(dup.canModify());
        dup.edit();
        dup.setValue(QStringLiteral("qty"), 5);
        try {
            dup.post();
            QFAIL("both twins were written");
        } catch (const DbError &e) {
            // The first row is one of the two identical ('a', 1) rows. The test only requires that
            // the number 2, the count of matching rows, appears in the message.
            QVERIFY2(e.message().contains(QStringLiteral("2")), qPrintable(e.message()));
        }
        QCOMPARE(dup.state(), Dataset::State::Edit);
        QCOMPARE(dup.value(QStringLiteral("qty")).toInt(), 5);
        // Both twins still hold qty 1, so nothing was written.
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM dup WHERE qty = 1")).toInt(), 2);
        dup.cancel();
        QVERIFY_THROWS_EXCEPTION(DbError, dup.remove());
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM dup")).toInt(), 3);
        // The last row, ('b', 2), is unique, so editing and removing it succeed. This leaves the
        // two twins, for a count of 2.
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
        // The change goes straight through the connection, so refresh is needed before the dataset
        // shows the empty name.
        c.execute(QStringLiteral("UPDATE item SET name = '' WHERE name = 'pear'"));
        ds.refresh();
        QCOMPARE(ds.value(QStringLiteral("name")), QVariant(QStringLiteral("")));
        // The value must be an empty, non-null QString, not a null one, which would stand for SQL
        // NULL.
        QVERIFY(!ds.value(QStringLiteral("name")).toString().isNull());
        ds.edit();
        ds.setValue(QStringLiteral("name"), QStringLiteral("梨"));
        ds.post();
        // The pear row is the one with id 1. Posting over an empty original must find it and not
        // report a conflict.
        QCOMPARE(scalar(c, QStringLiteral("SELECT name FROM item WHERE id = 1")).toString(), QStringLiteral("梨"));

        // Typed empty, stored, and changed again.
        ds.edit();
        ds.setValue(QStringLiteral("name"), QStringLiteral(""));
        ds.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name = ''")).toInt(), 1);
        ds.edit();
        ds.setValue(QStringLiteral("name"), QStringLiteral("pear"));
        ds.post();
        // Neither a NULL nor an empty name is left, so the last post wrote over the empty text
        // instead of failing to match it.
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name IS NULL OR name = ''")).toInt(), 0);
    }

    // Catalogs written for SQL Server name tables without regard to case; a
    // table created as "customer" opens and saves as "dbo.Customer" on every backend.
    void tableNamesIgnoreCase_data() { addBackendRows(); }
    void tableNamesIgnoreCase()
    {
        QFETCH(QString, backend);
        Connection c;
        // Opens the bare connection through m_db rather than openItems, since this test creates
        // its own table.
        m_db.open(c, backend);
        TestDb::runScript(c, QStringLiteral("CREATE TABLE customer (id integer PRIMARY KEY, name varchar(20));\n"
                                            "INSERT INTO customer VALUES (1, 'a');\n"));
        Dataset ds(&c);
        // The table was created as lower-case "customer" and is named here with a schema prefix
        // and a capital C.
        ds.setTableName(QStringLiteral("dbo.Customer"));
        ds.open();
        QCOMPARE(ds.recordCount(), 1);
        QVERIFY(ds.canModify());
        ds.edit();
        ds.setValue(QStringLiteral("name"), QStringLiteral("b"));
        ds.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT name FROM customer")).toString(), QStringLiteral("b"));

        Dataset query(&c);
        // Upper-case table name and SELECT * in free SQL; the query must still be recognised as a
        // single writable table.
        query.setSql(QStringLiteral("SELECT * FROM dbo.CUSTOMER WHERE id = :id"));
        query.setParameterValue(QStringLiteral("id"), 1);
        query.open();
        QVERIFY(query.canModify());
        query.edit();
        query.setValue(QStringLiteral("name"), QStringLiteral("c"));
        query.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT name FROM customer")).toString(), QStringLiteral("c"));
    }

    // SQL Server does not run here, so the INSERT it gets is checked as text. It
    // must read the new row back without an OUTPUT clause (refused on tables
    // with triggers) and bind every value.
    void insertStatementText_data()
    {
        QTest::addColumn<int>("backend");
        // For example, "id:ka" is a key column filled by the server, and "name:" is a plain
        // column.
        QTest::addColumn<QString>("table");  // name:flags, flags k = key, a = filled by the server
        QTest::addColumn<QString>("values"); // per field: a value, or - for none
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("binds");
        const int ss = int(Backend::SqlServer);
        // Only name has a value, so only name is inserted; the auto key is read back through
        // SCOPE_IDENTITY, which needs no bind.
        QTest::newRow("identity key") << ss << "id:ka name: qty:" << "- pear -"
            << "INSERT INTO [dbo].[orders] ([name]) VALUES (?); SELECT [id], [name], [qty] FROM [dbo].[orders]"
               " WHERE [id] = SCOPE_IDENTITY()"
            << "pear";
        // No field has a value, so no column list is written and nothing is bound: the binds are
        // an empty string.
        QTest::newRow("identity, all defaults") << ss << "id:ka qty:" << "- -"
            << "INSERT INTO [dbo].[orders] DEFAULT VALUES; SELECT [id], [qty] FROM [dbo].[orders]"
               " WHERE [id] = SCOPE_IDENTITY()"
            << "";
        // A composite key with no server value is read back by binding the key values a second
        // time, which makes five binds in all.
        QTest::newRow("typed key") << ss << "code:k part:k label:" << "A 企業 x"
            << "INSERT INTO [dbo].[orders] ([code], [part], [label]) VALUES (?, ?, ?); SELECT [code], [part], [label]"
               " FROM [dbo].[orders] WHERE [code] = ? AND [part] = ?"
            << "A|企業|x|A|企業";
        // The key has no value and is not marked a, so the row cannot be found again and no SELECT
        // follows.
        QTest::newRow("key from a default") << ss << "guid:k label:" << "- x"
            << "INSERT INTO [dbo].[orders] ([label]) VALUES (?)" << "x";
        QTest::newRow("no key") << ss << "label: n:" << "x -" << "INSERT INTO [dbo].[orders] ([label]) VALUES (?)" << "x";
        QTest::newRow("postgres") << int(Backend::PostgreSQL) << "id:ka name:" << "- pear"
            << "INSERT INTO \"dbo\".\"orders\" (\"name\") VALUES (?) RETURNING \"id\", \"name\"" << "pear";
        // For SQLite the "dbo." schema is dropped from the table name, while PostgreSQL keeps it.
        QTest::newRow("sqlite") << int(Backend::SQLite) << "id:ka name:" << "- pear"
            << "INSERT INTO \"orders\" (\"name\") VALUES (?) RETURNING \"id\", \"name\"" << "pear";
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
        for (int i = 0; i < specs.size(); ++i) {
            Field f;
            f.name = specs[i].section(QLatin1Char(':'), 0, 0);
            f.primaryKey = specs[i].section(QLatin1Char(':'), 1).contains(QLatin1Char('k'));
            f.autoValue = specs[i].section(QLatin1Char(':'), 1).contains(QLatin1Char('a'));
            fields << f;
            // "-" gives a null QVariant and marks the field unchanged; any other text becomes a
            // string value and marks it changed.
            row << (given[i] == QLatin1String("-") ? QVariant() : QVariant(given[i]));
            changed << (given[i] != QLatin1String("-"));
        }
        // Every field is passed true in the writer's per-field flag vector.
        const SqlWriter writer(Backend(backend), QStringLiteral("dbo.orders"), fields, QVector<bool>(fields.size(), true));
        const SqlWriter::Statement st = writer.insertStatement(row, changed);
        QCOMPARE(st.sql, sql);
        QStringList bound;
        for (const QVariant &v : st.values)
            bound << v.toString();
        // Bound values are joined with '|' so they compare to the binds column; no values gives
        // the empty string.
        QCOMPARE(bound.join(QLatin1Char('|')), binds);
        QVERIFY(!st.sql.contains(QStringLiteral("OUTPUT")));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDatasetWriting)
#include "tst_datasetwriting.moc"
