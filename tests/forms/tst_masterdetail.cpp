// The document window driven through its buttons and navigator, on SQLite and
// the private PostgreSQL server: the approval filter and the pages at opening,
// a document and its lines stored by one transaction or not at all, leaving,
// abandoning, deleting and approving, rights, two windows at once and the
// layout designer over every box.

#include "forms/addform.h"
#include "sql/connection.h"
#include "widgets/datasetactions.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "widgets/dbnavigator.h"
#include "errordialogcatcher.h"
#include "formfixture.h"
#include "widgets/gridclipboard.h"
#include "forms/masterdetail.h"
#include "framework/pub_base.h"
#include "framework/scrollbox.h"
#include "widgets/tdbcheckbox.h"
#include "widgets/tdbedit.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Three pages; the third shares its caption with the first.
const char *const documents = R"(
CREATE TABLE doc (docno varchar(10) PRIMARY KEY, title varchar(40), "Auditing" boolean, sysuser varchar(20), sysdate timestamp);
CREATE TABLE doc_line (line_id %1, docno varchar(10) NOT NULL, item varchar(20), qty integer CHECK (qty >= 0));
CREATE TABLE doc_pay (pay_id %1, docno varchar(10) NOT NULL, amount numeric(12,2));
CREATE TABLE doc_note (note_id %1, docno varchar(10) NOT NULL, note varchar(40));
INSERT INTO doc (docno, title, "Auditing") VALUES ('D1', 'open', false);
INSERT INTO doc (docno, title, "Auditing") VALUES ('D2', 'no flag', NULL);
INSERT INTO doc (docno, title, "Auditing") VALUES ('D3', 'approved', true);
INSERT INTO doc_line (docno, item, qty) VALUES ('D1', 'bolt', 1);
INSERT INTO doc_line (docno, item, qty) VALUES ('D1', 'gear', 2);
INSERT INTO doc_line (docno, item, qty) VALUES ('D3', 'nut', 3);
INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) VALUES ('docs', '明細', 'select * from doc_line', 'docno', 'select item from doc_line');
INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) VALUES ('docs', '收款', 'select * from doc_pay', 'docno', 'select amount from doc_pay');
INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) VALUES ('docs', '明細', 'select * from doc_note', 'docno', 'select note from doc_note');
)";

QStringList column(Dataset *ds, const char *field)
{
    QStringList out;
    for (int r = 0; r < ds->recordCount(); ++r)
        out << ds->valueAt(r, ds->requireField(QString::fromLatin1(field))).toString();
    return out;
}

void click(QToolButton *button)
{
    QVERIFY2(button->isEnabled(), qPrintable(button->objectName() + QStringLiteral(" is disabled")));
    QTest::mouseClick(button, Qt::LeftButton);
}

QAction *nav(Tf_masterdetail *form, DatasetActions::Kind kind)
{
    return form->DBNavigator1->actions()->action(kind);
}

/// A line on \a page through the navigator: insert, values, post.
void addLine(Tf_masterdetail *form, int page, const QVariantMap &values)
{
    form->PageControl2->setCurrentIndex(page);
    QVERIFY(nav(form, DatasetActions::Insert)->isEnabled());
    nav(form, DatasetActions::Insert)->trigger();
    Dataset *lines = form->DataSource2->dataset();
    QCOMPARE(lines, form->detailsources[page]->dataset());
    QCOMPARE(lines->state(), Dataset::State::Insert);
    for (auto it = values.begin(); it != values.end(); ++it)
        lines->setValue(it.key(), it.value());
    nav(form, DatasetActions::Post)->trigger();
}

TDBEdit *masterEdit(Tf_masterdetail *form, const char *field)
{
    return form->ScrollBox1->container()->findChild<TDBEdit *>(QStringLiteral("Edocsox1") + QLatin1String(field));
}

