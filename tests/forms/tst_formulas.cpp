// Computed fields in the document window, on SQLite and the private
// PostgreSQL server: a line's amount follows the quantity typed in the grid
// and the price its item's look-up fills, the header's total follows its lines, neither can be typed into
// while the document is open for changes, and the save stores both; a stored
// document changed after 修改 gets its total from the event loop and the save.

#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "dataset/datasource.h"
#include "errordialogcatcher.h"
#include "formfixture.h"
#include "forms/masterdetail.h"
#include "framework/pub_base.h"
#include "framework/scrollbox.h"
#include "widgets/datasetactions.h"
#include "widgets/dbgrid.h"
#include "widgets/dbnavigator.h"
#include "widgets/tdbedit.h"
#include "sql/connection.h"

#include <QAction>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Holds the schema for the document form: a doc header with a stored total and doc_line rows
// joined to it by docno, whose key type comes in as %1. The sys_detailform row shows doc_line as a
// detail page captioned 明細. The two sys_formula rows make a line's amount qty * price, and make
// the header's total (page '') the sum of that page's amounts. The sys_lookup row copies an item's
// price into the line when its code is typed into item.
const char *const documents = R"(
CREATE TABLE doc (docno varchar(12) PRIMARY KEY, title varchar(40), total numeric(12,2) NOT NULL DEFAULT 0, "Auditing" boolean, sysuser varchar(20), sysdate timestamp);
CREATE TABLE doc_line (line_id %1, docno varchar(12) NOT NULL, item varchar(20), qty integer, price numeric(12,2), amount numeric(12,2));
INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) VALUES ('docs', '明細', 'select * from doc_line', 'docno', 'select item from doc_line');
INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('docs', '明細', 'amount', 'qty * price');
INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('docs', '', 'total', 'sum(明細.amount)');
CREATE TABLE item (code varchar(20) PRIMARY KEY, price numeric(12,2));
INSERT INTO item VALUES ('B1', 2.50);
INSERT INTO sys_lookup (menu_name, page, key_field, source_table, source_key, fill_fields) VALUES ('docs', '明細', 'item', 'item', 'code', 'price=price');
)";

void click(QToolButton *button)
{
    // A greyed button fails the test with its name. QVERIFY2 returns only from this helper, so the
    // caller goes on after such a failure.
    QVERIFY2(button->isEnabled(), qPrintable(button->objectName() + QStringLiteral(" is disabled")));
    QTest::mouseClick(button, Qt::LeftButton);
}

TDBEdit *editOf(QWidget *box, const char *field)
{
    // Matches on the bound data field, not the object name, ignoring case, so it finds edits in
    // the header box and in a detail page's box alike.
    const auto edits = box->findChildren<TDBEdit *>();
    for (TDBEdit *edit : edits) {
        if (edit->dataField().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return edit;
    }
    // No edit bound to the field gives nullptr, which the caller checks.
    return nullptr;
}

/// Types \a text into \a field's cell of the current line, as the grid's editor hands it over.
void typeCell(DBGrid *grid, Dataset *lines, const char *field, const QString &text)
{
    auto *model = qobject_cast<DatasetModel *>(grid->model());
    QVERIFY(model);
    // The model row is taken to be the dataset's current record number, so the value lands on the
    // line the navigator just inserted or located.
    const QModelIndex cell = model->index(lines->recNo(), lines->fieldIndex(QLatin1String(field)));
    // A computed column shows up here as a failure naming the field, before any value is set.
    QVERIFY2(model->flags(cell) & Qt::ItemIsEditable, field);
    // Goes through setData with EditRole, as the grid's delegate would, so the model's write path
    // and any look-up it triggers both run.
    QVERIFY(model->setData(cell, text, Qt::EditRole));
}

} // namespace

class TestFormulas : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { m_f.close(); }
    void amountsAndTotalFollowLines_data() { addBackendRows(); }
    void amountsAndTotalFollowLines();

private:
    FormFixture m_f;
};

