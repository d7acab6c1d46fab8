// The record picker over a small order with lines: the picker query lists
// products, the target is the lines dataset linked to its order. Importing
// pairs fields by exact name and keeps typed values, several selected records
// become several lines, refusals reach the error dialog and keep the
// selection, a picker outliving its document touches nothing, every
// picker imports into its own target, and hostile text in a picked record
// reaches the line as data. SQLite and PostgreSQL.

#include "forms/addform.h"
#include "window/application.h"
#include "sql/connection.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "core/dberror.h"
#include "errordialogcatcher.h"
#include "formfixture.h"
#include "hostiletext.h"

#include "widgets/gridquicksearch.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTest>
#include <memory>

namespace {

// The picker's columns: "ItemNo" differs from the line's itemno only by case.
const QString kPickerSql = QStringLiteral(
    "select code as \"ItemNo\", name as item_name, price, due, taxed, checked, weight from product order by code");

// Products are listed by code, so grid rows 0, 1, 2 are P1, P2, P3. P1 carries a leading space in
// its name and a double with seventeen significant digits, for checking exact copies. P2 and P3
// carry nulls, and ord_line gets a serial key column fitting the backend.
QString script(const QString &backend)
{
    return QStringLiteral(
               "create table product (code varchar(10) primary key, name varchar(30), price decimal(12,2),"
               " due date, taxed boolean, checked timestamp, weight double precision);\n"
               "insert into product values ('P1', ' 螺絲', 1234567890.12, '2026-02-28', true,"
               " '2026-02-28 10:11:12.345', 0.30000000000000004);\n"
               "insert into product values ('P2', '齒輪', 0.10, '2025-12-31', false, null, null);\n"
               "insert into product values ('P3', '墊圈', 99.99, null, true, null, null);\n"
               "create table ord (order_no varchar(12) primary key, title varchar(30));\n"
               "insert into ord values ('A1', 'first');\n"
               "insert into ord values ('A2', 'second');\n"
               "create table ord_line (%1, order_no varchar(12) not null, itemno varchar(10),"
               " item_name varchar(30), price decimal(12,2), due date, taxed boolean, checked timestamp, weight double precision);\n")
        .arg(QStringLiteral("line_id ") + TestDb::serialType(backend));
}

/// One document: its order and its lines linked by order_no, as a document
/// window holds them.
struct Document
{
    // The members are built in declaration order, and source takes &master, so master must stay
    // declared first. The order is located before the lines open, so the lines are opened for that
    // order_no.
    explicit Document(Connection &c, const QString &orderNo)
        : master(&c), source(&master), lines(&c)
    {
        master.setTableName(QStringLiteral("dbo.ord"));
        master.open();
        master.locate(QStringLiteral("order_no"), {orderNo});
        lines.setTableName(QStringLiteral("dbo.ord_line"));
        lines.setMasterSource(&source);
        lines.setMasterFields(QStringLiteral("order_no"));
        lines.open();
    }
    // Looks the field up by name, so a misspelt field is caught by requireField.
    QVariant line(int row, const char *field) const
    {
        return lines.valueAt(row, lines.requireField(QLatin1String(field)));
    }
    Dataset master;
    DataSource source;
    Dataset lines;
};

/// Selects rows of the picker's grid by clicks, each further one with Ctrl.
void selectRows(Tf_addform *picker, const QList<int> &rows)
{
    DBGrid *grid = picker->wwDBGrid1;
    for (int i = 0; i < rows.size(); ++i) {
        // Column 1, item_name, is clicked. A plain first click replaces any selection, and later
        // Ctrl-clicks add rows. Ctrl-clicking a row that is already selected takes it out again,
        // which the count check then reports.
        const QRect cell = grid->visualRect(grid->model()->index(rows.at(i), 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                          cell.center());
    }
    QCOMPARE(grid->selectionModel()->selectedRows().size(), rows.size());
}

} // namespace

// Each test opens the fixture on a backend, builds one or more documents, opens pickers on their
// lines and drives them with mouse and keys.
class TestAddform : public QObject
{
    Q_OBJECT
private slots:
    // A fresh catcher for each test. cleanup fails the test if a caught error dialog was not
    // cleared.
    void init() { m_errors = std::make_unique<ErrorDialogCatcher>(); }
    void cleanup();

