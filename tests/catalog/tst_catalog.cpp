// The catalog DDL on each backend, and the demo company built on it.
#include "catalog/tools/catalogcheck.h"
#include "catalog/catalognames.h"
#include "catalog/catalogrules.h"
#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "dataset/dataset.h"
#include "catalog/tools/demobusiness.h"
#include "catalog/tools/democompany.h"
#include "catalog/detailpagescatalog.h"
#include "sql/procedurecall.h"
#include "catalog/sqlscript.h"
#include "testdb.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

// Tests the catalog DDL scripts, and the demo company built on them, on each backend. Most cases
// run once per backend row named in their data function. Each case opens a fresh TestDb on one
// Connection and builds either the bare catalog with CatalogSchema::create or the demo with
// DemoCompany::create. It then probes the result through plain SQL, the dialect's introspection,
// CatalogCheck, DetailPagesCatalog and Dataset. The scalar helper reads the first column of the
// first row as an int and returns -1 when the query yields no row. tablesIn parses CREATE TABLE
// statements so a backend that never runs here can still be compared with those that do.
int scalar(Connection &c, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q = c.execute(sql, binds);
    return q.next() ? q.value(0).toInt() : -1;
}

/// Table name -> column names, read from the CREATE TABLE statements of a script.
QMap<QString, QStringList> tablesIn(const QString &script, Backend backend)
{
    // Keyed by the captured table name. A QMap keeps keys sorted, so two scripts compare equal
    // whatever order they create their tables in. A second CREATE of the same name replaces the
    // earlier column list.
    QMap<QString, QStringList> tables;
    // Compiled once per process. The optional "dbo." prefix lets "CREATE TABLE dbo.customer (" and
    // "CREATE TABLE customer (" both capture "customer", so SQL Server and the other scripts key
    // their tables alike.
    static const QRegularExpression create(QStringLiteral("^CREATE TABLE (?:dbo\\.)?(\\w+)\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    // Statements come from the same splitter the tests check below: GO batches on SQL Server,
    // semicolons elsewhere.
    for (const QString &statement : SqlScript::split(script, backend)) {
        QStringList lines = statement.split(QLatin1Char('\n'));
        // The pattern is anchored to the first line, but the splitter keeps leading comments
        // attached to the statement that follows. Dropping blank and "--" lines first lets a
        // commented CREATE still match.
        while (!lines.isEmpty() && (lines.first().trimmed().isEmpty() || lines.first().trimmed().startsWith(QLatin1String("--"))))
            lines.removeFirst();
        // value(0) yields an empty string when every line was dropped, which never matches, so
        // such a statement is skipped.
        const QRegularExpressionMatch m = create.match(lines.value(0));
        if (!m.hasMatch())
            continue;
        QStringList columns;
        // Every later line is taken as one column definition, and only its first word is kept.
        for (int i = 1; i < lines.size(); ++i) {
            // For example, `  "Auditing" bit NOT NULL,` trims to `"Auditing" bit NOT NULL,`. Its
            // first word `"Auditing"` becomes Auditing once the quotes are removed on the next
            // line.
            QString first = lines.at(i).trimmed().section(QLatin1Char(' '), 0, 0);
            first.remove(QLatin1Char('"'));
            // Skips blank lines, the closing-parenthesis line and named table constraints, so they
            // are not counted as columns.
            if (first.isEmpty() || first.startsWith(QLatin1Char(')')) || first == QLatin1String("CONSTRAINT"))
                continue;
            columns << first;
        }
        // Columns stay in script order, so the comparisons below also check that the backends
        // declare columns in the same order.
        tables.insert(m.captured(1), columns);
    }
    return tables;
}

// Any name other than "postgres" maps to SQLite.
Backend backendOf(const QString &name)
{
    return name == QLatin1String("postgres") ? Backend::PostgreSQL : Backend::SQLite;
}

} // namespace

// QtTest runs the private slots in declaration order, and each X_data slot supplies the rows for
// X. Slots whose data function calls addBackendRows fetch a "backend" string and repeat per
// backend. The two slots without a data function choose their backend themselves.
class TestCatalog : public QObject
{
    Q_OBJECT

private slots:
    void scriptsSplitIntoStatements_data();
    void scriptsSplitIntoStatements();
    void sqlServerScriptsMatchTheTestedOnes_data();
    void sqlServerScriptsMatchTheTestedOnes();
    void createsEveryTableWithItsColumns_data() { addBackendRows(); }
    void createsEveryTableWithItsColumns();
    void keysProtectLayoutsButNotRights_data() { addBackendRows(); }
    void keysProtectLayoutsButNotRights();
    void detailPagesKeepTheirOrder_data() { addBackendRows(); }
    void detailPagesKeepTheirOrder();
    void refusesExistingCatalogWithoutForce_data() { addBackendRows(); }
    void refusesExistingCatalogWithoutForce();
    void demoCatalogChecksClean_data() { addBackendRows(); }
    void demoCatalogChecksClean();
    void demoMenuServesTheClient_data() { addBackendRows(); }
    void demoMenuServesTheClient();
    void demoRightsFollowTheGroups_data() { addBackendRows(); }
    void demoRightsFollowTheGroups();
    void demoBusinessData_data() { addBackendRows(); }
    void demoBusinessData();
    // Runs on SQLite only: it opens the "sqlite" backend by name.
    void demoRefusesNonEmptyDatabase();
    // Needs a PostgreSQL server and skips itself when TestDb::hasPostgres reports none.
    void queryProceduresRunOnPostgres();
    void demoQueriesRunOnEveryBackend_data() { addBackendRows(); }
    void demoQueriesRunOnEveryBackend();
};

// The backend column is an int because the Backend enum is cast to int when stored and cast back
// in the test.
void TestCatalog::scriptsSplitIntoStatements_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("backend");
    QTest::addColumn<QStringList>("expected");
    // A semicolon inside a "--" comment does not split. The leading comment stays with the CREATE
    // that follows it, the blank line and the trailing comment-only text produce no statement, and
    // the final semicolons are dropped.
    QTest::newRow("semicolons and comments")
        << QStringLiteral("-- a; comment\nCREATE TABLE a (x int);\n\nINSERT INTO a VALUES (1);\n-- tail;\n")
        << int(Backend::SQLite)
        << QStringList{QStringLiteral("-- a; comment\nCREATE TABLE a (x int)"), QStringLiteral("INSERT INTO a VALUES (1)")};
    // Semicolons inside single-quoted and double-quoted text are not separators.
    QTest::newRow("quotes keep semicolons")
        << QStringLiteral("INSERT INTO a VALUES ('x;y', \"q;\");SELECT 1")
        << int(Backend::SQLite)
        << QStringList{QStringLiteral("INSERT INTO a VALUES ('x;y', \"q;\")"), QStringLiteral("SELECT 1")};
    // On PostgreSQL the semicolon inside the $$ body belongs to the function, so the script yields
    // two statements, not three.
    QTest::newRow("dollar quoted body")
        << QStringLiteral("CREATE FUNCTION f() RETURNS int LANGUAGE sql AS $$ SELECT 1; $$;\nSELECT f();")
        << int(Backend::PostgreSQL)
        << QStringList{QStringLiteral("CREATE FUNCTION f() RETURNS int LANGUAGE sql AS $$ SELECT 1; $$"),
                       QStringLiteral("SELECT f()")};
    // Lower-case "go" separates too, the semicolons inside the procedure do not split it, and a
    // batch holding only a comment is dropped. The result is two batches.
    QTest::newRow("GO batches")
        << QStringLiteral("CREATE PROCEDURE p AS\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND\ngo\n-- only a comment\nGO\nSELECT 3\n")
        << int(Backend::SqlServer)
        << QStringList{QStringLiteral("CREATE PROCEDURE p AS\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND"),
                       QStringLiteral("SELECT 3")};
}

