// The print dialog on the demo company: the template look-up and its
// refusals, the pipelines each kind of form binds, the missing template, and
// print and preview reading the stored file rather than the edited layout.
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "catalog/tools/democompany.h"
#include "reports/print.h"
#include "reports/rendereddocument.h"
#include "reports/reportdesigner.h"
#include "reports/reportpreview.h"
#include "reports/reporterror.h"
#include "reports/reportpainter.h"
#include "reports/reporttemplatefile.h"
#include "reports/reportxml.h"
#include "testdb.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Builds a field item bound to one pipeline and field, 60 by 6, placed at height y in its band.
ReportItem field(const QString &pipeline, const QString &name, double y = 0)
{
    ReportItem item;
    item.kind = ReportItem::Kind::Field;
    item.pipeline = pipeline;
    item.field = name;
    item.rect = QRectF(0, y, 60, 6);
    return item;
}

/// A template printing the master's order number in the title and the lines below.
Report orderTemplate(const QString &title)
{
    // The title band holds the heading at the top and the master's order_no at y 6. The detail
    // band prints one prod_name per line row, so page 0 carries two title texts plus one per row.
    Report r;
    r.name = title;
    r.title.height = 10;
    ReportItem heading;
    heading.text = title;
    heading.rect = QRectF(0, 0, 60, 6);
    r.title.items = {heading, field(QStringLiteral("DBPipeline2"), QStringLiteral("order_no"), 6)};
    r.detail.height = 6;
    r.detail.items = {field(QStringLiteral("DBPipeline1"), QStringLiteral("prod_name"))};
    return r;
}

} // namespace

// Runs once per backend on the demo company. f_print persists across slots, and every look-up
// points into m_folder except during the demo-template test.
class TestPrint : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TestDb m_db;
    QString m_backend;
    QString m_folder;
    // The data module's own connection, owned by DataModule1; the database is opened on it.
    Connection *m_con = nullptr;

    // Opens the whole table in a dataset parented to the test object, so it lives until the test
    // object is destroyed unless deleted earlier.
    Dataset *table(const QString &name)
    {
        auto *set = new Dataset(m_con, this);
        set->setTableName(name);
        set->open();
        return set;
    }

    // Captures the rendered document in place of showing a preview window, then removes the
    // handler. The result is empty if the preview button never reached the handler.
    RenderedDocument preview()
    {
        RenderedDocument shown;
        Tf_print::setPreviewHandler([&shown](const RenderedDocument &doc) { shown = doc; });
        f_print->ToolButton1Click();
        Tf_print::setPreviewHandler({});
        return shown;
    }

public:
    explicit TestPrint(const QString &backend) : m_backend(backend) {}

