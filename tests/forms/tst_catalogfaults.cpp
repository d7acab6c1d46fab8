// A broken catalog met through the windows, on SQLite and PostgreSQL: a
// missing catalog table or column, and a detail page whose select or link
// field does not fit. Each is told in the error dialog by name, with the
// server's text and statement under the details; the window opens without
// what it cannot have or is refused, and nothing crashes.
#include "window/application.h"
#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "framework/dataform.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "catalog/tools/democompany.h"
#include "errordialogcatcher.h"
#include "formfixture.h"
#include "forms/masterdetail.h"
#include "reports/print.h"
#include "framework/pub_base.h"
#include "forms/queryform.h"
#include "framework/scrollbox.h"
#include "forms/sing.h"
#include "testdb.h"
#include "widgets/tlabel.h"

#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// One menu entry as openform receives it: the caption, the menu name, the form type registered in
// init, and the dataset name.
struct Entry
{
    const char *name;
    const char *caption;
    const char *type;
    const char *dataset;
};

// windowsSurvive picks one of these three by the entry column; any text other than "customer" or
// "salesorder" selects stockquery.
const Entry customer{"customer", "客戶資料", "Tf_single", "customer"};
const Entry salesorder{"salesorder", "銷售訂單", "Tf_masterdetail", "sales_order"};
const Entry stockquery{"stockquery", "庫存查詢", "Tf_queryform", "stock_query"};

} // namespace

// Each test function runs between init and cleanup, so every row gets a new data module, a new
// frame and a new watchdog.
class TestCatalogFaults : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowsSurvive_data();
    void windowsSurvive();
    void hostileCatalogTexts_data();
    void hostileCatalogTexts();

private:
    QWidget *open(const Entry &e);
    std::unique_ptr<FormTestFrame> m_frame;
    std::unique_ptr<ModalWatchdog> m_watchdog;
    TestDb m_db;
};

void TestCatalogFaults::init()
{
    // The watchdog is made before anything else and is handed, with the frame, to closeFormTest in
    // cleanup.
    m_watchdog = std::make_unique<ModalWatchdog>(60);
    // The global data module is replaced on every init; the tests take data_con from it, so it
    // must exist before m_db.open.
    DataModule1 = new TDataModule1;
    // openform picks the window to build by its type text, so each of the three Entry types needs
    // an opener registered here.
    registerFormOpener(QStringLiteral("Tf_single"), &Tf_single::open);
    registerFormOpener(QStringLiteral("Tf_masterdetail"), &Tf_masterdetail::open);
    registerFormOpener(QStringLiteral("Tf_queryform"), &TF_queryform::open);
    // Passes the form's object name, its dataset and the master to Tf_print::prepare, and asks for
    // the master-detail kind only when a master is given; otherwise the kind is left as nullopt.
    setPrintHandler([](QWidget *form, Dataset *dataset, Dataset *master) {
        Tf_print::prepare(form->objectName(), dataset, master,
                          master ? std::optional(Tf_print::FormKind::MasterDetail) : std::nullopt);
    });
    // Every message box gets Ok without being shown, so no question can stop a run.
    MessageBox::setResponder([](const MessageBox::Request &) { return QMessageBox::Ok; });
    m_frame = std::make_unique<FormTestFrame>();
    m_frame->show();
    // The isVisible checks on the opened forms need the frame to be really on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
}

void TestCatalogFaults::cleanup()
{
    closeFormTest(m_frame, m_watchdog);
}

QWidget *TestCatalogFaults::open(const Entry &e)
{
    // Clears the last opened form, so a refused window gives nullptr below and not the form of an
    // earlier row.
    rememberOpenedForm(nullptr);
    // As the menu click runs it, from the event loop: whatever escapes goes to
    // the error dialog, while the refused form waits for its deletion.
    bool finished = false;
    // The lambda captures e and finished by reference; this function stays in qWaitFor while the
    // lambda runs.
    QTimer::singleShot(0, qApp, [&] {
        TavrenApplication::guarded([&] {
            openform(QString::fromUtf8(e.caption), QLatin1String(e.name), QLatin1String(e.type),
                     QStringLiteral("admin"), QLatin1String(e.dataset));
        });
        // Set once guarded returns, whether openform built a window or not.
        finished = true;
    });
    // Spins the event loop for up to 30 seconds; if the open never finishes, the caller gets
    // nullptr.
    if (!QTest::qWaitFor([&] { return finished; }, 30000))
        return nullptr;
    // This is the form registered by openform, or nullptr when no window was registered.
    return lastOpenedForm();
}

