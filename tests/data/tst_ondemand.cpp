// Reading on demand ("Load On Demand=Yes"): the documents' list read with the
// approval condition at the server, and each document's lines read when the
// master first stands on it, compared with the whole read on the same rows;
// held lines, the save, refreshing, multi-field and NULL links, and the
// selects that are read whole. SQLite and PostgreSQL; SQL Server's statement
// texts are built apart from running.

#include "dataset/approvalrule.h"
#include "dataset/dataset.h"
#include "dataset/datasetstatement.h"
#include "dataset/datasource.h"
#include "dataset/detailondemand.h"
#include "dataset/documentsave.h"
#include "sql/connection.h"
#include "sql/derivedtable.h"
#include "sql/sqldialect.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace {

/// 90 documents, D01 to D90, listed in that order: up to D30 every third one
/// approved and every fifth one without an approval value; D01 to D85 have
/// lines (number n has n % 4 of them), the rest none. D81 and D86 are listed
/// after the first fifty. doc2 links its lines by two
/// fields, one of them NULL for the last document.
QString script(const QString &backend)
{
    QString sql = QStringLiteral(
                      "CREATE TABLE doc (docno varchar(10) PRIMARY KEY, title varchar(40), \"Auditing\" boolean);\n"
                      "CREATE TABLE line (%1, docno varchar(10), item varchar(20), qty integer);\n"
                      "CREATE TABLE doc2 (id integer PRIMARY KEY, a varchar(10), b integer);\n"
                      "CREATE TABLE line2 (%1, a varchar(10), b integer, item varchar(20));\n")
                      .arg(TestDb::serialKey(backend));
    for (int n = 1; n <= 90; ++n) {
        const QString docno = QStringLiteral("D%1").arg(n, 2, 10, QLatin1Char('0'));
        const QString approval = n % 5 == 0 ? QStringLiteral("NULL")
            : n % 3 == 0 && n <= 30         ? QStringLiteral("true")
                                            : QStringLiteral("false");
        sql += QStringLiteral("INSERT INTO doc VALUES ('%1', 'title %1', %2);\n").arg(docno, approval);
        for (int k = 0; n <= 85 && k < n % 4; ++k)
            sql += QStringLiteral("INSERT INTO line (docno, item, qty) VALUES ('%1', '%1-%2', %3);\n")
                       .arg(docno)
                       .arg(k)
                       .arg(10 - k);
    }
    sql += QStringLiteral("INSERT INTO doc2 VALUES (1, 'X', 1);\n"
                          "INSERT INTO doc2 VALUES (2, 'X', 2);\n"
                          "INSERT INTO doc2 VALUES (3, 'Y', NULL);\n"
                          "INSERT INTO doc2 VALUES (4, 'x', 1);\n"
                          "INSERT INTO line2 (a, b, item) VALUES ('X', 1, 'x1-a');\n"
                          "INSERT INTO line2 (a, b, item) VALUES ('X', 2, 'x2-a');\n"
                          "INSERT INTO line2 (a, b, item) VALUES ('X', 1, 'x1-b');\n"
                          "INSERT INTO line2 (a, b, item) VALUES ('Y', NULL, 'y-null');\n"
                          "INSERT INTO line2 (a, b, item) VALUES ('x', 1, 'lower');\n"
                          "INSERT INTO line2 (a, b, item) VALUES (NULL, NULL, 'nothing');\n");
    return sql;
}

QStringList column(Dataset &ds, const char *field)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, ds.requireField(QString::fromLatin1(field))).toString();
    return out;
}

/// The document window's list: the filter "auditing<>1", ordered by number.
void setUpList(Dataset &master, bool atServer)
{
    master.setTableName(QStringLiteral("doc"));
    master.setFilter(QStringLiteral("auditing<>1"));
    master.setFiltered(true);
    master.setSort(QStringLiteral("docno"));
    if (atServer)
        ApprovalRule::listAtServer(&master);
}

void setUpLines(Dataset &lines, DataSource &master, const QString &sql, const QString &link, bool onDemand)
{
    lines.setCatalogSql(sql);
    lines.setMasterSource(&master);
    lines.setMasterFields(link);
    lines.setReadOnDemand(onDemand);
    lines.open();
}

} // namespace

