/*
 * Builds and tears down the setting that the form tests need: a main window registered as the
 * forms' main frame, the global data module connected to a test database with the catalog schema,
 * user ann with rights on the customer entry, a customer table with numbered rows, the Tf_single
 * opener, and message boxes answered from a script. open must run first, because con, openCustomer
 * and count all go through the global DataModule1. closeFormTest undoes the same things, and
 * FormFixture::close calls it with the fixture's own frame and watchdog.
 */
#include "formfixture.h"

#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "framework/dataform.h"
#include "dataset/datamodule.h"
#include "framework/pub_base.h"
#include "forms/sing.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTest>

FormTestFrame::FormTestFrame()
{
    setWindowTitle(QStringLiteral("企業管理"));
    area = new QMdiArea(this);
    setCentralWidget(area);
    resize(1000, 700);
    // Registers the window as the forms' main frame; the destructor registers nullptr, so the
    // registration does not outlive the window.
    setMainFrame(this);
}

FormTestFrame::~FormTestFrame()
{
    setMainFrame(nullptr);
}

void FormFixture::open(const QString &backend, const QString &rights, int customers)
{
    watchdog = std::make_unique<ModalWatchdog>(30);
    DataModule1 = new TDataModule1;
    connectionString = m_db.open(con(), backend);
    CatalogSchema::create(con(), false);
    // r(i) reads the i-th character of rights: "10110" gives newadd and delete and browse, without
    // edit and print. Auditing is always false here.
    auto r = [&](int i) { return rights.at(i) == QLatin1Char('1'); };
    con().execute(QStringLiteral("insert into i_user (loginname,password,username,group_id) values (?,?,?,?)"),
                  {QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("Ann"), 1});
    con().execute(QStringLiteral("insert into sys_grouppo (group_id,menu_name,newaddop,editop,delop,browerop,"
                                 "printop,auditing) values (?,?,?,?,?,?,?,?)"),
                  {1, QStringLiteral("customer"), r(0), r(1), r(2), r(3), r(4), false});
    // A dictionary entry that gives the column name the caption 客戶名稱.
    con().execute(QStringLiteral("insert into sys_langle (ecaption,procaption) values (?,?)"),
                  {QStringLiteral("name"), QStringLiteral("客戶名稱")});
    TestDb::runScript(con(), QStringLiteral(
        "create table customer (custno varchar(10) primary key, name varchar(30), credit decimal(10,2),"
        " vip boolean, sysuser varchar(20), sysdate timestamp);\n"));
    // Row i gets code Ci, name 客戶i, credit i*100 with ".50" and vip set for odd i. For i = 2 that
    // is C2, 客戶2, 200.50, vip false.
    for (int i = 1; i <= customers; ++i)
        con().execute(QStringLiteral("insert into customer (custno,name,credit,vip) values (?,?,?,?)"),
                      {QStringLiteral("C%1").arg(i), QStringLiteral("客戶%1").arg(i), QStringLiteral("%1.50").arg(i * 100),
                       i % 2 == 1});

    registerFormOpener(QStringLiteral("Tf_single"), &Tf_single::open);
    answers.clear();
    asked.clear();
    // Each message box text is recorded, and the box is answered with the next scripted button, or
    // Ok once the script runs out.
    MessageBox::setResponder([this](const MessageBox::Request &request) {
        asked << request.text;
        return answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
    });
    frame = std::make_unique<FormTestFrame>();
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
}

void closeFormTest(std::unique_ptr<FormTestFrame> &frame, std::unique_ptr<ModalWatchdog> &watchdog)
{
    // The frame goes first. Flushing DeferredDelete then destroys the forms queued with
    // deleteLater while the data module, deleted below, still exists.
    frame.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MessageBox::setResponder({});
    setPrintHandler({});
    unregisterFormOpeners();
    delete DataModule1;
    DataModule1 = nullptr;
    watchdog.reset();
}

void FormFixture::close()
{
    closeFormTest(frame, watchdog);
}

Connection &FormFixture::con()
{
    return *DataModule1->data_con;
}

Tf_single *FormFixture::openCustomer()
{
    openform(QStringLiteral("客戶資料"), QStringLiteral("customer"), QStringLiteral("Tf_single"),
             QStringLiteral("ann"), QStringLiteral("customer"));
    return qobject_cast<Tf_single *>(lastOpenedForm());
}

int FormFixture::count(const QString &sql, const QVariantList &values)
{
    QSqlQuery q = con().execute(sql, values);
    // Reads the first column of the first row, or gives -1 when the query returns no row.
    return q.next() ? q.value(0).toInt() : -1;
}

void typeInto(QWidget *widget, const QString &text)
{
    // A press and a release for each character, with Qt::Key_unknown and the character as the
    // event text, so the widget takes the text rather than a key code.
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}