/// The master box's check box of the approval column, under any spelling.
TDBCheckBox *approvalBox(Tf_masterdetail *form)
{
    const auto boxes = form->ScrollBox1->container()->findChildren<TDBCheckBox *>();
    for (TDBCheckBox *box : boxes) {
        if (box->dataField().compare(QLatin1String("auditing"), Qt::CaseInsensitive) == 0)
            return box;
    }
    return nullptr;
}

} // namespace

class TestMasterDetail : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { m_f.close(); }
    void opensWithPagesAndFilter_data() { addBackendRows(); }
    void opensWithPagesAndFilter();
    void newDocumentInOneTransaction_data() { addBackendRows(); }
    void newDocumentInOneTransaction();
    void failingLineRollsBackAll_data() { addBackendRows(); }
    void failingLineRollsBackAll();
    void duplicateDocumentNamedByCaption_data() { addBackendRows(); }
    void duplicateDocumentNamedByCaption();
    void leavingAndAbandoning_data() { addBackendRows(); }
    void leavingAndAbandoning();
    void deleteRefusedWhileLines_data() { addBackendRows(); }
    void deleteRefusedWhileLines();
    void approval_data() { addBackendRows(); }
    void approval();
    void approvalColumnOnlyByApprove_data() { addBackendRows(); }
    void approvalColumnOnlyByApprove();
    void twoFormsAtOnce();
    void navigatorRights_data();
    void navigatorRights();
    void designerOverEveryBox();
    void pickerSeam();
    void keyboard_data() { addBackendRows(); }
    void keyboard();

private:
    void setUp(const QString &backend, const QString &rights = QStringLiteral("111111"));
    Tf_masterdetail *openDocs();
    int count(const QString &sql) { return m_f.count(sql); }

    FormFixture m_f;
};

void TestMasterDetail::setUp(const QString &backend, const QString &rights)
{
    m_f.open(backend);
    TestDb::runScript(m_f.con(), QString::fromUtf8(documents).arg(TestDb::serialType(backend)));
    auto r = [&](int i) { return rights.at(i) == QLatin1Char('1'); };
    m_f.con().execute(QStringLiteral("insert into sys_grouppo (group_id,menu_name,newaddop,editop,delop,browerop,"
                                     "printop,auditing) values (?,?,?,?,?,?,?,?)"),
                      {1, QStringLiteral("docs"), r(0), r(1), r(2), r(3), r(4), r(5)});
    registerFormOpener(QStringLiteral("Tf_masterdetail"), &Tf_masterdetail::open);
}

Tf_masterdetail *TestMasterDetail::openDocs()
{
    openform(QStringLiteral("單據"), QStringLiteral("docs"), QStringLiteral("Tf_masterdetail"), QStringLiteral("ann"),
             QStringLiteral("doc"));
    return qobject_cast<Tf_masterdetail *>(lastOpenedForm());
}