class TestOnDemand : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        m_con.reset();
    }
    void approvalList_data() { addBackendRows(); }
    void approvalList();
    void linesFollowTheMaster_data();
    void linesFollowTheMaster();
    void heldLinesAndSave_data() { addBackendRows(); }
    void heldLinesAndSave();
    void freshAtFirstVisit_data() { addBackendRows(); }
    void freshAtFirstVisit();
    void multiFieldAndNullLinks_data() { addBackendRows(); }
    void multiFieldAndNullLinks();
    void readsWhole_data();
    void readsWhole();
    void refusedTextRunsNothing_data() { addBackendRows(); }
    void refusedTextRunsNothing();
    void derivedTableText_data();
    void derivedTableText();
    void sqlServerStatements();
    void sqlServerRefusals_data();
    void sqlServerRefusals();
    void approvalConditions();
    void approvedPageTexts_data();
    void approvedPageTexts();

private:
    void setUp(const QString &backend);
    Connection &con() { return *m_con; }
    /// Statements sent, the begin and end of a catalog text's read-only run
    /// left out (PostgreSQL frames every such read, whole or on demand, so).
    qint64 sent() const { return m_sent; }

    TestDb m_db;
    std::unique_ptr<Connection> m_con;
    QString m_connectionString;
    qint64 m_sent = 0;
};

void TestOnDemand::setUp(const QString &backend)
{
    m_con = std::make_unique<Connection>();
    m_sent = 0;
    connect(m_con.get(), &Connection::statementSent, this, [this](const QString &sql) {
        if (sql != QLatin1String("START TRANSACTION READ ONLY") && sql != QLatin1String("ROLLBACK"))
            ++m_sent;
    });
    m_connectionString = m_db.open(*m_con, backend);
    TestDb::runScript(*m_con, script(backend));
}

void TestOnDemand::approvalList()
{
    QFETCH(QString, backend);
    setUp(backend);
    Dataset whole(&con()), atServer(&con());
    setUpList(whole, false);
    setUpList(atServer, true);
    whole.open();
    atServer.open();
    // NULL and false listed, true left out: the same documents either way.
    const QStringList listed = column(whole, "docno");
    QCOMPARE(column(atServer, "docno"), listed);
    QVERIFY(listed.contains(QStringLiteral("D05"))); // NULL
    QVERIFY(listed.contains(QStringLiteral("D01"))); // false
    QVERIFY(!listed.contains(QStringLiteral("D03"))); // true
    QCOMPARE(listed.size(), 90 - 8); // 3, 6, 9, ... 27, but not 15 and 30
    // The server's condition alone lets through exactly what the filter does.
    Dataset serverOnly(&con());
    serverOnly.setTableName(QStringLiteral("doc"));
    serverOnly.setSort(QStringLiteral("docno"));
    ApprovalRule::listAtServer(&serverOnly);
    serverOnly.open();
    QCOMPARE(column(serverOnly, "docno"), listed);
    // Approved during the session: listed until the list is read again, as without the option.
    const QList<QPair<Dataset *, QString>> approvals{{&whole, QStringLiteral("D01")}, {&atServer, QStringLiteral("D02")}};
    for (const auto &[list, docno] : approvals) {
        QVERIFY(list->locate(QStringLiteral("docno"), {docno}));
        list->edit();
        list->setValue(QStringLiteral("Auditing"), true);
        list->post();
        QCOMPARE(list->recordCount(), listed.size());
    }
    for (const auto &[list, docno] : approvals) {
        list->refresh();
        QCOMPARE(list->recordCount(), listed.size() - 2);
    }
    QCOMPARE(column(atServer, "docno"), column(whole, "docno"));
}

void TestOnDemand::linesFollowTheMaster_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    for (const QString &backend : TestDb::backends()) {
        QTest::newRow(qPrintable(backend + QStringLiteral(" ordered")))
            << backend << QStringLiteral("select l.* from dbo.line l order by l.qty, l.id");
        QTest::newRow(qPrintable(backend + QStringLiteral(" trailing semicolon")))
            << backend << QStringLiteral("select * from line -- every document's lines\n;");
    }
}