void TestCatalog::scriptsSplitIntoStatements()
{
    QFETCH(QString, script);
    QFETCH(int, backend);
    QFETCH(QStringList, expected);
    // Converts the stored int back to Backend and compares the whole list, so count, order and
    // exact text all matter.
    QCOMPARE(SqlScript::split(script, Backend(backend)), expected);
}

void TestCatalog::sqlServerScriptsMatchTheTestedOnes_data()
{
    QTest::addColumn<QString>("kind");
    // The kind names the resource folder, e.g. ":/tavren/catalog/schema/" for the catalog scripts.
    QTest::newRow("catalog") << QStringLiteral("schema");
    QTest::newRow("demo") << QStringLiteral("demo");
}

void TestCatalog::sqlServerScriptsMatchTheTestedOnes()
{
    // No SQL Server runs here: its scripts must at least declare the same tables
    // with the same columns, in the same order, as the scripts the tests run.
    QFETCH(QString, kind);
    const QString base = QStringLiteral(":/tavren/catalog/") + kind + QLatin1Char('/');
    // Not const, because take() below removes an entry before the other backends are compared.
    auto sqlite = tablesIn(SqlScript::resource(base + QStringLiteral("sqlite.sql")), Backend::SQLite);
    // The table that stands in for stored procedures exists on SQLite alone,
    // with the columns its dialect reads.
    if (kind == QLatin1String("schema")) {
        const SqlDialect &lite = SqlDialect::of(Backend::SQLite);
        // take() both returns the procedure table's columns, checked against the dialect's own
        // list, and removes the table. The PostgreSQL and SQL Server maps, which lack it, can then
        // equal the rest.
        QCOMPARE(sqlite.take(lite.procedureTable()), lite.procedureTableColumns());
    }
    const auto postgres = tablesIn(SqlScript::resource(base + QStringLiteral("postgresql.sql")), Backend::PostgreSQL);
    const auto sqlserver = tablesIn(SqlScript::resource(base + QStringLiteral("sqlserver.sql")), Backend::SqlServer);
    // Without this check, scripts that parse to nothing would compare equal and pass.
    QVERIFY(!sqlite.isEmpty());
    // QMap equality compares every key and every column list element by element, order included.
    QCOMPARE(postgres, sqlite);
    QCOMPARE(sqlserver, sqlite);
    if (kind == QLatin1String("schema")) {
        // CatalogSchema is called without a dialect here, and every column it declares must appear
        // in the SQL Server script.
        for (const CatalogSchema::Table &table : CatalogSchema::tables()) {
            for (const QString &column : table.second)
                QVERIFY2(sqlserver.value(table.first).contains(column), qPrintable(table.first + QLatin1Char('.') + column));
        }
    } else {
        // QMap keys come out sorted, so the demo's table names are sorted before comparing.
        QCOMPARE(QStringList(sqlite.keys()), [] { QStringList l = DemoBusiness::tableNames(); l.sort(); return l; }());
        const QString procedures = SqlScript::resource(base + QStringLiteral("sqlserver.sql"));
        // A plain text search: each procedure must be created with exactly "CREATE PROCEDURE dbo."
        // and its name.
        for (const QString &proc : DemoBusiness::procedureNames())
            QVERIFY(procedures.contains(QStringLiteral("CREATE PROCEDURE dbo.") + proc));
    }
    // Every SQL Server batch is one statement.
    for (const QString &batch : SqlScript::split(SqlScript::resource(base + QStringLiteral("sqlserver.sql")), Backend::SqlServer)) {
        // Counts lines beginning with upper-case "CREATE " in multiline mode. A batch with none or
        // with two fails, e.g. a table and a procedure left in one batch after a missing GO.
        QCOMPARE(batch.count(QRegularExpression(QStringLiteral("^CREATE "), QRegularExpression::MultilineOption)), 1);
    }
}