void TestMasterDetail::opensWithPagesAndFilter()
{
    QFETCH(QString, backend);
    setUp(backend);
    Tf_masterdetail *form = openDocs();
    QVERIFY(form);
    // Approved documents are not listed; one without an approval value is.
    QCOMPARE(column(form->ADOTable1, "docno"), QStringList({QStringLiteral("D1"), QStringLiteral("D2")}));
    QCOMPARE(m_f.frame->panels[3], QStringLiteral("2條記錄"));
    // Three rows, three pages in the stored order, named by position.
    QCOMPARE(form->detailcount, 3);
    for (int i = 0; i < 3; ++i) {
        const QString tab = QStringLiteral("docstab%1").arg(i);
        QCOMPARE(form->PageControl2->widget(i)->objectName(), tab);
        QCOMPARE(form->detailboxes[i]->objectName(), tab + QStringLiteral("scroll%1").arg(i));
        QCOMPARE(m_f.count(QStringLiteral("select count(*) from sys_detailform where scrollboxname=?"),
                           {form->detailboxes[i]->objectName()}),
                 1);
    }
    QCOMPARE(form->PageControl2->tabText(1), QStringLiteral("收款"));
    QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet1);
    QCOMPARE(form->PageControl2->currentIndex(), 0);
    // Generated in the boxes' real widths, though the pages were hidden behind the browse grid.
    for (ScrollBox *box : {form->ScrollBox1, form->detailboxes[2]}) {
        const int w = box->containerWidth();
        QVERIFY2(w > 700, qPrintable(box->objectName()));
        QCOMPARE(box->container()->childAt((w - 10) / 3 + 10 + 2, 12)->x(), (w - 10) / 3 + 10);
    }
    // The navigator follows the page by index, though pages 0 and 2 share a caption.
    form->PageControl2->setCurrentIndex(2);
    QCOMPARE(form->DataSource2->dataset(), form->detailsources[2]->dataset());
    form->PageControl2->setCurrentIndex(0);
    QCOMPARE(form->DataSource2->dataset(), form->detailsources[0]->dataset());

    // The link shows only the current document's lines, after moves both ways.
    Dataset *lines = form->detailsources[0]->dataset();
    QCOMPARE(column(lines, "item"), QStringList({QStringLiteral("bolt"), QStringLiteral("gear")}));
    click(form->nextrecord);
    QCOMPARE(lines->recordCount(), 0);
    click(form->firstrecord);
    QCOMPARE(column(lines, "item"), QStringList({QStringLiteral("bolt"), QStringLiteral("gear")}));

    // Locked: edits and grids read-only, the navigator changes nothing.
    QVERIFY(!form->isUnlocked());
    QVERIFY(masterEdit(form, "title")->isReadOnly());
    QVERIFY(form->detailgrids[0]->isReadOnly());
    QVERIFY(!form->detailgrids[0]->isPasteAllowed());
    QVERIFY(!nav(form, DatasetActions::Insert)->isEnabled());
    QVERIFY(!nav(form, DatasetActions::Delete)->isEnabled());
    QVERIFY(m_f.asked.isEmpty());
}

void TestMasterDetail::newDocumentInOneTransaction()
{
    QFETCH(QString, backend);
    setUp(backend);
    Tf_masterdetail *form = openDocs();
    click(form->newadd);
    QVERIFY(form->isUnlocked());
    QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet2);
    QVERIFY(!masterEdit(form, "docno")->isReadOnly());
    QVERIFY(masterEdit(form, "sysuser")->isReadOnly());
    QVERIFY(!form->detailgrids[1]->isReadOnly());
    // A line before the document has its key, then the key typed, then more lines.
    addLine(form, 0, {{QStringLiteral("item"), QStringLiteral("pin")}, {QStringLiteral("qty"), 4}});
    typeInto(masterEdit(form, "docno"), QStringLiteral("N1"));
    masterEdit(form, "docno")->commitPending(); // as leaving the box does
    typeInto(masterEdit(form, "title"), QStringLiteral("新單")); // still in its box when saving
    addLine(form, 0, {{QStringLiteral("item"), QStringLiteral("cog")}, {QStringLiteral("qty"), 5}});
    addLine(form, 1, {{QStringLiteral("amount"), QStringLiteral("12.50")}});
    // Lines pasted into the unlocked grid are new lines of the document, held like typed ones.
    DBGrid *grid = form->detailgrids[0];
    QVERIFY(grid->isPasteAllowed());
    grid->setCurrentIndex(grid->model()->index(0, form->detailsources[0]->dataset()->fieldIndex(QStringLiteral("item"))));
    QCOMPARE(GridClipboard::paste(grid, QStringLiteral("washer\t7\nscrew\t8\n")), 2);
    QCOMPARE(column(form->detailsources[0]->dataset(), "docno"), QStringList(4, QStringLiteral("N1")));
    // Nothing reaches the database before the save, on this connection or another.
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line")), 3);
    QCOMPARE(count(QStringLiteral("select count(*) from doc")), 3);
    if (backend == QLatin1String("postgres")) {
        Connection other;
        other.setConnectionString(m_f.connectionString);
        other.open();
        QSqlQuery q = other.execute(QStringLiteral("select count(*) from doc_line where docno='N1'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("你真的要保存嗎?")}));
    QVERIFY(!form->isUnlocked());
    QVERIFY(masterEdit(form, "title")->isReadOnly());
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='N1' and sysuser='ann' and title='新單'")), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where docno='N1'")), 4);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where docno='N1' and item='screw' and qty=8")), 1);
    QVERIFY(!grid->isPasteAllowed());
    QCOMPARE(count(QStringLiteral("select count(*) from doc_pay where docno='N1' and amount=12.5")), 1);
    QCOMPARE(m_f.frame->panels[3], QStringLiteral("3條記錄"));
}

