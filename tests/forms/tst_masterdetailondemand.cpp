// The document window with "Load On Demand=Yes" beside the same window
// without it, on the same rows, SQLite and PostgreSQL: the same documents
// listed and the same lines on every page of every document; a move to a
// document not read yet costs a statement per page read on demand, a move
// back none; a page whose select has parameters is read whole; a line added,
// saved and refreshed; printing hands over the current document's lines.

#include "sql/connection.h"
#include "widgets/datasetactions.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "widgets/dbnavigator.h"
#include "formfixture.h"
#include "forms/masterdetail.h"
#include "framework/dataform.h"
#include "framework/pub_base.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

/// 70 documents (D01..D70; every fourth approved, every seventh without an
/// approval value) with lines on two pages read on demand and notes on a
/// page whose select has a parameter.
QString documents(const QString &backend)
{
    QString sql = QStringLiteral(
                      "CREATE TABLE doc (docno varchar(10) PRIMARY KEY, title varchar(40), \"Auditing\" boolean, "
                      "sysuser varchar(20), sysdate timestamp);\n"
                      "CREATE TABLE doc_line (line_id %1, docno varchar(10) NOT NULL, item varchar(20), qty integer);\n"
                      "CREATE TABLE doc_pay (pay_id %1, docno varchar(10) NOT NULL, amount numeric(12,2));\n"
                      "CREATE TABLE doc_note (note_id %1, docno varchar(10) NOT NULL, note varchar(40));\n")
                      .arg(TestDb::serialType(backend));
    for (int n = 1; n <= 70; ++n) {
        const QString docno = QStringLiteral("D%1").arg(n, 2, 10, QLatin1Char('0'));
        const QString approval = n % 7 == 0 ? QStringLiteral("NULL") : n % 4 == 0 ? QStringLiteral("true") : QStringLiteral("false");
        sql += QStringLiteral("INSERT INTO doc (docno, title, \"Auditing\") VALUES ('%1', 't%1', %2);\n").arg(docno, approval);
        for (int k = 0; k < n % 3; ++k)
            sql += QStringLiteral("INSERT INTO doc_line (docno, item, qty) VALUES ('%1', 'i%2', %3);\n").arg(docno).arg(k).arg(n + k);
        if (n % 2 == 1)
            sql += QStringLiteral("INSERT INTO doc_pay (docno, amount) VALUES ('%1', %2.25);\n").arg(docno).arg(n);
        sql += QStringLiteral("INSERT INTO doc_note (docno, note) VALUES ('%1', 'note %1');\n").arg(docno);
    }
    sql += QStringLiteral(
        "INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) VALUES "
        "('docs', '明細', 'select * from dbo.doc_line order by qty desc', 'docno', 'select item from doc_line');\n"
        "INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) VALUES "
        "('docs', '收款', 'select * from doc_pay;', 'docno', 'select amount from doc_pay');\n"
        "INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) VALUES "
        "('docs', '備註', 'select * from doc_note where note <> coalesce(:skip, '''')', 'docno', 'select note from doc_note');\n");
    return sql;
}

void click(QToolButton *button)
{
    QVERIFY2(button->isEnabled(), qPrintable(button->objectName() + QStringLiteral(" is disabled")));
    QTest::mouseClick(button, Qt::LeftButton);
}