void TestCatalogFaults::windowsSurvive_data()
{
    QTest::addColumn<QString>("backend");
    // One SQL statement that breaks the demo catalog; windowsSurvive adds ";\n" before running it
    // as a script.
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("outcome"); // "opens", "refused", "print refused", "page left out"
    QTest::addColumn<QString>("mentions"); // what the error dialog names; empty: no dialog

    struct Case { const char *name; const char *sql; const char *entry; const char *outcome; const char *mentions; };
    // In the rename case the expected name is control_heigh, the old column name that the layout
    // reader asks for and that is now gone. In the caption case mentions is empty, so the window
    // must open with no dialog at all.
    const Case cases[] = {
        {"layout table missing, single", "DROP TABLE sys_formcontrol", "customer", "opens", "sys_formcontrol"},
        {"layout table missing, document", "DROP TABLE sys_formcontrol", "salesorder", "opens", "sys_formcontrol"},
        {"layout table missing, query", "DROP TABLE sys_formcontrol", "stockquery", "opens", "sys_formcontrol"},
        {"layout column renamed", "ALTER TABLE sys_formcontrol RENAME COLUMN control_heigh TO control_height",
         "customer", "opens", "control_heigh"},
        {"caption table missing", "DROP TABLE sys_langle", "customer", "opens", ""},
        {"rights table missing", "DROP TABLE sys_grouppo", "customer", "refused", "sys_grouppo"},
        {"rights column missing", "ALTER TABLE sys_grouppo DROP COLUMN printop", "salesorder", "refused", "printop"},
        {"detail pages table missing", "DROP TABLE sys_detailform", "salesorder", "refused", "sys_detailform"},
        {"detail pages column missing", "ALTER TABLE sys_detailform DROP COLUMN contact_filed", "salesorder",
         "refused", "contact_filed"},
        {"template column missing", "ALTER TABLE sys_menuitem DROP COLUMN print_name", "customer", "print refused",
         "print_name"},
        // The document window reads its template's name with its pages.
        {"document template column missing", "ALTER TABLE sys_detailform DROP COLUMN printname", "salesorder",
         "refused", "printname"},
        {"link field not in the lines",
         "UPDATE sys_detailform SET contact_filed = 'order_number' WHERE tabsheetcaption = '訂單明細'", "salesorder",
         "page left out", "order_number"},
        {"lines select fails",
         "UPDATE sys_detailform SET detaildataset = 'select * from no_such_lines' WHERE tabsheetcaption = '訂單明細'",
         "salesorder", "page left out", "no_such_lines"},
    };
    // Every backend gets all 13 cases, with rows named like "sqlite: rights table missing".
    for (const QString &backend : TestDb::backends()) {
        for (const Case &c : cases)
            QTest::addRow("%s: %s", qPrintable(backend), c.name)
                << backend << QString::fromUtf8(c.sql) << QString::fromLatin1(c.entry)
                << QString::fromLatin1(c.outcome) << QString::fromUtf8(c.mentions);
    }
}