void TestMasterDetail::duplicateDocumentNamedByCaption()
{
    // A number another document has: the dialog names the field as the form
    // does, the server's words under its details, and the form's own word follows.
    QFETCH(QString, backend);
    setUp(backend);
    Tf_masterdetail *form = openDocs();
    ErrorDialogCatcher errors;
    click(form->newadd);
    form->ADOTable1->setValue(QStringLiteral("docno"), QStringLiteral("D1"));
    addLine(form, 0, {{QStringLiteral("item"), QStringLiteral("pin")}, {QStringLiteral("qty"), 4}});
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    QCOMPARE(errors.seen.size(), 1);
    const QString caption = form->ADOTable1->field(form->ADOTable1->fieldIndex(QStringLiteral("docno"))).label();
    QCOMPARE(errors.seen.first().message, caption + QStringLiteral("「D1」已經存在"));
    QVERIFY(errors.seen.first().detailsOffered);
    QVERIFY(errors.seen.first().details.contains(QLatin1String("docno")));
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("你真的要保存嗎?"), QStringLiteral("保存失敗!")}));
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where item='pin'")), 0);
    QVERIFY(form->hasPendingChanges());
}

void TestMasterDetail::failingLineRollsBackAll()
{
    QFETCH(QString, backend);
    setUp(backend);
    Tf_masterdetail *form = openDocs();
    ErrorDialogCatcher errors;
    click(form->newadd);
    form->ADOTable1->setValue(QStringLiteral("docno"), QStringLiteral("N2"));
    addLine(form, 0, {{QStringLiteral("item"), QStringLiteral("pin")}, {QStringLiteral("qty"), 4}});
    addLine(form, 0, {{QStringLiteral("item"), QStringLiteral("bad")}, {QStringLiteral("qty"), -1}});
    addLine(form, 1, {{QStringLiteral("amount"), 3}});
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    // The server's reason in the error dialog, then the form's own word.
    QCOMPARE(errors.seen.size(), 1);
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("你真的要保存嗎?"), QStringLiteral("保存失敗!")}));
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='N2'")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where docno='N2'")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_pay where docno='N2'")), 0);
    // Everything typed is still there and still pending.
    QVERIFY(form->isUnlocked());
    QVERIFY(form->hasPendingChanges());
    Dataset *lines = form->detailsources[0]->dataset();
    QCOMPARE(column(lines, "item"), QStringList({QStringLiteral("pin"), QStringLiteral("bad")}));
    QCOMPARE(form->detailsources[1]->dataset()->recordCount(), 1);
    lines->last();
    lines->edit();
    lines->setValue(QStringLiteral("qty"), 1);
    lines->post();
    m_f.asked.clear();
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("你真的要保存嗎?")}));
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='N2'")), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where docno='N2'")), 2);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_pay where docno='N2'")), 1);
}

