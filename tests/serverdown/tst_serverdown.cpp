// The server going away under the forms, on the private PostgreSQL server
// reached through a relay the test cuts: in the middle of a document's save
// (after its header was written, before its lines), while browsing, posting
// on the single-table form, the record picker's import and the print
// dialog's look-up. Each time the error dialog gives the reason, nothing
// hangs, what the user typed is still there, and once the server is back and
// the same connection is opened again nothing half-stored is in the database
// and the same datasets store the typing. A server that hangs instead is ended
// by the statement deadline.

#include "forms/addform.h"
#include "window/application.h"
#include "sql/connection.h"
#include "sql/connectionstring.h"
#include "cutproxy.h"
#include "framework/dataform.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "errordialogcatcher.h"
#include "formfixture.h"
#include "forms/masterdetail.h"
#include "reports/print.h"
#include "framework/pub_base.h"
#include "framework/scrollbox.h"
#include "forms/sing.h"
#include "widgets/tdbedit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

const char *const documents = R"(
CREATE TABLE doc (docno varchar(10) PRIMARY KEY, title varchar(40), "Auditing" boolean, sysuser varchar(20), sysdate timestamp);
CREATE TABLE doc_line (line_id serial PRIMARY KEY, docno varchar(10) NOT NULL, item varchar(20), qty integer);
CREATE TABLE product (code varchar(10) PRIMARY KEY, item varchar(20), qty integer);
INSERT INTO product VALUES ('P1', 'bolt', 1);
INSERT INTO product VALUES ('P2', 'gear', 2);
INSERT INTO doc (docno, title, "Auditing") VALUES ('D1', 'open', false);
INSERT INTO doc (docno, title, "Auditing") VALUES ('D2', 'second', false);
INSERT INTO doc_line (docno, item, qty) VALUES ('D1', 'nut', 3);
INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) VALUES ('docs', '明細', 'select * from doc_line', 'docno', 'select item, qty from product');
)";

void click(QToolButton *button)
{
    QVERIFY2(button->isEnabled(), qPrintable(button->objectName() + QStringLiteral(" is disabled")));
    QTest::mouseClick(button, Qt::LeftButton);
}

TDBEdit *singleEdit(Tf_single *form, const char *field)
{
    return form->ScrollBox1->container()->findChild<TDBEdit *>(QStringLiteral("Ecustomer") + QLatin1String(field));
}

TDBEdit *masterEdit(Tf_masterdetail *form, const char *field)
{
    return form->ScrollBox1->container()->findChild<TDBEdit *>(QStringLiteral("Edocsox1") + QLatin1String(field));
}

} // namespace

class TestServerDown : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void documentSaveCutAfterHeader();
    void browsingWhileDown();
    void postingOnSingleForm();
    void pickerImport();
    void printLookUp();
    void hangingServerEndsAtDeadline();

private:
    /// The fixture's catalog and documents, the program's connection through the relay.
    void setUp(const QString &extra = QString());
    /// The server back, the same connection opened again.
    void serverBack();
    /// The one error dialog since the last call named the lost connection.
    void expectLostReason();
    Tf_masterdetail *openDocs();
    int count(const QString &sql, const QVariantList &values = {}) { return m_f.count(sql, values); }

    FormFixture m_f;
    std::unique_ptr<CutProxy> m_proxy;
    std::unique_ptr<ErrorDialogCatcher> m_errors;
};

void TestServerDown::init()
{
    if (!TestDb::hasPostgres())
        QSKIP("needs the private PostgreSQL server (TAVREN_TEST_PG, set by ./test.sh)");
}

void TestServerDown::setUp(const QString &extra)
{
    m_f.open(QStringLiteral("postgres"));
    TestDb::runScript(m_f.con(), QString::fromUtf8(documents));
    m_f.con().execute(QStringLiteral("insert into sys_grouppo (group_id,menu_name,newaddop,editop,delop,browerop,"
                                     "printop,auditing) values (1,'docs',true,true,true,true,true,true)"));
    registerFormOpener(QStringLiteral("Tf_masterdetail"), &Tf_masterdetail::open);
    m_proxy.reset(CutProxy::forConnection(m_f.connectionString));
    m_f.con().setConnectionString(m_proxy->through(m_f.connectionString) + extra);
    m_f.con().open();
    m_errors = std::make_unique<ErrorDialogCatcher>();
}

void TestServerDown::cleanup()
{
    m_errors.reset();
    setPrintHandler({});
    Tf_print::destroyInstance();
    if (m_proxy)
        m_proxy->restore();
    m_f.close();
    m_proxy.reset();
}