void TestCatalogFaults::windowsSurvive()
{
    QFETCH(QString, backend);
    QFETCH(QString, breakage);
    QFETCH(QString, entry);
    QFETCH(QString, outcome);
    QFETCH(QString, mentions);

    // The breakage goes through data_con, the same connection the windows read their catalog from.
    Connection &con = *DataModule1->data_con;
    m_db.open(con, backend);
    DemoCompany::create(con, false);
    // The catalog is broken only after the demo company has built it whole.
    TestDb::runScript(con, breakage + QStringLiteral(";\n"));
    const Entry &e = entry == QLatin1String("customer") ? customer
                   : entry == QLatin1String("salesorder") ? salesorder : stockquery;

    // Made before the open, so dialogs raised while the window is built are recorded.
    ErrorDialogCatcher errors;
    QWidget *form = open(e);
    // A refused window leaves neither a form nor a subwindow in the frame's area.
    if (outcome == QLatin1String("refused")) {
        QVERIFY(!form);
        QVERIFY(m_frame->area->subWindowList().isEmpty());
    } else {
        QVERIFY(form);
        QVERIFY(form->isVisible());
    }
    // The window opens with no dialog and an enabled print button; the click must leave the form
    // open, and the dialog naming print_name is checked further down.
    if (outcome == QLatin1String("print refused")) {
        QVERIFY(errors.seen.isEmpty());
        QToolButton *print = form->findChild<QToolButton *>(QStringLiteral("Tool_print"));
        QVERIFY(print && print->isEnabled());
        QTest::mouseClick(print, Qt::LeftButton);
        QVERIFY(form->isVisible());
    }
    // Of the two pages only 收款記錄 is left; its lines dataset is still active.
    if (outcome == QLatin1String("page left out")) {
        // The other page is there and shows its lines; the document cannot be deleted.
        auto *doc = qobject_cast<Tf_masterdetail *>(form);
        QCOMPARE(doc->detailcount, 1);
        QCOMPARE(doc->PageControl2->count(), 1);
        QCOMPARE(doc->PageControl2->tabText(0), QStringLiteral("收款記錄"));
        QVERIFY(doc->detailsources[0]->dataset()->isActive());
        QVERIFY(!doc->del->isEnabled());
        QVERIFY(doc->newadd->isEnabled());
    }
    // Only a single-record window that opens is checked for its generated labels.
    if (QLatin1String(e.type) == QLatin1String("Tf_single") && outcome == QLatin1String("opens")) {
        // Generated controls, captioned from the dictionary or by the field names.
        auto *single = qobject_cast<Tf_single *>(form);
        QVERIFY(!single->ScrollBox1->container()->findChildren<TLabel *>().isEmpty());
    }

    // An empty mentions means no dialog may appear; the row ends here.
    if (mentions.isEmpty()) {
        QVERIFY(errors.seen.isEmpty());
        return;
    }
    // Exactly one dialog: a fault must not be reported again by later steps.
    QCOMPARE(errors.seen.size(), 1);
    const ErrorDialogCatcher::Seen &seen = errors.seen.first();
    QVERIFY2(seen.message.contains(mentions), qPrintable(seen.message));
    // A left-out page is named by its caption, and these rows skip the catalog-table wording and
    // the details check.
    if (outcome == QLatin1String("page left out")) {
        QVERIFY2(seen.message.contains(QStringLiteral("明細頁「訂單明細」")), qPrintable(seen.message));
        return;
    }
    // Told in words, the driver's own text and the statement kept for whoever looks into it.
    QVERIFY2(seen.message.contains(QStringLiteral("目錄資料表")), qPrintable(seen.message));
    QVERIFY2(seen.detailsOffered, qPrintable(seen.message));
}

void TestCatalogFaults::hostileCatalogTexts_data()
{
    QTest::addColumn<QString>("backend");
    // Sets which catalog text the hostile statement replaces and which window then meets it.
    QTest::addColumn<QString>("where"); // "lines", "picker" or "query"
    QTest::addColumn<QString>("text");
    struct Case { const char *backend; const char *where; const char *name; const char *sql; };
    // An empty backend runs the case on every backend; the others run only on the named one,
    // because their statement syntax belongs to that server.
    const Case cases[] = {
        {"", "lines", "second statement", "select * from sales_order_line; create table planted (x int)"},
        {"", "lines", "delete", "delete from customer"},
        {"", "lines", "commit first", "commit; create table planted (x int); select 1"},
        {"sqlite", "lines", "cte then delete", "with v as (select 1) delete from customer"},
        {"postgres", "lines", "cte with delete",
         "with d as (delete from customer returning *) select * from sales_order_line"},
        {"", "picker", "delete", "delete from customer"},
        {"", "picker", "second statement", "select prod_no from product; drop table customer"},
        {"sqlite", "picker", "attach", "attach database ':memory:' as planted"},
        {"sqlite", "query", "delete", "delete from customer"},
        {"sqlite", "query", "select then delete", "select 1 as prod_no; delete from customer"},
    };
    for (const QString &backend : TestDb::backends()) {
        for (const Case &c : cases) {
            // For example, the "attach" case becomes only the row "sqlite: picker, attach".
            if (!*c.backend || backend == QLatin1String(c.backend))
                QTest::addRow("%s: %s, %s", qPrintable(backend), c.where, c.name)
                    << backend << QString::fromLatin1(c.where) << QString::fromUtf8(c.sql);
        }
    }
}

