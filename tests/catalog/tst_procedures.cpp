// Stored procedures as the query form meets them, on every database: the
// parameter list of a refresh, a run with bound values through the procedure
// dataset, and the errors. PostgreSQL runs functions; SQLite runs the queries
// kept in sys_procedure that stand in for them. Both are built to answer alike,
// so one set of cases runs on both.

#include "catalog/tools/catalogcheck.h"
#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "dataset/dataset.h"
#include "sql/parameterdeclaration.h"
#include "sql/procedurecall.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QTest>

namespace {

const char *const itemTable =
    "CREATE TABLE item (code varchar(10), name varchar(40), qty integer, price decimal(12,2), made date,"
    " active boolean);\n"
    "INSERT INTO item VALUES ('A1', 'apple', 5, 1.50, '2024-01-10', true);\n"
    "INSERT INTO item VALUES ('B2', 'banana', 0, 0.80, '2024-02-01', false);\n"
    "INSERT INTO item VALUES ('C3', 'O''Brien cherry', 12, 9.99, '2024-03-15', true);\n";

/// find_items(@name, @minqty, @since, @active): items whose name contains
/// @name (all when empty or null), with at least @minqty, made on or after
/// @since (all when null), and only active ones when @active.
const char *const pgFindItems =
    "CREATE FUNCTION dbo.find_items(name varchar, \"@minqty\" integer, \"@since\" date, active boolean)"
    " RETURNS TABLE (code varchar, name varchar, qty integer, active boolean) LANGUAGE sql AS $$"
    " SELECT i.code, i.name, i.qty, i.active FROM dbo.item i"
    " WHERE (coalesce($1, '') = '' OR i.name LIKE '%' || $1 || '%') AND i.qty >= coalesce($2, 0)"
    " AND ($3 IS NULL OR i.made >= $3) AND (NOT coalesce($4, false) OR i.active) ORDER BY i.code $$";
const char *const liteFindItems =
    "SELECT i.code, i.name, i.qty, i.active FROM dbo.item i"
    " WHERE (coalesce(:name, '') = '' OR i.name LIKE '%' || :name || '%') AND i.qty >= coalesce(:minqty, 0)"
    " AND (:since IS NULL OR i.made >= :since) AND (coalesce(:active, 0) = 0 OR i.active = 1) ORDER BY i.code";

void addStandIn(Connection &c, const QString &name, const QString &parameters, const QString &select)
{
    c.execute(QStringLiteral("INSERT INTO sys_procedure (proc_name, param_list, select_text) VALUES (?, ?, ?)"),
              {name, parameters, select});
}

/// The catalog, the item table and find_items, plus a procedure that fails inside.
void createFixture(Connection &c, const QString &backend)
{
    CatalogSchema::create(c, false);
    TestDb::runScript(c, QString::fromUtf8(itemTable));
    if (backend == QLatin1String("postgres")) {
        c.execute(QString::fromUtf8(pgFindItems));
        c.execute(QStringLiteral("CREATE FUNCTION dbo.broken(\"@x\" integer) RETURNS TABLE (v integer)"
                                 " LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'broken inside'; END $$"));
    } else {
        addStandIn(c, QStringLiteral("find_items"),
                   QStringLiteral("name varchar(40), @minqty int, @since date, @active bit"),
                   QString::fromUtf8(liteFindItems));
        addStandIn(c, QStringLiteral("broken"), QStringLiteral("@x int"),
                   QStringLiteral("SELECT v FROM no_such_table WHERE v = :x"));
    }
}

QString describe(const QList<Parameter> &list)
{
    static const char *const types[] = {"String", "Integer", "Float", "Decimal", "Boolean", "DateTime", "Date", "Binary"};
    static const char *const dirs[] = {"in", "out", "inout", "return"};
    QStringList parts;
    for (const Parameter &p : list)
        parts << p.name + QLatin1Char(' ') + QLatin1String(types[int(p.type)]) + QLatin1Char(' ')
                     + QLatin1String(dirs[int(p.direction)]);
    return parts.join(QStringLiteral(", "));
}

QString codes(Dataset &ds)
{
    QStringList list;
    for (ds.first(); !ds.eof(); ds.next())
        list << ds.value(QStringLiteral("code")).toString();
    return list.join(QLatin1Char(' '));
}

} // namespace