private slots:
    void initTestCase()
    {
        // Created before the database is opened, since m_con is taken from it.
        DataModule1 = new TDataModule1;
        m_con = DataModule1->data_con;
        m_db.open(*m_con, m_backend);
        DemoCompany::create(*m_con, false);
        m_folder = m_dir.filePath(QStringLiteral("report"));
        QDir().mkpath(m_folder);
        // From here on every template look-up goes to the temporary folder.
        ReportTemplateFile::setFolder(m_folder);
    }

    void cleanupTestCase()
    {
        // Destroys the dialog before the data module and its connection go.
        Tf_print::destroyInstance();
        ReportTemplateFile::setFolder(QString());
        delete DataModule1;
        DataModule1 = nullptr;
    }

    // Columns are the form name, the form kind and the expected template base name. "aa" is
    // expected when the catalog names no template or has no entry for the form.
    void templateIsLookedUpByFormName_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("single-table") << QStringLiteral("customer") << int(Tf_print::FormKind::SingleTable) << QStringLiteral("customer");
        QTest::newRow("query") << QStringLiteral("stockquery") << int(Tf_print::FormKind::Query) << QStringLiteral("stockquery");
        QTest::newRow("null print_name") << QStringLiteral("paymethod") << int(Tf_print::FormKind::SingleTable) << QStringLiteral("aa");
        QTest::newRow("no such entry") << QStringLiteral("nothere") << int(Tf_print::FormKind::SingleTable) << QStringLiteral("aa");
        // The master-detail entry's own print_name is null: its pages name the template.
        QTest::newRow("master-detail") << QStringLiteral("salesorder") << int(Tf_print::FormKind::MasterDetail) << QStringLiteral("salesorder");
        QTest::newRow("master-detail without pages") << QStringLiteral("customer") << int(Tf_print::FormKind::MasterDetail) << QStringLiteral("aa");
    }

    void templateIsLookedUpByFormName()
    {
        QFETCH(QString, form);
        QFETCH(int, kind);
        QFETCH(QString, name);
        // The dataset is always customer: only the form name and the kind drive the look-up. No
        // templates exist in the folder yet, so a file is expected but none is taken.
        Tf_print::prepare(form, table(QStringLiteral("customer")), nullptr, Tf_print::FormKind(kind));
        // For example, the single-table row expects <folder>/customer.Rtm.
        QCOMPARE(f_print->expectedFileName(), m_folder + QLatin1Char('/') + name + QStringLiteral(".Rtm"));
        QVERIFY(f_print->templateFileName().isEmpty());
    }

    // Names that leave the folder, name a drive, contain a control character or contain dots in a
    // row.
    void unsafeTemplateNamesAreRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("parent") << QStringLiteral("../../etc/passwd");
        QTest::newRow("slash") << QStringLiteral("sub/customer");
        QTest::newRow("backslash") << QStringLiteral("..\\x");
        QTest::newRow("drive") << QStringLiteral("C:customer");
        QTest::newRow("control") << QStringLiteral("cust\nomer");
        QTest::newRow("dots inside") << QStringLiteral("a..b");
    }

    void unsafeTemplateNamesAreRefused()
    {
        QFETCH(QString, value);
        // Stores the unsafe name as supplier's print_name; the update after the try puts the plain
        // name back for the later tests.
        m_con->execute(QStringLiteral("update sys_menuitem set print_name=? where menu_name=?"), {value, QStringLiteral("supplier")});
        try {
            Tf_print::prepare(QStringLiteral("supplier"), table(QStringLiteral("supplier")));
            QFAIL("an unsafe template name was taken");
        } catch (const ReportError &e) {
            // The refusal must quote the offending name.
            QVERIFY2(e.message().contains(value), qPrintable(e.message()));
        }
        m_con->execute(QStringLiteral("update sys_menuitem set print_name=? where menu_name=?"),
                       {QStringLiteral("supplier"), QStringLiteral("supplier")});
    }

    void linkLeadingOutOfTheFolderIsRefused()
    {
        QFile outside(m_dir.filePath(QStringLiteral("secret.Rtm")));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        // The target is a valid empty report, so only its location outside the folder can cause
        // the refusal.
        outside.write(ReportXml::write(Report::empty()));
        outside.close();
        QVERIFY(QFile::link(outside.fileName(), m_folder + QStringLiteral("/supplier.Rtm")));
        QVERIFY_THROWS_EXCEPTION(ReportError, Tf_print::prepare(QStringLiteral("supplier"), table(QStringLiteral("supplier"))));
        // Removes the link so supplier has no template in the later tests.
        QFile::remove(m_folder + QStringLiteral("/supplier.Rtm"));
    }

    // DBPipeline1 is the active page's lines, DBPipeline2 the master: the
    // title prints the current order only, the detail its lines.
    void masterDetailBindsBothPipelines()
    {
        ReportXml::save(orderTemplate(QStringLiteral("訂單")), m_folder + QStringLiteral("/salesorder.Rtm"));
        Dataset *orders = table(QStringLiteral("sales_order"));
        Dataset *lines = table(QStringLiteral("sales_order_line"));
        // Filters lines to the current order through order_no. moveTo(1) selects the second order,
        // whose number the title must print.
        DataSource link(orders);
        lines->setMasterSource(&link);
        lines->setMasterFields(QStringLiteral("order_no"));
        orders->moveTo(1);
        const QString orderNo = orders->value(QStringLiteral("order_no")).toString();
        // The lines are passed as the main dataset and orders as the master.
        Tf_print::prepare(QStringLiteral("salesorder"), lines, orders);
        QCOMPARE(f_print->DataSource1->dataset(), lines);
        QCOMPARE(f_print->DataSource2->dataset(), orders);
        const RenderedDocument doc = preview();
        QVERIFY(doc.find(0, orderNo));
        // Two title texts plus one detail text per line. The next check rules out an empty detail
        // passing by accident.
        QCOMPARE(doc.texts(0).size(), 2 + lines->recordCount());
        QVERIFY(lines->recordCount() > 0);

        // A single-table form afterwards leaves DBPipeline2 alone...
        Tf_print::prepare(QStringLiteral("customer"), table(QStringLiteral("customer")));
        QCOMPARE(f_print->DataSource2->dataset(), orders);
        // ...until the master-detail form closes and its tables go.
        lines->setMasterSource(nullptr);
        delete orders;
        QVERIFY(!f_print->DataSource2->dataset());
        // The first prepare finds no customer.Rtm. The template is saved afterwards and prepare is
        // called again so the new file is taken.
        Tf_print::prepare(QStringLiteral("customer"), lines);
        ReportXml::save(orderTemplate(QStringLiteral("客戶")), m_folder + QStringLiteral("/customer.Rtm"));
        Tf_print::prepare(QStringLiteral("customer"), lines);
        QVERIFY(preview().find(0, QStringLiteral("客戶")));
        QFile::remove(m_folder + QStringLiteral("/customer.Rtm"));
        QFile::remove(m_folder + QStringLiteral("/salesorder.Rtm"));
    }

    // The second form has no template: its design starts from its own
    // fields, and print and preview say the file is missing.
    void formWithoutTemplateNeverGetsThePreviousLayout()
    {
        // A template exists for product only; the report name checked next comes from that file.
        ReportXml::save(orderTemplate(QStringLiteral("訂單範本")), m_folder + QStringLiteral("/product.Rtm"));
        Tf_print::prepare(QStringLiteral("product"), table(QStringLiteral("product")));
        QCOMPARE(f_print->report().name, QStringLiteral("訂單範本"));
        // Supplier has no file, so the report is named after the form and its first detail field
        // is supplier's first field, supp_no.
        Tf_print::prepare(QStringLiteral("supplier"), table(QStringLiteral("supplier")));
        QVERIFY(f_print->templateFileName().isEmpty());
        QCOMPARE(f_print->report().name, QStringLiteral("supplier"));
        QCOMPARE(f_print->report().detail.items.first().field, QStringLiteral("supp_no"));
        try {
            // Preview refuses with the expected path in its message, and printing refuses as well.
            f_print->ToolButton1Click();
            QFAIL("preview without a template printed");
        } catch (const ReportError &e) {
            QVERIFY(e.message().contains(m_folder + QStringLiteral("/supplier.Rtm")));
        }
        QVERIFY_THROWS_EXCEPTION(ReportError, f_print->ToolButton2Click());
        QFile::remove(m_folder + QStringLiteral("/product.Rtm"));
    }

    void brokenTemplateIsReportedAndNotShown()
    {
        QFile file(m_folder + QStringLiteral("/product.Rtm"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The XML is cut off inside an attribute, so it cannot be parsed.
        file.write("<report version=\"1\"><band kind=\"detail\" height=");
        file.close();
        try {
            Tf_print::prepare(QStringLiteral("product"), table(QStringLiteral("product")));
            QFAIL("a broken template was taken");
        } catch (const ReportError &e) {
            QVERIFY(e.message().contains(file.fileName()));
        }
        // A failed load leaves no template file name behind.
        QVERIFY(f_print->templateFileName().isEmpty());
        file.remove();
    }

    // An unsaved change in the designer is not what prints: the file is.
    void printAndPreviewReloadTheStoredFile()
    {
        const QString path = m_folder + QStringLiteral("/product.Rtm");
        ReportXml::save(orderTemplate(QStringLiteral("已儲存")), path);
        Tf_print::prepare(QStringLiteral("product"), table(QStringLiteral("product")));
        // Fires once events are processed while ToolButton3Click has the designer open. It finds
        // the visible designer, changes the heading without saving and closes it.
        QTimer::singleShot(0, this, [] {
            ReportDesigner *designer = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<ReportDesigner *>(w); d && d->isVisible())
                    designer = d;
            }
            QVERIFY(designer);
            Report edited = designer->report();
            edited.title.items[0].text = QStringLiteral("未儲存");
            designer->change(edited);
            designer->close();
        });
        f_print->ToolButton3Click();
        // The dialog's in-memory report keeps the unsaved heading, yet the preview below must show
        // only the stored one.
        QCOMPARE(f_print->report().title.items.at(0).text, QStringLiteral("未儲存"));
        const RenderedDocument doc = preview();
        QVERIFY(doc.find(0, QStringLiteral("已儲存")));
        QVERIFY(!doc.find(0, QStringLiteral("未儲存")));
        QFile::remove(path);
    }

    // The preview is titled after the printing form, keeps inside a screen
    // smaller than its usual 900 by 760 and prints from a printer button.
    void previewFitsScreenAndNamesForm()
    {
        const QString path = m_folder + QStringLiteral("/product.Rtm");
        ReportXml::save(orderTemplate(QStringLiteral("產品")), path);
        // std::nullopt leaves the form kind unset, and the last argument is the caption used in
        // the preview title.
        Tf_print::prepare(QStringLiteral("product"), table(QStringLiteral("product")), nullptr, std::nullopt,
                          QStringLiteral("產品資料"));
        QString title;
        QRect frame;
        QSize size;
        QRect room;
        bool printerIcon = false;
        // Runs while the preview is open: it records the title, the geometry and the screen's free
        // area, then accepts the window.
        QTimer::singleShot(0, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *p = qobject_cast<ReportPreview *>(w);
                if (!p || !p->isVisible())
                    continue;
                title = p->windowTitle();
                frame = p->frameGeometry();
                size = p->size();
                room = p->screen()->availableGeometry();
                const QIcon save = p->style()->standardIcon(QStyle::SP_DialogSaveButton);
                // The print button must have an icon, and it must differ from the standard save
                // icon, compared by cache key.
                printerIcon = !p->printButton->icon().isNull()
                    && p->printButton->icon().cacheKey() != save.cacheKey();
                p->accept();
            }
        });
        f_print->ToolButton1Click();
        QCOMPARE(title, QStringLiteral("預覽：產品資料"));
        // 900 by 760 where the screen has room, else what the screen leaves.
        QCOMPARE(size, QSize(std::min(900, room.width() - 2 * ReportPreview::frameAllowance),
                             std::min(760, room.height() - ReportPreview::titleAllowance - ReportPreview::frameAllowance)));
        // The window inside the screen, with room left for a title bar and border.
        QVERIFY2(room.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                                      .arg(frame.width()).arg(frame.height())));
        QVERIFY(size.height() + ReportPreview::titleAllowance + ReportPreview::frameAllowance <= room.height());
        QVERIFY(size.width() + 2 * ReportPreview::frameAllowance <= room.width());
        QVERIFY(printerIcon);
        // Without a caption the template's name stands in.
        Tf_print::prepare(QStringLiteral("product"), table(QStringLiteral("product")));
        // The expected title is product, the base name of product.Rtm, not 產品, the name stored
        // inside that file.
        QCOMPARE(f_print->previewTitle(), QStringLiteral("product"));
        QFile::remove(path);
    }

    // Save in the designer of a form without a template asks for a file and
    // offers the one the look-up would find.
    void designerSaveOffersTheLookedUpFile()
    {
        // Supplier has no template here, so the designer starts from the generated layout.
        Tf_print::prepare(QStringLiteral("supplier"), table(QStringLiteral("supplier")));
        QString offered;
        // Replaces the save dialog: it records the suggested path and accepts it unchanged. The
        // bool argument is ignored.
        ReportDesigner::setFileChooser([&offered](bool, const QString &suggested) {
            offered = suggested;
            return suggested;
        });
        QTimer::singleShot(0, this, [] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<ReportDesigner *>(w); d && d->isVisible()) {
                    // The save must succeed before the designer is closed.
                    QVERIFY(d->saveClick());
                    d->close();
                }
            }
        });
        f_print->ToolButton3Click();
        // Restores the default chooser, so later saves ask again.
        ReportDesigner::setFileChooser({});
        QCOMPARE(offered, m_folder + QStringLiteral("/supplier.Rtm"));
        // After saving, the dialog adopts the saved file, and the preview prints the generated
        // layout with its supp_no field.
        QCOMPARE(f_print->templateFileName(), offered);
        QVERIFY(preview().find(0, QStringLiteral("supp_no")));
        QFile::remove(offered);
    }

    // Every template the demo catalog names prints over the demo company's
    // data. With TAVREN_REPORT_PDF_DIR set, the PDFs are kept there to look at.
    void demoTemplatesPrintOverTheDemoCompany_data()
    {
        // main is a table name or an SQL query, master is the document table for master-detail
        // forms, and expected is a heading the first page must show.
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("expected");
        QTest::newRow("customer") << QStringLiteral("customer") << QStringLiteral("customer") << QString() << QStringLiteral("客戶資料表");
        QTest::newRow("supplier") << QStringLiteral("supplier") << QStringLiteral("supplier") << QString() << QStringLiteral("供應商資料表");
        QTest::newRow("product") << QStringLiteral("product") << QStringLiteral("product") << QString() << QStringLiteral("產品資料表");
        QTest::newRow("aa") << QStringLiteral("paymethod") << QStringLiteral("pay_method") << QString() << QStringLiteral("資料列表");
        QTest::newRow("stockquery") << QStringLiteral("stockquery") << QStringLiteral("product") << QString() << QStringLiteral("庫存查詢表");
        // This form prints the result of an SQL query rather than a table.
        QTest::newRow("custsales") << QStringLiteral("custsales")
                                   << QStringLiteral("select c.cust_no, c.cust_name, count(o.order_no) as order_count, sum(o.total_amount) as total_amount "
                                                     "from customer c join sales_order o on o.cust_no = c.cust_no group by c.cust_no, c.cust_name order by c.cust_no")
                                   << QString() << QStringLiteral("客戶銷售統計表");
        QTest::newRow("salesorder") << QStringLiteral("salesorder") << QStringLiteral("sales_order_line") << QStringLiteral("sales_order") << QStringLiteral("銷售訂單");
        QTest::newRow("purchaseorder") << QStringLiteral("purchaseorder") << QStringLiteral("purchase_order_line") << QStringLiteral("purchase_order") << QStringLiteral("採購訂單");
    }

    void demoTemplatesPrintOverTheDemoCompany()
    {
        QFETCH(QString, form);
        QFETCH(QString, main);
        QFETCH(QString, master);
        QFETCH(QString, expected);
        // Points the look-up at the program's shipped templates. The folder is set back before any
        // assertion, because a failing QVERIFY returns at once.
        ReportTemplateFile::setFolder(QStringLiteral(TAVREN_REPORT_DIR));
        Dataset *rows = nullptr;
        // A main value starting with select is opened as SQL instead of as a table.
        if (main.startsWith(QLatin1String("select"))) {
            rows = new Dataset(m_con, this);
            rows->setSql(main);
            rows->open();
        } else {
            rows = table(main);
        }
        Dataset *head = master.isEmpty() ? nullptr : table(master);
        DataSource link(head);
        if (head) {
            rows->setMasterSource(&link);
            // Joins on the master's first field, which must be the column the line table shares
            // with it.
            rows->setMasterFields(head->fieldNames().first());
        }
        Tf_print::prepare(form, rows, head);
        const RenderedDocument doc = preview();
        ReportTemplateFile::setFolder(m_folder);
        // rows lives on with the test object, so it must not keep a pointer to link once link goes
        // out of scope.
        rows->setMasterSource(nullptr);
        QVERIFY(!f_print->templateFileName().isEmpty());
        QVERIFY(doc.pageCount() >= 1);
        QVERIFY(doc.find(0, expected));
        QVERIFY(doc.find(0, QStringLiteral("永昌貿易股份有限公司")));
        // The last page's footer shows the page count in both places, so a three-page document
        // shows 3 twice.
        QVERIFY(doc.find(doc.pageCount() - 1, QStringLiteral("第 %1 頁，共 %1 頁").arg(doc.pageCount())));
        // When TAVREN_REPORT_PDF_DIR is set, one PDF per form is written there under the form's
        // name.
        if (qEnvironmentVariableIsSet("TAVREN_REPORT_PDF_DIR"))
            ReportPainter::writePdf(doc, qEnvironmentVariable("TAVREN_REPORT_PDF_DIR") + QLatin1Char('/') + form + QStringLiteral(".pdf"), expected);
    }

    // Checks the button captions and their left-to-right order: ToolButton3, then 2, then 1.
    void dialogHasItsButtons()
    {
        Tf_print *dialog = Tf_print::instance();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("打印窗口"));
        QCOMPARE(dialog->ToolButton3->text(), QStringLiteral("設計"));
        QCOMPARE(dialog->ToolButton2->text(), QStringLiteral("打印"));
        QCOMPARE(dialog->ToolButton1->text(), QStringLiteral("預覽"));
        dialog->show();
        // The window must be exposed before the x positions reflect the laid-out buttons.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(dialog->ToolButton3->x() < dialog->ToolButton2->x());
        QVERIFY(dialog->ToolButton2->x() < dialog->ToolButton1->x());
        dialog->hide();
    }
};

// The whole dialog on each database: the template look-up reads the catalog,
// and the demo templates print the demo company's rows as each server returns them.
int runPrintTests(int argc, char **argv)
{
    // Sums the failures of one full run per backend; main adds this to the other report suites'
    // counts.
    int failures = 0;
    for (const QString &backend : TestDb::backends()) {
        qInfo("print dialog on %s", qPrintable(backend));
        // A fresh TestPrint per backend, so the temporary folder and the database are new each
        // time.
        TestPrint test(backend);
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}

#include "tst_print.moc"
