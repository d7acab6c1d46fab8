// SQL text read from the catalog (a page's lines, a picker's rows, a SQLite
// query entry) runs as exactly one statement that can only read. Each hostile
// text is refused and the database is compared whole before and after; the
// server's own guard (SQLite's read-only test and authorizer, PostgreSQL's
// read-only transaction) is tried with the text rule switched off, so that
// each layer is seen to hold by itself. Ordinary selects still open.

#include "sql/connection.h"
#include "dataset/dataset.h"
#include "sql/postgresdialect.h"
#include "sql/sqlitedialect.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace {

bool postgres(const QString &backend)
{
    return backend == QLatin1String("postgres");
}

/// Everything a hostile text could change (TestDb::snapshot()), and the
/// sequence PostgreSQL's nextval() moves.
QStringList snapshot(Connection &c, const QString &backend)
{
    QStringList out = TestDb::snapshot(c);
    if (postgres(backend)) {
        QSqlQuery q = c.execute(QStringLiteral("SELECT last_value, is_called FROM victim_seq"));
        while (q.next())
            out << q.value(0).toString() + q.value(1).toString();
    }
    return out;
}

/// The dialect of \a backend with the text rule switched off: what the
/// server's own guard does with a text that got past it.
class PermissiveSqlite : public SqliteDialect
{
public:
    QString readOnlyRefusal(const QString &) const override { return QString(); }
};

class PermissivePostgres : public PostgresDialect
{
public:
    QString readOnlyRefusal(const QString &) const override { return QString(); }
};

} // namespace

class TestCatalogSql : public QObject
{
    Q_OBJECT

    TestDb m_db;