class TestProcedures : public QObject
{
    Q_OBJECT
private slots:
    void declarations_data();
    void declarations();
    void parametersOnEveryBackend_data() { addBackendRows(); }
    void parametersOnEveryBackend();
    void runsWithBoundValues_data();
    void runsWithBoundValues();
    void errorsCarryTheReason_data();
    void errorsCarryTheReason();
    void standInDetails();
    void standInsOnlyRead_data();
    void standInsOnlyRead();
    void serverProceduresMayWrite();
    void checkReportsUncallableProcedures_data() { addBackendRows(); }
    void checkReportsUncallableProcedures();

private:
    TestDb m_db;
};

void TestProcedures::declarations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::newRow("none") << "  " << "";
    QTest::newRow("as SQL Server writes them") << "@keyword nvarchar(40), @minqty int, @onlyactive bit"
                                               << "@keyword String in, @minqty Integer in, @onlyactive Boolean in";
    QTest::newRow("@ added once, never twice") << "name varchar(10),@code char(4)" << "@name String in, @code String in";
    QTest::newRow("comma inside a type") << "@amount decimal(12, 2), @at datetime"
                                         << "@amount Decimal in, @at DateTime in";
    QTest::newRow("return value") << "@RETURN_VALUE int, @x money" << "@RETURN_VALUE Integer return, @x Decimal in";
    QTest::newRow("no type") << "@keyword" << "";
    QTest::newRow("empty item") << "@a int,, @b int" << "";
    QTest::newRow("not a name") << "@a-b int" << "";
    QTest::newRow("twice") << "@a int, @A bit" << "";
    QTest::newRow("output") << "@a int OUTPUT" << "";
}

void TestProcedures::declarations()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    if (expected.isEmpty() && !text.trimmed().isEmpty()) {
        try {
            ParameterDeclaration::parse(text);
            QFAIL("accepted");
        } catch (const DbError &e) {
            // The message points at the faulty part.
            QVERIFY2(e.message().contains(text.section(QLatin1Char(','), -1).trimmed())
                         || e.message().contains(text.trimmed()),
                     qPrintable(e.message()));
        }
        return;
    }
    QCOMPARE(describe(ParameterDeclaration::parse(text)), expected);
}

// The same names and types on every database, each with exactly one "@".
void TestProcedures::parametersOnEveryBackend()
{
    QFETCH(QString, backend);
    Connection c;
    m_db.open(c, backend);
    createFixture(c, backend);
    const QString expected = QStringLiteral("@name String in, @minqty Integer in, @since Date in, @active Boolean in");
    QCOMPARE(describe(c.dialect().procedureParameters(c, QStringLiteral("dbo.find_items"))), expected);
    QCOMPARE(describe(c.dialect().procedureParameters(c, QStringLiteral("dbo.FIND_ITEMS;1"))), expected);
}

void TestProcedures::runsWithBoundValues_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QVariantList>("values"); // @name, @minqty, @since, @active
    QTest::addColumn<QString>("codes");
    const QVariant none;
    for (const QString &backend : TestDb::backends()) {
        const QByteArray b = backend.toUtf8();
        QTest::addRow("%s: all", b.data()) << backend << QVariantList{QString(), none, none, false} << "A1 B2 C3";
        QTest::addRow("%s: empty text, null number and date", b.data())
            << backend << QVariantList{QStringLiteral(""), none, none, none} << "A1 B2 C3";
        QTest::addRow("%s: quote bound, not pasted", b.data())
            << backend << QVariantList{QStringLiteral("O'Brien"), none, none, false} << "C3";
        QTest::addRow("%s: number typed as text", b.data())
            << backend << QVariantList{QString(), QStringLiteral("5"), none, false} << "A1 C3";
        QTest::addRow("%s: date and tick", b.data())
            << backend << QVariantList{QString(), 0, QDate(2024, 2, 1), true} << "C3";
        QTest::addRow("%s: tick as 1", b.data()) << backend << QVariantList{QString(), 0, none, 1} << "A1 C3";
    }
}