void TestCatalog::createsEveryTableWithItsColumns()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    db.open(c, backend);
    // false means no force; the database is fresh, so nothing is refused.
    CatalogSchema::create(c, false);

    // Uses the dialect-specific table list, unlike the script comparison above.
    for (const CatalogSchema::Table &table : CatalogSchema::tables(c.dialect())) {
        QVERIFY2(c.dialect().tableExists(c, table.first), qPrintable(table.first));
        const QStringList columns = c.dialect().columnNames(c, table.first);
        for (const QString &column : table.second)
            QVERIFY2(columns.contains(column), qPrintable(table.first + QLatin1Char('.') + column));
    }
    // The client appends new caption names into the first column by position.
    QCOMPARE(c.dialect().columnNames(c, QStringLiteral("sys_langle")).value(0), QStringLiteral("ecaption"));
    // The spellings the client depends on, letter for letter.
    QVERIFY(c.dialect().columnNames(c, QStringLiteral("sys_formcontrol")).contains(QStringLiteral("control_heigh")));
    QVERIFY(c.dialect().columnNames(c, QStringLiteral("sys_menuitem")).contains(QStringLiteral("print_name")));
    QVERIFY(c.dialect().columnNames(c, QStringLiteral("sys_detailform")).contains(QStringLiteral("printname")));
    // An empty catalog is a catalog: check finds nothing missing.
    QVERIFY(CatalogCheck::run(c).isEmpty());

    // These checks use pg_tables and PostgreSQL boolean columns, so they run on PostgreSQL alone.
    if (backend == QLatin1String("postgres")) {
        // Everything is in schema dbo (the seven and the optional sys_group,
        // sys_numbering, sys_default, sys_formula and sys_lookup), and the comparisons the client
        // writes for SQL Server work.
        QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'dbo'")), 12);
        // newaddop is left to its default. The count of 1 below needs newaddop<>1 to be true,
        // which under SQL's NULL rules means the default is neither NULL nor 1, while browerop=1
        // must accept a boolean against an integer.
        c.execute(QStringLiteral("INSERT INTO sys_grouppo (group_id, menu_name, browerop) VALUES ('g', 'm', true)"));
        QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM sys_grouppo t1 WHERE t1.browerop=1 AND t1.newaddop<>1")), 1);
        QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM sys_grouppo t1 WHERE t1.newaddop=1")), 0);
    }
}

void TestCatalog::detailPagesKeepTheirOrder()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    db.open(c, backend);
    CatalogSchema::create(c, false);
    // menu_name and caption are bound per row. contact_filed is fixed because only page order is
    // under test.
    const QString page = QStringLiteral("INSERT INTO sys_detailform (menu_name, tabsheetcaption, contact_filed) VALUES (?, ?, 'no')");
    for (const char *caption : {"明細", "收款", "備註"})
        c.execute(page, {QStringLiteral("order"), QString::fromUtf8(caption)});
    // Differs from "order" only by case, and the expected list below has three captions, so
    // pages() must not return this row.
    c.execute(page, {QStringLiteral("Order"), QStringLiteral("other entry")});
    DetailPagesCatalog catalog(c);
    // A freshly created sys_detailform carries the page key that orders the rows.
    QVERIFY(catalog.hasPageKey());
    // Re-reads the pages on every call, so the comparisons after the writes see the current table.
    auto captions = [&] {
        QStringList out;
        for (const DetailPageRow &row : catalog.pages(QStringLiteral("order")))
            out << row.tabsheetcaption;
        return out;
    };
    const QStringList order{QStringLiteral("明細"), QStringLiteral("收款"), QStringLiteral("備註")};
    QCOMPARE(captions(), order);

    // Writing the box names back changes the rows; PostgreSQL then returns a
    // changed row last when nothing orders them, which moved pages and their layouts.
    const QList<DetailPageRow> pages = catalog.pages(QStringLiteral("order"));
    // The rows passed in were read before any write; each write must find its own row through the
    // key it read.
    QVERIFY(catalog.writeScrollBoxName(pages[0], QStringLiteral("ordertab0scroll0")));
    QVERIFY(catalog.writeScrollBoxName(pages[1], QStringLiteral("ordertab1scroll1")));
    QCOMPARE(captions(), order);
    // Page 1 got its name and page 2 kept an empty one, so each write touched a single row.
    QCOMPARE(catalog.pages(QStringLiteral("order"))[1].scrollboxname, QStringLiteral("ordertab1scroll1"));
    QCOMPARE(catalog.pages(QStringLiteral("order"))[2].scrollboxname, QString());

    // A catalog without the key: rows as the server returns them, found by what was read.
    TestDb::runScript(c, QStringLiteral(
        "CREATE TABLE keyless AS SELECT menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset,"
        " scrollboxname, printname FROM sys_detailform;\nDROP TABLE sys_detailform;\n"
        "ALTER TABLE keyless RENAME TO sys_detailform;\n"));
    // The script copies sys_detailform without its key column, drops the original and renames the
    // copy. All four rows are kept, three of them under "order".
    DetailPagesCatalog keyless(c);
    QVERIFY(!keyless.hasPageKey());
    const QList<DetailPageRow> rows = keyless.pages(QStringLiteral("order"));
    QCOMPARE(rows.size(), 3);
    // A null pageId is how a row read from a keyless table shows that it has no key.
    QVERIFY(rows[0].pageId.isNull());
    // Each row is written through the values it was read with. The captions differ, so each write
    // matches one row.
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY(keyless.writeScrollBoxName(rows[i], QStringLiteral("box%1").arg(i)));
    // Three distinct names for the three "order" rows shows that no write overwrote another row's
    // box.
    QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(DISTINCT scrollboxname) FROM sys_detailform WHERE menu_name = 'order'")), 3);
}