    void opensAsPicker();
    void importByExactNameKeepsTypes_data() { addBackendRows(); }
    void importByExactNameKeepsTypes();
    void severalRowsBecomeLines_data() { addBackendRows(); }
    void severalRowsBecomeLines();
    void importRefused_data();
    void importRefused();
    void closedDocument();
    void twoPickersTwoTargets_data() { addBackendRows(); }
    void twoPickersTwoTargets();
    void failingQueryNotShown_data();
    void failingQueryNotShown();
    void hostileValuesAreData_data();
    void hostileValuesAreData();
    void pickByDoubleClickOrEnter_data();
    void pickByDoubleClickOrEnter();
    void searchBarAboveTitles();
    void placedBesideFields_data();
    void placedBesideFields();

private:
    void open(const QString &backend);
    Tf_addform *openPicker(Dataset *target, const QString &sql = kPickerSql);

    FormFixture m_f;
    std::unique_ptr<ErrorDialogCatcher> m_errors;
    // Pickers can free themselves, for example through 放棄 or a failed query, so they are held as
    // QPointer and cleanup deletes only those still alive.
    QList<QPointer<Tf_addform>> m_pickers;
};

// The dictionary caption for item_name has spaces around it, so the header check can see them
// trimmed.
void TestAddform::open(const QString &backend)
{
    m_f.open(backend);
    TestDb::runScript(m_f.con(), script(backend));
    m_f.con().execute(QStringLiteral("insert into sys_langle (ecaption,procaption) values (?,?)"),
                      {QStringLiteral("item_name"), QStringLiteral(" 品名 ")});
}

// The picker is recorded before opendataset, so cleanup still frees it if the call throws. A
// window that is not exposed only gives a warning.
Tf_addform *TestAddform::openPicker(Dataset *target, const QString &sql)
{
    auto *picker = createForm<Tf_addform>();
    m_pickers << picker;
    picker->opendataset(sql, target);
    if (!QTest::qWaitForWindowExposed(picker))
        qWarning("picker not exposed");
    return picker;
}

// The pickers are deleted before m_f.close() deletes the data module, and only then is the absence
// of error dialogs checked.
void TestAddform::cleanup()
{
    for (const QPointer<Tf_addform> &picker : std::as_const(m_pickers))
        delete picker.data();
    m_pickers.clear();
    QVERIFY2(m_errors->seen.isEmpty(), qPrintable(m_errors->seen.value(0).message));
    m_errors.reset();
    m_f.close();
}

void TestAddform::opensAsPicker()
{
    open(QStringLiteral("sqlite"));
    Document doc(m_f.con(), QStringLiteral("A1"));
    Tf_addform *picker = openPicker(&doc.lines);
    QCOMPARE(picker->windowTitle(), QStringLiteral("記錄選取"));
    // The opening geometry is checked to the pixel.
    QCOMPARE(picker->geometry(), QRect(228, 93, 357, 406));
    QVERIFY(picker->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!picker->isModal() && !(picker->windowState() & Qt::WindowMaximized));
    QCOMPARE(picker->targetdataset(), &doc.lines);
    for (const char *name : {"wwDBGrid1", "BitBtn1", "BitBtn2", "ADODataSet1", "DataSource1"})
        QVERIFY2(picker->findChild<QObject *>(QLatin1String(name)), name);
    QCOMPARE(picker->BitBtn1->text(), QStringLiteral("導入"));
    QCOMPARE(picker->BitBtn2->text(), QStringLiteral("放棄"));
    QVERIFY(picker->wwDBGrid1->isReadOnly());
    QCOMPARE(picker->wwDBGrid1->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(picker->wwDBGrid1->selectionBehavior(), QAbstractItemView::SelectRows);
    // Titles from the dictionary, trimmed, else the name; booleans as check boxes.
    QAbstractItemModel *model = picker->wwDBGrid1->model();
    // Column 1 is item_name, whose caption " 品名 " is shown trimmed. Column 0's alias ItemNo has no
    // entry, so its name is shown.
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("品名"));
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ItemNo"));
    QCOMPARE(model->rowCount(), 3);
    // Column 4 is taxed: P1 is true and shows checked, P2 is false and shows unchecked.
    QCOMPARE(model->data(model->index(0, 4), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model->data(model->index(1, 4), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Nothing is chosen until the user clicks: 導入 then does nothing, not even
    // complain that the lines are not being edited.
    QCoreApplication::processEvents();
    // Events are processed first, so a selection made late by the view would show up here.
    QVERIFY(picker->wwDBGrid1->selectionModel()->selectedRows().isEmpty());
    QTest::mouseClick(picker->BitBtn1, Qt::LeftButton);
    // No line is added. A complaint would land in m_errors, which cleanup checks.
    QCOMPARE(doc.lines.recordCount(), 0);
    // 放棄 closes and frees the picker.
    QPointer<Tf_addform> alive(picker);
    QTest::mouseClick(picker->BitBtn2, Qt::LeftButton);
    // QTRY waits, because the picker is freed later, from the event loop.
    QTRY_VERIFY(!alive);
}

void TestAddform::importByExactNameKeepsTypes()
{
    QFETCH(QString, backend);
    open(backend);
    Document doc(m_f.con(), QStringLiteral("A1"));
    // The line is appended before the picker opens, so the import fills this pending row.
    doc.lines.append();
    Tf_addform *picker = openPicker(&doc.lines);
    selectRows(picker, {0});
    QTest::mouseClick(picker->BitBtn1, Qt::LeftButton);

    QCOMPARE(doc.lines.state(), Dataset::State::Insert);
    QCOMPARE(doc.line(0, "order_no").toString(), QStringLiteral("A1"));
    QCOMPARE(doc.line(0, "item_name").toString(), QStringLiteral(" 螺絲"));
    // The price is compared as the text "1234567890.12", so a value that went through a double
    // would show here.
    QCOMPARE(doc.line(0, "price"), QVariant(QStringLiteral("1234567890.12")));
    QCOMPARE(doc.line(0, "due").toDate(), QDate(2026, 2, 28));
    QCOMPARE(doc.line(0, "taxed").typeId(), QMetaType::Bool);
    QCOMPARE(doc.line(0, "taxed").toBool(), true);
    // In doubles 0.1 + 0.2 is exactly 0.30000000000000004, P1's weight, so equality means no digit
    // was lost.
    QVERIFY2(doc.line(0, "weight").toDouble() == 0.1 + 0.2, "the float kept all its digits");
    QCOMPARE(doc.line(0, "checked").toDateTime(), QDateTime(QDate(2026, 2, 28), QTime(10, 11, 12, 345)));
    // Fields pair only by exact name: ItemNo and itemno differ by case, so itemno stays null.
    QVERIFY2(doc.line(0, "itemno").isNull(), "ItemNo must not fill itemno");
    // After an import the selection is cleared and the picker stays open for the next pick.
    QVERIFY(picker->wwDBGrid1->selectionModel()->selectedRows().isEmpty());
    QVERIFY(picker->isVisible());

    doc.lines.post();
    QSqlQuery q = m_f.con().execute(QStringLiteral("select order_no, price, due, taxed from ord_line"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("A1"));
    // The price is formatted to two places, so each backend's own decimal form compares the same.
    QCOMPARE(QString::number(q.value(1).toDouble(), 'f', 2), QStringLiteral("1234567890.12"));
    // Only the date's leading text is compared, whatever the backend adds after it.
    QVERIFY(q.value(2).toString().startsWith(QStringLiteral("2026-02-28")));
    QVERIFY(q.value(3).toBool());
}

void TestAddform::severalRowsBecomeLines()
{
    QFETCH(QString, backend);
    open(backend);
    Document doc(m_f.con(), QStringLiteral("A2"));
    // Held writes keep the lines in memory, which the zero count at the end checks.
    doc.lines.setHoldWrites(true); // as a document being entered holds its lines
    doc.lines.append();
    Tf_addform *picker = openPicker(&doc.lines);
    // Clicked in the order P3, P1, P2, and the lines follow that order, not the grid's.
    selectRows(picker, {2, 0, 1});
    QTest::mouseClick(picker->BitBtn1, Qt::LeftButton);

    QCOMPARE(doc.lines.recordCount(), 3);
    const QStringList expected = {QStringLiteral("墊圈"), QStringLiteral(" 螺絲"), QStringLiteral("齒輪")};
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(doc.line(row, "item_name").toString(), expected.at(row));
        QCOMPARE(doc.line(row, "order_no").toString(), QStringLiteral("A2"));
    }
    QCOMPARE(doc.line(2, "price"), picker->ADODataSet1->valueAt(1, 2));
    QCOMPARE(doc.line(2, "taxed").toBool(), false);
    QVERIFY(doc.line(0, "due").isNull());
    // The last line is left to the user to post, like a typed one.
    QCOMPARE(doc.lines.state(), Dataset::State::Insert);
    // The last line stays current and still being inserted.
    QCOMPARE(doc.lines.recNo(), 2);
    QVERIFY(picker->wwDBGrid1->selectionModel()->selectedRows().isEmpty());
    QVERIFY(picker->isVisible());
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from ord_line")), 0);
}

// Two rows for each backend: importing while the lines are not being edited, and a price value the
// lines cannot take.
void TestAddform::importRefused_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("message");
    for (const QString &backend : TestDb::backends()) {
        QTest::addRow("not editing %s", qPrintable(backend))
            << backend << kPickerSql << false << QStringLiteral("不在編輯或新增狀態");
        // item_name comes first and keeps its value; the price text does not fit.
        QTest::addRow("value refused %s", qPrintable(backend))
            << backend << QStringLiteral("select name as item_name, 'abc' as price from product order by code")
            << true << QStringLiteral("price");
    }
}

void TestAddform::importRefused()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    QFETCH(bool, editing);
    QFETCH(QString, message);
    open(backend);
    // A document without lines would start one: not editing means on a line already there.
    if (!editing)
        m_f.con().execute(QStringLiteral("insert into ord_line (order_no, itemno) values ('A1', 'X')"));
    Document doc(m_f.con(), QStringLiteral("A1"));
    if (editing)
        doc.lines.append();
    Tf_addform *picker = openPicker(&doc.lines, sql);
    // Two records are selected, so a refusal must also stop the second one from making a line.
    selectRows(picker, {0, 1});
    QTest::mouseClick(picker->BitBtn1, Qt::LeftButton);

    // QTRY waits until the error dialog has been reported.
    QTRY_COMPARE(m_errors->seen.size(), 1);
    QVERIFY2(m_errors->seen.first().message.contains(message), qPrintable(m_errors->seen.first().message));
    m_errors->seen.clear();
    // The refusal keeps both records selected for another try.
    QCOMPARE(picker->wwDBGrid1->selectionModel()->selectedRows().size(), 2);
    QVERIFY(picker->isVisible());
    // Still one line: the existing one when not editing, the appended one when editing.
    QCOMPARE(doc.lines.recordCount(), 1);
    if (editing) {
        // Fields are copied one by one: item_name was written before price was refused, and price
        // stays null.
        QCOMPARE(doc.line(0, "item_name").toString(), QStringLiteral(" 螺絲"));
        QVERIFY(doc.line(0, "price").isNull());
    }
}

void TestAddform::closedDocument()
{
    open(QStringLiteral("sqlite"));
    auto doc = std::make_unique<Document>(m_f.con(), QStringLiteral("A1"));
    doc->lines.append();
    Tf_addform *picker = openPicker(&doc->lines);
    // Once the lines dataset is destroyed, the picker's target reads as null.
    doc.reset(); // the document window closed, its datasets with it
    QVERIFY(!picker->targetdataset());
    selectRows(picker, {0});
    m_f.asked.clear();
    QTest::mouseClick(picker->BitBtn1, Qt::LeftButton);
    // The picker reports the closed document through a message box, captured in m_f.asked, and it
    // stays open.
    QCOMPARE(m_f.asked, QStringList{QStringLiteral("單據視窗已關閉，無法導入。")});
    QVERIFY(picker->isVisible());
}

void TestAddform::twoPickersTwoTargets()
{
    QFETCH(QString, backend);
    open(backend);
    Document first(m_f.con(), QStringLiteral("A1"));
    Document second(m_f.con(), QStringLiteral("A2"));
    first.lines.append();
    second.lines.append();
    Tf_addform *one = openPicker(&first.lines);
    Tf_addform *two = openPicker(&second.lines);
    // The second picker imports first: row 1 (P2, 齒輪) goes into A2's line, then row 2 (P3, 墊圈)
    // goes into A1's, each with its own order_no.
    selectRows(two, {1});
    QTest::mouseClick(two->BitBtn1, Qt::LeftButton);
    selectRows(one, {2});
    QTest::mouseClick(one->BitBtn1, Qt::LeftButton);

    QCOMPARE(first.line(0, "item_name").toString(), QStringLiteral("墊圈"));
    QCOMPARE(first.line(0, "order_no").toString(), QStringLiteral("A1"));
    QCOMPARE(second.line(0, "item_name").toString(), QStringLiteral("齒輪"));
    QCOMPARE(second.line(0, "order_no").toString(), QStringLiteral("A2"));
    QCOMPARE(first.lines.recordCount(), 1);
    QCOMPARE(second.lines.recordCount(), 1);
}

// Each backend gets every pair from hostileTexts, tagged with its first part and carrying the
// second part as the text.
void TestAddform::hostileValuesAreData_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("text");
    for (const QString &backend : TestDb::backends()) {
        for (const auto &input : hostileTexts())
            QTest::addRow("%s %s", qPrintable(backend), input.first) << backend << input.second;
    }
}

// A picked record's text, copied into a line and stored: exactly that text,
// or refused with a message and the line still pending; the other tables
// unchanged either way.
void TestAddform::hostileValuesAreData()
{
    QFETCH(QString, backend);
    QFETCH(QString, text);
    open(backend);
    // The hostile text is stored in a table of its own, so the picker reads it as an ordinary
    // query result.
    m_f.con().execute(QStringLiteral("create table picked (code varchar(10), item_name text)"));
    try {
        m_f.con().execute(QStringLiteral("insert into picked values (?, ?)"), {QStringLiteral("H1"), text});
    } catch (const DbError &) {
        // Only PostgreSQL may refuse, and only a text with a NUL character; any other exception
        // fails this check.
        QVERIFY(backend == QLatin1String("postgres") && text.contains(QChar(0)));
        QSKIP("PostgreSQL keeps no NUL in text, so no record can offer one");
    }
    // The contents of product and ord, taken before and after. Any difference would mean the text
    // had acted on those tables.
    auto snapshot = [this] {
        QStringList rows;
        QSqlQuery q = m_f.con().execute(QStringLiteral("select code, name, price from product order by code"));
        while (q.next())
            rows << q.value(0).toString() + q.value(1).toString() + q.value(2).toString();
        q = m_f.con().execute(QStringLiteral("select order_no, title from ord order by order_no"));
        while (q.next())
            rows << q.value(0).toString() + q.value(1).toString();
        return rows;
    };
    const QStringList before = snapshot();
    Document doc(m_f.con(), QStringLiteral("A1"));
    doc.lines.append();
    // code is aliased as itemno, so the stored line can be found again by 'H1'.
    Tf_addform *picker = openPicker(&doc.lines, QStringLiteral("select code as itemno, item_name from picked"));
    selectRows(picker, {0});
    QTest::mouseClick(picker->BitBtn1, Qt::LeftButton);
    QString refused;
    // A refusal can come at two points: while importing, as an error dialog, or when posting, as a
    // DbError.
    if (!m_errors->seen.isEmpty()) {
        refused = m_errors->seen.first().message;
        m_errors->seen.clear();
    } else {
        QCOMPARE(doc.line(0, "item_name").toString(), text);
        try {
            doc.lines.post();
        } catch (const DbError &e) {
            refused = e.message();
        }
    }
    QSqlQuery q = m_f.con().execute(QStringLiteral("select item_name from ord_line where itemno=?"), {QStringLiteral("H1")});
    const bool stored = q.next();
    // Stored means the exact text and no refusal. Not stored means a refusal and a line still
    // being inserted.
    if (stored) {
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QCOMPARE(q.value(0).toString(), text);
        qInfo("stored as picked");
    } else {
        QVERIFY(!refused.isEmpty());
        qInfo("refused: %s", qPrintable(refused));
        QCOMPARE(doc.lines.state(), Dataset::State::Insert);
    }
    QCOMPARE(snapshot(), before);
    // ord_line holds one row exactly when the text was stored.
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from ord_line")), stored ? 1 : 0);
}

// Two queries for each backend: one naming a missing table and one empty.
void TestAddform::failingQueryNotShown_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    for (const QString &backend : TestDb::backends()) {
        QTest::addRow("missing table %s", qPrintable(backend)) << backend << QStringLiteral("select * from no_such");
        QTest::addRow("empty %s", qPrintable(backend)) << backend << QString();
    }
}

