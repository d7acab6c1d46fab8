// The query window on the demo company's two queries, opened from their menu
// entries and driven offscreen: generated inputs, 查詢, a saved layout,
// errors and printing.

#include "sql/connection.h"
#include "widgets/controlkind.h"
#include "dataset/datamodule.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "catalog/tools/democompany.h"
#include "errordialogcatcher.h"
#include "formfixture.h"
#include "reports/print.h"
#include "framework/pub_base.h"
#include "forms/queryform.h"
#include "forms/queryformgeometry.h"
#include "framework/savesetform.h"
#include "framework/scrollbox.h"
#include "widgets/tcheckbox.h"
#include "widgets/tedit.h"
#include "widgets/tlabel.h"

#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

namespace {

// caption is the window title and the formcaption under which layouts are saved; name is the menu
// entry, which prefixes the generated control names and names the report file; dataset is the
// procedure's name without the dbo. schema.
struct Entry
{
    const char *caption;
    const char *name;
    const char *dataset;
};
const Entry stock{"庫存查詢", "stockquery", "stock_query"};
const Entry sales{"客戶銷售統計", "custsales", "sales_by_customer"};

/// The demo company in a fresh database, the frame, message boxes answered.
class QueryFixture
{
public:
    // DataModule1 has to exist before m_db.open, because con() goes through its data_con. The
    // responder records the text of every message box and answers Ok, which lets tests check that
    // nothing was asked.
    void open(const QString &backend)
    {
        watchdog = std::make_unique<ModalWatchdog>(30);
        DataModule1 = new TDataModule1;
        m_db.open(con(), backend);
        DemoCompany::create(con(), false);
        registerFormOpener(QStringLiteral("Tf_queryform"), &TF_queryform::open);
        asked.clear();
        MessageBox::setResponder([this](const MessageBox::Request &request) {
            asked << request.text;
            return QMessageBox::Ok;
        });
        frame = std::make_unique<FormTestFrame>();
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }

    // closeFormTest receives both the frame and the watchdog, which open created first, before
    // anything else.
    void close()
    {
        closeFormTest(frame, watchdog);
    }

    Connection &con() { return *DataModule1->data_con; }

    // Opens the entry as the user admin and returns the window just opened, or nullptr when that
    // window is no TF_queryform.
    TF_queryform *openEntry(const Entry &e)
    {
        openform(QString::fromUtf8(e.caption), QLatin1String(e.name), QStringLiteral("Tf_queryform"),
                 QStringLiteral("admin"), QLatin1String(e.dataset));
        return qobject_cast<TF_queryform *>(lastOpenedForm());
    }

    // Returns the first column of the first row as an int, or -1 when the statement returns no
    // row.
    int count(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = con().execute(sql, values);
        return q.next() ? q.value(0).toInt() : -1;
    }

    QStringList asked;
    std::unique_ptr<FormTestFrame> frame;
    std::unique_ptr<ModalWatchdog> watchdog;

private:
    TestDb m_db;
};

// Looks up a generated control by its object name inside the scroll box's container; returns
// nullptr when no control has that name.
template <class T>
T *input(TF_queryform *form, const QString &name)
{
    return form->ScrollBox1->container()->findChild<T *>(name);
}

QStringList titles(DBGrid *grid)
{
    QStringList list;
    for (int i = 0; i < grid->model()->columnCount(); ++i)
        list << grid->model()->headerData(i, Qt::Horizontal).toString();
    return list;
}

// Replaces what the edit box holds by \a text, typed key by key.
void retype(TEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->clear();
    typeInto(edit, text);
}

// Clicks 5 pixels into the column's header section, at its current viewport position, which is a
// title click on that column.
void clickTitle(DBGrid *grid, int column)
{
    QHeaderView *header = grid->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(column) + 5, 5));
}

} // namespace

class TestQueryForm : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { m_f.close(); }
    void generatesInputsFromParameters_data();
    void generatesInputsFromParameters();
    void runShowsTitledSortableRows_data() { addBackendRows(); }
    void runShowsTitledSortableRows();
    void savedLayoutUsedAndMatched_data() { addBackendRows(); }
    void savedLayoutUsedAndMatched();
    void errorsLeaveTheGridEmpty_data();
    void errorsLeaveTheGridEmpty();
    void hostileKeywordIsOnlyData_data();
    void hostileKeywordIsOnlyData();
    void printsAndCloses();