void TestOnDemand::linesFollowTheMaster()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    setUp(backend);
    Dataset master(&con());
    setUpList(master, true);
    master.open();
    DataSource source(&master);
    Dataset whole(&con()), onDemand(&con());
    qint64 before = sent();
    setUpLines(whole, source, sql, QStringLiteral("docno"), false);
    const qint64 wholeOpen = sent() - before;
    before = sent();
    setUpLines(onDemand, source, sql, QStringLiteral("docno"), true);
    // The first documents' lines in one statement, where the whole read had all of them.
    QVERIFY2(sent() - before <= wholeOpen, qPrintable(QString::number(sent() - before)));
    QVERIFY2(onDemand.readsOnDemand(), qPrintable(onDemand.wholeReadReason()));
    QCOMPARE(onDemand.fieldNames(), whole.fieldNames());
    QCOMPARE(onDemand.canModify(), whole.canModify());

    // Forward over every document, then back: the same lines, in the same order.
    const int documents = master.recordCount();
    QVERIFY(documents > DetailOnDemand::FirstDocuments);
    QList<qint64> costs;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < documents; ++i) {
            const int row = pass == 0 ? i : documents - 1 - i;
            before = sent();
            master.moveTo(row);
            if (pass == 0)
                costs << sent() - before;
            else
                QCOMPARE(sent() - before, qint64(0)); // visited: what is held
            const QString doc = master.value(QStringLiteral("docno")).toString();
            QVERIFY(onDemand.recordCount() == whole.recordCount());
            QCOMPARE(column(onDemand, "item"), column(whole, "item"));
            QCOMPARE(column(onDemand, "id"), column(whole, "id"));
            QVERIFY2(onDemand.recNo() == whole.recNo(), qPrintable(doc));
        }
    }
    // The first fifty listed cost nothing; each later one at most its one statement.
    for (int i = 0; i < documents; ++i)
        QVERIFY2(costs[i] == (i < DetailOnDemand::FirstDocuments ? 0 : 1), qPrintable(QString::number(i)));
}

void TestOnDemand::heldLinesAndSave()
{
    QFETCH(QString, backend);
    setUp(backend);
    Dataset master(&con());
    setUpList(master, true);
    master.open();
    DataSource source(&master);
    Dataset lines(&con());
    setUpLines(lines, source, QStringLiteral("select * from line order by id"), QStringLiteral("docno"), true);
    QVERIFY(lines.readsOnDemand());
    // D81 is listed after the first fifty: read when first visited. A line typed on it is held.
    QVERIFY(master.locate(QStringLiteral("docno"), {QStringLiteral("D81")}));
    QCOMPARE(column(lines, "item"), QStringList({QStringLiteral("D81-0")}));
    lines.setHoldWrites(true);
    lines.append();
    lines.setValue(QStringLiteral("item"), QStringLiteral("typed"));
    lines.setValue(QStringLiteral("qty"), 7);
    lines.post();
    QCOMPARE(column(lines, "item"), QStringList({QStringLiteral("D81-0"), QStringLiteral("typed")}));
    // Saved, as the window saves a document before leaving it; away and back,
    // the line is there once and nothing is read again.
    DocumentSave(&master, {&lines}).save();
    QCOMPARE(lines.heldChanges(), 0);
    qint64 before = sent();
    master.first();
    QVERIFY(master.locate(QStringLiteral("docno"), {QStringLiteral("D81")}));
    QCOMPARE(sent(), before);
    QCOMPARE(column(lines, "item"), QStringList({QStringLiteral("D81-0"), QStringLiteral("typed")}));
    // A line typed on a document not read before (D86, no lines) goes with it.
    before = sent();
    QVERIFY(master.locate(QStringLiteral("docno"), {QStringLiteral("D86")}));
    QCOMPARE(sent() - before, qint64(1));
    QCOMPARE(lines.recordCount(), 0);
    lines.append();
    lines.setValue(QStringLiteral("item"), QStringLiteral("first"));
    lines.post();
    QCOMPARE(lines.heldChanges(), 1);
    DocumentSave(&master, {&lines}).save();
    QSqlQuery q = con().execute(QStringLiteral("select docno from line where item in ('typed', 'first') order by item"));
    QStringList stored;
    while (q.next())
        stored << q.value(0).toString();
    QCOMPARE(stored, QStringList({QStringLiteral("D86"), QStringLiteral("D81")}));
    QCOMPARE(column(lines, "item"), QStringList({QStringLiteral("first")}));
    QVERIFY(master.locate(QStringLiteral("docno"), {QStringLiteral("D81")}));
    QCOMPARE(column(lines, "item"), QStringList({QStringLiteral("D81-0"), QStringLiteral("typed")}));
    QVERIFY(master.locate(QStringLiteral("docno"), {QStringLiteral("D86")}));
    QCOMPARE(column(lines, "item"), QStringList({QStringLiteral("first")}));

    // A new document: its number typed, then its lines; saved, it shows them once.
    lines.setHoldWrites(true);
    master.setHoldWrites(true);
    master.append();
    master.setValue(QStringLiteral("docno"), QStringLiteral("N1"));
    master.setValue(QStringLiteral("Auditing"), false);
    lines.append();
    lines.setValue(QStringLiteral("item"), QStringLiteral("new"));
    lines.post();
    DocumentSave(&master, {&lines}).save();
    master.setHoldWrites(false);
    lines.setHoldWrites(false);
    QVERIFY(master.locate(QStringLiteral("docno"), {QStringLiteral("D01")}));
    QVERIFY(master.locate(QStringLiteral("docno"), {QStringLiteral("N1")}));
    QCOMPARE(column(lines, "item"), QStringList({QStringLiteral("new")}));
}