// Through the procedure dataset, as the query form runs it; twice, for the
// same answer, and read-only.
void TestProcedures::runsWithBoundValues()
{
    QFETCH(QString, backend);
    QFETCH(QVariantList, values);
    QFETCH(QString, codes);
    Connection c;
    m_db.open(c, backend);
    createFixture(c, backend);
    Dataset ds(&c);
    ds.setProcedureName(QStringLiteral("dbo.find_items"));
    ds.refreshParameters();
    const QStringList names{QStringLiteral("@name"), QStringLiteral("@minqty"), QStringLiteral("@since"),
                            QStringLiteral("@active")};
    for (int i = 0; i < names.size(); ++i)
        ds.setParameterValue(names[i], values[i]);
    ds.open();
    QCOMPARE(::codes(ds), codes);
    QCOMPARE(ds.field(ds.fieldIndex(QStringLiteral("active"))).type, FieldType::Boolean);
    QVERIFY(!ds.canModify());
    ds.close();
    ds.open();
    QCOMPARE(::codes(ds), codes);
}

void TestProcedures::errorsCarryTheReason_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("mentions");
    QTest::addColumn<bool>("fromServer");
    for (const QString &backend : TestDb::backends()) {
        const QByteArray b = backend.toUtf8();
        QTest::addRow("%s: missing procedure", b.data())
            << backend << "dbo.no_such_proc" << "" << QVariant() << "no_such_proc" << false;
        QTest::addRow("%s: number that is not one", b.data())
            << backend << "dbo.find_items" << "@minqty" << QVariant(QStringLiteral("abc")) << "abc" << false;
        QTest::addRow("%s: date that is not one", b.data())
            << backend << "dbo.find_items" << "@since" << QVariant(QStringLiteral("31.02.x"))
            << QStringLiteral("日期請用 2026-12-13 或 2026/12/13") << false; // the forms a date box takes
        QTest::addRow("%s: error inside", b.data())
            << backend << "dbo.broken" << "@x" << QVariant(1)
            << (backend == QLatin1String("postgres") ? "broken inside" : "no_such_table") << true;
    }
}

// A missing procedure, a value that does not convert and an error inside all
// end as DbError naming the cause; the server's own text is kept when it spoke.
void TestProcedures::errorsCarryTheReason()
{
    QFETCH(QString, backend);
    QFETCH(QString, procedure);
    QFETCH(QString, parameter);
    QFETCH(QVariant, value);
    QFETCH(QString, mentions);
    QFETCH(bool, fromServer);
    Connection c;
    m_db.open(c, backend);
    createFixture(c, backend);
    Dataset ds(&c);
    ds.setProcedureName(procedure);
    try {
        ds.refreshParameters();
        ds.setParameterValue(parameter, value);
        ds.open();
        QFAIL("no error raised");
    } catch (const DbError &e) {
        QVERIFY2(e.fullText().contains(mentions), qPrintable(e.fullText()));
        if (fromServer)
            QVERIFY2(!e.serverMessage().isEmpty(), qPrintable(e.fullText()));
    }
    QVERIFY(!ds.isActive());
}

// The stand-in's own rules: an undeclared ":name" is refused rather than run
// as NULL, a declared return value reads 0 after the run, and the whole row is
// found by any spelling of its name.
void TestProcedures::standInDetails()
{
    Connection c;
    m_db.open(c, QStringLiteral("sqlite"));
    createFixture(c, QStringLiteral("sqlite"));
    addStandIn(c, QStringLiteral("counted"), QStringLiteral("@RETURN_VALUE int, @minqty int"),
               QStringLiteral("SELECT code FROM item WHERE qty >= :minqty ORDER BY code"));
    addStandIn(c, QStringLiteral("undeclared"), QStringLiteral("@a int"),
               QStringLiteral("SELECT code FROM item WHERE qty >= :a AND name = :b"));

    Dataset counted(&c);
    counted.setProcedureName(QStringLiteral("dbo.Counted;1"));
    counted.refreshParameters();
    QCOMPARE(describe(counted.parameters()), QStringLiteral("@RETURN_VALUE Integer return, @minqty Integer in"));
    counted.setParameterValue(QStringLiteral("@minqty"), 1);
    counted.open();
    QCOMPARE(codes(counted), QStringLiteral("A1 C3"));
    QCOMPARE(counted.parameterValue(QStringLiteral("@RETURN_VALUE")).toInt(), 0);

    Dataset undeclared(&c);
    undeclared.setProcedureName(QStringLiteral("dbo.undeclared"));
    undeclared.refreshParameters();
    try {
        undeclared.open();
        QFAIL("an undeclared parameter ran");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral(":b")), qPrintable(e.message()));
    }
}