void TestAddform::failingQueryNotShown()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    open(backend);
    Document doc(m_f.con(), QStringLiteral("A1"));
    QPointer<Tf_addform> picker = createForm<Tf_addform>();
    // The failed query surfaces as DbError from opendataset.
    QVERIFY_THROWS_EXCEPTION(DbError, picker->opendataset(sql, &doc.lines));
    QVERIFY(!picker->isVisible());
    // QTRY waits for the picker to be freed from the event loop, since it was never shown.
    QTRY_VERIFY(!picker); // freed: nothing could ever close it
}

int main(int argc, char **argv)
{
    // The forms need the application object, so it exists before the test class runs.
    TavrenApplication app(argc, argv);
    TestAddform test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_addform.moc"

// A new order without lines: a double-click on a record, or Enter on the
// selected one, imports it into a line the picker starts; the next pick
// fills that same line, as 導入 does.
void TestAddform::pickByDoubleClickOrEnter_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("enter");
    for (const QString &backend : TestDb::backends()) {
        QTest::addRow("double-click %s", qPrintable(backend)) << backend << false;
        QTest::addRow("enter %s", qPrintable(backend)) << backend << true;
    }
}

// Order A2 has no lines, so the lines start in Browse and the picker has to start a line itself.
void TestAddform::pickByDoubleClickOrEnter()
{
    QFETCH(QString, backend);
    QFETCH(bool, enter);
    open(backend);
    Document doc(m_f.con(), QStringLiteral("A2"));
    QCOMPARE(doc.lines.state(), Dataset::State::Browse);
    Tf_addform *picker = openPicker(&doc.lines);
    DBGrid *grid = picker->wwDBGrid1;
    // The picker is activated and the grid focused, so Return reaches the grid.
    picker->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(picker));
    grid->setFocus();
    // A click selects the row first, then Return or a double-click on the same point picks it, as
    // a user would.
    auto pick = [&](int row) {
        const QPoint at = grid->visualRect(grid->model()->index(row, 1)).center();
        if (enter) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            QTest::keyClick(grid, Qt::Key_Return);
        } else {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        }
    };
    pick(1);
    // The first pick appends one line, fills it and leaves it being inserted.
    QCOMPARE(doc.lines.recordCount(), 1);
    QCOMPARE(doc.lines.state(), Dataset::State::Insert);
    QCOMPARE(doc.line(0, "item_name").toString(), QStringLiteral("齒輪"));
    QCOMPARE(doc.line(0, "order_no").toString(), QStringLiteral("A2"));
    QVERIFY(grid->selectionModel()->selectedRows().isEmpty());
    // The second pick, row 2 (P3, 墊圈), fills the same line instead of adding one.
    pick(2);
    QCOMPARE(doc.lines.recordCount(), 1);
    QCOMPARE(doc.line(0, "item_name").toString(), QStringLiteral("墊圈"));
    QVERIFY(picker->isVisible());
}