void TestOnDemand::freshAtFirstVisit()
{
    QFETCH(QString, backend);
    setUp(backend);
    Dataset master(&con());
    setUpList(master, true);
    master.open();
    DataSource source(&master);
    Dataset lines(&con());
    setUpLines(lines, source, QStringLiteral("select * from line order by id"), QStringLiteral("docno"), true);
    // Another workstation adds a line to D01 (read at opening) and to D81 (not yet read).
    Connection other;
    other.setConnectionString(m_connectionString);
    other.open();
    other.execute(QStringLiteral("insert into line (docno, item, qty) values ('D01', 'later', 1)"));
    other.execute(QStringLiteral("insert into line (docno, item, qty) values ('D81', 'later', 1)"));
    // The document first visited now shows it; the one read at opening, as it was then.
    QVERIFY(master.locate(QStringLiteral("docno"), {QStringLiteral("D81")}));
    QVERIFY(column(lines, "item").contains(QStringLiteral("later")));
    QVERIFY(master.locate(QStringLiteral("docno"), {QStringLiteral("D01")}));
    QCOMPARE(column(lines, "item"), QStringList({QStringLiteral("D01-0")}));
    // Refreshing reads the current document's lines again, in one statement.
    const qint64 before = sent();
    lines.refresh();
    QCOMPARE(sent() - before, qint64(1));
    QCOMPARE(column(lines, "item"), QStringList({QStringLiteral("D01-0"), QStringLiteral("later")}));
    // Once, not twice, after moving away and back.
    master.next();
    master.prior();
    QCOMPARE(column(lines, "item"), QStringList({QStringLiteral("D01-0"), QStringLiteral("later")}));
}

void TestOnDemand::multiFieldAndNullLinks()
{
    QFETCH(QString, backend);
    setUp(backend);
    Dataset master(&con());
    master.setTableName(QStringLiteral("doc2"));
    master.setSort(QStringLiteral("id"));
    master.open();
    DataSource source(&master);
    Dataset whole(&con()), onDemand(&con());
    const QString sql = QStringLiteral("select * from line2 order by id");
    setUpLines(whole, source, sql, QStringLiteral("a;b"), false);
    setUpLines(onDemand, source, sql, QStringLiteral("a;b"), true);
    QVERIFY(onDemand.readsOnDemand());
    // Both fields take part; a NULL in either matches no line, as in the whole read;
    // 'x' and 'X' are different documents.
    const QList<QStringList> expected = {{QStringLiteral("x1-a"), QStringLiteral("x1-b")},
                                         {QStringLiteral("x2-a")},
                                         {},
                                         {QStringLiteral("lower")}};
    for (int row = 0; row < master.recordCount(); ++row) {
        const qint64 before = sent();
        master.moveTo(row);
        QCOMPARE(sent(), before); // four documents: all read at opening
        QCOMPARE(column(onDemand, "item"), column(whole, "item"));
        QCOMPARE(column(onDemand, "item"), expected[row]);
    }
    // A document whose link holds a NULL is never asked for.
    master.moveTo(2);
    const qint64 before = sent();
    onDemand.refresh();
    QCOMPARE(sent(), before);
}