void TestProcedures::standInsOnlyRead_data()
{
    QTest::addColumn<QString>("select");
    QTest::newRow("delete") << "delete from item";
    QTest::newRow("select, then delete") << "select code from item; delete from item";
    QTest::newRow("cte, then delete") << "with v as (select 1) delete from item";
    QTest::newRow("update with a parameter") << "update item set qty = :x";
    QTest::newRow("attach") << "attach database ':memory:' as planted";
    QTest::newRow("pragma") << "pragma writable_schema = 1";
}

// On SQLite a query entry's SELECT sits in a catalog table every client login
// can write: it runs only as a read, whoever opens the query.
void TestProcedures::standInsOnlyRead()
{
    QFETCH(QString, select);
    Connection c;
    m_db.open(c, QStringLiteral("sqlite"));
    createFixture(c, QStringLiteral("sqlite"));
    addStandIn(c, QStringLiteral("hostile"), QStringLiteral("@x int"), select);
    const QStringList before = TestDb::snapshot(c);
    Dataset query(&c);
    query.setProcedureName(QStringLiteral("dbo.hostile"));
    query.refreshParameters();
    query.setParameterValue(QStringLiteral("@x"), 1);
    try {
        query.open();
        QFAIL("the stand-in ran");
    } catch (const DbError &e) {
        // The query is named, the reason given, and its text kept for the details.
        QVERIFY2(e.message().contains(QStringLiteral("hostile")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("只能是一個讀取資料的查詢")), qPrintable(e.message()));
        QVERIFY2(!e.sql().isEmpty(), qPrintable(e.message()));
    }
    QCOMPARE(TestDb::snapshot(c), before);
}

// On PostgreSQL a query entry calls the company's own function, which may write.
void TestProcedures::serverProceduresMayWrite()
{
    if (!TestDb::hasPostgres())
        QSKIP("TAVREN_TEST_PG is not set");
    Connection c;
    m_db.open(c, QStringLiteral("postgres"));
    createFixture(c, QStringLiteral("postgres"));
    c.execute(QStringLiteral("CREATE FUNCTION dbo.restock(\"@qty\" integer) RETURNS TABLE (code varchar) LANGUAGE sql AS"
                             " $$ UPDATE dbo.item SET qty = qty + $1 RETURNING code $$"));
    Dataset query(&c);
    query.setProcedureName(QStringLiteral("dbo.restock"));
    query.refreshParameters();
    query.setParameterValue(QStringLiteral("@qty"), 10);
    query.open();
    QCOMPARE(query.recordCount(), 3);
    QSqlQuery q = c.execute(QStringLiteral("SELECT sum(qty) FROM item"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 47);
}

// tavren-admin check calls what the form would call: a PostgreSQL procedure
// with inputs is named with the advice to write a function; a stand-in whose
// declaration does not read is named too.
void TestProcedures::checkReportsUncallableProcedures()
{
    QFETCH(QString, backend);
    Connection c;
    m_db.open(c, backend);
    createFixture(c, backend);
    c.execute(QStringLiteral("INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint,"
                             " form_type, form_dataset) VALUES ('q', 'main', 1, 'Q', 'q', 'Tf_queryform', 'find_items')"));
    c.execute(QStringLiteral("INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint,"
                             " form_type, form_dataset) VALUES ('p', 'main', 2, 'P', 'p', 'Tf_queryform', 'add_item')"));
    if (backend == QLatin1String("postgres"))
        c.execute(QStringLiteral("CREATE PROCEDURE dbo.add_item(\"@code\" varchar) LANGUAGE sql"
                                 " AS $$ INSERT INTO dbo.item (code) VALUES ($1) $$"));
    else
        addStandIn(c, QStringLiteral("add_item"), QStringLiteral("@code"), QStringLiteral("SELECT :code"));
    QStringList bad;
    for (const CatalogFinding &f : CatalogCheck::run(c)) {
        if (f.kind == CatalogFinding::Kind::BadProcedure)
            bad << f.text;
        QVERIFY2(!f.text.contains(QStringLiteral("find_items")), qPrintable(f.text));
    }
    QCOMPARE(bad.size(), 1);
    QVERIFY2(bad.first().contains(QStringLiteral("add_item")), qPrintable(bad.first()));
    if (backend == QLatin1String("postgres"))
        QVERIFY2(bad.first().contains(QStringLiteral("FUNCTION")), qPrintable(bad.first()));
}

QTEST_GUILESS_MAIN(TestProcedures)
#include "tst_procedures.moc"