void TestMasterDetail::leavingAndAbandoning()
{
    QFETCH(QString, backend);
    setUp(backend);
    Tf_masterdetail *form = openDocs();
    // New, then Next: stored without a question, and locked again.
    click(form->newadd);
    form->ADOTable1->setValue(QStringLiteral("docno"), QStringLiteral("N3"));
    addLine(form, 0, {{QStringLiteral("item"), QStringLiteral("pin")}, {QStringLiteral("qty"), 1}});
    click(form->firstrecord);
    QVERIFY(m_f.asked.isEmpty());
    QVERIFY(!form->isUnlocked());
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='N3'")), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where docno='N3'")), 1);
    QCOMPARE(form->ADOTable1->value(QStringLiteral("docno")).toString(), QStringLiteral("D1"));

    // New with held lines, then Abandon: nothing stored, the lines gone.
    click(form->newadd);
    form->ADOTable1->setValue(QStringLiteral("docno"), QStringLiteral("N4"));
    addLine(form, 0, {{QStringLiteral("item"), QStringLiteral("gone")}, {QStringLiteral("qty"), 1}});
    addLine(form, 1, {{QStringLiteral("amount"), 9}});
    m_f.answers = {QMessageBox::Yes};
    click(form->ToolButton5);
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("你真的要放棄保存嗎?")}));
    QVERIFY(!form->isUnlocked());
    QVERIFY(!form->hasPendingChanges());
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='N4'")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where item='gone'")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_pay")), 0);

    // Modify, a line added, then closing with No: nothing of it stored.
    m_f.asked.clear();
    click(form->firstrecord);
    click(form->modify);
    addLine(form, 0, {{QStringLiteral("item"), QStringLiteral("late")}, {QStringLiteral("qty"), 1}});
    m_f.answers = {QMessageBox::No};
    form->parentWidget()->close();
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("數據已被修改,是否保存?")}));
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where item='late'")), 0);
    // Modify's stamp itself was stored at once.
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='D1' and sysuser='ann'")), 1);
}

void TestMasterDetail::deleteRefusedWhileLines()
{
    QFETCH(QString, backend);
    setUp(backend);
    Tf_masterdetail *form = openDocs();
    click(form->del);
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("對不起,因為子表包含記錄,請先刪除子表的記錄!")}));
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='D1'")), 1);
    // The lines removed through the navigator, which asks first (Cancel keeps
    // the line), and saved: the delete then goes through unasked.
    m_f.asked.clear();
    click(form->modify);
    form->PageControl2->setCurrentIndex(0);
    const QStringList question{QStringLiteral("刪除這一筆記錄嗎?")};
    m_f.answers = {QMessageBox::Cancel};
    nav(form, DatasetActions::Delete)->trigger();
    QCOMPARE(m_f.asked, question);
    QCOMPARE(form->detailsources[0]->dataset()->recordCount(), 2);
    m_f.asked.clear();
    m_f.answers = {QMessageBox::Ok, QMessageBox::Ok};
    nav(form, DatasetActions::Delete)->trigger();
    nav(form, DatasetActions::Delete)->trigger();
    QCOMPARE(m_f.asked, question + question);
    QCOMPARE(form->detailsources[0]->dataset()->recordCount(), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where docno='D1'")), 2);
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where docno='D1'")), 0);
    m_f.asked.clear();
    click(form->del);
    QVERIFY(m_f.asked.isEmpty());
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='D1'")), 0);
    QCOMPARE(column(form->ADOTable1, "docno"), QStringList({QStringLiteral("D2")}));
}

void TestMasterDetail::approval()
{
    QFETCH(QString, backend);
    setUp(backend);
    Tf_masterdetail *form = openDocs();
    // D2, whose approval was NULL: approved, listed until the list is read again.
    click(form->nextrecord);
    click(form->auditingb);
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("你已經成功審核!")}));
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='D2' and \"Auditing\"=true")), 1);
    QCOMPARE(form->ADOTable1->recordCount(), 2);

    // A new document with lines: stored with its approval in the one save, unasked.
    m_f.asked.clear();
    click(form->newadd);
    form->ADOTable1->setValue(QStringLiteral("docno"), QStringLiteral("N5"));
    addLine(form, 0, {{QStringLiteral("item"), QStringLiteral("pin")}, {QStringLiteral("qty"), 2}});
    click(form->auditingb);
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("你已經成功審核!")}));
    QVERIFY(!form->isUnlocked());
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='N5' and \"Auditing\"=true")), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where docno='N5'")), 1);

    // Reopened, only D1 is left.
    form->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Tf_masterdetail *again = openDocs();
    QCOMPARE(column(again->ADOTable1, "docno"), QStringList({QStringLiteral("D1")}));
}