void TestCatalog::keysProtectLayoutsButNotRights()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    db.open(c, backend);
    CatalogSchema::create(c, false);

    // parent, class_name and tag are fixed, so the two inserts differ only where the test varies
    // them.
    const QString layout = QStringLiteral("INSERT INTO sys_formcontrol (formcaption, control_name, parent, class_name, tag) "
                                          "VALUES (?, ?, 'ScrollBox1', 'TLabel', 0)");
    c.execute(layout, {QStringLiteral("客戶資料"), QStringLiteral("customerox1cust_no")});
    // A second workstation saving the same control of the same form is refused.
    QVERIFY_THROWS_EXCEPTION(DbError, c.execute(layout, {QStringLiteral("客戶資料"), QStringLiteral("customerox1cust_no")}));
    // The same control name on a different form is accepted, so the uniqueness covers the form
    // caption as well as the control name.
    c.execute(layout, {QStringLiteral("產品資料"), QStringLiteral("customerox1cust_no")});

    // Colours are 32-bit signed: system colours are negative (the window colour
    // 0x80000005), plain ones positive (lime 0x00FF00).
    c.execute(QStringLiteral("INSERT INTO sys_formcontrol (formcaption, control_name, controlcolor) VALUES (?, ?, ?)"),
              {QStringLiteral("客戶資料"), QStringLiteral("Ecustomerox1cust_name"), -2147483643});
    // -2147483643 above is 0x80000005 read as a signed 32-bit int. 0x00FF00 is 65280.
    c.execute(QStringLiteral("INSERT INTO sys_formcontrol (formcaption, control_name, controlcolor) VALUES (?, ?, ?)"),
              {QStringLiteral("客戶資料"), QStringLiteral("Ecustomerox1phone"), 0x00FF00});
    // Reading the negative value back unchanged shows the column keeps the sign rather than
    // wrapping or rejecting it.
    QCOMPARE(scalar(c, QStringLiteral("SELECT controlcolor FROM sys_formcontrol WHERE control_name = ?"),
                    {QStringLiteral("Ecustomerox1cust_name")}), -2147483643);
    QCOMPARE(scalar(c, QStringLiteral("SELECT controlcolor FROM sys_formcontrol WHERE control_name = ?"),
                    {QStringLiteral("Ecustomerox1phone")}), 0x00FF00);

    // The longest names the servers allow: a 128-character column name is registered as a
    // caption key, and its edit box on a form with a 50-character entry name gets a layout row.
    const QString longField = QString(128, QLatin1Char('f'));
    const QString longForm = QString(50, QLatin1Char('m'));
    // 128 'f' characters must fit the caption column.
    c.execute(QStringLiteral("INSERT INTO sys_langle (ecaption) VALUES (?)"), {longField});
    // The control name is "E" plus 50 'm' plus "ll0" plus 128 'f', 182 characters in all. The
    // parent is 50 plus "tab0scroll0", 61 characters, and both must be stored.
    c.execute(QStringLiteral("INSERT INTO sys_formcontrol (formcaption, control_name, parent, datafield) VALUES (?, ?, ?, ?)"),
              {QStringLiteral("長名稱"), QStringLiteral("E") + longForm + QStringLiteral("ll0") + longField,
               longForm + QStringLiteral("tab0scroll0"), longField});

    // The change-password dialog takes any length: a passphrase of a few words is stored.
    c.execute(QStringLiteral("INSERT INTO i_user (loginname, password, username, group_id) VALUES (?, ?, ?, ?)"),
              {QStringLiteral("clerk"), QStringLiteral("我們的倉庫在三樓 correct horse battery"), QStringLiteral("王小明"), QStringLiteral("clerk")});

    // Two rights rows for one group and entry are allowed: they mean "no rights on the form".
    const QString rights = QStringLiteral("INSERT INTO sys_grouppo (group_id, menu_name) VALUES ('clerk', 'customer')");
    // Inserting the identical row twice must not throw.
    c.execute(rights);
    c.execute(rights);
    // Both copies are stored, so no key covers group_id and menu_name.
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM sys_grouppo")), 2);

    // Captions are not unique either: registration only appends.
    c.execute(QStringLiteral("INSERT INTO sys_langle (ecaption) VALUES ('code')"));
    // The duplicate caption is accepted without error.
    c.execute(QStringLiteral("INSERT INTO sys_langle (ecaption) VALUES ('code')"));
}

void TestCatalog::refusesExistingCatalogWithoutForce()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    db.open(c, backend);
    CatalogSchema::create(c, false);
    // A marker row that must survive the refused creation below.
    c.execute(QStringLiteral("INSERT INTO i_user (loginname, password) VALUES ('keep', 'x')"));

    // A try block rather than QVERIFY_THROWS_EXCEPTION, because the message must also mention
    // --force. QFAIL fires if no exception is thrown.
    try {
        CatalogSchema::create(c, false);
        QFAIL("an existing catalog was overwritten without --force");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("--force")), qPrintable(e.message()));
    }
    // The marker row is still there, so the refusal came before anything was dropped or emptied.
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM i_user")), 1);

    // A partial catalog counts as existing too.
    CatalogSchema::dropTable(c, QStringLiteral("sys_data"));
    // With sys_data gone the catalog is incomplete, yet creation without force is still refused.
    QVERIFY_THROWS_EXCEPTION(DbError, CatalogSchema::create(c, false));

    // With force, creation replaces the existing tables: the marker row is gone.
    CatalogSchema::create(c, true);
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM i_user")), 0);
    // The compared lists must match in order: the required tables followed by the optional ones.
    QCOMPARE(CatalogSchema::existingTables(c), CatalogSchema::tableNames(c.dialect()) + CatalogSchema::optionalTableNames());
}