void TestOnDemand::readsWhole_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("onDemand");
    for (const QString &backend : TestDb::backends()) {
        auto row = [&](const char *name, const QString &sql, bool onDemand) {
            QTest::newRow(qPrintable(backend + QLatin1Char(' ') + QLatin1String(name))) << backend << sql << onDemand;
        };
        row("parameters", QStringLiteral("select * from line where qty >= :minqty order by id"), false);
        row("order by and limit", QStringLiteral("select * from line order by id limit 1000"), false);
        // Wrapped, the server cannot tell which docno the link means: read whole after all.
        row("link column twice", QStringLiteral("select l.docno, d.docno, l.item from line l join doc d on d.docno = l.docno order by l.id"),
            false);
        // A name taken twice: SQLite would rename one once wrapped ("item:1"), so it reads whole there.
        row("item twice", QStringLiteral("select l.docno, l.item, d.title as item from line l join doc d on d.docno = l.docno order by 2"),
            backend != QLatin1String("sqlite"));
        row("quoted order by", QStringLiteral("select l.* from line l order by \"l\".\"qty\", l.id"), true);
        row("comment and text", QStringLiteral("select * from line where item <> 'order by x' /* ) */ order by id -- end"),
            true);
    }
}

void TestOnDemand::readsWhole()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    QFETCH(bool, onDemand);
    setUp(backend);
    Dataset master(&con());
    setUpList(master, true);
    master.open();
    DataSource source(&master);
    Dataset whole(&con()), lines(&con());
    whole.setParameterValue(QStringLiteral("minqty"), 8);
    lines.setParameterValue(QStringLiteral("minqty"), 8);
    setUpLines(whole, source, sql, QStringLiteral("docno"), false);
    setUpLines(lines, source, sql, QStringLiteral("docno"), true);
    QCOMPARE(lines.readsOnDemand(), onDemand);
    QCOMPARE(lines.wholeReadReason().isEmpty(), onDemand);
    QCOMPARE(lines.fieldNames(), whole.fieldNames());
    for (int row = 0; row < master.recordCount(); ++row) {
        const qint64 before = sent();
        master.moveTo(row);
        if (!onDemand)
            QCOMPARE(sent(), before);
        QCOMPARE(column(lines, "item"), column(whole, "item"));
    }
}

void TestOnDemand::refusedTextRunsNothing()
{
    QFETCH(QString, backend);
    setUp(backend);
    Dataset master(&con());
    setUpList(master, true);
    master.open();
    DataSource source(&master);
    Dataset lines(&con());
    QString reason;
    QSignalSpy sentSpy(&con(), &Connection::statementSent);
    try {
        setUpLines(lines, source, QStringLiteral("delete from line"), QStringLiteral("docno"), true);
    } catch (const DbError &error) {
        reason = error.message();
    }
    QVERIFY(!reason.isEmpty());
    QCOMPARE(sentSpy.count(), 0);
    QVERIFY(!lines.isActive());
    QCOMPARE(lines.wholeReadReason().isEmpty(), false);
    QSqlQuery q = con().execute(QStringLiteral("select count(*) from line"));
    QVERIFY(q.next());
    QVERIFY(q.value(0).toInt() > 0);
}

void TestOnDemand::derivedTableText_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("movable");
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("orderBy");
    QTest::newRow("none") << QStringLiteral("select * from line") << true << QStringLiteral("select * from line")
                          << QString();
    QTest::newRow("qualified") << QStringLiteral("select l.* from line l order by l.qty desc, [l].id") << true
                               << QStringLiteral("select l.* from line l") << QStringLiteral("qty desc, id");
    QTest::newRow("inside a subquery") << QStringLiteral("select * from (select * from line order by id) x") << true
                                       << QStringLiteral("select * from (select * from line order by id) x")
                                       << QString();
    QTest::newRow("in text and comments")
        << QStringLiteral("select 'order by a' as t from line -- order by b") << true
        << QStringLiteral("select 'order by a' as t from line -- order by b") << QString();
    QTest::newRow("number") << QStringLiteral("select * from line order by 2, 1.5") << true
                            << QStringLiteral("select * from line") << QStringLiteral("2, 1.5");
    QTest::newRow("limit") << QStringLiteral("select * from line order by id limit 5") << false << QString()
                           << QString();
    QTest::newRow("offset fetch") << QStringLiteral("select * from line order by id offset 0 rows fetch next 5 rows only")
                                  << false << QString() << QString();
}

