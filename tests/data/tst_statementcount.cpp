// What the connection sends: each way a statement reaches the server counts
// one, and a table's column information is asked once until something may
// have changed it. On SQLite and the private PostgreSQL server.

#include "sql/connection.h"
#include "dataset/dataset.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>

using ConnectionAction = std::function<void(Connection &)>;
Q_DECLARE_METATYPE(ConnectionAction)

namespace {

QStringList names(const QVector<ColumnInfo> &columns)
{
    QStringList out;
    for (const ColumnInfo &c : columns)
        out << c.name.toLower();
    return out;
}

/// How many of \a sent read a table's columns.
int columnReads(const QStringList &sent)
{
    return int(std::count_if(sent.cbegin(), sent.cend(), [](const QString &sql) {
        return sql.contains(QLatin1String("pragma_table_info(?)")) || sql.contains(QLatin1String("pg_attrdef"));
    }));
}

/// Statements \a action sends on \a c, by their texts.
QStringList sentBy(Connection &c, const std::function<void()> &action)
{
    QStringList texts;
    const auto seen = QObject::connect(&c, &Connection::statementSent, [&](const QString &sql) { texts << sql; });
    const qint64 before = c.statementCount();
    action();
    QObject::disconnect(seen);
    // The signal and the counter tell the same story.
    if (c.statementCount() - before != texts.size())
        texts << QStringLiteral("count and signal disagree");
    return texts;
}

} // namespace

class TestStatementCount : public QObject
{
    Q_OBJECT
private slots:
    void eachPathCountsOne_data();
    void eachPathCountsOne();
    void tableInfoReadOnce_data() { addBackendRows(); }
    void tableInfoReadOnce();
    void secondDatasetOpenReadsNoColumns_data() { addBackendRows(); }
    void secondDatasetOpenReadsNoColumns();

private:
    void openItems(Connection &c, const QString &backend);
    TestDb m_db;
};

void TestStatementCount::openItems(Connection &c, const QString &backend)
{
    m_db.open(c, backend);
    c.execute(QStringLiteral("CREATE TABLE items (id integer PRIMARY KEY, name varchar(20))"));
    c.execute(QStringLiteral("INSERT INTO items (id, name) VALUES (1, 'one')"));
}

void TestStatementCount::eachPathCountsOne_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<ConnectionAction>("action");
    QTest::addColumn<int>("statements");
    const QList<std::tuple<const char *, ConnectionAction, int>> cases{
        {"execute without values", [](Connection &c) { c.execute(QStringLiteral("SELECT name FROM items")); }, 1},
        {"execute with values",
         [](Connection &c) { c.execute(QStringLiteral("SELECT name FROM items WHERE id = ?"), {1}); }, 1},
        {"named values",
         [](Connection &c) { c.executeNamed(QStringLiteral("SELECT name FROM items WHERE id = :id"), {{QStringLiteral("id"), 1}}); },
         1},
        {"a failing statement", [](Connection &c) {
             try {
                 c.execute(QStringLiteral("SELECT nothing FROM items"));
             } catch (const DbError &) {
             }
             if (c.inTransaction())
                 c.rollback();
         }, 2}, // the statement and the probe that tells a dead server from a wrong statement
        {"begin and commit", [](Connection &c) { c.beginTransaction(); c.commit(); }, 2},
        {"begin and rollback", [](Connection &c) { c.beginTransaction(); c.rollback(); }, 2},
        {"a transaction's work",
         [](Connection &c) {
             c.runInTransaction([&] { c.execute(QStringLiteral("UPDATE items SET name = ? WHERE id = ?"), {QStringLiteral("uno"), 1}); });
         },
         3},
        {"a prepared query run by its holder",
         [](Connection &c) {
             QSqlQuery q = c.newQuery();
             q.prepare(QStringLiteral("SELECT name FROM items WHERE id = ?"));
             for (int id : {1, 2}) {
                 q.bindValue(0, id);
                 c.run(q);
             }
         },
         2},
    };
    for (const QString &backend : TestDb::backends()) {
        for (const auto &[name, action, statements] : cases)
            QTest::addRow("%s %s", qPrintable(backend), name) << backend << action << statements;
    }
}

void TestStatementCount::eachPathCountsOne()
{
    QFETCH(QString, backend);
    QFETCH(ConnectionAction, action);
    QFETCH(int, statements);
    Connection c;
    openItems(c, backend);
    const QStringList sent = sentBy(c, [&] { action(c); });
    QCOMPARE(sent.size(), statements);
    c.resetStatementCount();
    QCOMPARE(c.statementCount(), 0);
}