private:
    QueryFixture m_f;
};

// Each backend gets one row per entry, where 0 is the stock query and 1 is the sales query. minqty
// is expected to be captioned with itself, because the test removes its dictionary row first.
void TestQueryForm::generatesInputsFromParameters_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("captions");
    const QStringList backends = TestDb::backends();
    for (const QString &b : backends) {
        QTest::addRow("%s stock", qPrintable(b))
            << b << 0 << QStringList{QStringLiteral("keyword"), QStringLiteral("minqty"), QStringLiteral("onlyactive")}
            << QStringList{QStringLiteral("關鍵字"), QStringLiteral("minqty"), QStringLiteral("只列未停售")};
        QTest::addRow("%s sales", qPrintable(b))
            << b << 1
            << QStringList{QStringLiteral("custname"), QStringLiteral("minamount"), QStringLiteral("approvedonly")}
            << QStringList{QStringLiteral("客戶編號或名稱"), QStringLiteral("最低金額"), QStringLiteral("只計已審核")};
    }
}

// One label and one input per parameter (the return value gets none), placed
// in the box's real width; a name the dictionary lacks is captioned with
// itself and registered once, however often the window opens.
void TestQueryForm::generatesInputsFromParameters()
{
    QFETCH(QString, backend);
    QFETCH(int, entry);
    QFETCH(QStringList, names);
    QFETCH(QStringList, captions);
    m_f.open(backend);
    // With minqty's dictionary row deleted, the window must caption that parameter with its own
    // name and register it. The count at the end expects exactly 1 after two openings for stock,
    // and 0 for sales, which has no minqty.
    m_f.con().execute(QStringLiteral("DELETE FROM sys_langle WHERE ecaption = 'minqty'"));
    const Entry &e = entry == 0 ? stock : sales;

    for (int round = 0; round < 2; ++round) {
        TF_queryform *form = m_f.openEntry(e);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QString::fromUtf8(e.caption));
        QVERIFY(qobject_cast<QMdiSubWindow *>(form->parentWidget()));
        QVERIFY(form->isVisible());
        QCOMPARE(form->ADOStoredProc1->procedureName(), QStringLiteral("dbo.") + QLatin1String(e.dataset));
        QVERIFY(!form->ADOStoredProc1->isActive());
        QCOMPARE(form->wwDBGrid1->model()->columnCount(), 0);

        const int w = form->ScrollBox1->width();
        QVERIFY2(w > 600, qPrintable(QString::number(w)));
        // Control names are built from the entry name plus ox1: the label takes prefix+name, the
        // edit an E before it, and the check box a c, as in Estockqueryox1keyword.
        const QString prefix = QLatin1String(e.name) + QStringLiteral("ox1");
        for (int slot = 0; slot < names.size(); ++slot) {
            // Only the third parameter of each entry is a boolean, and so a check box instead of
            // an edit.
            const bool check = slot == 2;
            auto *label = input<TLabel>(form, prefix + names[slot]);
            QVERIFY2(label, qPrintable(prefix + names[slot]));
            QCOMPARE(label->geometry(), QueryFormGeometry::label(w, slot));
            QCOMPARE(label->text(), captions[slot]);
            QWidget *control = check ? static_cast<QWidget *>(input<TCheckBox>(form, QLatin1Char('c') + prefix + names[slot]))
                                     : input<TEdit>(form, QLatin1Char('E') + prefix + names[slot]);
            QVERIFY(control);
            QCOMPARE(control->geometry(), QueryFormGeometry::input(w, slot, check));
            QCOMPARE(control->accessibleName(), captions[slot]);
            QVERIFY(control->isVisible());
        }
        // Nothing else: no controls for a return value.
        QCOMPARE(form->ScrollBox1->container()->findChildren<QWidget *>().size(), 2 * names.size());
        // BitBtn4 closes the window, and the deferred deletes are flushed so that the subwindow
        // list is already empty when it is checked.
        form->BitBtn4->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(m_f.frame->area->subWindowList().isEmpty());
    }
    QCOMPARE(m_f.count(QStringLiteral("SELECT count(*) FROM sys_langle WHERE ecaption = 'minqty'")), entry == 0 ? 1 : 0);
    QVERIFY(m_f.asked.isEmpty());
}