// Ctrl+F shows the search above the grid, which moves down: the column
// titles stay in view. Esc takes the bar away and gives the grid its place.
void TestAddform::searchBarAboveTitles()
{
    open(QStringLiteral("sqlite"));
    Document doc(m_f.con(), QStringLiteral("A1"));
    Tf_addform *picker = openPicker(&doc.lines);
    DBGrid *grid = picker->wwDBGrid1;
    // The grid's whole area before any search, compared with what it has once the bar is gone.
    const QRect whole = grid->geometry();
    picker->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(picker));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    GridQuickSearch *bar = grid->quickSearchBar();
    QVERIFY(bar->isVisible());
    // The bar sits above the grid: the grid's top moves down while its bottom stays put, and its
    // header stays visible.
    QVERIFY(bar->geometry().bottom() < grid->geometry().top());
    QCOMPARE(grid->geometry().bottom(), whole.bottom());
    QVERIFY(grid->horizontalHeader()->isVisible());
    // Only P2's record contains "P2", so the filter leaves one row.
    QTest::keyClicks(bar->field(), QStringLiteral("P2"));
    QCOMPARE(grid->model()->rowCount(), 1);
    // Esc hides the bar, gives back the grid's area and removes the filter, restoring all three
    // rows.
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QCOMPARE(grid->geometry(), whole);
    QCOMPARE(grid->model()->rowCount(), 3);
    QVERIFY(picker->isVisible());
}