void TestStatementCount::tableInfoReadOnce()
{
    QFETCH(QString, backend);
    Connection c;
    openItems(c, backend);
    const QStringList both{QStringLiteral("id"), QStringLiteral("name")};

    QVector<ColumnInfo> columns;
    QVERIFY(!sentBy(c, [&] { columns = c.tableColumns(QStringLiteral("items")); }).isEmpty());
    QCOMPARE(names(columns), both);
    QVERIFY(columns[0].primaryKey);
    // Asked again: nothing is sent.
    QCOMPARE(sentBy(c, [&] { columns = c.tableColumns(QStringLiteral("items")); }), QStringList());
    QCOMPARE(names(columns), both);
    // The names alone, in their stored order, the same way.
    QStringList stored;
    QCOMPARE(sentBy(c, [&] { stored = c.columnNames(QStringLiteral("items")); }).size(), 1);
    QCOMPARE(sentBy(c, [&] { stored = c.columnNames(QStringLiteral("items")); }), QStringList());
    QCOMPARE(stored, both);

    // Reading and writing rows leaves the columns as they are.
    c.runInTransaction([&] {
        c.execute(QStringLiteral("INSERT INTO items (id, name) VALUES (?, ?)"), {2, QStringLiteral("two")});
        c.execute(QStringLiteral("UPDATE items SET name = ? WHERE id = ?"), {QStringLiteral("zwei"), 2});
        c.execute(QStringLiteral("DELETE FROM items WHERE id = ?"), {2});
        c.execute(QStringLiteral(" /* kept */ SELECT count(*) FROM items"));
    });
    QCOMPARE(sentBy(c, [&] { c.tableColumns(QStringLiteral("items")); }), QStringList());

    // A column added in the same session is seen at once.
    c.execute(QStringLiteral("-- a new column\nALTER TABLE items ADD COLUMN note varchar(10)"));
    QCOMPARE(names(c.tableColumns(QStringLiteral("items"))), both + QStringList{QStringLiteral("note")});
    QCOMPARE(c.columnNames(QStringLiteral("items")), both + QStringList{QStringLiteral("note")});

    // Columns read inside a transaction that is rolled back go with it.
    c.beginTransaction();
    c.execute(QStringLiteral("ALTER TABLE items ADD COLUMN undone integer"));
    QCOMPARE(c.tableColumns(QStringLiteral("items")).size(), 4);
    c.rollback();
    QCOMPARE(names(c.tableColumns(QStringLiteral("items"))), both + QStringList{QStringLiteral("note")});

    // A table not there yet is asked again, and found once created.
    QVERIFY(c.tableColumns(QStringLiteral("later")).isEmpty());
    c.execute(QStringLiteral("CREATE TABLE later (k integer PRIMARY KEY)"));
    QCOMPARE(names(c.tableColumns(QStringLiteral("later"))), QStringList{QStringLiteral("k")});

    // Forgotten on request and with every new session.
    c.tableColumns(QStringLiteral("items"));
    c.forgetTableInfo();
    QVERIFY(!sentBy(c, [&] { c.tableColumns(QStringLiteral("items")); }).isEmpty());
    c.reopen();
    QVERIFY(!sentBy(c, [&] { c.tableColumns(QStringLiteral("items")); }).isEmpty());
}

void TestStatementCount::secondDatasetOpenReadsNoColumns()
{
    QFETCH(QString, backend);
    Connection c;
    openItems(c, backend);
    for (const char *sql : {"select * from items", "select id, name from items where id > 0"}) {
        Dataset first(&c);
        first.setSql(QString::fromLatin1(sql));
        const QStringList firstSent = sentBy(c, [&] { first.open(); });
        QVERIFY2(columnReads(firstSent) == 1, qPrintable(firstSent.join(QLatin1Char('\n'))));
        QVERIFY(first.canModify());
        // The same table in a second dataset: only its rows are read.
        Dataset second(&c);
        second.setSql(QString::fromLatin1(sql));
        // (PostgreSQL may look the table's name up again: the lookup keeps no miss.)
        const QStringList secondSent = sentBy(c, [&] { second.open(); });
        QVERIFY2(secondSent.count(QString::fromLatin1(sql)) == 1 && columnReads(secondSent) == 0
                     && secondSent.size() < firstSent.size(),
                 qPrintable(secondSent.join(QLatin1Char('\n'))));
        QVERIFY(second.canModify());
        QCOMPARE(second.recordCount(), 1);
        c.forgetTableInfo();
    }
}

QTEST_GUILESS_MAIN(TestStatementCount)
#include "tst_statementcount.moc"