// 查詢 with the typed values: the demo's rows, titles from the dictionary,
// the boolean column as check boxes; twice alike; a title click sorts until
// the next 查詢; before any 查詢 it does nothing.
void TestQueryForm::runShowsTitledSortableRows()
{
    QFETCH(QString, backend);
    m_f.open(backend);
    ErrorDialogCatcher errors;
    TF_queryform *form = m_f.openEntry(stock);
    QVERIFY(form);
    DBGrid *grid = form->wwDBGrid1;
    // A title click before any 查詢 has no rows to sort; the error catcher checked at the end proves
    // that it raised nothing.
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));

    const int products = m_f.count(QStringLiteral("SELECT count(*) FROM product"));
    const QStringList expected{QStringLiteral("產品編號"), QStringLiteral("品名"), QStringLiteral("規格"),
                               QStringLiteral("單位"), QStringLiteral("庫存量"), QStringLiteral("安全存量"),
                               QStringLiteral("售價"), QStringLiteral("停售")};
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        QCOMPARE(grid->model()->rowCount(), products);
        QCOMPARE(titles(grid), expected);
    }
    // Column 7, 停售, the boolean, offers a check state instead of text.
    QVERIFY(grid->model()->index(0, 7).data(Qt::CheckStateRole).isValid());

    // Sorted by stock on a title click; the next 查詢 shows the procedure's order again.
    const QString first = grid->model()->index(0, 0).data().toString();
    // Column 4, 庫存量, sorts on stock_qty. The loop checks that each row's value is at least the one
    // above it.
    clickTitle(grid, 4);
    QCOMPARE(form->ADOStoredProc1->sort(), QStringLiteral("stock_qty"));
    for (int r = 1; r < grid->model()->rowCount(); ++r)
        QVERIFY(grid->model()->index(r, 4).data().toInt() >= grid->model()->index(r - 1, 4).data().toInt());
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QCOMPARE(grid->model()->index(0, 0).data().toString(), first);

    // Typed values: Chinese keyword, a number with blanks, the box ticked.
    retype(input<TEdit>(form, QStringLiteral("Estockqueryox1keyword")), QStringLiteral("筆"));
    // The blanks around 1 are typed as well, so the window has to pass minqty as 1 despite them.
    retype(input<TEdit>(form, QStringLiteral("Estockqueryox1minqty")), QStringLiteral(" 1 "));
    input<TCheckBox>(form, QStringLiteral("cstockqueryox1onlyactive"))->setChecked(true);
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    // The count repeats the procedure's filter in plain SQL, as keyword in the number or name, at
    // least 1 in stock and not discontinued. It has to fall strictly between 0 and all products,
    // so the filter visibly applies.
    const int matching = m_f.count(QStringLiteral("SELECT count(*) FROM product WHERE (prod_no LIKE ? OR prod_name LIKE ?)"
                                                  " AND stock_qty >= 1 AND NOT discontinued"),
                                   {QStringLiteral("%筆%"), QStringLiteral("%筆%")});
    QVERIFY(matching > 0 && matching < products);
    QCOMPARE(grid->model()->rowCount(), matching);
    QVERIFY(errors.seen.isEmpty());
}

// A saved layout is loaded instead of generating, and its controls still feed
// their parameters.
void TestQueryForm::savedLayoutUsedAndMatched()
{
    QFETCH(QString, backend);
    m_f.open(backend);
    const QString caption = QString::fromUtf8(stock.caption);
    TF_queryform *form = m_f.openEntry(stock);
    // Once N1 is triggered, N2 is enabled and N3 stores the layout. That reports the single
    // message 保存成功! and writes 6 rows, one per label and input of the three stock parameters.
    form->N1->trigger();
    QVERIFY(form->N2->isEnabled());
    form->N3->trigger();
    QCOMPARE(m_f.asked.join(QLatin1Char('|')), QStringLiteral("保存成功!"));
    QCOMPARE(m_f.count(QStringLiteral("SELECT count(*) FROM sys_formcontrol WHERE formcaption = ?"), {caption}), 6);
    form->BitBtn4->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Moved in the catalog: the next opening takes the saved place.
    m_f.con().execute(QStringLiteral("UPDATE sys_formcontrol SET control_left = 300, control_top = 80"
                                     " WHERE formcaption = ? AND control_name = ?"),
                      {caption, QStringLiteral("Estockqueryox1keyword")});
    form = m_f.openEntry(stock);
    TEdit *keyword = input<TEdit>(form, QStringLiteral("Estockqueryox1keyword"));
    QVERIFY(keyword);
    QCOMPARE(keyword->pos(), QPoint(300, 80));
    retype(keyword, QStringLiteral("原子筆"));
    // The moved edit must still feed @keyword: the grid has to hold exactly the products matching
    // 原子筆.
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    const int matching = m_f.count(QStringLiteral("SELECT count(*) FROM product WHERE prod_no LIKE ? OR prod_name LIKE ?"),
                                   {QStringLiteral("%原子筆%"), QStringLiteral("%原子筆%")});
    QVERIFY(matching > 0);
    QCOMPARE(form->wwDBGrid1->model()->rowCount(), matching);
}