void TestCatalog::demoCatalogChecksClean()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    db.open(c, backend);
    // The demo is created on an empty database, so no force is needed.
    DemoCompany::create(c, false);

    // Texts are collected so a failure prints every finding, not just the count.
    const QList<CatalogFinding> findings = CatalogCheck::run(c);
    QStringList texts;
    for (const CatalogFinding &f : findings)
        texts << f.text;
    QVERIFY2(findings.isEmpty(), qPrintable(texts.join(QLatin1Char('\n'))));
    for (const QString &table : DemoBusiness::tableNames())
        QVERIFY2(c.dialect().tableExists(c, table), qPrintable(table));
    // Procedures are only looked up on PostgreSQL.
    if (backendOf(backend) == Backend::PostgreSQL) {
        for (const QString &proc : DemoBusiness::procedureNames())
            QVERIFY2(c.dialect().procedureExists(c, proc), qPrintable(proc));
    }
}

void TestCatalog::demoMenuServesTheClient()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    db.open(c, backend);
    DemoCompany::create(c, false);

    // One row of sys_menuitem, keyed by menu_name; a duplicate name would replace the earlier
    // entry.
    struct Entry { QString parent; QString caption; QString hint; QString type; int tag; };
    QHash<QString, Entry> entries;
    QSqlQuery q = c.execute(QStringLiteral("SELECT menu_name, parent_menu, menu_caption, menu_hint, form_type, tag FROM sys_menuitem"));
    while (q.next())
        entries.insert(q.value(0).toString(), {q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                                               q.value(4).toString(), q.value(5).toInt()});

    // Every name used as a parent. Entries absent from this set are leaves.
    QSet<QString> parents;
    for (const Entry &e : std::as_const(entries))
        parents.insert(e.parent);
    int deepest = 0;
    QHash<QString, QSet<int>> tagsByParent;
    // Depth counts the steps up to "main": a top-level entry is 1. For "about", p starts at
    // "Help", depth becomes 2, and Help's parent is "main", so the walk stops at 2.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        int depth = 1;
        for (QString p = it->parent; p != QLatin1String("main"); p = entries.value(p).parent)
            ++depth;
        deepest = qMax(deepest, depth);
        // Only leaves must carry a non-blank hint.
        if (!parents.contains(it.key()))
            QVERIFY2(!it->hint.trimmed().isEmpty(), qPrintable(it.key() + QStringLiteral(" has no hint")));
        // operator[] creates an empty set for a new parent. A tag seen twice under one parent
        // fails, while the same tag under different parents is fine.
        QVERIFY2(!tagsByParent[it->parent].contains(it->tag), qPrintable(it.key() + QStringLiteral(" shares its tag")));
        tagsByParent[it->parent].insert(it->tag);
    }
    // The deepest entry is exactly three levels below "main".
    QCOMPARE(deepest, 3);

    // The window list hangs under the top-level entry named exactly "Help"; About lives there.
    QVERIFY(entries.contains(QStringLiteral("Help")));
    QCOMPARE(entries.value(QStringLiteral("Help")).parent, QStringLiteral("main"));
    const Entry about = entries.value(QStringLiteral("about"));
    QCOMPARE(about.parent, QStringLiteral("Help"));
    QCOMPARE(about.caption, QStringLiteral("關於"));
    QCOMPARE(about.type, QStringLiteral("Tf_about"));
    // The dialogs are found again by these captions.
    QCOMPARE(entries.value(QStringLiteral("changepassword")).caption, QStringLiteral("修改密碼"));
    QCOMPARE(entries.value(QStringLiteral("locksystem")).caption, QStringLiteral("系統鎖定"));
    // Every command has a menu entry, and its form_type is not one of the form types.
    for (const QString &command : CatalogRules::commandNames()) {
        QVERIFY2(entries.contains(command), qPrintable(command));
        QVERIFY(!CatalogRules::formTypes().contains(entries.value(command).type));
    }
    // Each form type in CatalogRules is used by at least one entry.
    QSet<QString> types;
    for (const Entry &e : std::as_const(entries))
        types.insert(e.type);
    for (const QString &type : CatalogRules::formTypes())
        QVERIFY2(types.contains(type), qPrintable(type));

    // Sales orders have two pages linked by order_no, and the lines' picker offers products.
    QSqlQuery d = c.execute(QStringLiteral("SELECT tabsheetcaption, contact_filed, fetchdaset, detaildataset FROM sys_detailform WHERE menu_name = ?"),
                            {QStringLiteral("salesorder")});
    // Collects page captions and both selects of each salesorder page.
    QStringList pages;
    QStringList selects;
    while (d.next()) {
        pages << d.value(0).toString();
        // Every salesorder page links to its header through order_no.
        QCOMPARE(d.value(1).toString(), QStringLiteral("order_no"));
        selects << d.value(2).toString() << d.value(3).toString();
    }
    // Both selects of each page run as written on this backend.
    for (const QString &select : std::as_const(selects))
        c.execute(select);
    // Exactly these two captions, in the order the server returned them.
    QCOMPARE(pages, (QStringList{QStringLiteral("訂單明細"), QStringLiteral("收款記錄")}));
    // The line page's picker select is looked up by caption and run. Its first row must offer a
    // product number starting with 'P'.
    QSqlQuery picker = c.execute(QStringLiteral("SELECT fetchdaset FROM sys_detailform WHERE tabsheetcaption = ?"),
                                 {QStringLiteral("訂單明細")});
    QVERIFY(picker.next());
    QSqlQuery offered = c.execute(picker.value(0).toString());
    QVERIFY(offered.next());
    QVERIFY(offered.value(QStringLiteral("prod_no")).toString().startsWith(QLatin1Char('P')));
    // Purchase orders have a single page.
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM sys_detailform WHERE menu_name = ?"), {QStringLiteral("purchaseorder")}), 1);

    // The picker copies each of its columns into the detail field of exactly the same
    // name: a product fills a line's number, name, unit and price (cost on purchases),
    // a payment method fills the payment's method, and no picker touches the link.
    const QMap<QString, QStringList> fills{
        {QStringLiteral("訂單明細"), {QStringLiteral("prod_no"), QStringLiteral("prod_name"), QStringLiteral("unit"), QStringLiteral("price")}},
        {QStringLiteral("收款記錄"), {QStringLiteral("pay_method")}},
        {QStringLiteral("採購明細"), {QStringLiteral("prod_no"), QStringLiteral("prod_name"), QStringLiteral("unit"), QStringLiteral("cost")}}};
    // Reads every detail page of every menu, not just salesorder.
    QSqlQuery pages2 = c.execute(QStringLiteral("SELECT tabsheetcaption, detaildataset, fetchdaset FROM sys_detailform"));
    QList<QStringList> pageRows;
    while (pages2.next())
        pageRows.append({pages2.value(0).toString(), pages2.value(1).toString(), pages2.value(2).toString()});
    // The demo has exactly as many pages as entries in fills, i.e. three.
    QCOMPARE(pageRows.size(), fills.size());
    for (const QStringList &page : std::as_const(pageRows)) {
        // Both selects are executed and only their field names are used.
        const QSqlRecord detail = c.execute(page.at(1)).record();
        const QSqlRecord picker = c.execute(page.at(2)).record();
        QStringList filled;
        // The outer loop walks the picker's columns, so filled follows the picker's column order.
        // A picker column with no same-named detail field is left out.
        for (int i = 0; i < picker.count(); ++i) {
            for (int j = 0; j < detail.count(); ++j) {
                if (detail.fieldName(j) == picker.fieldName(i))
                    filled << picker.fieldName(i);
            }
        }
        // An unknown caption gets an empty list from value(), so a page missing from fills fails
        // unless it fills nothing.
        QCOMPARE(filled, fills.value(page.at(0)));
    }

    // Every column of the demo's business tables has its caption, so no
    // window of the demo shows a bare column name.
    const QStringList tables{QStringLiteral("customer"), QStringLiteral("supplier"), QStringLiteral("product"),
                             QStringLiteral("pay_method"), QStringLiteral("sales_order"),
                             QStringLiteral("sales_order_line"), QStringLiteral("sales_payment"),
                             QStringLiteral("purchase_order"), QStringLiteral("purchase_order_line")};
    QStringList uncaptioned;
    for (const QString &table : tables) {
        // "WHERE 1 = 0" returns no rows, but the record still carries every column name.
        const QSqlRecord columns = c.execute(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table)).record();
        for (int i = 0; i < columns.count(); ++i) {
            // Exactly one case-insensitive match is required, so a duplicated caption is reported
            // just like a missing one.
            if (scalar(c, QStringLiteral("SELECT count(*) FROM sys_langle WHERE lower(ecaption) = lower(?)"),
                       {columns.fieldName(i)})
                != 1)
                uncaptioned << table + u'.' + columns.fieldName(i);
        }
    }
    // Comparing against an empty list makes a failure print the uncaptioned columns.
    QCOMPARE(uncaptioned, QStringList());
}

