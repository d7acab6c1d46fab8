// New rows in the windows, as the catalog declares them, on SQLite and the
// private PostgreSQL server: a new document shows "（自動）" in its numbered
// field with the field left empty, starts with its declared defaults (its
// lines too), and shows the number the save took; a new customer in the
// single-table window is numbered the same way, and a number typed wins.

#include "dataset/dataset.h"
#include "sql/connection.h"
#include "dataset/datasource.h"
#include "errordialogcatcher.h"
#include "formfixture.h"
#include "forms/masterdetail.h"
#include "forms/sing.h"
#include "framework/pub_base.h"
#include "framework/scrollbox.h"
#include "widgets/datasetactions.h"
#include "widgets/dbnavigator.h"
#include "widgets/tdbedit.h"

#include <QAction>
#include <QDate>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

const char *const documents = R"(
CREATE TABLE doc (docno varchar(12) PRIMARY KEY, docdate date, title varchar(40), "Auditing" boolean, sysuser varchar(20), sysdate timestamp);
CREATE TABLE doc_line (line_id %1, docno varchar(12) NOT NULL, item varchar(20), qty integer NOT NULL DEFAULT 0, price numeric(12,2) DEFAULT 0);
INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) VALUES ('docs', '明細', 'select * from doc_line', 'docno', 'select item from doc_line');
INSERT INTO sys_numbering (menu_name, field_name, pattern, date_field) VALUES ('docs', 'docno', 'D{yyyy}{MM}{seq:3}', 'docdate');
INSERT INTO sys_default (menu_name, page, field_name, default_value) VALUES ('docs', '', 'docdate', '{today}');
INSERT INTO sys_default (menu_name, page, field_name, default_value) VALUES ('docs', '', 'title', '{login}');
INSERT INTO sys_default (menu_name, page, field_name, default_value) VALUES ('docs', '明細', 'qty', '1');
INSERT INTO sys_numbering (menu_name, field_name, pattern) VALUES ('customer', 'custno', 'K{seq:4}');
)";

// Fails with the button's object name when the button is disabled, since a mouse click on a
// disabled button does nothing and the test would go on as if it had been pressed.
void click(QToolButton *button)
{
    QVERIFY2(button->isEnabled(), qPrintable(button->objectName() + QStringLiteral(" is disabled")));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Matches the bound field name case-insensitively and returns the first such edit anywhere under
// the box, or nullptr when no edit is bound to that field.
TDBEdit *editOf(QWidget *box, const char *field)
{
    const auto edits = box->findChildren<TDBEdit *>();
    for (TDBEdit *edit : edits) {
        if (edit->dataField().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return edit;
    }
    return nullptr;
}

} // namespace

class TestNewRows : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { m_f.close(); }
    void documentNumberedOnSave_data() { addBackendRows(); }
    void documentNumberedOnSave();
    void singleRowNumberedOnSave_data() { addBackendRows(); }
    void singleRowNumberedOnSave();

private:
    void setUp(const QString &backend);
    FormFixture m_f;
};

// Grants group 1 every right on the docs menu and registers the opener, so openform can build a
// Tf_masterdetail; the script's %1 becomes the backend's serial column type, used for
// doc_line.line_id.
void TestNewRows::setUp(const QString &backend)
{
    m_f.open(backend);
    TestDb::runScript(m_f.con(), QString::fromUtf8(documents).arg(TestDb::serialType(backend)));
    m_f.con().execute(QStringLiteral("insert into sys_grouppo (group_id,menu_name,newaddop,editop,delop,browerop,"
                                     "printop,auditing) values (?,?,?,?,?,?,?,?)"),
                      {1, QStringLiteral("docs"), true, true, true, true, true, true});
    registerFormOpener(QStringLiteral("Tf_masterdetail"), &Tf_masterdetail::open);
}

