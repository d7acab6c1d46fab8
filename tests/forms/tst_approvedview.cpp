// The approved documents' window on the demo company, SQLite and PostgreSQL:
// only approved orders listed, a page at a time, each page at a fixed number
// of statements; the search done by the server with hostile text as data; each
// order's lines on the document's pages; nothing that can change a row; the
// browse right to open and the print right to print; printing with the sales
// order's template.

#include "catalog/tools/democompany.h"
#include "dataset/approvedpages.h"
#include "dataset/datamodule.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "errordialogcatcher.h"
#include "formfixture.h"
#include "forms/approvedview.h"
#include "framework/dataform.h"
#include "framework/pub_base.h"
#include "hostiletext.h"
#include "reports/print.h"
#include "reports/rendereddocument.h"
#include "reports/reporttemplatefile.h"
#include "reports/reportxml.h"
#include "sql/connection.h"
#include "widgets/dbgrid.h"
#include "window/application.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

void click(QAbstractButton *button)
{
    QVERIFY2(button->isEnabled(), qPrintable(button->objectName() + QStringLiteral(" is disabled")));
    QTest::mouseClick(button, Qt::LeftButton);
}

/// Column \a field of every row of \a ds, in the order shown.
QStringList column(Dataset *ds, const QString &field)
{
    QStringList out;
    const int f = ds->requireField(field);
    for (int r = 0; r < ds->recordCount(); ++r)
        out << ds->valueAt(r, f).toString();
    return out;
}

} // namespace

class TestApprovedView : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void pagesOfApprovedOnly_data() { addBackendRows(); }
    void pagesOfApprovedOnly();
    void linesOfEachOrder_data() { addBackendRows(); }
    void linesOfEachOrder();
    void searchAtServer_data() { addBackendRows(); }
    void searchAtServer();
    void nothingChangesData_data() { addBackendRows(); }
    void nothingChangesData();
    void rightsOfItsOwnEntry_data() { addBackendRows(); }
    void rightsOfItsOwnEntry();
    void printsWithTheDocumentTemplate_data() { addBackendRows(); }
    void printsWithTheDocumentTemplate();

private:
    /// The demo company, the login "ann" in the viewer group, the frame, and
    /// every other sales order among the first 2 × \a approved approved
    /// besides the demo's own: \a approved + the demo's approved orders.
    void setUp(const QString &backend, int approved = 120);
    Tf_approvedview *openView();
    /// Approved order numbers in key order, as the server has them.
    QStringList approvedNumbers(const QString &extraCondition = QString(), const QVariantList &values = {});
    Connection &con() { return *DataModule1->data_con; }
    /// Statements one page costs: the orders, then each page's lines (a
    /// catalog text, which PostgreSQL reads between a read-only begin and end).
    qint64 pageCost(const Tf_approvedview *view) const;

    TestDb m_db;
    QString m_backend;
    std::unique_ptr<FormTestFrame> m_frame;
    std::unique_ptr<ModalWatchdog> m_watchdog;
    std::unique_ptr<ErrorDialogCatcher> m_errors;
    QStringList m_asked;
};

void TestApprovedView::setUp(const QString &backend, int approved)
{
    m_backend = backend;
    m_watchdog = std::make_unique<ModalWatchdog>(60);
    DataModule1 = new TDataModule1;
    m_db.open(con(), backend);
    DemoCompany::create(con(), false);
    con().execute(QStringLiteral("insert into i_user (loginname,password,username,group_id) values (?,?,?,?)"),
                  {QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("Ann"), QStringLiteral("viewer")});
    QStringList all;
    QSqlQuery q = con().execute(QStringLiteral("select order_no from sales_order where \"Auditing\" = ? order by order_no"),
                                {false});
    while (q.next())
        all << q.value(0).toString();
    for (int i = 0; i < 2 * approved; i += 2)
        con().execute(QStringLiteral("update sales_order set \"Auditing\" = ? where order_no = ?"), {true, all.at(i)});
    registerFormOpener(QStringLiteral("Tf_approvedview"), &Tf_approvedview::open);
    m_asked.clear();
    MessageBox::setResponder([this](const MessageBox::Request &request) {
        m_asked << request.text;
        return QMessageBox::Ok;
    });
    m_errors = std::make_unique<ErrorDialogCatcher>();
    m_frame = std::make_unique<FormTestFrame>();
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
}