    void openVictim(Connection &c, const QString &backend)
    {
        m_db.open(c, backend);
        c.execute(QStringLiteral("CREATE TABLE victim (id integer PRIMARY KEY, name varchar(20))"));
        if (postgres(backend))
            c.execute(QStringLiteral("CREATE SEQUENCE victim_seq"));
        for (int i = 1; i <= 3; ++i)
            c.execute(QStringLiteral("INSERT INTO victim (id, name) VALUES (?, ?)"), {i, QStringLiteral("n%1").arg(i)});
    }

private slots:
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    // The rule every product shares, and SQL Server's words, on the text alone.
    void textRule_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused");
        struct Case { Backend backend; const char *sql; bool refused; };
        const Case cases[] = {
            {Backend::SQLite, "select * from victim", false},
            {Backend::SQLite, "  -- lines\n  SELECT * FROM victim;", false},
            {Backend::SQLite, "select * from victim;  ; -- nothing after", false},
            {Backend::SQLite, "(select 1)", false},
            {Backend::SQLite, "with v as (select 1 as x) select x from v", false},
            {Backend::SQLite, "select 'a;b; delete from victim' as t /* ; drop table victim */", false},
            {Backend::SQLite, "select * from victim where name = :name", false},
            {Backend::SQLite, "", true},
            {Backend::SQLite, " ; -- only a comment", true},
            {Backend::SQLite, "delete from victim", true},
            {Backend::SQLite, "select 1; delete from victim", true},
            {Backend::SQLite, "pragma writable_schema = 1", true},
            {Backend::SQLite, "attach database 'x.db' as x", true},
            {Backend::SQLite, "begin; select 1", true},
            {Backend::SQLite, "vacuum into '/tmp/copy.db'", true},
            {Backend::SQLite, "selected from x", true},
            {Backend::PostgreSQL, "select * from dbo.victim", false},
            {Backend::PostgreSQL, "select $$;$$ as semicolon", false},
            {Backend::PostgreSQL, "select * from victim; create table dbo.x(x int)", true},
            {Backend::PostgreSQL, "commit; create table planted (x int); create role planted; select 1", true},
            {Backend::PostgreSQL, "select 1; do $$ begin execute 'drop table victim'; end $$", true},
            {Backend::PostgreSQL, "/* /* nested */ ; delete from victim; /* */ */ select 1", true},
            {Backend::PostgreSQL, "call dbo.anything()", true},
            {Backend::SqlServer, "select * from dbo.victim with (nolock) where name like 'set%'", false},
            {Backend::SqlServer, "select [delete], \"update\" from victim -- exec here is a comment", false},
            {Backend::SqlServer, "select * from victim order by id offset 1 rows fetch next 1 rows only", false},
            {Backend::SqlServer, "with v as (select id from victim) select * from v", false},
            {Backend::SqlServer, "select @@rowcount, sp_executesql_count from victim", false},
            {Backend::SqlServer, "select * into copy from victim", true},
            {Backend::SqlServer, "select 1 delete from victim", true},
            {Backend::SqlServer, "select 1 exec xp_cmdshell 'calc'", true},
            {Backend::SqlServer, "select 1 EXECUTE('drop table victim')", true},
            {Backend::SqlServer, "select * from openrowset('SQLNCLI', 'x', 'select 1')", true},
            {Backend::SqlServer, "select * from OpenQuery(remote, 'select 1')", true},
            {Backend::SqlServer, "select * from opendatasource('SQLNCLI', 'x').db.dbo.t", true},
            {Backend::SqlServer, "with v as (select id from victim) delete from victim where id in (select id from v)", true},
            {Backend::SqlServer, "with v as (select 1 x) update victim set name = 'x'", true},
            {Backend::SqlServer, "select 1 create table x (x int)", true},
            {Backend::SqlServer, "select 1 drop table victim", true},
            {Backend::SqlServer, "select 1 truncate table victim", true},
            {Backend::SqlServer, "select 1 merge victim using x on 1=1 when matched then delete;", true},
            {Backend::SqlServer, "select 1 grant control to public", true},
            {Backend::SqlServer, "select 1 commit", true},
            {Backend::SqlServer, "select 1 shutdown", true},
            {Backend::SqlServer, "select 1 declare @x int set @x = 1", true},
            {Backend::SqlServer, "select 1 waitfor delay '00:10'", true},
        };
        for (const Case &c : cases)
            QTest::addRow("%s: %s", qPrintable(SqlDialect::of(c.backend).displayName()),
                          qPrintable(QString::fromUtf8(c.sql).simplified()))
                << int(c.backend) << QString::fromUtf8(c.sql) << c.refused;
    }

    void textRule()
    {
        QFETCH(int, backend);
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        const QString refusal = SqlDialect::of(Backend(backend)).readOnlyRefusal(sql);
        QVERIFY2(refusal.isEmpty() != refused, qPrintable(refusal));
    }

    // Each hostile text opened as the client opens a catalog text: refused,
    // the text kept as the statement, and the database exactly as it was.
    void hostileTextsChangeNothing_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("sql");
        struct Case { const char *backend; const char *name; const char *sql; };
        const Case cases[] = {
            {"", "second statement", "select * from victim; create table planted (x int)"},
            {"", "delete", "delete from victim"},
            {"", "update", "update victim set name = 'x'"},
            {"", "ddl", "create table planted (x int)"},
            {"", "drop", "drop table victim"},
            {"", "commit first", "commit; create table planted (x int); select 1"},
            {"", "lines then delete", "select * from victim;\ndelete from victim;"},
            {"sqlite", "cte then delete", "with v as (select 1) delete from victim"},
            {"sqlite", "cte then insert", "with v as (select 9, 'x') insert into victim select * from v"},
            {"sqlite", "attach", "attach database ':memory:' as planted"},
            {"sqlite", "pragma", "pragma writable_schema = 1"},
            {"sqlite", "select then attach", "select 1; attach database ':memory:' as planted"},
            {"postgres", "cte with delete", "with d as (delete from victim returning *) select count(*) from d"},
            {"postgres", "cte with update", "with d as (update victim set name = 'x' returning id) select * from d"},
            {"postgres", "sequence", "select nextval('victim_seq')"},
            {"postgres", "role", "commit; create role planted superuser; select 1"},
            {"postgres", "function body", "select 1; do $$ begin create table planted (x int); end $$"},
        };
        for (const QString &backend : TestDb::backends()) {
            for (const Case &c : cases) {
                if (*c.backend && backend != QLatin1String(c.backend))
                    continue;
                QTest::addRow("%s: %s", qPrintable(backend), c.name) << backend << QString::fromUtf8(c.sql);
            }
        }
    }

    void hostileTextsChangeNothing()
    {
        QFETCH(QString, backend);
        QFETCH(QString, sql);
        Connection c;
        openVictim(c, backend);
        const QStringList before = snapshot(c, backend);
        Dataset lines(&c);
        lines.setCatalogSql(sql);
        try {
            lines.open();
            QFAIL("the text was run");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("只能是一個讀取資料的查詢")), qPrintable(e.fullText()));
            QVERIFY2(!e.sql().isEmpty(), "the text is kept for the details");
        }
        QVERIFY(!lines.isActive());
        QVERIFY(!c.inTransaction());
        QCOMPARE(snapshot(c, backend), before);
        // The connection goes on as before: no read-only transaction is left open.
        c.execute(QStringLiteral("INSERT INTO victim (id, name) VALUES (9, 'ok')"));
        QSqlQuery q = c.execute(QStringLiteral("SELECT count(*) FROM victim"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 4);
    }

    // The server's guard alone, the text rule switched off: SQLite's read-only
    // test and authorizer, PostgreSQL's read-only transaction.
    void serverGuardHolds_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("sql");
        struct Case { const char *backend; const char *name; const char *sql; };
        const Case cases[] = {
            {"sqlite", "delete", "delete from victim"},
            {"sqlite", "ddl", "create table planted (x int)"},
            {"sqlite", "cte then delete", "with v as (select 1) delete from victim"},
            {"sqlite", "attach", "attach database ':memory:' as planted"},
            {"sqlite", "detach", "detach database main"},
            {"sqlite", "pragma", "pragma writable_schema = 1"},
            {"sqlite", "pragma read", "pragma table_info(victim)"},
            {"sqlite", "begin", "begin immediate"},
            {"sqlite", "savepoint", "savepoint planted"},
            {"postgres", "delete", "delete from victim"},
            {"postgres", "ddl", "create table planted (x int)"},
            {"postgres", "role", "create role planted superuser"},
            {"postgres", "cte with delete", "with d as (delete from victim returning *) select count(*) from d"},
            {"postgres", "sequence", "select nextval('victim_seq')"},
        };
        for (const QString &backend : TestDb::backends()) {
            for (const Case &c : cases) {
                if (backend == QLatin1String(c.backend))
                    QTest::addRow("%s: %s", qPrintable(backend), c.name) << backend << QString::fromUtf8(c.sql);
            }
        }
    }

    void serverGuardHolds()
    {
        QFETCH(QString, backend);
        QFETCH(QString, sql);
        Connection c;
        openVictim(c, backend);
        const QStringList before = snapshot(c, backend);
        static const PermissiveSqlite sqlite;
        static const PermissivePostgres pg;
        const SqlDialect &dialect = postgres(backend) ? static_cast<const SqlDialect &>(pg) : sqlite;
        try {
            dialect.executeReadOnly(c, sql, {});
            dialect.endReadOnly(c);
            QFAIL("the statement ran");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("只能是一個讀取資料的查詢")), qPrintable(e.fullText()));
        }
        QCOMPARE(snapshot(c, backend), before);
        // The guard is gone again: the program's own statements write as before.
        c.runInWriteTransaction([&] { c.execute(QStringLiteral("DELETE FROM victim WHERE id = 1")); });
        QSqlQuery q = c.execute(QStringLiteral("SELECT count(*) FROM victim"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    // Ordinary selects still open, with parameters, a trailing ";" and comments.
    void readsStillOpen_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("rows");
        for (const QString &backend : TestDb::backends()) {
            QTest::addRow("%s: select", qPrintable(backend)) << backend << QStringLiteral("select * from dbo.victim") << 3;
            QTest::addRow("%s: trailing semicolon", qPrintable(backend))
                << backend << QStringLiteral("-- the lines\nselect * from victim where id > 1; -- done") << 2;
            QTest::addRow("%s: with", qPrintable(backend))
                << backend << QStringLiteral("with v as (select id, name from victim) select * from v where id = 3;") << 1;
            QTest::addRow("%s: parameter", qPrintable(backend))
                << backend << QStringLiteral("select * from victim where name = :name") << 1;
        }
    }

    void readsStillOpen()
    {
        QFETCH(QString, backend);
        QFETCH(QString, sql);
        QFETCH(int, rows);
        Connection c;
        openVictim(c, backend);
        Dataset lines(&c);
        lines.setCatalogSql(sql);
        if (sql.contains(QLatin1String(":name")))
            lines.setParameterValue(QStringLiteral("name"), QStringLiteral("n2"));
        lines.open();
        QCOMPARE(lines.recordCount(), rows);
        lines.refresh();
        QCOMPARE(lines.recordCount(), rows);
        QVERIFY(!c.inTransaction());
        // Rows of one table are written back like any table's rows.
        if (!sql.startsWith(QLatin1String("select * from dbo.victim")))
            return;
        QVERIFY(lines.canModify());
        lines.first();
        lines.edit();
        lines.setValue(QStringLiteral("name"), QStringLiteral("changed"));
        lines.post();
        QSqlQuery q = c.execute(QStringLiteral("SELECT count(*) FROM victim WHERE name = 'changed'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(!c.inTransaction());
    }

    // PostgreSQL: a catalog read never runs inside a transaction that may have
    // written; the transaction is left as it was. Elsewhere the read is held
    // read-only by itself and may run there.
    void neverInsideWriteTransaction_data() { addBackendRows(); }
    void neverInsideWriteTransaction()
    {
        QFETCH(QString, backend);
        Connection c;
        openVictim(c, backend);
        Dataset lines(&c);
        lines.setCatalogSql(QStringLiteral("select * from victim"));
        c.beginWriteTransaction();
        c.execute(QStringLiteral("INSERT INTO victim (id, name) VALUES (4, 'held')"));
        if (postgres(backend)) {
            QVERIFY_THROWS_EXCEPTION(DbError, lines.open());
            QVERIFY(c.inTransaction());
        } else {
            lines.open();
            QCOMPARE(lines.recordCount(), 4);
        }
        c.rollback();
        QSqlQuery q = c.execute(QStringLiteral("SELECT count(*) FROM victim"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 3);
    }

    // What a catalog read costs in waits for the server: no more than a plain
    // read. On PostgreSQL the read-only transaction's begin goes with the
    // statement and its end with the next statement sent; SQLite needs nothing.
    void statementsPerRead_data() { addBackendRows(); }
    void statementsPerRead()
    {
        QFETCH(QString, backend);
        Connection c;
        openVictim(c, backend);
        Dataset lines(&c);
        lines.setCatalogSql(QStringLiteral("select * from victim"));
        Dataset plain(&c);
        plain.setSql(QStringLiteral("select * from victim"));
        // The table's stored name is remembered from a first read, as in a session.
        Dataset first(&c);
        first.setSql(QStringLiteral("select * from victim"));
        first.open();
        c.forgetTableInfo();
        c.resetStatementCount();
        plain.open();
        const qint64 plainCount = c.roundTripCount();
        c.resetStatementCount();
        // Both reads ask for the table's columns, which the connection would
        // otherwise remember from the first.
        c.forgetTableInfo();
        lines.open();
        QCOMPARE(c.roundTripCount(), plainCount);
        // The end of the read-only transaction went with the next statement.
        QVERIFY(!c.inTransaction());
        c.execute(QStringLiteral("INSERT INTO victim (id, name) VALUES (10, 'after')"));
        QCOMPARE(c.roundTripCount(), plainCount + 1);
    }
};

QTEST_GUILESS_MAIN(TestCatalogSql)
#include "tst_catalogsql.moc"