void TestCatalog::demoRightsFollowTheGroups()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    db.open(c, backend);
    DemoCompany::create(c, false);

    // The rights query the client sends when a form opens, with its two parameters bound.
    const QString sql = QStringLiteral(
        "select t2.username,t1.newaddop,t1.editop,t1.delop,t1.browerop,t1.printop,t1.auditing from sys_grouppo t1,i_user t2"
        " where t1.group_id=t2.group_id and t2.loginname=? and t1.menu_name=?");
    // Returns the six flags as a string of '1'/'0', e.g. "110110" for add, edit, browse and print.
    // When the join does not yield exactly one row it returns "rows:N".
    auto rightsOf = [&](const QString &login, const QString &entry) {
        QSqlQuery q = c.execute(sql, {login, entry});
        QString flags;
        int rows = 0;
        while (q.next()) {
            ++rows;
            // Columns 1 to 6 are the flags; column 0, the user name, is skipped.
            for (int i = 1; i <= 6; ++i)
                flags += q.value(i).toBool() ? QLatin1Char('1') : QLatin1Char('0');
        }
        return rows == 1 ? flags : QStringLiteral("rows:%1").arg(rows);
    };
    // add, edit, delete, browse, print, approve
    QCOMPARE(rightsOf(QStringLiteral("admin"), QStringLiteral("salesorder")), QStringLiteral("111111"));
    QCOMPARE(rightsOf(QStringLiteral("clerk"), QStringLiteral("salesorder")), QStringLiteral("110110"));
    QCOMPARE(rightsOf(QStringLiteral("viewer"), QStringLiteral("salesorder")), QStringLiteral("000110"));
    QCOMPARE(rightsOf(QStringLiteral("viewer"), QStringLiteral("customer")), QStringLiteral("000110"));
    // Purchasing is closed to the viewer group: its entries show greyed out in the demo.
    QCOMPARE(rightsOf(QStringLiteral("viewer"), QStringLiteral("supplier")), QStringLiteral("rows:0"));
    QCOMPARE(rightsOf(QStringLiteral("viewer"), QStringLiteral("purchaseorder")), QStringLiteral("rows:0"));
    // Everyone can leave, lock and change his password: command entries need a
    // right to be enabled. Managing users and backing up are the admin group's alone.
    const QStringList adminOnly{QString(Catalog::Command::users), QString(Catalog::Command::backup)};
    for (const QString &login : {QStringLiteral("admin"), QStringLiteral("clerk"), QStringLiteral("viewer")}) {
        for (const QString &entry : CatalogRules::commandNames()) {
            if (adminOnly.contains(entry) && login != QLatin1String("admin"))
                QVERIFY2(rightsOf(login, entry) == QLatin1String("rows:0"), qPrintable(login + QLatin1Char(' ') + entry));
            else
                QVERIFY2(rightsOf(login, entry).at(3) == QLatin1Char('1'), qPrintable(login + QLatin1Char(' ') + entry));
        }
    }
    // The demo clerk's password equals the login name.
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM i_user WHERE loginname = ? AND password = ?"),
                    {QStringLiteral("clerk"), QStringLiteral("clerk")}), 1);
}