void TestFormulas::amountsAndTotalFollowLines()
{
    QFETCH(QString, backend);
    m_f.open(backend);
    // %1 becomes the backend's own serial type for line_id.
    TestDb::runScript(m_f.con(), QString::fromUtf8(documents).arg(TestDb::serialType(backend)));
    // Group 1 gets every right on the docs menu, so 新增, 修改 and 保存 are enabled.
    m_f.con().execute(QStringLiteral("insert into sys_grouppo (group_id,menu_name,newaddop,editop,delop,browerop,"
                                     "printop,auditing) values (?,?,?,?,?,?,?,?)"),
                      {1, QStringLiteral("docs"), true, true, true, true, true, true});
    // The opener is registered under the class name before openform, which looks the form up by
    // that name.
    registerFormOpener(QStringLiteral("Tf_masterdetail"), &Tf_masterdetail::open);
    openform(QStringLiteral("單據"), QStringLiteral("docs"), QStringLiteral("Tf_masterdetail"), QStringLiteral("ann"),
             QStringLiteral("doc"));
    auto *form = qobject_cast<Tf_masterdetail *>(lastOpenedForm());
    QVERIFY(form);
    TDBEdit *total = editOf(form->ScrollBox1, "total");
    TDBEdit *title = editOf(form->ScrollBox1, "title");
    // Detail box 0 is the 明細 page, the only detail the script registers.
    TDBEdit *amount = editOf(form->detailboxes[0], "amount");
    TDBEdit *qty = editOf(form->detailboxes[0], "qty");
    QVERIFY(total && title && amount && qty);

    click(form->newadd);
    Dataset *master = form->ADOTable1;
    Dataset *lines = form->detailsources[0]->dataset();
    // Unlocked, the computed fields still take no typing.
    QVERIFY(!title->isReadOnly());
    QVERIFY(!qty->isReadOnly());
    QVERIFY(total->isReadOnly());
    QVERIFY(amount->isReadOnly());
    QCOMPARE(amount->toolTip(), QStringLiteral("由公式計算：qty * price"));
    // docno is set on the dataset directly, because the lines are tied to the header by it.
    master->setValue(QStringLiteral("docno"), QStringLiteral("D1"));

    form->PageControl2->setCurrentIndex(0);
    DBGrid *grid = form->detailgrids[0];
    QAction *insert = form->DBNavigator1->actions()->action(DatasetActions::Insert);
    // Insert appends a line to the page chosen just above.
    insert->trigger();
    auto *model = qobject_cast<DatasetModel *>(grid->model());
    QVERIFY(!(model->flags(model->index(lines->recNo(), lines->fieldIndex(QStringLiteral("amount")))) & Qt::ItemIsEditable));
    typeCell(grid, lines, "qty", QStringLiteral("3"));
    // Worked: qty 3, then the look-up for B1 sets price to 2.50, so amount is 3 * 2.50 = 7.50 and
    // the total of this one line is 7.50.
    typeCell(grid, lines, "item", QStringLiteral("B1")); // the look-up fills the price, the amount follows
    QCOMPARE(lines->value(QStringLiteral("price")).toDouble(), 2.5);
    QCOMPARE(amount->text(), QStringLiteral("7.50"));
    QCOMPARE(total->text(), QStringLiteral("7.50"));
    insert->trigger();
    typeCell(grid, lines, "qty", QStringLiteral("2"));
    typeCell(grid, lines, "price", QStringLiteral("0.10"));
    // Second line: 2 * 0.10 = 0.20, so the total becomes 7.50 + 0.20 = 7.70.
    QCOMPARE(total->text(), QStringLiteral("7.70"));

    // This is the reply the fixture gives to the message box the save puts up.
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    QVERIFY(!form->isUnlocked());
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from doc where docno='D1' and total=7.70")), 1);
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from doc_line where docno='D1' and amount=7.50")), 1);
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from doc_line where docno='D1' and amount=0.20")), 1);

    // 修改: the header is claimed and posted; a line changed moves the total from the event loop.
    click(form->modify);
    QVERIFY(form->isUnlocked());
    QVERIFY(total->isReadOnly());
    QVERIFY(lines->locate(QStringLiteral("qty"), {2}));
    typeCell(grid, lines, "qty", QStringLiteral("12"));
    form->DBNavigator1->actions()->action(DatasetActions::Post)->trigger();
    // QTRY waits for the recomputation queued after the post. Now 12 * 0.10 = 1.20, so the total
    // is 7.50 + 1.20 = 8.70.
    QTRY_COMPARE(total->text(), QStringLiteral("8.70"));
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    QVERIFY(!form->isUnlocked());
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from doc where docno='D1' and total=8.70")), 1);
    // The first line's 7.50 is untouched, and only the changed line carries the new amount.
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from doc_line where docno='D1' and qty=12 and amount=1.20")), 1);
}

int runFormulasTests(int argc, char **argv)
{
    TestFormulas test;
    // Runs every slot with the given arguments; a nonzero result means a failure.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formulas.moc"