void TestNewRows::documentNumberedOnSave()
{
    QFETCH(QString, backend);
    setUp(backend);
    openform(QStringLiteral("單據"), QStringLiteral("docs"), QStringLiteral("Tf_masterdetail"), QStringLiteral("ann"),
             QStringLiteral("doc"));
    auto *form = qobject_cast<Tf_masterdetail *>(lastOpenedForm());
    QVERIFY(form);
    TDBEdit *docno = editOf(form->ScrollBox1, "docno");
    QVERIFY(docno);
    QVERIFY(docno->placeholderText().isEmpty()); // browsing: no placeholder

    click(form->newadd);
    Dataset *master = form->ADOTable1;
    QCOMPARE(master->state(), Dataset::State::Insert);
    // The placeholder is shown, not stored.
    QCOMPARE(docno->placeholderText(), QStringLiteral("（自動）"));
    QVERIFY(docno->text().isEmpty());
    QVERIFY(master->value(QStringLiteral("docno")).isNull());
    QVERIFY(docno->isVisible());
    // Declared defaults are there before anything is typed.
    QCOMPARE(master->value(QStringLiteral("docdate")).toDate(), QDate::currentDate());
    QCOMPARE(master->value(QStringLiteral("title")).toString(), QStringLiteral("ann"));
    QCOMPARE(editOf(form->ScrollBox1, "title")->text(), QStringLiteral("ann"));
    // The numbering pattern takes its year and month from docdate, so this date gives the prefix
    // D202602; with the first sequence value padded to three digits, the save should produce
    // D202602001.
    master->setValue(QStringLiteral("docdate"), QDate(2026, 2, 14));

    // A new line: the declared 1 over the database's 0, the database's price.
    form->PageControl2->setCurrentIndex(0);
    QAction *insert = form->DBNavigator1->actions()->action(DatasetActions::Insert);
    QVERIFY(insert->isEnabled());
    insert->trigger();
    Dataset *lines = form->detailsources[0]->dataset();
    QCOMPARE(lines->state(), Dataset::State::Insert);
    QCOMPARE(lines->value(QStringLiteral("qty")).toInt(), 1);
    QCOMPARE(lines->value(QStringLiteral("price")).toDouble(), 0.0);
    // The serial key stays empty until the row reaches the database.
    QVERIFY(lines->value(QStringLiteral("line_id")).isNull());
    lines->setValue(QStringLiteral("item"), QStringLiteral("bolt"));
    form->DBNavigator1->actions()->action(DatasetActions::Post)->trigger();

    // Queues a Yes for the message box that may come up during the save.
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    // After a successful save the window leaves editing, and the number the save took replaces the
    // placeholder in the edit.
    QVERIFY(!form->isUnlocked());
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from doc where docno='D202602001' and title='ann'")), 1);
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from doc_line where docno='D202602001' and qty=1")), 1);
    QCOMPARE(docno->text(), QStringLiteral("D202602001"));
    QVERIFY(docno->placeholderText().isEmpty());

    // The next document, with a number typed over the placeholder, keeps it.
    click(form->newadd);
    QCOMPARE(docno->placeholderText(), QStringLiteral("（自動）"));
    // The keys only reach the dataset once commitPending runs, so the typed number is in the row
    // before the save reads it.
    typeInto(docno, QStringLiteral("MINE"));
    docno->commitPending();
    m_f.answers = {QMessageBox::Yes};
    click(form->save);
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from doc where docno='MINE'")), 1);
    // The typed number MINE consumed no sequence value: only D202602001 did, so the next value is
    // 2.
    QCOMPARE(m_f.count(QStringLiteral("select next_seq from sys_numbering where menu_name='docs'")), 2);
}

void TestNewRows::singleRowNumberedOnSave()
{
    QFETCH(QString, backend);
    setUp(backend);
    // The customer window is numbered by the catalog's K{seq:4} pattern, so the first saved
    // customer should get K0001.
    Tf_single *form = m_f.openCustomer();
    QVERIFY(form);
    TDBEdit *custno = editOf(form->ScrollBox1, "custno");
    TDBEdit *name = editOf(form->ScrollBox1, "name");
    click(form->newadd);
    QCOMPARE(custno->placeholderText(), QStringLiteral("（自動）"));
    QVERIFY(form->ADOTable1->value(QStringLiteral("custno")).isNull());
    name->setFocus();
    // Only the name is typed and custno is left empty, so the save has to fill the number itself.
    typeInto(name, QStringLiteral("新客戶"));
    click(form->save);
    QCOMPARE(form->ADOTable1->state(), Dataset::State::Browse);
    QCOMPARE(custno->text(), QStringLiteral("K0001"));
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from customer where custno='K0001' and name=?"),
                       {QStringLiteral("新客戶")}),
             1);
    QVERIFY(custno->placeholderText().isEmpty());
}

int runNewRowsTests(int argc, char **argv)
{
    TestNewRows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_newrows.moc"