void TestMasterDetail::approvalColumnOnlyByApprove()
{
    // A clerk: new, edit, delete, browse and print, no approve right.
    QFETCH(QString, backend);
    setUp(backend, QStringLiteral("111110"));
    Tf_masterdetail *form = openDocs();
    ErrorDialogCatcher errors;
    QVERIFY(!form->auditingb->isEnabled());
    auto stored = [&] {
        QSqlQuery q = m_f.con().execute(QStringLiteral("select \"Auditing\" from doc where docno='D1'"));
        return q.next() ? q.value(0).toBool() : true;
    };
    const int approval = form->ADOTable1->fieldIndex(QStringLiteral("Auditing"));

    // The generated box: read-only though the document is unlocked, clicks change nothing.
    click(form->modify);
    TDBCheckBox *box = approvalBox(form);
    QVERIFY(box);
    QVERIFY(form->isUnlocked());
    QVERIFY(!masterEdit(form, "title")->isReadOnly());
    QVERIFY(box->isReadOnly());
    QTest::mouseClick(box, Qt::LeftButton);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    box->click();
    QVERIFY(!box->isChecked());
    QCOMPARE(form->ADOTable1->value(approval).toBool(), false);

    // The list grid: the column is no check box to tick.
    form->PageControl1->setCurrentWidget(form->TabSheet1);
    DBGrid *list = form->wwDBGrid1;
    const QModelIndex cell = list->model()->index(0, approval);
    QVERIFY(!(list->model()->flags(cell) & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(form->ADOTable1->value(approval).toBool(), false);

    // A value put into the edit buffer any other way: refused at the save, nothing stored.
    masterEdit(form, "title")->end(false);
    typeInto(masterEdit(form, "title"), QStringLiteral("x"));
    form->ADOTable1->edit();
    form->ADOTable1->setValue(QStringLiteral("auditing"), true);
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    QCOMPARE(errors.seen.size(), 1);
    QCOMPARE(errors.seen.first().message, QStringLiteral("沒有審核權限，不能更改審核欄位。"));
    QCOMPARE(m_f.asked.last(), QStringLiteral("保存失敗!"));
    QVERIFY(!stored());
    QCOMPARE(count(QStringLiteral("select count(*) from doc where title='openx'")), 0);
    // Put back, the ordinary save stores the rest and leaves the column alone.
    form->ADOTable1->setValue(QStringLiteral("Auditing"), false);
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    QCOMPARE(count(QStringLiteral("select count(*) from doc where title='openx'")), 1);
    QVERIFY(!stored());

    // A box loaded from a saved layout, its field spelled in lower case.
    form->N1->trigger();
    form->N3->trigger();
    m_f.con().execute(QStringLiteral("update sys_formcontrol set datafield='auditing' where formcaption=? and datafield='Auditing'"),
                      {QStringLiteral("單據")});
    form->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form = openDocs();
    box = approvalBox(form);
    QVERIFY(box);
    QCOMPARE(box->dataField(), QStringLiteral("auditing"));
    click(form->modify);
    QVERIFY(!masterEdit(form, "title")->isReadOnly());
    QVERIFY(box->isReadOnly());
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!box->isChecked());
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    QVERIFY(!stored());
    // Both documents still listed (in the server's order): neither was approved.
    QStringList listed = column(form->ADOTable1, "docno");
    listed.sort();
    QCOMPARE(listed, QStringList({QStringLiteral("D1"), QStringLiteral("D2")}));
}

void TestMasterDetail::twoFormsAtOnce()
{
    setUp(QStringLiteral("sqlite"));
    Tf_masterdetail *first = openDocs();
    Tf_masterdetail *second = openDocs();
    QVERIFY(first && second && first != second);
    QVERIFY(first->detailsources[0] != second->detailsources[0]);
    // A document open in the first window leaves the second one's pages alone.
    click(first->newadd);
    first->ADOTable1->setValue(QStringLiteral("docno"), QStringLiteral("N6"));
    addLine(first, 0, {{QStringLiteral("item"), QStringLiteral("pin")}, {QStringLiteral("qty"), 1}});
    QVERIFY(!second->isUnlocked());
    QVERIFY(!second->hasPendingChanges());
    QVERIFY(second->detailgrids[0]->isReadOnly());
    // Closing the first (giving it up) leaves the second fully working.
    m_f.answers = {QMessageBox::No};
    first->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_f.asked.clear();
    click(second->modify);
    addLine(second, 2, {{QStringLiteral("note"), QStringLiteral("memo")}});
    m_f.answers = {QMessageBox::Yes};
    click(second->save);
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("你真的要保存嗎?")}));
    QCOMPARE(count(QStringLiteral("select count(*) from doc_note where docno='D1' and note='memo'")), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='N6'")), 0);
}