void TestCatalog::demoBusinessData()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    db.open(c, backend);
    DemoCompany::create(c, false);

    for (const QString &table : {QStringLiteral("customer"), QStringLiteral("supplier"), QStringLiteral("product"),
                                 QStringLiteral("sales_order"), QStringLiteral("sales_order_line"),
                                 QStringLiteral("sales_payment"), QStringLiteral("purchase_order"),
                                 QStringLiteral("purchase_order_line")}) {
        // Each name is given as "dbo." plus the table and passed through qualify, so the same text
        // works on every backend.
        const int rows = scalar(c, QStringLiteral("SELECT count(*) FROM ") + c.qualify(QStringLiteral("dbo.") + table));
        // Every listed table holds at least 200 rows.
        QVERIFY2(rows >= 200, qPrintable(table + QStringLiteral(": %1 rows").arg(rows)));
    }
    // Approval: a couple of documents are approved and would be left out of the forms.
    QSqlQuery approved = c.execute(QStringLiteral("SELECT order_no FROM ") + c.qualify(QStringLiteral("dbo.sales_order"))
                                   + QStringLiteral(" WHERE \"Auditing\" = ? ORDER BY order_no"), {true});
    QStringList numbers;
    while (approved.next())
        numbers << approved.value(0).toString();
    // ORDER BY makes the comparison independent of storage order, so the expected list must be in
    // the same ascending order.
    QCOMPARE(numbers, DemoBusiness::approvedSalesOrders());
    QVERIFY(numbers.size() >= 2);
    // The column is spelled with a capital A, which is why the queries quote it as "Auditing".
    QVERIFY(c.dialect().columnNames(c, QStringLiteral("purchase_order")).contains(QStringLiteral("Auditing")));
    QSqlQuery approvedPurchases = c.execute(QStringLiteral("SELECT po_no FROM ") + c.qualify(QStringLiteral("dbo.purchase_order"))
                                            + QStringLiteral(" WHERE \"Auditing\" = ? ORDER BY po_no"), {true});
    numbers.clear();
    while (approvedPurchases.next())
        numbers << approvedPurchases.value(0).toString();
    // Purchases must match their own list of approved numbers in the same way.
    QCOMPARE(numbers, DemoBusiness::approvedPurchaseOrders());
    // Every other document is open: false, never NULL, so the approval filter lists it.
    for (const char *table : {"sales_order", "purchase_order"})
        QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM ") + c.qualify(QStringLiteral("dbo.") + QLatin1String(table))
                               + QStringLiteral(" WHERE \"Auditing\" IS NULL")), 0);

    // Each order's total is the exact sum of its lines.
    QCOMPARE(scalar(c, QStringLiteral(
                 "SELECT count(*) FROM sales_order o WHERE o.total_amount <> "
                 "(SELECT sum(l.amount) FROM sales_order_line l WHERE l.order_no = o.order_no)")), 0);
    // Texts arrive as Chinese, the stamps are set, some products are discontinued.
    QSqlQuery first = c.execute(QStringLiteral("SELECT cust_name, sysuser, sysdate FROM customer WHERE cust_no = ?"),
                                {QStringLiteral("C0001")});
    QVERIFY(first.next());
    // The customer name must contain at least one character in the CJK Unified Ideographs block,
    // U+4E00 to U+9FFF.
    QVERIFY(first.value(0).toString().contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))));
    QVERIFY(!first.value(1).toString().isEmpty());
    QVERIFY(!first.value(2).isNull());
    // At least one product is flagged discontinued.
    QVERIFY(scalar(c, QStringLiteral("SELECT count(*) FROM product WHERE discontinued = ?"), {true}) > 0);
}

void TestCatalog::demoRefusesNonEmptyDatabase()
{
    TestDb db;
    Connection c;
    db.open(c, QStringLiteral("sqlite"));
    // A user table with the same name as a demo table, holding one row that must survive.
    c.execute(QStringLiteral("CREATE TABLE customer (cust_no varchar(10))"));
    c.execute(QStringLiteral("INSERT INTO customer VALUES ('mine')"));
    // Creation without force is refused on a non-empty database.
    QVERIFY_THROWS_EXCEPTION(DbError, DemoCompany::create(c, false));
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM customer")), 1);
    // i_user was never created, so the refusal happened before any catalog table was written.
    QVERIFY(!c.dialect().tableExists(c, QStringLiteral("i_user")));

    // With force the demo replaces the user's customer table, and the "mine" row is gone.
    DemoCompany::create(c, true);
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM customer WHERE cust_no = 'mine'")), 0);
    QVERIFY(CatalogCheck::run(c).isEmpty());
}