// The picker moves off the edit controls it fills where the screen has room:
// beside the document window, or above the controls; with no room anywhere
// it stays where it opens.
void TestAddform::placedBesideFields_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("fields"); // within the window
    QTest::addColumn<bool>("moves");
    // The rows are built from the primary screen's available area, so they fit whatever screen
    // runs the test.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A 300x300 window at the top-left leaves room to its right.
    QTest::newRow("room to the right") << QRect(screen.topLeft(), QSize(300, 300)) << QRect(0, 100, 300, 80) << true;
    // The window fills the screen, and a 60-pixel band 120 pixels above the bottom leaves room
    // above it.
    QTest::newRow("room above the fields")
        << screen << QRect(0, screen.height() - 120, screen.width(), 60) << true;
    // The fields cover the whole screen, so no place avoids them.
    QTest::newRow("no room") << screen << QRect(0, 0, screen.width(), screen.height()) << false;
    // A 200-pixel band across the middle can be avoided only in part, so the check below asks only
    // for less overlap than at the opening place.
    QTest::newRow("fields across the middle")
        << screen << QRect(0, screen.height() / 2 - 100, screen.width(), 200) << true;
}

void TestAddform::placedBesideFields()
{
    QFETCH(QRect, window);
    QFETCH(QRect, fields);
    QFETCH(bool, moves);
    open(QStringLiteral("sqlite"));
    Document doc(m_f.con(), QStringLiteral("A1"));
    QWidget document;
    // With no frame, the window's geometry is exactly the given rectangle, and the fields sit at
    // the given offsets within it.
    document.setWindowFlags(Qt::FramelessWindowHint);
    document.setGeometry(window);
    QWidget box(&document);
    box.setGeometry(fields);
    document.show();
    QVERIFY(QTest::qWaitForWindowExposed(&document));
    Tf_addform *picker = openPicker(&doc.lines);
    const QPoint opened = picker->pos();
    picker->placeBeside(&box);
    // The fields' rectangle in global coordinates, the same as the picker's frame geometry.
    const QRect avoid(box.mapToGlobal(QPoint(0, 0)), box.size());
    if (!moves) {
        QCOMPARE(picker->pos(), opened);
        return;
    }
    QVERIFY(picker->pos() != opened);
    const QRect covered = picker->frameGeometry().intersected(avoid);
    // For the middle band, the overlap must be lower than it was at the opening place. For every
    // other row the picker must not overlap the fields at all.
    if (qstrcmp(QTest::currentDataTag(), "fields across the middle") == 0)
        QVERIFY(covered.height() < QRect(opened, picker->frameGeometry().size()).intersected(avoid).height());
    else
        QVERIFY(covered.isEmpty());
    // Wherever it moves, the picker stays wholly within its screen's available area.
    QVERIFY(picker->screen()->availableGeometry().contains(picker->frameGeometry()));
}