// Each backend gets three faults: a value that does not convert, a procedure that is gone, and an
// error raised inside the procedure.
void TestQueryForm::errorsLeaveTheGridEmpty_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("fault");
    const QStringList backends = TestDb::backends();
    for (const QString &b : backends) {
        for (const char *fault : {"value", "gone", "inside"})
            QTest::addRow("%s %s", qPrintable(b), fault) << b << QString::fromLatin1(fault);
    }
}

// A value that does not convert, a procedure dropped since the window opened
// and an error raised inside the procedure: the error dialog, an empty grid,
// the typed values kept; the next good 查詢 shows rows again.
void TestQueryForm::errorsLeaveTheGridEmpty()
{
    QFETCH(QString, backend);
    QFETCH(QString, fault);
    m_f.open(backend);
    ErrorDialogCatcher errors;
    TF_queryform *form = m_f.openEntry(stock);
    DBGrid *grid = form->wwDBGrid1;
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QVERIFY(grid->model()->rowCount() > 0);

    const bool pg = backend == QLatin1String("postgres");
    TEdit *minqty = input<TEdit>(form, QStringLiteral("Estockqueryox1minqty"));
    QString expected;
    // "many" cannot become minqty's integer, and the message or its details are expected to quote
    // the text.
    if (fault == QLatin1String("value")) {
        retype(minqty, QStringLiteral("many"));
        expected = QStringLiteral("many");
    } else if (fault == QLatin1String("gone")) {
        m_f.con().execute(pg ? QStringLiteral("DROP FUNCTION dbo.stock_query(varchar, integer, boolean)")
                             : QStringLiteral("DELETE FROM sys_procedure WHERE proc_name = 'stock_query'"));
        expected = QStringLiteral("stock_query");
    } else {
        // PostgreSQL replaces the function with one that raises 庫存暫停查詢. SQLite swaps in a select
        // calling json on altered text, whose error is expected to mention JSON.
        if (pg) {
            TestDb::runScript(m_f.con(), QStringLiteral(
                "DROP FUNCTION dbo.stock_query(varchar, integer, boolean);\n"
                "CREATE FUNCTION dbo.stock_query(\"@keyword\" varchar, \"@minqty\" integer, \"@onlyactive\" boolean)"
                " RETURNS TABLE (prod_no varchar) LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '庫存暫停查詢'; END $$;\n"));
            expected = QStringLiteral("庫存暫停查詢");
        } else {
            m_f.con().execute(QStringLiteral("UPDATE sys_procedure SET select_text = ? WHERE proc_name = 'stock_query'"),
                              {QStringLiteral("SELECT json(:keyword || '{') AS broken")});
            expected = QStringLiteral("JSON");
        }
    }
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    // Exactly one error dialog appears. Either its message or its details must hold the expected
    // text, compared case-insensitively.
    QCOMPARE(errors.seen.size(), 1);
    QVERIFY2(errors.seen[0].message.contains(expected, Qt::CaseInsensitive)
                 || errors.seen[0].details.contains(expected, Qt::CaseInsensitive),
             qPrintable(errors.seen[0].message + QLatin1Char('\n') + errors.seen[0].details));
    QVERIFY(!form->ADOStoredProc1->isActive());
    QCOMPARE(grid->model()->rowCount(), 0);
    clickTitle(grid, 0); // nothing to sort: no second error
    QCOMPARE(errors.seen.size(), 1);

    // The rejected text stays in the box. Clearing it makes the next 查詢 succeed without raising a
    // second dialog.
    if (fault == QLatin1String("value")) {
        QCOMPARE(minqty->text(), QStringLiteral("many"));
        minqty->clear();
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        QVERIFY(grid->model()->rowCount() > 0);
        QCOMPARE(errors.seen.size(), 1);
    }
}