void TestCatalog::queryProceduresRunOnPostgres()
{
    if (!TestDb::hasPostgres())
        QSKIP("TAVREN_TEST_PG is not set");
    TestDb db;
    Connection c;
    db.open(c, QStringLiteral("postgres"));
    DemoCompany::create(c, false);

    // keyword, minimum quantity, only active: the text, number and boolean parameters.
    const int all = scalar(c, QStringLiteral("SELECT count(*) FROM dbo.stock_query(?, ?, ?)"), {QString(), 0, false});
    const int active = scalar(c, QStringLiteral("SELECT count(*) FROM dbo.stock_query(?, ?, ?)"), {QString(), 0, true});
    const int pens = scalar(c, QStringLiteral("SELECT count(*) FROM dbo.stock_query(?, ?, ?)"), {QStringLiteral("原子筆"), 0, false});
    QCOMPARE(all, scalar(c, QStringLiteral("SELECT count(*) FROM product")));
    QVERIFY(active < all);
    // Twelve demo products match the keyword.
    QCOMPARE(pens, 12);

    // The query form sees the parameters as on SQL Server: "@" names, text, number, bit.
    const QList<Parameter> params = c.dialect().procedureParameters(c, QStringLiteral("dbo.stock_query"));
    QStringList names;
    for (const Parameter &p : params)
        names << p.name;
    QCOMPARE(names, (QStringList{QStringLiteral("@keyword"), QStringLiteral("@minqty"), QStringLiteral("@onlyactive")}));
    QCOMPARE(params.at(0).type, FieldType::String);
    QCOMPARE(params.at(1).type, FieldType::Integer);
    QCOMPARE(params.at(2).type, FieldType::Boolean);
    // The call statement is built from the reflected parameters and bound with an empty string, 0
    // and true. At least one row must come back.
    QSqlQuery run = c.execute(c.dialect().callStatement(c, QStringLiteral("dbo.sales_by_customer"),
                                                              c.dialect().procedureParameters(c, QStringLiteral("dbo.sales_by_customer"))),
                              {QStringLiteral(""), 0, true});
    QVERIFY(run.next());

    const int customers = scalar(c, QStringLiteral("SELECT count(*) FROM dbo.sales_by_customer(?, ?, ?)"), {QString(), 0, false});
    const int approvedOnly = scalar(c, QStringLiteral("SELECT count(*) FROM dbo.sales_by_customer(?, ?, ?)"), {QString(), 0, true});
    QVERIFY(customers > 100);
    // Approved-only results fall between one and the number of approved sales orders.
    QVERIFY(approvedOnly >= 1 && approvedOnly <= DemoBusiness::approvedSalesOrders().size());
}

// The two query entries answer alike on every database, SQLite's stand-ins
// included, through the procedure dataset the query form uses.
void TestCatalog::demoQueriesRunOnEveryBackend()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    db.open(c, backend);
    DemoCompany::create(c, false);

    // A new Dataset per call. refreshParameters reads the procedure's parameters, and the values
    // are bound by position. values.value(i) gives an invalid QVariant past the end of the list.
    // When names is given, it receives "name:type" pairs joined by spaces.
    const auto rows = [&c](const QString &procedure, const QVariantList &values, QString *names = nullptr) {
        Dataset ds(&c);
        ds.setProcedureName(QStringLiteral("dbo.") + procedure);
        ds.refreshParameters();
        QStringList described;
        for (int i = 0; i < ds.parameters().size(); ++i) {
            const Parameter &p = ds.parameters().at(i);
            described << p.name + QLatin1Char(':') + QString::number(int(p.type));
            ds.setParameterValue(p.name, values.value(i));
        }
        if (names)
            *names = described.join(QLatin1Char(' '));
        ds.open();
        return ds.recordCount();
    };
    QString names;
    // A null minimum quantity must still list every product, the same as minimum 0.
    const int all = rows(QStringLiteral("stock_query"), {QString(), QVariant(), false}, &names);
    QCOMPARE(names, QStringLiteral("@keyword:%1 @minqty:%2 @onlyactive:%3")
                        .arg(int(FieldType::String)).arg(int(FieldType::Integer)).arg(int(FieldType::Boolean)));
    QCOMPARE(all, scalar(c, QStringLiteral("SELECT count(*) FROM product")));
    QVERIFY(rows(QStringLiteral("stock_query"), {QString(), 0, true}) < all);
    QCOMPARE(rows(QStringLiteral("stock_query"), {QStringLiteral("原子筆"), 0, false}), 12);
    // A minimum quantity of 100 leaves some products out.
    QVERIFY(rows(QStringLiteral("stock_query"), {QString(), 100, false}) < all);

    const int customers = rows(QStringLiteral("sales_by_customer"), {QString(), QVariant(), false}, &names);
    QCOMPARE(names, QStringLiteral("@custname:%1 @minamount:%2 @approvedonly:%3")
                        .arg(int(FieldType::String)).arg(int(FieldType::Decimal)).arg(int(FieldType::Boolean)));
    QVERIFY(customers > 100);
    // The decimal amount is passed as the text "0"; binding must still convert it.
    const int approved = rows(QStringLiteral("sales_by_customer"), {QString(), QStringLiteral("0"), true});
    QVERIFY(approved >= 1 && approved <= DemoBusiness::approvedSalesOrders().size());
}

// Builds main without a GUI application. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