/// Every row of \a ds as text, in the order shown.
QStringList rows(Dataset *ds)
{
    QStringList out;
    for (int r = 0; r < ds->recordCount(); ++r) {
        QStringList values;
        for (int f = 0; f < ds->fieldCount(); ++f)
            values << ds->valueAt(r, f).toString();
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class TestMasterDetailOnDemand : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { m_f.close(); }
    void sameRowsWithAndWithout_data() { addBackendRows(); }
    void sameRowsWithAndWithout();
    void lineAddedSavedRefreshed_data() { addBackendRows(); }
    void lineAddedSavedRefreshed();

private:
    void setUp(const QString &backend);
    Tf_masterdetail *openDocs(bool onDemand);
    void closeForm(Tf_masterdetail *form);
    /// The master's rows, then each document's lines on every page, visiting
    /// the documents from the first to the last; \a costs gets each move's statements.
    QStringList everything(Tf_masterdetail *form, QList<qint64> *costs = nullptr);

    FormFixture m_f;
};

void TestMasterDetailOnDemand::setUp(const QString &backend)
{
    m_f.open(backend);
    TestDb::runScript(m_f.con(), documents(backend));
    m_f.con().execute(QStringLiteral("insert into sys_grouppo (group_id,menu_name,newaddop,editop,delop,browerop,"
                                     "printop,auditing) values (?,?,?,?,?,?,?,?)"),
                      {1, QStringLiteral("docs"), true, true, true, true, true, true});
    registerFormOpener(QStringLiteral("Tf_masterdetail"), &Tf_masterdetail::open);
}

Tf_masterdetail *TestMasterDetailOnDemand::openDocs(bool onDemand)
{
    m_f.con().setConnectionString(onDemand ? m_f.connectionString + QStringLiteral(";Load On Demand=Yes")
                                           : m_f.connectionString);
    openform(QStringLiteral("單據"), QStringLiteral("docs"), QStringLiteral("Tf_masterdetail"), QStringLiteral("ann"),
             QStringLiteral("doc"));
    return qobject_cast<Tf_masterdetail *>(lastOpenedForm());
}

void TestMasterDetailOnDemand::closeForm(Tf_masterdetail *form)
{
    form->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList TestMasterDetailOnDemand::everything(Tf_masterdetail *form, QList<qint64> *costs)
{
    Dataset *master = form->ADOTable1;
    QStringList out = rows(master);
    for (int row = 0; row < master->recordCount(); ++row) {
        const qint64 before = m_f.con().statementCount();
        if (row == 0)
            master->first(); // where the window opens; its button is off there
        else
            click(form->nextrecord);
        if (costs)
            *costs << m_f.con().statementCount() - before;
        for (int page = 0; page < form->detailcount; ++page)
            out << QStringLiteral("%1/%2: ").arg(row).arg(page) + rows(form->detailsources[page]->dataset()).join(QLatin1Char(';'));
    }
    return out;
}

void TestMasterDetailOnDemand::sameRowsWithAndWithout()
{
    QFETCH(QString, backend);
    setUp(backend);
    // Opened once before, so that what the connection remembers (tables' columns) is there for both.
    closeForm(openDocs(false));
    qint64 before = m_f.con().statementCount();
    Tf_masterdetail *whole = openDocs(false);
    QVERIFY(whole);
    const qint64 wholeOpen = m_f.con().statementCount() - before;
    const QStringList expected = everything(whole);
    closeForm(whole);

    before = m_f.con().statementCount();
    Tf_masterdetail *form = openDocs(true);
    QVERIFY(form);
    // Opening costs no more than the whole read: the list and each page in one statement.
    QVERIFY2(m_f.con().statementCount() - before <= wholeOpen,
             qPrintable(QStringLiteral("%1 > %2").arg(m_f.con().statementCount() - before).arg(wholeOpen)));
    QCOMPARE(form->detailcount, 3);
    QVERIFY(form->detailsources[0]->dataset()->readsOnDemand());
    QVERIFY(form->detailsources[1]->dataset()->readsOnDemand());
    QVERIFY(!form->detailsources[2]->dataset()->readsOnDemand()); // parameters: read whole
    QList<qint64> costs;
    QCOMPARE(everything(form, &costs), expected);
    // The list and every document's lines are the same; reading them cost a
    // statement per page read on demand for each document past the first
    // fifty (the read-only begin and end of PostgreSQL's reads aside), none
    // for the others.
    const qint64 perRead = backend == QLatin1String("postgres") ? 3 : 1;
    for (int row = 0; row < costs.size(); ++row)
        QVERIFY2(costs[row] == (row < 50 ? 0 : 2 * perRead), qPrintable(QStringLiteral("%1: %2").arg(row).arg(costs[row])));
    // Back over them: what is held, nothing read.
    before = m_f.con().statementCount();
    for (int row = 0; row < form->ADOTable1->recordCount() - 1; ++row)
        click(form->lastrecord);
    click(form->endrecord);
    QCOMPARE(m_f.con().statementCount(), before);
    QVERIFY(m_f.asked.isEmpty());
}

void TestMasterDetailOnDemand::lineAddedSavedRefreshed()
{
    QFETCH(QString, backend);
    setUp(backend);
    Tf_masterdetail *form = openDocs(true);
    QVERIFY(form);
    Dataset *lines = form->detailsources[0]->dataset();
    // D67, listed after the first fifty; read when first visited.
    QVERIFY(form->ADOTable1->locate(QStringLiteral("docno"), {QStringLiteral("D67")}));
    QCOMPARE(lines->recordCount(), 1);
    click(form->modify);
    QAction *insert = form->DBNavigator1->actions()->action(DatasetActions::Insert);
    QAction *post = form->DBNavigator1->actions()->action(DatasetActions::Post);
    insert->trigger();
    lines->setValue(QStringLiteral("item"), QStringLiteral("added"));
    lines->setValue(QStringLiteral("qty"), 1000);
    post->trigger();
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from doc_line where docno='D67' and item='added'")), 1);
    QCOMPARE(lines->recordCount(), 2);
    // 更新 reads the current document's lines again, in the select's order,
    // with another workstation's line: each line once.
    m_f.con().execute(QStringLiteral("insert into doc_line (docno, item, qty) values ('D67', 'other', 5)"));
    click(form->ToolButton4);
    QCOMPARE(lines->recordCount(), 3);
    QCOMPARE(lines->valueAt(0, lines->requireField(QStringLiteral("item"))).toString(), QStringLiteral("added"));
    click(form->firstrecord);
    QVERIFY(form->ADOTable1->locate(QStringLiteral("docno"), {QStringLiteral("D67")}));
    QCOMPARE(lines->recordCount(), 3);
    // Printing gets the active page's lines of the current document.
    Dataset *printed = nullptr;
    setPrintHandler([&](QWidget *, Dataset *dataset, Dataset *) { printed = dataset; });
    click(form->Tool_print);
    QCOMPARE(printed, lines);
    QCOMPARE(rows(printed).size(), 3);
}

int runMasterDetailOnDemandTests(int argc, char **argv)
{
    TestMasterDetailOnDemand test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_masterdetailondemand.moc"