void TestMasterDetail::navigatorRights_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("remove");
    QTest::newRow("everything") << QStringLiteral("111111") << true << true;
    QTest::newRow("edit only") << QStringLiteral("010110") << true << false;
    QTest::newRow("edit and delete") << QStringLiteral("011110") << true << true;
}

void TestMasterDetail::navigatorRights()
{
    QFETCH(QString, rights);
    QFETCH(bool, insert);
    QFETCH(bool, remove);
    setUp(QStringLiteral("sqlite"), rights);
    Tf_masterdetail *form = openDocs();
    QCOMPARE(form->newadd->isEnabled(), rights.at(0) == QLatin1Char('1'));
    QCOMPARE(form->del->isEnabled(), rights.at(2) == QLatin1Char('1'));
    QCOMPARE(form->auditingb->isEnabled(), rights.at(5) == QLatin1Char('1'));
    QVERIFY(!nav(form, DatasetActions::Insert)->isEnabled());
    QVERIFY(!nav(form, DatasetActions::Delete)->isEnabled());
    click(form->modify);
    QCOMPARE(nav(form, DatasetActions::Insert)->isEnabled(), insert);
    QCOMPARE(nav(form, DatasetActions::Delete)->isEnabled(), remove);
    // Locked again by the save, the navigator changes nothing.
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    QVERIFY(!nav(form, DatasetActions::Insert)->isEnabled());
    QVERIFY(!nav(form, DatasetActions::Delete)->isEnabled());
}

void TestMasterDetail::designerOverEveryBox()
{
    setUp(QStringLiteral("sqlite"));
    Tf_masterdetail *form = openDocs();
    QVERIFY(form->N2->isEnabled());
    QCOMPARE(form->N1->text(), QStringLiteral("設計按鈕"));
    form->N1->trigger();
    QVERIFY(form->ScrollBox1->isDockSite());
    QVERIFY(form->detailboxes[2]->isDockSite());
    form->N3->trigger();
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("保存成功!")}));
    QVERIFY(!form->detailboxes[2]->isDockSite());
    QVERIFY(m_f.count(QStringLiteral("select count(*) from sys_formcontrol where formcaption=? and parent=?"),
                      {QStringLiteral("單據"), QStringLiteral("docstab2scroll2")})
            > 0);
    // Reopened, every box is loaded from its saved rows.
    form->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Tf_masterdetail *again = openDocs();
    QVERIFY(again->detailboxes[2]->container()->findChild<TDBEdit *>(QStringLiteral("Edocsll2note")));
    QVERIFY(masterEdit(again, "title"));
}

