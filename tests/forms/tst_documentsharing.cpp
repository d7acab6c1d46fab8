// One document window and another workstation on the same database, on SQLite
// and PostgreSQL: the other workstation's writes come in between this
// window's steps through a second connection. A header deleted while a line is
// typed here, lines stored while the header is deleted here, and 更新 showing
// the other workstation's lines.

#include "sql/connection.h"
#include "dataset/dataset.h"
#include "widgets/datasetactions.h"
#include "dataset/datasource.h"
#include "widgets/dbnavigator.h"
#include "errordialogcatcher.h"
#include "formfixture.h"
#include "forms/masterdetail.h"
#include "framework/pub_base.h"

#include <QAction>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

const char *const documents = R"(
CREATE TABLE doc (docno varchar(10) PRIMARY KEY, title varchar(40), "Auditing" boolean, sysuser varchar(20), sysdate timestamp);
CREATE TABLE doc_line (line_id %1, docno varchar(10) NOT NULL, item varchar(20), qty integer);
INSERT INTO doc (docno, title, "Auditing") VALUES ('D1', 'with lines', false);
INSERT INTO doc (docno, title, "Auditing") VALUES ('D2', 'no lines', false);
INSERT INTO doc_line (docno, item, qty) VALUES ('D1', 'bolt', 1);
INSERT INTO doc_line (docno, item, qty) VALUES ('D1', 'gear', 2);
INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) VALUES ('docs', '明細', 'select * from doc_line', 'docno', 'select item from doc_line');
)";

QStringList items(Dataset *lines)
{
    QStringList out;
    for (int r = 0; r < lines->recordCount(); ++r)
        out << lines->valueAt(r, lines->requireField(QStringLiteral("item"))).toString();
    return out;
}

QAction *nav(Tf_masterdetail *form, DatasetActions::Kind kind)
{
    return form->DBNavigator1->actions()->action(kind);
}

} // namespace

class TestDocumentSharing : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        m_other.close();
        m_f.close();
    }
    void lineSavedAfterHeaderDeleted_data() { addBackendRows(); }
    void lineSavedAfterHeaderDeleted();
    void deleteFindsLinesStoredMeanwhile_data() { addBackendRows(); }
    void deleteFindsLinesStoredMeanwhile();
    void refreshReadsLines_data() { addBackendRows(); }
    void refreshReadsLines();

private:
    /// The documents, the window on D2 or D1, and the other workstation's connection.
    Tf_masterdetail *openDocs(const QString &backend, const QString &docno);
    int count(const QString &sql) { return m_f.count(sql); }

    FormFixture m_f;
    Connection m_other;
};

Tf_masterdetail *TestDocumentSharing::openDocs(const QString &backend, const QString &docno)
{
    m_f.open(backend);
    TestDb::runScript(m_f.con(), QString::fromUtf8(documents).arg(TestDb::serialType(backend)));
    m_f.con().execute(QStringLiteral("insert into sys_grouppo (group_id,menu_name,newaddop,editop,delop,browerop,"
                                     "printop,auditing) values (?,?,?,?,?,?,?,?)"),
                      {1, QStringLiteral("docs"), true, true, true, true, true, true});
    registerFormOpener(QStringLiteral("Tf_masterdetail"), &Tf_masterdetail::open);
    openform(QStringLiteral("單據"), QStringLiteral("docs"), QStringLiteral("Tf_masterdetail"), QStringLiteral("ann"),
             QStringLiteral("doc"));
    auto *form = qobject_cast<Tf_masterdetail *>(lastOpenedForm());
    if (form && !form->ADOTable1->locate(QStringLiteral("docno"), {docno}))
        return nullptr;
    m_other.setConnectionString(m_f.connectionString);
    m_other.open();
    return form;
}