// A catalog text that could write, met where a clerk meets it: the page is left
// out, the picker or the query refused, each named with the text under 詳細,
// and nothing in the database changed.
void TestCatalogFaults::hostileCatalogTexts()
{
    QFETCH(QString, backend);
    QFETCH(QString, where);
    QFETCH(QString, text);

    Connection &con = *DataModule1->data_con;
    m_db.open(con, backend);
    DemoCompany::create(con, false);
    // The text is bound as a parameter, so it is stored exactly as written: lines go to
    // detaildataset, picker goes to fetchdaset, and query goes to select_text of stock_query.
    if (where == QLatin1String("lines"))
        con.execute(QStringLiteral("UPDATE sys_detailform SET detaildataset = ? WHERE tabsheetcaption = '訂單明細'"), {text});
    else if (where == QLatin1String("picker"))
        con.execute(QStringLiteral("UPDATE sys_detailform SET fetchdaset = ? WHERE tabsheetcaption = '訂單明細'"), {text});
    else
        con.execute(QStringLiteral("UPDATE sys_procedure SET select_text = ? WHERE proc_name = 'stock_query'"), {text});
    // The windows write their layout names into the catalog; the business data
    // and the shape of the database must stay.
    const auto state = [&con] {
        return TestDb::snapshot(con, {QStringLiteral("sys_detailform"), QStringLiteral("sys_langle"),
                                      QStringLiteral("sys_formcontrol")});
    };
    // Taken after the text is planted, so the comparison at the end sees only what opening and
    // using the windows changed.
    const QStringList before = state();

    ErrorDialogCatcher errors;
    QString named;
    // BitBtn1 runs the query; the stored procedure must stay inactive after the refusal.
    if (where == QLatin1String("query")) {
        auto *query = qobject_cast<TF_queryform *>(open(stockquery));
        QVERIFY(query);
        QTest::mouseClick(query->BitBtn1, Qt::LeftButton);
        QVERIFY(!query->ADOStoredProc1->isActive());
        named = QStringLiteral("stock_query");
    } else {
        auto *doc = qobject_cast<Tf_masterdetail *>(open(salesorder));
        QVERIFY(doc);
        // A bad lines select drops that page, leaving one. A bad picker keeps both pages, and the
        // picker runs only when the grid is double-clicked.
        if (where == QLatin1String("lines")) {
            QCOMPARE(doc->detailcount, 1);
            named = QStringLiteral("明細頁「訂單明細」");
        } else {
            QCOMPARE(doc->detailcount, 2);
            bool finished = false;
            // Runs the double-click from the event loop inside guarded, as open does, so an
            // escaping error reaches the dialog.
            QTimer::singleShot(0, qApp, [&] {
                TavrenApplication::guarded([&] { doc->wwdbgriddbclick(0); });
                finished = true;
            });
            QVERIFY(QTest::qWaitFor([&] { return finished; }, 30000));
            named = QStringLiteral("記錄選取查詢");
        }
    }
    // One dialog naming the place and the read-only rule, with details offered.
    QCOMPARE(errors.seen.size(), 1);
    const ErrorDialogCatcher::Seen &seen = errors.seen.first();
    QVERIFY2(seen.message.contains(named), qPrintable(seen.message));
    QVERIFY2(seen.message.contains(QStringLiteral("只能是一個讀取資料的查詢")), qPrintable(seen.message));
    QVERIFY2(seen.detailsOffered, qPrintable(seen.message));
    // Only the first 10 characters are sought; for "delete from customer" that is "delete fro".
    QVERIFY2(seen.details.contains(text.left(10)), qPrintable(seen.details));
    QCOMPARE(state(), before);
    // No transaction may be left open by the refusal.
    QVERIFY(!con.inTransaction());
}

int main(int argc, char **argv)
{
    // The application object must exist before the test object and qExec.
    TavrenApplication app(argc, argv);
    TestCatalogFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_catalogfaults.moc"