void TestMasterDetail::pickerSeam()
{
    setUp(QStringLiteral("sqlite"));
    Tf_masterdetail *form = openDocs();
    // By default the record picker opens, owned by no window, importing into the page's lines.
    form->wwdbgriddbclick(0);
    Tf_addform *picker = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        picker = picker ? picker : qobject_cast<Tf_addform *>(w);
    QVERIFY(picker);
    QVERIFY(picker->isVisible());
    QCOMPARE(picker->targetdataset(), form->detailsources[0]->dataset());
    picker->close();
    // Replaced, a double-click in a page's grid opens it with that page's query and lines.
    QString sql;
    Dataset *target = nullptr;
    Tf_masterdetail::setPickerOpener([&](const QString &s, Dataset *t) {
        sql = s;
        target = t;
    });
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    form->PageControl2->setCurrentIndex(0);
    DBGrid *grid = form->detailgrids[0];
    QTRY_VERIFY(grid->isVisible());
    const QRect cell = grid->visualRect(grid->model()->index(0, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(sql, QStringLiteral("select item from doc_line"));
    QCOMPARE(target, form->detailsources[0]->dataset());
    // Where there is no line (a new document has none), a double-click opens it too.
    sql.clear();
    target = nullptr;
    const QPoint blank(grid->viewport()->width() / 2, grid->viewport()->height() - 3);
    QVERIFY(!grid->indexAt(blank).isValid());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, blank);
    QCOMPARE(sql, QStringLiteral("select item from doc_line"));
    QCOMPARE(target, form->detailsources[0]->dataset());
    Tf_masterdetail::setPickerOpener({});
}

void TestMasterDetail::keyboard()
{
    QFETCH(QString, backend);
    setUp(backend);
    Tf_masterdetail *form = openDocs();
    QVERIFY(form);
    m_f.frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_f.frame.get()));
    form->wwDBGrid1->setFocus();
    // Ctrl+N: a new document, typing goes into its first header field.
    QTest::keySequence(form->wwDBGrid1, QKeySequence(Qt::CTRL | Qt::Key_N));
    QVERIFY(form->isUnlocked());
    QCOMPARE(QApplication::focusWidget(), masterEdit(form, "docno"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("K1"));
    // Insert in a detail grid adds a line, also while not on the last line.
    Dataset *lines = form->detailsources[0]->dataset();
    form->PageControl2->setCurrentIndex(0);
    form->detailgrids[0]->setFocus();
    QTest::keyClick(form->detailgrids[0], Qt::Key_Insert);
    QCOMPARE(lines->state(), Dataset::State::Insert);
    lines->setValue(QStringLiteral("item"), QStringLiteral("cog"));
    lines->post();
    lines->first();
    QTest::keyClick(form->detailgrids[0], Qt::Key_Insert);
    QCOMPARE(lines->state(), Dataset::State::Insert);
    lines->setValue(QStringLiteral("item"), QStringLiteral("pin"));
    // Ctrl+S asks as 保存 does, then stores the document with both lines.
    m_f.answers << QMessageBox::Yes;
    QTest::keySequence(form->detailgrids[0], QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(m_f.asked, QStringList{QStringLiteral("你真的要保存嗎?")});
    QVERIFY(!form->isUnlocked());
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where docno='K1'")), 2);
    // Ctrl+E: the same document open again, the focus in its header.
    form->wwDBGrid1->setFocus();
    QTest::keySequence(form->wwDBGrid1, QKeySequence(Qt::CTRL | Qt::Key_E));
    QVERIFY(form->isUnlocked());
    QCOMPARE(QApplication::focusWidget(), masterEdit(form, "docno"));
    QCOMPARE(m_f.asked.size(), 1);
}

int runMasterDetailTests(int argc, char **argv)
{
    TestMasterDetail test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_masterdetail.moc"