void TestOnDemand::derivedTableText()
{
    QFETCH(QString, statement);
    QFETCH(bool, movable);
    QString inner, orderBy;
    QCOMPARE(DerivedTable::split(statement, &inner, &orderBy), movable);
    if (!movable)
        return;
    QTEST(inner, "inner");
    QTEST(orderBy, "orderBy");
}

void TestOnDemand::sqlServerStatements()
{
    const SqlDialect &dialect = SqlDialect::of(Backend::SqlServer);
    DatasetStatement base;
    base.setSql(QStringLiteral("select l.*, i.name from dbo.line l join dbo.item i on i.code = l.item order by l.qty;"));
    base.readOnly = true;
    DetailOnDemand onDemand;
    onDemand.wanted = true;
    onDemand.prepare(base, true, dialect);
    QVERIFY2(onDemand.active, qPrintable(onDemand.reason));
    const QStringList columns{dialect.quoteIdentifier(QStringLiteral("docno")),
                              dialect.quoteIdentifier(QStringLiteral("part"))};
    // One document, then a batch; a NULL is written as such, never bound.
    DatasetStatement one = onDemand.statementFor(base, dialect, columns, {{QStringLiteral("D1"), 2}});
    QCOMPARE(one.sql, QStringLiteral("SELECT * FROM (\nselect l.*, i.name from dbo.line l join dbo.item i on i.code = l.item\n) d "
                                     "WHERE (d.[docno] = ? AND d.[part] = ?) ORDER BY qty"));
    QCOMPARE(one.positionalValues, QVariantList({QStringLiteral("D1"), 2}));
    QVERIFY(one.positional && one.readOnly);
    DatasetStatement batch = onDemand.statementFor(
        base, dialect, columns, {{QStringLiteral("D1"), 1}, {QStringLiteral("D2"), QVariant()}});
    QCOMPARE(batch.sql.section(QStringLiteral(") d "), 1),
             QStringLiteral("WHERE (d.[docno] = ? AND d.[part] = ?) OR (d.[docno] = ? AND d.[part] IS NULL) ORDER BY qty"));
    QCOMPARE(batch.positionalValues, QVariantList({QStringLiteral("D1"), 1, QStringLiteral("D2")}));
    // No documents: the columns, no rows.
    QVERIFY(onDemand.statementFor(base, dialect, columns, {}).sql.contains(QStringLiteral(") d WHERE 1 = 0")));
    // A name with a bracket in it stays one name.
    QCOMPARE(DerivedTable::anyOf(dialect, {dialect.quoteIdentifier(QStringLiteral("a]b"))}, {{1}}, one.positionalValues),
             QStringLiteral("d.[a]]b] = ?"));
}

void TestOnDemand::sqlServerRefusals_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("star") << QStringLiteral("select * from dbo.line") << true;
    QTest::newRow("named expressions")
        << QStringLiteral("select docno, qty * 2 as twice, total = qty + 1, upper(item) [item], "
                          "case when qty > 1 then 'x' end kind from line")
        << true;
    QTest::newRow("qualified columns") << QStringLiteral("select l.docno, i.name, l.qty from line l join item i on 1 = 1")
                                       << true;
    QTest::newRow("unnamed expression") << QStringLiteral("select docno, qty * 2 from line") << false;
    QTest::newRow("unnamed call") << QStringLiteral("select docno, count(*) from line group by docno") << false;
    QTest::newRow("unnamed literal") << QStringLiteral("select docno, 'x' from line") << false;
    QTest::newRow("unnamed case") << QStringLiteral("select docno, case when qty > 1 then 1 end from line") << false;
    QTest::newRow("same name twice") << QStringLiteral("select l.docno, d.DocNo from line l join doc d on 1 = 1") << false;
    QTest::newRow("alias twice") << QStringLiteral("select qty as n, item as N from line") << false;
    QTest::newRow("with") << QStringLiteral("with x as (select * from line) select * from x") << false;
    QTest::newRow("parameters") << QStringLiteral("select * from line where docno = :docno") << false;
    QTest::newRow("refused") << QStringLiteral("select * from line; delete from line") << false;
    QTest::newRow("offset") << QStringLiteral("select * from line order by id offset 5 rows") << false;
}