void TestServerDown::serverBack()
{
    m_proxy->restore();
    QVERIFY(m_f.con().isLost());
    m_f.con().reopen();
    QVERIFY(!m_f.con().isLost());
}

void TestServerDown::expectLostReason()
{
    QTRY_COMPARE(m_errors->seen.size(), 1);
    const QString message = m_errors->seen.takeFirst().message;
    QVERIFY2(message.contains(QStringLiteral("與資料庫的連接已中斷")), qPrintable(message));
}

Tf_masterdetail *TestServerDown::openDocs()
{
    openform(QStringLiteral("單據"), QStringLiteral("docs"), QStringLiteral("Tf_masterdetail"), QStringLiteral("ann"),
             QStringLiteral("doc"));
    return qobject_cast<Tf_masterdetail *>(lastOpenedForm());
}

void TestServerDown::documentSaveCutAfterHeader()
{
    setUp();
    Tf_masterdetail *form = openDocs();
    QVERIFY(form);
    click(form->newadd);
    form->ADOTable1->setValue(QStringLiteral("docno"), QStringLiteral("N1"));
    Dataset *lines = form->detailsources[0]->dataset();
    for (const char *item : {"pin", "cog"}) {
        lines->append();
        lines->setValue(QStringLiteral("item"), QString::fromLatin1(item));
        lines->setValue(QStringLiteral("qty"), 4);
        lines->post();
    }
    typeInto(masterEdit(form, "title"), QStringLiteral("新單")); // still in its box
    // The header goes first in the save's transaction; the server goes the
    // moment the first line is sent.
    int statements = 0;
    QObject::connect(&m_f.con(), &Connection::statementStarted, form, [&] { ++statements; });
    m_proxy->cutWhenClientSends("doc_line");
    m_f.answers = {QMessageBox::Yes};
    QElapsedTimer clock;
    clock.start();
    click(form->save);
    QVERIFY(m_proxy->isCut());
    QVERIFY2(statements >= 3, "the header was not written before the cut"); // begin, header, line
    QVERIFY(clock.elapsed() < 20000);
    expectLostReason();
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("你真的要保存嗎?"), QStringLiteral("保存失敗!")}));
    // The document is still as typed, pending, on screen.
    QVERIFY(form->isUnlocked());
    QCOMPARE(masterEdit(form, "title")->text(), QStringLiteral("新單"));
    QCOMPARE(form->ADOTable1->value(QStringLiteral("docno")).toString(), QStringLiteral("N1"));
    QCOMPARE(lines->recordCount(), 2);
    QCOMPARE(lines->heldChanges(), 2);

    serverBack();
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='N1'")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where docno='N1'")), 0);
    // The same window and datasets save it whole on the connection opened again.
    m_f.asked.clear();
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("你真的要保存嗎?")}));
    QVERIFY(!form->isUnlocked());
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='N1' and title=?"), {QStringLiteral("新單")}), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where docno='N1'")), 2);
    QVERIFY(m_errors->seen.isEmpty());
}

void TestServerDown::browsingWhileDown()
{
    setUp();
    Tf_single *single = m_f.openCustomer();
    Tf_masterdetail *docs = openDocs();
    QVERIFY(single && docs);
    const int customers = single->ADOTable1->recordCount();
    m_proxy->cut();
    // Re-reading fails with the reason; the rows read before stay listed.
    click(single->ToolButton4);
    expectLostReason();
    QCOMPARE(single->ADOTable1->recordCount(), customers);
    QVERIFY(single->ADOTable1->isActive());
    // Moving between documents reads their lines: refused at once now, no waiting.
    QElapsedTimer clock;
    clock.start();
    click(docs->nextrecord);
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(docs->ADOTable1->isActive());
    QCoreApplication::processEvents();
    for (const ErrorDialogCatcher::Seen &seen : std::as_const(m_errors->seen))
        QVERIFY2(seen.message.contains(QStringLiteral("與資料庫的連接已中斷")), qPrintable(seen.message));
    m_errors->seen.clear();
    click(docs->ToolButton4);
    expectLostReason();

    serverBack();
    m_f.con().execute(QStringLiteral("insert into customer (custno,name) values ('C8','後來的')"));
    click(single->ToolButton4);
    QCOMPARE(single->ADOTable1->recordCount(), customers + 1);
    docs->ADOTable1->first();
    QCOMPARE(docs->ADOTable1->value(QStringLiteral("docno")).toString(), QStringLiteral("D1"));
    QCOMPARE(docs->detailsources[0]->dataset()->recordCount(), 1);
    QVERIFY(m_errors->seen.isEmpty());
}