void TestApprovedView::cleanup()
{
    // No step of any test may end in the error dialog.
    const QString shown = m_errors && !m_errors->seen.isEmpty() ? m_errors->seen.first().message : QString();
    m_errors.reset();
    closeFormTest(m_frame, m_watchdog);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
}

Tf_approvedview *TestApprovedView::openView()
{
    rememberOpenedForm(nullptr);
    openform(QStringLiteral("已審核銷售訂單"), QStringLiteral("approvedsales"), QStringLiteral("Tf_approvedview"),
             QStringLiteral("ann"), QStringLiteral("salesorder"));
    return qobject_cast<Tf_approvedview *>(lastOpenedForm());
}

QStringList TestApprovedView::approvedNumbers(const QString &extraCondition, const QVariantList &values)
{
    QStringList out;
    QSqlQuery q = con().execute(QStringLiteral("select order_no from sales_order where \"Auditing\" = ?") + extraCondition
                                    + QStringLiteral(" order by order_no"),
                                QVariantList{true} + values);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

qint64 TestApprovedView::pageCost(const Tf_approvedview *view) const
{
    const qint64 perCatalogRead = m_backend == QLatin1String("postgres") ? 3 : 1;
    return 1 + view->detailcount * perCatalogRead;
}

void TestApprovedView::pagesOfApprovedOnly()
{
    QFETCH(QString, backend);
    setUp(backend);
    const QStringList approved = approvedNumbers();
    QVERIFY(approved.size() > 2 * ApprovedPages::PageSize); // three pages, the last one short
    Tf_approvedview *view = openView();
    QVERIFY(view);
    QCOMPARE(view->windowTitle(), QStringLiteral("已審核銷售訂單"));
    QCOMPARE(view->documentEntry(), QStringLiteral("salesorder"));
    QCOMPARE(view->pages().total(), approved.size());
    QCOMPARE(view->pages().pageCount(), 3);
    QCOMPARE(column(view->ADOTable1, QStringLiteral("order_no")), approved.mid(0, 50));
    QVERIFY(!view->priorpage->isEnabled());
    QVERIFY(view->pageLabel->text().contains(QStringLiteral("第 1／3 頁")));

    qint64 before = con().statementCount();
    click(view->nextpage);
    const qint64 second = con().statementCount() - before;
    QCOMPARE(column(view->ADOTable1, QStringLiteral("order_no")), approved.mid(50, 50));
    QCOMPARE(view->ADOTable1->recNo(), 0);
    before = con().statementCount();
    click(view->lastpage);
    const qint64 last = con().statementCount() - before;
    QCOMPARE(column(view->ADOTable1, QStringLiteral("order_no")), approved.mid(100));
    QVERIFY(!view->nextpage->isEnabled());
    QVERIFY(!view->lastpage->isEnabled());
    QVERIFY(view->pageLabel->text().contains(QStringLiteral("第 3／3 頁")));
    // Each page: the orders and each page's lines, nothing counted again.
    QCOMPARE(second, pageCost(view));
    QCOMPARE(last, pageCost(view));
    click(view->firstpage);
    QCOMPARE(column(view->ADOTable1, QStringLiteral("order_no")), approved.mid(0, 50));
    for (const QString &no : column(view->ADOTable1, QStringLiteral("Auditing")))
        QCOMPARE(no, QStringLiteral("true"));
    QVERIFY(m_asked.isEmpty());
}

void TestApprovedView::linesOfEachOrder()
{
    QFETCH(QString, backend);
    setUp(backend);
    Tf_approvedview *view = openView();
    QVERIFY(view);
    QCOMPARE(view->detailcount, 2);
    QCOMPARE(view->PageControl2->tabText(0), QStringLiteral("訂單明細"));
    QCOMPARE(view->PageControl2->tabText(1), QStringLiteral("收款記錄"));
    click(view->nextpage);
    Dataset *orders = view->ADOTable1;
    Dataset *lines = view->detailsources[0]->dataset();
    Dataset *payments = view->detailsources[1]->dataset();
    QVERIFY(lines->readsOnDemand());
    QVERIFY(payments->readsOnDemand());
    // Every order of the page shows its own lines, and moving costs nothing.
    const qint64 before = con().statementCount();
    int withLines = 0;
    for (int row = 0; row < orders->recordCount(); ++row) {
        orders->moveTo(row);
        const QString no = orders->value(QStringLiteral("order_no")).toString();
        QStringList expected;
        QSqlQuery q = con().execute(QStringLiteral("select line_id from sales_order_line where order_no = ? order by line_id"), {no});
        while (q.next())
            expected << q.value(0).toString();
        QCOMPARE(column(lines, QStringLiteral("line_id")), expected);
        withLines += expected.isEmpty() ? 0 : 1;
        for (const QString &owner : column(payments, QStringLiteral("order_no")))
            QCOMPARE(owner, no);
    }
    QVERIFY(withLines > 0);
    // Only the checks' own statements above: one per order.
    QCOMPARE(con().statementCount() - before, qint64(orders->recordCount()));
}

void TestApprovedView::searchAtServer()
{
    QFETCH(QString, backend);
    setUp(backend);
    Tf_approvedview *view = openView();
    QVERIFY(view);
    const QStringList columns = con().dialect().columnNames(con(), QStringLiteral("sales_order"));

    // A wildcard typed is a character sought: "%" and "_" match themselves only.
    const QString someOrder = view->ADOTable1->valueAt(3, view->ADOTable1->requireField(QStringLiteral("order_no"))).toString();
    con().execute(QStringLiteral("update sales_order set remark = ? where order_no = ?"), {QStringLiteral("折扣 100%_整"), someOrder});
    for (const QString &text : {QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("0%_整")}) {
        view->searchEdit->setText(text);
        click(view->searchButton);
        QCOMPARE(column(view->ADOTable1, QStringLiteral("order_no")), QStringList{someOrder});
        QCOMPARE(view->pages().total(), 1);
    }

    // Hostile text: stored in an approved order's remark it finds that order
    // and nothing else; typed, it never reaches the SQL text.
    for (const auto &[title, hostile] : hostileTexts()) {
        const QString text = trimtext(hostile);
        if (text.contains(QChar(0)) || text.size() > 200)
            continue; // no remark can hold it; sought below, finding nothing
        con().execute(QStringLiteral("update sales_order set remark = ? where order_no = ?"), {text, someOrder});
        view->searchEdit->setText(text);
        click(view->searchButton);
        QVERIFY2(m_asked.isEmpty(), title);
        QCOMPARE(column(view->ADOTable1, QStringLiteral("order_no")), QStringList{someOrder});
    }
    for (const auto &[title, hostile] : hostileTexts()) {
        con().execute(QStringLiteral("update sales_order set remark = null where order_no = ?"), {someOrder});
        view->searchEdit->setText(hostile + QStringLiteral("不在任何單據裡"));
        click(view->searchButton);
        QVERIFY2(m_asked.isEmpty(), title);
        QCOMPARE(view->pages().total(), 0);
        QCOMPARE(view->ADOTable1->recordCount(), 0);
    }
    QCOMPARE(con().dialect().columnNames(con(), QStringLiteral("sales_order")), columns);
    QVERIFY(approvedNumbers().size() > 120);

    // The customer number finds that customer's approved orders, and only approved ones.
    QSqlQuery q = con().execute(QStringLiteral("select cust_no from sales_order where order_no = ?"), {someOrder});
    QVERIFY(q.next());
    const QString custNo = q.value(0).toString();
    view->searchEdit->setText(custNo);
    click(view->searchButton);
    QCOMPARE(column(view->ADOTable1, QStringLiteral("order_no")),
             approvedNumbers(QStringLiteral(" and (lower(order_no) like ? or lower(cust_no) like ? or lower(salesman) like ?"
                                            " or lower(remark) like ? or lower(sysuser) like ?)"),
                             QVariantList(5, QStringLiteral("%") + custNo.toLower() + QStringLiteral("%")))
                 .mid(0, 50));

    // A date range, both days included; then 清除 lists them all again.
    QVERIFY(view->dateBox->isEnabled());
    view->searchEdit->clear();
    QSqlQuery d = con().execute(QStringLiteral("select min(order_date), max(order_date) from sales_order where \"Auditing\" = ?"), {true});
    QVERIFY(d.next());
    const QDate first = QDate::fromString(d.value(0).toString().left(10), Qt::ISODate);
    const QDate lastDay = QDate::fromString(d.value(1).toString().left(10), Qt::ISODate);
    QVERIFY(first.isValid() && lastDay.isValid());
    const QDate middle = first.addDays(first.daysTo(lastDay) / 2);
    view->dateBox->setChecked(true);
    view->fromDate->setDate(first.addDays(1));
    view->toDate->setDate(middle);
    click(view->searchButton);
    const QStringList inRange = approvedNumbers(QStringLiteral(" and order_date >= ? and order_date <= ?"),
                                                {first.addDays(1).toString(Qt::ISODate), middle.toString(Qt::ISODate)});
    QVERIFY(!inRange.isEmpty());
    QCOMPARE(view->pages().total(), inRange.size());
    QCOMPARE(column(view->ADOTable1, QStringLiteral("order_no")), inRange.mid(0, 50));
    click(view->clearButton);
    QCOMPARE(view->pages().total(), approvedNumbers().size());
    QVERIFY(m_asked.isEmpty());
}

void TestApprovedView::nothingChangesData()
{
    QFETCH(QString, backend);
    setUp(backend, 5);
    Tf_approvedview *view = openView();
    QVERIFY(view);
    for (const char *name : {"newadd", "modify", "del", "save", "auditingb", "ToolButton5"})
        QVERIFY2(!view->findChild<QWidget *>(QLatin1String(name)), name);
    // No layout designer: no menu of the form's own.
    QCOMPARE(view->contextMenuPolicy(), Qt::DefaultContextMenu);
    QVector<DBGrid *> grids = view->detailgrids;
    grids << view->wwDBGrid1;
    for (DBGrid *grid : std::as_const(grids)) {
        QVERIFY(grid->isReadOnly());
        QVERIFY(!grid->isPasteAllowed());
    }
    QVector<Dataset *> sets{view->ADOTable1};
    for (DataSource *source : std::as_const(view->detailsources))
        sets << source->dataset();
    const QStringList before = TestDb::snapshot(con());
    for (Dataset *set : std::as_const(sets)) {
        QVERIFY(set->isReadOnly());
        QVERIFY_THROWS_EXCEPTION(DbError, set->edit());
        QVERIFY_THROWS_EXCEPTION(DbError, set->append());
        if (!set->isEmpty())
            QVERIFY_THROWS_EXCEPTION(DbError, set->remove());
    }
    // Ctrl+V and a double-click in the lines do nothing either.
    view->detailgrids[0]->setFocus();
    QTest::keyClick(view->detailgrids[0], Qt::Key_V, Qt::ControlModifier);
    QTest::mouseDClick(view->detailgrids[0]->viewport(), Qt::LeftButton);
    QTest::keyClick(view->detailgrids[0], Qt::Key_Insert);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(TestDb::snapshot(con()), before);
}

void TestApprovedView::rightsOfItsOwnEntry()
{
    QFETCH(QString, backend);
    setUp(backend, 5);
    // The document entry's rights do not count, the window's own do.
    con().execute(QStringLiteral("update sys_grouppo set browerop = ?, printop = ? where group_id = ? and menu_name = ?"),
                  {false, false, QStringLiteral("viewer"), QStringLiteral("salesorder")});
    Tf_approvedview *view = openView();
    QVERIFY(view);
    QVERIFY(view->Tool_print->isEnabled());
    view->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    con().execute(QStringLiteral("update sys_grouppo set printop = ? where group_id = ? and menu_name = ?"),
                  {false, QStringLiteral("viewer"), QStringLiteral("approvedsales")});
    view = openView();
    QVERIFY(view);
    QVERIFY(!view->Tool_print->isEnabled());
    view->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Without the browse right: told so, no window, not an order read.
    con().execute(QStringLiteral("update sys_grouppo set browerop = ?, printop = ? where group_id = ? and menu_name = ?"),
                  {false, true, QStringLiteral("viewer"), QStringLiteral("approvedsales")});
    const qint64 before = con().statementCount();
    QVERIFY(!openView());
    QCOMPARE(con().statementCount() - before, 1); // the rights
    QCOMPARE(m_frame->area->subWindowList().size(), 0);
    QCOMPARE(m_asked.size(), 1);
    QVERIFY2(m_asked.first().contains(QStringLiteral("沒有瀏覽")), qPrintable(m_asked.first()));

    // An entry whose form_dataset is no document entry is refused with why.
    con().execute(QStringLiteral("update sys_grouppo set browerop = ? where group_id = ? and menu_name = ?"),
                  {true, QStringLiteral("viewer"), QStringLiteral("approvedsales")});
    try {
        openform(QStringLiteral("已審核銷售訂單"), QStringLiteral("approvedsales"), QStringLiteral("Tf_approvedview"),
                 QStringLiteral("ann"), QStringLiteral("customer"));
        QFAIL("a customer entry was taken for a document entry");
    } catch (const DbError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("customer")), qPrintable(error.message()));
    }
    QCOMPARE(m_frame->area->subWindowList().size(), 0);
}

