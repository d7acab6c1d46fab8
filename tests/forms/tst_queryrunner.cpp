// "查詢" and the title click of the query form on the demo company's stock
// query, on every database: values from the controls, titles from the caption
// dictionary, sorting, and errors that leave nothing shown.

#include "sql/connection.h"
#include "dataset/dataset.h"
#include "catalog/tools/democompany.h"
#include "forms/queryrunner.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QTest>

namespace {

using C = QueryParameters::ControlState;
const QString form = QStringLiteral("stockquery");
const QString box = QStringLiteral("ScrollBox1");

QList<C> stockControls(const QString &keyword, const QString &minqty, bool onlyActive)
{
    return {C{QStringLiteral("TLabel"), QStringLiteral("stockqueryox1keyword"), QStringLiteral("關鍵字"), false},
            C{QStringLiteral("TEdit"), QStringLiteral("Estockqueryox1keyword"), keyword, false},
            C{QStringLiteral("TEdit"), QStringLiteral("Estockqueryox1minqty"), minqty, false},
            C{QStringLiteral("TCheckBox"), QStringLiteral("cstockqueryox1onlyactive"), QString(), onlyActive}};
}

QueryRunner::CaptionLookup captionsOf(Connection &c)
{
    return [&c](const QString &name) {
        QSqlQuery q = c.execute(QStringLiteral("SELECT procaption FROM sys_langle WHERE ecaption = ?"), {name});
        return q.next() ? q.value(0) : QVariant();
    };
}

int count(Connection &c, const QString &sql)
{
    QSqlQuery q = c.execute(sql);
    return q.next() ? q.value(0).toInt() : -1;
}

QStringList titles(const Dataset &ds)
{
    QStringList list;
    for (int i = 0; i < ds.fieldCount(); ++i)
        list << ds.field(i).label();
    return list;
}

} // namespace

class TestQueryRunner : public QObject
{
    Q_OBJECT
private slots:
    void runsWithTheControlsValues_data() { addBackendRows(); }
    void runsWithTheControlsValues();
    void sortsByTitleUntilTheNextRun_data() { addBackendRows(); }
    void sortsByTitleUntilTheNextRun();
    void errorsLeaveNothingShown_data() { addBackendRows(); }
    void errorsLeaveNothingShown();

private:
    TestDb m_db;
};

// Empty keyword (empty string), empty number (NULL, not an empty string the
// server would refuse), unticked box (false): every product. Twice alike.
void TestQueryRunner::runsWithTheControlsValues()
{
    QFETCH(QString, backend);
    Connection c;
    m_db.open(c, backend);
    DemoCompany::create(c, false);
    // A caption with blanks around it is shown trimmed; spec has no caption.
    c.execute(QStringLiteral("UPDATE sys_langle SET procaption = ? WHERE ecaption = 'unit'"), {QStringLiteral(" 單位 ")});
    c.execute(QStringLiteral("DELETE FROM sys_langle WHERE ecaption = ?"), {QStringLiteral("spec")});
    const int langle = count(c, QStringLiteral("SELECT count(*) FROM sys_langle"));

    Dataset proc(&c);
    proc.setProcedureName(QStringLiteral("dbo.stock_query"));
    QueryRunner runner(proc);
    const QStringList expectedTitles{QStringLiteral("產品編號"), QStringLiteral("品名"), QStringLiteral("spec"),
                                     QStringLiteral("單位"), QStringLiteral("庫存量"), QStringLiteral("安全存量"),
                                     QStringLiteral("售價"), QStringLiteral("停售")};
    for (int round = 0; round < 2; ++round) {
        runner.run(stockControls(QString(), QString(), false), form, box, captionsOf(c));
        QCOMPARE(proc.recordCount(), count(c, QStringLiteral("SELECT count(*) FROM product")));
        QCOMPARE(titles(proc), expectedTitles);
    }
    QCOMPARE(runner.booleanColumns(), QStringList{QStringLiteral("discontinued")});
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM sys_langle")), langle); // titles never register

    runner.run(stockControls(QStringLiteral("原子筆"), QStringLiteral(" 0 "), true), form, box, captionsOf(c));
    QVERIFY(proc.recordCount() > 0 && proc.recordCount() <= 12);
    for (proc.first(); !proc.eof(); proc.next())
        QVERIFY(!proc.value(QStringLiteral("discontinued")).toBool());
}

void TestQueryRunner::sortsByTitleUntilTheNextRun()
{
    QFETCH(QString, backend);
    Connection c;
    m_db.open(c, backend);
    DemoCompany::create(c, false);
    Dataset proc(&c);
    proc.setProcedureName(QStringLiteral("dbo.stock_query"));
    QueryRunner runner(proc);

    runner.sortBy(QStringLiteral("stock_qty")); // before the first run: nothing to sort, no error
    QVERIFY(!proc.isActive());

    runner.run(stockControls(QString(), QString(), false), form, box, captionsOf(c));
    const QString firstByNumber = proc.value(QStringLiteral("prod_no")).toString();
    runner.sortBy(QStringLiteral("stock_qty"));
    proc.first();
    int last = -1;
    for (; !proc.eof(); proc.next()) {
        QVERIFY(proc.value(QStringLiteral("stock_qty")).toInt() >= last);
        last = proc.value(QStringLiteral("stock_qty")).toInt();
    }
    runner.run(stockControls(QString(), QString(), false), form, box, captionsOf(c));
    QCOMPARE(proc.sort(), QString());
    QCOMPARE(proc.value(QStringLiteral("prod_no")).toString(), firstByNumber);
}

// A value that does not convert and a procedure that is gone both end with
// the dataset closed (the grid empty) and the error for the dialog.
void TestQueryRunner::errorsLeaveNothingShown()
{
    QFETCH(QString, backend);
    Connection c;
    m_db.open(c, backend);
    DemoCompany::create(c, false);
    Dataset proc(&c);
    proc.setProcedureName(QStringLiteral("dbo.stock_query"));
    QueryRunner runner(proc);
    runner.run(stockControls(QString(), QString(), false), form, box, captionsOf(c));
    QVERIFY(proc.recordCount() > 0);

    try {
        runner.run(stockControls(QString(), QStringLiteral("many"), false), form, box, captionsOf(c));
        QFAIL("a number that is none ran");
    } catch (const DbError &e) {
        QVERIFY2(e.fullText().contains(QStringLiteral("many")), qPrintable(e.fullText()));
    }
    QVERIFY(!proc.isActive());
    QCOMPARE(proc.recordCount(), 0);

    proc.setProcedureName(QStringLiteral("dbo.stock_query_gone"));
    QVERIFY_THROWS_EXCEPTION(DbError, runner.run(stockControls(QString(), QString(), false), form, box, captionsOf(c)));
    QVERIFY(!proc.isActive());
}

QTEST_GUILESS_MAIN(TestQueryRunner)
#include "tst_queryrunner.moc"