void TestOnDemand::sqlServerRefusals()
{
    QFETCH(QString, sql);
    QFETCH(bool, wrapped);
    const QString reason = DetailOnDemand::wholeReadReason(sql, SqlDialect::of(Backend::SqlServer));
    QVERIFY2(reason.isEmpty() == wrapped, qPrintable(reason));
}

void TestOnDemand::approvalConditions()
{
    const QString sqlite = SqlDialect::of(Backend::SQLite).notApprovedCondition(QStringLiteral("\"Auditing\""),
                                                                                 FieldType::Boolean);
    QCOMPARE(sqlite, QStringLiteral("(\"Auditing\" <> 1 OR \"Auditing\" IS NULL)"));
    QCOMPARE(SqlDialect::of(Backend::PostgreSQL).notApprovedCondition(QStringLiteral("\"Auditing\""), FieldType::Boolean),
             QStringLiteral("(\"Auditing\" <> true OR \"Auditing\" IS NULL)"));
    QCOMPARE(SqlDialect::of(Backend::SqlServer).notApprovedCondition(QStringLiteral("[Auditing]"), FieldType::Boolean),
             QStringLiteral("([Auditing] <> 1 OR [Auditing] IS NULL)"));
}

// The approved documents' window: what each product is sent for the approval
// condition, a typed search (its wildcards and escape bound as characters) and
// a page; the typed text is never part of the SQL.
void TestOnDemand::approvedPageTexts_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("approved");
    QTest::addColumn<QString>("contains");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QVariantList>("pageValues");
    QTest::newRow("SQLite") << int(Backend::SQLite) << QStringLiteral("\"Auditing\" = 1")
                            << QStringLiteral("\"remark\" LIKE ? ESCAPE '\\'")
                            << QStringLiteral("%50\\%\\_a\\\\[b]' --%") << QStringLiteral("LIMIT ? OFFSET ?")
                            << QVariantList{50, qint64(100)};
    QTest::newRow("PostgreSQL") << int(Backend::PostgreSQL) << QStringLiteral("\"Auditing\" = true")
                                << QStringLiteral("\"remark\" ILIKE ? ESCAPE '\\'")
                                << QStringLiteral("%50\\%\\_a\\\\[b]' --%") << QStringLiteral("LIMIT ? OFFSET ?")
                                << QVariantList{50, qint64(100)};
    QTest::newRow("SQL Server") << int(Backend::SqlServer) << QStringLiteral("[Auditing] = 1")
                                << QStringLiteral("[remark] LIKE ? ESCAPE '\\'")
                                << QStringLiteral("%50\\%\\_a\\\\\\[b]' --%")
                                << QStringLiteral("OFFSET ? ROWS FETCH NEXT ? ROWS ONLY") << QVariantList{qint64(100), 50};
}

void TestOnDemand::approvedPageTexts()
{
    QFETCH(int, backend);
    QFETCH(QString, approved);
    QFETCH(QString, contains);
    QFETCH(QString, pattern);
    QFETCH(QString, page);
    QFETCH(QVariantList, pageValues);
    const SqlDialect &dialect = SqlDialect::of(Backend(backend));
    QCOMPARE(dialect.approvedCondition(dialect.quoteIdentifier(QStringLiteral("Auditing")), FieldType::Boolean), approved);
    QVariantList binds;
    QCOMPARE(dialect.containsTextTerm(dialect.quoteIdentifier(QStringLiteral("remark")),
                                      QStringLiteral("50%_a\\[b]' --"), binds),
             contains);
    QCOMPARE(binds, QVariantList{pattern});
    binds.clear();
    QCOMPARE(dialect.pageClause(50, 100, binds), page);
    QCOMPARE(binds, pageValues);
}

QTEST_GUILESS_MAIN(TestOnDemand)
#include "tst_ondemand.moc"