// Here 修改 and a new line; there the header, which had no lines, is deleted;
// here 保存: the line has no document to go to.
void TestDocumentSharing::lineSavedAfterHeaderDeleted()
{
    QFETCH(QString, backend);
    Tf_masterdetail *form = openDocs(backend, QStringLiteral("D2"));
    QVERIFY(form);
    ErrorDialogCatcher errors;
    QTest::mouseClick(form->modify, Qt::LeftButton);
    nav(form, DatasetActions::Insert)->trigger();
    Dataset *lines = form->detailsources[0]->dataset();
    lines->setValue(QStringLiteral("item"), QStringLiteral("nut"));
    lines->setValue(QStringLiteral("qty"), 4);
    nav(form, DatasetActions::Post)->trigger();

    m_other.execute(QStringLiteral("delete from doc where docno=?"), {QStringLiteral("D2")});
    m_f.answers = {QMessageBox::Yes};
    QTest::mouseClick(form->save, Qt::LeftButton);

    QCOMPARE(count(QStringLiteral("select count(*) from doc_line where docno='D2'")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from doc_line")), 2);
    QCOMPARE(errors.seen.size(), 1);
    QVERIFY2(errors.seen[0].message.contains(QStringLiteral("刪除")), qPrintable(errors.seen[0].message));
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("你真的要保存嗎?"), QStringLiteral("保存失敗!")}));
    // The typing is kept, pending, for the user to note or abandon.
    QVERIFY(form->isUnlocked());
    QVERIFY(lines->heldChanges() > 0);
    QCOMPARE(items(lines), QStringList{QStringLiteral("nut")});
}

// Here the window shows D2 without lines; there a line is stored for it; here
// 刪除: the line is found, the header stays, and the window shows the line.
void TestDocumentSharing::deleteFindsLinesStoredMeanwhile()
{
    QFETCH(QString, backend);
    Tf_masterdetail *form = openDocs(backend, QStringLiteral("D2"));
    QVERIFY(form);
    ErrorDialogCatcher errors;
    Dataset *lines = form->detailsources[0]->dataset();
    QCOMPARE(lines->recordCount(), 0);
    m_other.execute(QStringLiteral("insert into doc_line (docno, item, qty) values (?,?,?)"),
                    {QStringLiteral("D2"), QStringLiteral("nut"), 4});

    QTest::mouseClick(form->del, Qt::LeftButton);
    QCOMPARE(m_f.asked, QStringList({QStringLiteral("對不起,因為子表包含記錄,請先刪除子表的記錄!")}));
    QVERIFY(errors.seen.isEmpty());
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='D2'")), 1);
    QCOMPARE(form->ADOTable1->value(QStringLiteral("docno")).toString(), QStringLiteral("D2"));
    QCOMPARE(items(lines), QStringList{QStringLiteral("nut")});

    // The line deleted there and the window refreshed, the delete goes through.
    m_f.asked.clear();
    m_other.execute(QStringLiteral("delete from doc_line where docno=?"), {QStringLiteral("D2")});
    QTest::mouseClick(form->ToolButton4, Qt::LeftButton);
    QCOMPARE(lines->recordCount(), 0);
    QTest::mouseClick(form->del, Qt::LeftButton);
    QVERIFY(m_f.asked.isEmpty());
    QVERIFY(errors.seen.isEmpty());
    QCOMPARE(count(QStringLiteral("select count(*) from doc where docno='D2'")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from doc")), 1);
}

// There a line of D1 is changed and one added; here 更新 shows both.
void TestDocumentSharing::refreshReadsLines()
{
    QFETCH(QString, backend);
    Tf_masterdetail *form = openDocs(backend, QStringLiteral("D1"));
    QVERIFY(form);
    Dataset *lines = form->detailsources[0]->dataset();
    QCOMPARE(items(lines), QStringList({QStringLiteral("bolt"), QStringLiteral("gear")}));
    m_other.execute(QStringLiteral("update doc_line set item=? where item=?"),
                    {QStringLiteral("washer"), QStringLiteral("bolt")});
    m_other.execute(QStringLiteral("insert into doc_line (docno, item, qty) values (?,?,?)"),
                    {QStringLiteral("D1"), QStringLiteral("spring"), 5});
    m_other.execute(QStringLiteral("update doc set title=? where docno=?"),
                    {QStringLiteral("changed there"), QStringLiteral("D1")});

    QVERIFY(form->ToolButton4->isEnabled());
    QTest::mouseClick(form->ToolButton4, Qt::LeftButton);
    QCOMPARE(form->ADOTable1->value(QStringLiteral("title")).toString(), QStringLiteral("changed there"));
    QStringList shown = items(lines);
    shown.sort(); // the server's order of a changed row is its own
    QCOMPARE(shown, QStringList({QStringLiteral("gear"), QStringLiteral("spring"), QStringLiteral("washer")}));
    QVERIFY(m_f.asked.isEmpty());
}

int runDocumentSharingTests(int argc, char **argv)
{
    TestDocumentSharing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentsharing.moc"