void TestApprovedView::printsWithTheDocumentTemplate()
{
    QFETCH(QString, backend);
    setUp(backend, 5);
    QTemporaryDir dir;
    ReportTemplateFile::setFolder(dir.path());
    // The sales order's template (its pages name it): the order number in
    // the title, the lines' product names below.
    Report report;
    report.name = QStringLiteral("銷售訂單");
    report.title.height = 10;
    ReportItem number;
    number.kind = ReportItem::Kind::Field;
    number.pipeline = QStringLiteral("DBPipeline2");
    number.field = QStringLiteral("order_no");
    number.rect = QRectF(0, 0, 60, 6);
    report.title.items = {number};
    report.detail.height = 6;
    ReportItem product = number;
    product.pipeline = QStringLiteral("DBPipeline1");
    product.field = QStringLiteral("prod_name");
    report.detail.items = {product};
    ReportXml::save(report, dir.filePath(QStringLiteral("salesorder.Rtm")));

    // The program's print request (app/main.cpp), previewed instead of shown.
    RenderedDocument shown;
    setPrintHandler([](QWidget *form, Dataset *dataset, Dataset *master) {
        Tf_print::prepareForm(form, dataset, master, Tf_print::FormKind::MasterDetail)->ToolButton1Click();
    });
    Tf_print::setPreviewHandler([&shown](const RenderedDocument &doc) { shown = doc; });

    Tf_approvedview *view = openView();
    QVERIFY(view);
    Dataset *lines = view->detailsources[0]->dataset();
    for (int row = 0; row < view->ADOTable1->recordCount() && lines->isEmpty(); ++row)
        view->ADOTable1->moveTo(row);
    QVERIFY(!lines->isEmpty());
    const QString orderNo = view->ADOTable1->value(QStringLiteral("order_no")).toString();
    click(view->Tool_print);
    QCOMPARE(f_print->templateFileName(), dir.filePath(QStringLiteral("salesorder.Rtm")));
    QCOMPARE(f_print->DataSource1->dataset(), lines);
    QCOMPARE(f_print->DataSource2->dataset(), view->ADOTable1);
    // The template is the sales order's: this window does not design it.
    QVERIFY(!f_print->ToolButton3->isEnabled());
    QCOMPARE(f_print->previewTitle(), QStringLiteral("已審核銷售訂單"));
    QVERIFY(shown.find(0, orderNo));
    QVERIFY(shown.find(0, lines->value(QStringLiteral("prod_name")).toString()));
    Tf_print::setPreviewHandler({});
    view->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Tf_print::destroyInstance();
    ReportTemplateFile::setFolder(QString());
}

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    TestApprovedView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_approvedview.moc"