// 打印 hands the procedure's result and the entry's name to the print
// dialog, which finds the entry's template; 離開 closes the window.
// Text typed into a parameter box reaches the procedure as a value: it finds
// the products whose number or name holds it, here none, and never all of
// them or a changed table. A value the server cannot take is reported.
void TestQueryForm::hostileKeywordIsOnlyData_data()
{
    // Every backend gets a row for each of the eight keyword texts, named after the kind of text.
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("keyword");
    const QList<QPair<const char *, QString>> inputs = {
        {"always true", QStringLiteral("' or '1'='1")},
        {"stacked statement", QStringLiteral("x'; delete from product; --")},
        {"comment markers", QStringLiteral("*/ -- /*")},
        {"like wildcard only", QStringLiteral("%' or prod_no like '%")},
        {"unicode quotes", QStringLiteral("\u2019 or \u20191\u2019=\u20191")},
        {"control characters and emoji", QStringLiteral("\x01\x1f\U0001F600")},
        {"NUL inside", QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")},
        {"long text", QString(5000, QLatin1Char('x'))},
    };
    for (const QString &backend : TestDb::backends()) {
        for (const auto &input : inputs)
            QTest::newRow(qPrintable(backend + QLatin1Char(' ') + QLatin1String(input.first)))
                << backend << input.second;
    }
}

// setText puts the keyword in as it is, with control characters and NUL included, bypassing key
// events.
void TestQueryForm::hostileKeywordIsOnlyData()
{
    QFETCH(QString, backend);
    QFETCH(QString, keyword);
    m_f.open(backend);
    ErrorDialogCatcher errors;
    const int products = m_f.count(QStringLiteral("SELECT count(*) FROM product"));
    TF_queryform *form = m_f.openEntry(stock);
    TEdit *box = input<TEdit>(form, QStringLiteral("Estockqueryox1keyword"));
    box->setFocus();
    box->setText(keyword);
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    // No product holds any of these texts; a value the server refuses is
    // reported in the error dialog and shows nothing either.
    QCOMPARE(form->wwDBGrid1->model()->rowCount(), 0);
    // The edit keeps at most maxLength characters, so the 5000-character text is compared with its
    // truncated start.
    QCOMPARE(box->text(), keyword.left(box->maxLength()));
    // An unchanged product count shows that none of the texts altered the table.
    QCOMPARE(m_f.count(QStringLiteral("SELECT count(*) FROM product")), products);
}

// Runs on SQLite alone. The print handler takes the place of the dialog and builds it with
// Tf_print::prepare, so the query kind, the dataset handed over and the template file can be
// checked.
void TestQueryForm::printsAndCloses()
{
    m_f.open(QStringLiteral("sqlite"));
    Tf_print *dialog = nullptr;
    setPrintHandler([&](QWidget *form, Dataset *dataset, Dataset *master) {
        // A query window has no master dataset, so the handler must receive nullptr.
        QVERIFY(!master);
        dialog = Tf_print::prepare(form->objectName(), dataset, nullptr, Tf_print::FormKind::Query);
    });
    TF_queryform *form = m_f.openEntry(stock);
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QTest::mouseClick(form->BitBtn3, Qt::LeftButton);
    QVERIFY(dialog);
    QCOMPARE(dialog->DataSource1->dataset(), form->ADOStoredProc1);
    // The template path is built from the window's object name and ends in the entry's name,
    // report/stockquery.Rtm.
    QVERIFY2(dialog->expectedFileName().endsWith(QStringLiteral("report/stockquery.Rtm")),
             qPrintable(dialog->expectedFileName()));
    // Destroys the dialog that prepare created before the window is closed.
    Tf_print::destroyInstance();

    // 離開, which is BitBtn4, closes the window. After the deferred deletes are flushed, no
    // subwindow is left, and no message box was asked along the way.
    QTest::mouseClick(form->BitBtn4, Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_f.frame->area->subWindowList().isEmpty());
    QVERIFY(m_f.asked.isEmpty());
}

int runQueryFormTests(int argc, char **argv)
{
    TestQueryForm t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_queryform.moc"