void TestServerDown::postingOnSingleForm()
{
    setUp();
    Tf_single *form = m_f.openCustomer();
    click(form->newadd);
    singleEdit(form, "custno")->setFocus();
    typeInto(singleEdit(form, "custno"), QStringLiteral("C9"));
    TDBEdit *name = singleEdit(form, "name");
    name->setFocus();
    typeInto(name, QStringLiteral("新客戶"));
    m_proxy->cut();
    click(form->save);
    expectLostReason();
    QCOMPARE(form->ADOTable1->state(), Dataset::State::Insert);
    QCOMPARE(name->text(), QStringLiteral("新客戶"));
    QVERIFY(!name->isReadOnly());

    serverBack();
    QCOMPARE(count(QStringLiteral("select count(*) from customer where custno='C9'")), 0);
    click(form->save);
    QCOMPARE(form->ADOTable1->state(), Dataset::State::Browse);
    QCOMPARE(count(QStringLiteral("select count(*) from customer where custno='C9' and name=?"),
                   {QStringLiteral("新客戶")}), 1);
    QVERIFY(m_errors->seen.isEmpty());
}

void TestServerDown::pickerImport()
{
    setUp();
    // Lines stored as they are posted, so the import itself writes.
    Dataset order(&m_f.con());
    order.setTableName(QStringLiteral("dbo.doc"));
    order.open();
    DataSource source(&order);
    Dataset lines(&m_f.con());
    lines.setTableName(QStringLiteral("dbo.doc_line"));
    lines.setMasterSource(&source);
    lines.setMasterFields(QStringLiteral("docno"));
    lines.open();
    const int before = lines.recordCount();

    // Opening a picker while the server is away: the reason, and no picker.
    m_proxy->cut();
    QPointer<Tf_addform> refused = createForm<Tf_addform>();
    QVERIFY(!TavrenApplication::guarded([&] { refused->opendataset(QStringLiteral("select item, qty from product"), &lines); }));
    expectLostReason();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(refused.isNull());
    serverBack();

    auto *picker = createForm<Tf_addform>();
    picker->opendataset(QStringLiteral("select item, qty from product order by code"), &lines);
    QVERIFY(QTest::qWaitForWindowExposed(picker));
    picker->wwDBGrid1->selectAll();
    lines.append();
    m_proxy->cut();
    // The second record appends a line, which stores the first: refused.
    QTest::mouseClick(picker->BitBtn1, Qt::LeftButton);
    expectLostReason();
    QCOMPARE(lines.state(), Dataset::State::Insert);
    QCOMPARE(lines.value(QStringLiteral("item")).toString(), QStringLiteral("bolt"));

    serverBack();
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line")), 1); // nothing of the import
    lines.post();
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where docno='D1' and item='bolt'")), 1);
    QCOMPARE(lines.recordCount(), before + 1);
    delete picker;
    QVERIFY(m_errors->seen.isEmpty());
}

void TestServerDown::printLookUp()
{
    setUp();
    Tf_single *form = m_f.openCustomer();
    // The print dialog looks up the entry's template in the catalog first.
    bool printed = false;
    setPrintHandler([&](QWidget *f, Dataset *dataset, Dataset *) {
        printed = true;
        QVERIFY(Tf_print::prepare(f->objectName(), dataset));
    });
    m_proxy->cut();
    click(form->Tool_print);
    QVERIFY(printed);
    expectLostReason();
    QVERIFY(form->ADOTable1->isActive());
    serverBack();
    printed = false;
    click(form->Tool_print);
    QVERIFY(printed);
    QVERIFY(m_errors->seen.isEmpty());
    QCOMPARE(f_print->DataSource1->dataset(), form->ADOTable1);
}

void TestServerDown::hangingServerEndsAtDeadline()
{
    setUp(QStringLiteral(";Command Timeout=2"));
    Tf_single *form = m_f.openCustomer();
    m_proxy->freeze();
    QElapsedTimer clock;
    clock.start();
    click(form->ToolButton4);
    QVERIFY2(clock.elapsed() < 15000, "the statement deadline did not end the wait");
    QTRY_COMPARE(m_errors->seen.size(), 1);
    const QString message = m_errors->seen.takeFirst().message;
    QVERIFY2(message.contains(QStringLiteral("超過 2 秒沒有回應")), qPrintable(message));
    QVERIFY(form->ADOTable1->isActive());
    m_proxy->cut();
    serverBack();
    click(form->ToolButton4);
    QVERIFY(m_errors->seen.isEmpty());
}

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    TestServerDown test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_serverdown.moc"
