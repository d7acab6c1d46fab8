/*
 * Drives the generated single-table form Tf_single on the customer table through a FormFixture:
 * the form it opens, the geometry of its generated edits, how the toolbar moves the dataset
 * between Browse, Insert and Edit, how the rights string and the record state enable buttons, how
 * typed values are checked and posted, the questions asked on close, the grid's sort and Enter
 * walk, and an open that fails. Each test opens the fixture on a backend and usually opens the
 * customer form from it; cleanup closes the fixture after every test so the next one starts
 * afresh. The fixture's asked list holds the texts of the messages shown, its answers list
 * supplies the replies, and frame->panels[3] shows the record count. runSingleTests hands the
 * class to QTest::qExec instead of defining a main.
 */
#include "widgets/datasetactions.h"
#include "dataset/dataset.h"
#include "widgets/dbgrid.h"
#include "formfixture.h"
#include "framework/scrollbox.h"
#include "forms/sing.h"
#include "widgets/tdbcheckbox.h"
#include "widgets/tdbedit.h"
#include "widgets/tlabel.h"

#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Gives nullptr when no such edit exists, for instance for vip, which gets a TDBCheckBox; the
// "Ecustomer" prefix ties this helper to the customer form.
TDBEdit *editFor(Tf_single *form, const char *field)
{
    return form->ScrollBox1->container()->findChild<TDBEdit *>(QStringLiteral("Ecustomer") + QLatin1String(field));
}

// A failed QVERIFY2 returns from this helper only; the calling test goes on, already marked
// failed.
void click(QToolButton *button)
{
    QVERIFY2(button->isEnabled(), qPrintable(button->objectName() + QStringLiteral(" is disabled")));
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestSingle : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function and every data row.
    void cleanup() { m_f.close(); }
    void opensGeneratedForm_data() { addBackendRows(); }
    void opensGeneratedForm();
    void editGeometryAt777();
    void addEditCancelStates_data() { addBackendRows(); }
    void addEditCancelStates();
    void navigationPostsAndDelete_data() { addBackendRows(); }
    void navigationPostsAndDelete();
    void emptyTableEditStartsRecord();
    void rightsWithStateRules_data();
    void rightsWithStateRules();
    void boundEditPartialAndRefused_data() { addBackendRows(); }
    void boundEditPartialAndRefused();
    void closeQuestions_data();
    void closeQuestions();
    void escapeLeavesTheQuestion_data() { addBackendRows(); }
    void escapeLeavesTheQuestion();
    void sortEnterWalk();
    void failedOpenClosesForm();

private:
    FormFixture m_f;
};

void TestSingle::opensGeneratedForm()
{
    QFETCH(QString, backend);
    m_f.open(backend);
    Tf_single *form = m_f.openCustomer();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("客戶資料"));
    QCOMPARE(form->objectName(), QStringLiteral("customer"));
    QVERIFY(qobject_cast<QMdiSubWindow *>(form->parentWidget()));
    QVERIFY(form->isVisible());
    // Generated from the fields, in the detail page's real width.
    const int w = form->TabSheet2->width();
    QVERIFY(w > 700);
    TDBEdit *name = editFor(form, "name");
    QVERIFY(name);
    // With w = 777 this gives left 255 + 10 + 111 = 376 and width 252 − 111 = 141, the same box
    // editGeometryAt777 expects for name.
    QCOMPARE(name->geometry(), QRect((w - 10) / 3 + 10 + w / 7, 10, (w - 20) / 3 - w / 7, 24));
    QCOMPARE(name->accessibleName(), QStringLiteral("客戶名稱"));
    QCOMPARE(name->text(), QStringLiteral("客戶1"));
    QVERIFY(form->ScrollBox1->container()->findChild<TDBCheckBox *>(QStringLiteral("Ccustomervip")));
    // custno has no caption in the dictionary, so its label shows the field name itself.
    QCOMPARE(form->ScrollBox1->container()->findChild<TLabel *>(QStringLiteral("Lcustomercustno"))->text(),
             QStringLiteral("custno"));
    // Unknown names are registered once; the grid titles come from the dictionary.
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from sys_langle where ecaption=?"), {QStringLiteral("custno")}), 1);
    QCOMPARE(form->DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("客戶名稱"));
    // Three customers give the text "3條記錄".
    QCOMPARE(m_f.frame->panels[3], QStringLiteral("3條記錄"));
    // Opening the form shows no message at all.
    QVERIFY(m_f.asked.isEmpty());

    // The same entry opens a second window of its own; names do not clash.
    form->close();
    Tf_single *again = m_f.openCustomer();
    QVERIFY(again && again != form);
    // Still one row after the second open, so reopening registers nothing again.
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from sys_langle where ecaption=?"), {QStringLiteral("custno")}), 1);
}

void TestSingle::editGeometryAt777()
{
    // createedit: the worked example W = 777 gives edit boxes 141 wide.
    m_f.open(QStringLiteral("sqlite"));
    auto *form = new Tf_single;
    form->setObjectName(QStringLiteral("customer"));
    form->show();
    // Widens the window by whatever TabSheet1 lacks of 777; QTRY_COMPARE waits for the layout to
    // settle.
    form->resize(form->width() + 777 - form->TabSheet1->width(), 500);
    QTRY_COMPARE(form->TabSheet1->width(), 777);
    // The table is opened and createedit called by hand, without openform, so only the edit
    // generation is under test.
    form->ADOTable1->setTableName(QStringLiteral("dbo.customer"));
    form->ADOTable1->open();
    form->createedit();
    const char *fields[] = {"custno", "name", "credit", "vip", "sysuser", "sysdate"};
    // Columns start 255 apart, 10, 265 and 520, and rows 34 apart from top 10; labels are 111 wide
    // and each edit starts 111 past its label, 141 wide.
    const int lefts[] = {10, 265, 520};
    QWidget *c = form->ScrollBox1->container();
    for (int i = 0; i < 6; ++i) {
        const QString f = QLatin1String(fields[i]);
        QCOMPARE(c->findChild<TLabel *>(QStringLiteral("Lcustomer") + f)->geometry(),
                 QRect(lefts[i % 3], 10 + 34 * (i / 3), 111, 24));
        if (f == QLatin1String("vip"))
            QCOMPARE(c->findChild<TDBCheckBox *>(QStringLiteral("Ccustomervip"))->geometry(), QRect(121, 44, 15, 24));
        else
            QCOMPARE(editFor(form, fields[i])->geometry(), QRect(lefts[i % 3] + 111, 10 + 34 * (i / 3), 141, 24));
    }
    // The form was made here outside the fixture's MDI area, so it is deleted here.
    delete form;
}

void TestSingle::addEditCancelStates()
{
    QFETCH(QString, backend);
    m_f.open(backend);
    Tf_single *form = m_f.openCustomer();
    Dataset *t = form->ADOTable1;
    TDBEdit *name = editFor(form, "name");
    // In Browse the bound edits are read-only.
    QVERIFY(name->isReadOnly());

    // 新增: a new record, stamped, controls open except the stamps, detail page shown.
    click(form->newadd);
    QCOMPARE(t->state(), Dataset::State::Insert);
    QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet2);
    QVERIFY(!name->isReadOnly());
    QVERIFY(editFor(form, "sysuser")->isReadOnly());
    QVERIFY(editFor(form, "sysdate")->isReadOnly());
    // A new record is stamped with the fixture's user ann and with the current time, checked to
    // within a minute.
    QCOMPARE(t->value(QStringLiteral("sysuser")).toString(), QStringLiteral("ann"));
    QVERIFY(qAbs(t->value(QStringLiteral("sysdate")).toDateTime().secsTo(QDateTime::currentDateTime())) < 60);
    QVERIFY(!form->ScrollBox1->container()->findChild<TDBCheckBox *>(QStringLiteral("Ccustomervip"))->isReadOnly());
    editFor(form, "custno")->setFocus();
    typeInto(editFor(form, "custno"), QStringLiteral("C9"));
    name->setFocus();
    typeInto(name, QStringLiteral("新客戶"));
    click(form->save);
    QCOMPARE(t->state(), Dataset::State::Browse);
    QVERIFY(name->isReadOnly());
    // The saved customer makes four records.
    QCOMPARE(m_f.frame->panels[3], QStringLiteral("4條記錄"));
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from customer where name=? and sysuser=?"),
                       {QStringLiteral("新客戶"), QStringLiteral("ann")}), 1);

    // 修改 then 放棄: changes dropped and the controls locked again.
    click(form->modify);
    QCOMPARE(t->state(), Dataset::State::Edit);
    QVERIFY(!name->isReadOnly());
    // ToolButton5 acts as 放棄 here.
    click(form->ToolButton5);
    QCOMPARE(t->state(), Dataset::State::Browse);
    QVERIFY(name->isReadOnly());
    typeInto(name, QStringLiteral("x"));
    // The edit is read-only again, so typing does not put the dataset back into Edit.
    QCOMPARE(t->state(), Dataset::State::Browse); // typing after a cancel changes nothing

    // 新增 then 放棄: the new record is dropped.
    click(form->newadd);
    click(form->ToolButton5);
    // Dropping the new record leaves the count at four.
    QCOMPARE(t->recordCount(), 4);
    QVERIFY(name->isReadOnly());
}

void TestSingle::navigationPostsAndDelete()
{
    QFETCH(QString, backend);
    m_f.open(backend);
    Tf_single *form = m_f.openCustomer();
    Dataset *t = form->ADOTable1;
    // On the first record the first-record button is disabled.
    QVERIFY(!form->firstrecord->isEnabled());
    click(form->modify);
    TDBEdit *name = editFor(form, "name");
    name->setFocus();
    name->selectAll();
    typeInto(name, QStringLiteral("改名"));
    // Moving on posts the record, typed text included, and locks the controls.
    click(form->nextrecord);
    QCOMPARE(t->state(), Dataset::State::Browse);
    // recNo counts from 0, so 1 is the second record.
    QCOMPARE(t->recNo(), 1);
    QVERIFY(name->isReadOnly());
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from customer where custno=? and name=?"),
                       {QStringLiteral("C1"), QStringLiteral("改名")}), 1);
    QVERIFY(form->firstrecord->isEnabled());

    // 刪除 without a question; 刪除 during 新增 drops the new record.
    click(form->del);
    // Deletes the current record, not C1, leaving two without any question.
    QCOMPARE(t->recordCount(), 2);
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from customer")), 2);
    QCOMPARE(m_f.frame->panels[3], QStringLiteral("2條記錄"));
    click(form->newadd);
    // Here 刪除 cancels the insert rather than deleting a stored record, so the count stays two.
    click(form->del);
    QCOMPARE(t->state(), Dataset::State::Browse);
    QCOMPARE(t->recordCount(), 2);
    QVERIFY(m_f.asked.isEmpty());
    click(form->endrecord);
    QVERIFY(!form->endrecord->isEnabled());
    // On the last record both the last and the next buttons are disabled.
    QVERIFY(!form->nextrecord->isEnabled());
}

void TestSingle::emptyTableEditStartsRecord()
{
    m_f.open(QStringLiteral("sqlite"), QStringLiteral("11111"), 0);
    Tf_single *form = m_f.openCustomer();
    // With no records 刪除 is disabled whatever the rights say.
    QVERIFY(!form->del->isEnabled());
    click(form->modify);
    // 修改 on an empty table starts a new, stamped record rather than an edit.
    QCOMPARE(form->ADOTable1->state(), Dataset::State::Insert);
    QCOMPARE(form->ADOTable1->value(QStringLiteral("sysuser")).toString(), QStringLiteral("ann"));
}

void TestSingle::rightsWithStateRules_data()
{
    // Positions in the rights string checked here: 0 add, 1 modify, 2 delete, 4 print; position 3
    // is not checked.
    QTest::addColumn<QString>("rights");
    QTest::newRow("all") << QStringLiteral("11111");
    QTest::newRow("add only") << QStringLiteral("10000");
    QTest::newRow("delete only") << QStringLiteral("00100");
    QTest::newRow("none") << QStringLiteral("00000");
}

void TestSingle::rightsWithStateRules()
{
    QFETCH(QString, rights);
    m_f.open(QStringLiteral("sqlite"), rights);
    Tf_single *form = m_f.openCustomer();
    auto right = [&](int i) { return rights.at(i) == QLatin1Char('1'); };
    auto check = [&] {
        QCOMPARE(form->newadd->isEnabled(), right(0));
        QCOMPARE(form->modify->isEnabled(), right(1));
        QCOMPARE(form->Tool_print->isEnabled(), right(4));
        // 刪除 also needs at least one record.
        QCOMPARE(form->del->isEnabled(), right(2) && !form->ADOTable1->isEmpty());
    };
    check();
    // The state rules run again on every move, insert and post; the rights hold.
    click(form->nextrecord);
    check();
    // Enters Insert only when adding is allowed, then cancels it with ToolButton5.
    if (form->newadd->isEnabled()) {
        click(form->newadd);
        check();
        click(form->ToolButton5);
    }
    click(form->ToolButton4);
    check();
}

void TestSingle::boundEditPartialAndRefused()
{
    QFETCH(QString, backend);
    m_f.open(backend);
    Tf_single *form = m_f.openCustomer();
    click(form->modify);
    TDBEdit *credit = editFor(form, "credit");
    TDBEdit *name = editFor(form, "name");
    name->setFocus();
    name->selectAll();
    typeInto(name, QStringLiteral("甲"));
    credit->setFocus();
    credit->selectAll();
    typeInto(credit, QStringLiteral("12a"));
    // Typing alone does not write the field; it still holds 100.5.
    QCOMPARE(form->ADOTable1->value(QStringLiteral("credit")).toDouble(), 100.5); // not written per key
    // Leaving the box with a value the field cannot take: a message naming the
    // field; the text and the focus stay.
    QTest::keyClick(credit, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), credit);
    QCOMPARE(m_f.asked.size(), 1);
    QVERIFY2(m_f.asked.first().contains(QStringLiteral("credit")), qPrintable(m_f.asked.first()));
    QCOMPARE(credit->text(), QStringLiteral("12a"));
    QCOMPARE(form->ADOTable1->state(), Dataset::State::Edit);
    // 保存 is refused the same way; what was typed elsewhere is still there.
    QTest::mouseClick(form->save, Qt::LeftButton);
    QCOMPARE(form->ADOTable1->state(), Dataset::State::Edit);
    QCOMPARE(credit->text(), QStringLiteral("12a"));
    QCOMPARE(name->text(), QStringLiteral("甲"));
    // A partial value is written at post without leaving the box.
    credit->setFocus();
    // Backspace leaves "12", which 保存 writes without the box being left; the query then finds
    // credit 12 beside name 甲.
    QTest::keyClick(credit, Qt::Key_Backspace);
    click(form->save);
    QCOMPARE(form->ADOTable1->state(), Dataset::State::Browse);
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from customer where custno=? and credit=12 and name=?"),
                       {QStringLiteral("C1"), QStringLiteral("甲")}), 1);
}

void TestSingle::closeQuestions_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("stored");
    // Each row gives the queued answer, the text typed, whether the window closes, and the name C1
    // holds afterwards; a "credit:" prefix types the rest into credit instead of name.
    QTest::newRow("yes posts") << int(QMessageBox::Yes) << QStringLiteral("存") << true << QStringLiteral("存");
    QTest::newRow("no drops") << int(QMessageBox::No) << QStringLiteral("丟") << true << QStringLiteral("客戶1");
    // Yes, but "abc" cannot be posted to credit, so the window stays and the name is unchanged.
    QTest::newRow("refused value keeps the window") << int(QMessageBox::Yes) << QStringLiteral("credit:abc")
                                                    << false << QStringLiteral("客戶1");
}

void TestSingle::closeQuestions()
{
    QFETCH(int, answer);
    QFETCH(QString, typed);
    QFETCH(bool, closes);
    QFETCH(QString, stored);
    m_f.open(QStringLiteral("sqlite"));
    // A QPointer turns null once the form is deleted, which is how closing is detected.
    QPointer<Tf_single> form = m_f.openCustomer();
    click(form->modify);
    const bool refused = typed.startsWith(QLatin1String("credit:"));
    TDBEdit *edit = editFor(form, refused ? "credit" : "name");
    edit->setFocus();
    edit->selectAll();
    typeInto(edit, refused ? typed.mid(7) : typed);
    // Queued before the close, which asks the question.
    m_f.answers << QMessageBox::StandardButton(answer);
    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    sub->close();
    // Runs the pending deleteLater calls so that form.isNull() reflects the close.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(form.isNull(), closes);
    if (refused)
        QCOMPARE(edit->text(), QStringLiteral("abc")); // the typing is intact
    else
        QVERIFY(m_f.asked.contains(QStringLiteral("你對該記錄做過改動,是否保存!")));
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from customer where custno=? and name=?"),
                       {QStringLiteral("C1"), stored}), 1);
}

void TestSingle::escapeLeavesTheQuestion()
{
    // The real box, not the fixture's answers: Esc and the window's close
    // button leave "save?" open, the form and its typing untouched.
    QFETCH(QString, backend);
    m_f.open(backend);
    QPointer<Tf_single> form = m_f.openCustomer();
    click(form->modify);
    TDBEdit *name = editFor(form, "name");
    name->setFocus();
    name->selectAll();
    typeInto(name, QStringLiteral("留下"));
    // An empty responder lets a real QMessageBox appear instead of the fixture's answers.
    MessageBox::setResponder({});
    bool stayedAfterEscape = false, stayedAfterClose = false, typingKept = false;
    QString asked;
    // click(form->exit) blocks in the modal box, so a 5 ms timer firing inside its event loop does
    // the work.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Waits until the box is both shown and the active window, so the keys reach it.
        if (!box || !box->isVisible() || QApplication::activeWindow() != box)
            return;
        // Stopped first so the handler runs once.
        poll.stop();
        asked = box->text();
        QTest::keyClick(box, Qt::Key_Escape);
        stayedAfterEscape = box->isVisible();
        box->close();
        stayedAfterClose = box->isVisible();
        typingKept = form && name->text() == QStringLiteral("留下");
        // Yes is clicked last, so the form saves and closes.
        box->button(QMessageBox::Yes)->click();
    });
    poll.start();
    click(form->exit);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(asked, QStringLiteral("你對該記錄做過改動,是否保存!"));
    QVERIFY(stayedAfterEscape);
    QVERIFY(stayedAfterClose);
    QVERIFY(typingKept);
    // After Yes the form has been deleted.
    QVERIFY(!form);
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from customer where custno=? and name=?"),
                       {QStringLiteral("C1"), QStringLiteral("留下")}), 1);
}

void TestSingle::sortEnterWalk()
{
    m_f.open(QStringLiteral("sqlite"));
    Tf_single *form = m_f.openCustomer();
    Dataset *t = form->ADOTable1;
    // A title click sorts ascending by that column alone, also the second time.
    QHeaderView *header = form->DBGrid1->horizontalHeader();
    // The column used here is vip.
    const int credit = t->fieldIndex(QStringLiteral("vip"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(credit) + 5, 5));
    QCOMPARE(t->sort(), QStringLiteral("vip"));
    // A second click on the same title keeps the ascending sort instead of reversing it.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(credit) + 5, 5));
    QCOMPARE(t->sort(), QStringLiteral("vip"));
    // Ascending puts a false vip on the first row.
    QCOMPARE(t->valueAt(0, credit).toBool(), false);

    // Enter walks the cells, then the records; at the end of the table it stops.
    form->DBGrid1->setFocus();
    t->moveTo(t->recordCount() - 1);
    // The last record and its second-to-last cell, so two Returns reach the end.
    form->DBGrid1->setSelectedIndex(t->fieldCount() - 2);
    QTest::keyClick(form->DBGrid1, Qt::Key_Return);
    QCOMPARE(form->DBGrid1->selectedIndex(), t->fieldCount() - 1);
    QVERIFY(!t->eof());
    // On the last cell of the last record, Return sets EOF and selects column 0 while the record
    // stays the last one.
    QTest::keyClick(form->DBGrid1, Qt::Key_Return); // last cell of the last record: EOF set, column 0
    QVERIFY(t->eof());
    QCOMPARE(form->DBGrid1->selectedIndex(), 0);
    QCOMPARE(t->recNo(), t->recordCount() - 1);
    form->DBGrid1->setSelectedIndex(t->fieldCount() - 1);
    QTest::keyClick(form->DBGrid1, Qt::Key_Return); // with EOF set nothing happens
    QCOMPARE(form->DBGrid1->selectedIndex(), t->fieldCount() - 1);
    QCOMPARE(t->recNo(), t->recordCount() - 1);
    // A double click shows the detail page.
    QTest::mouseClick(form->DBGrid1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(form->DBGrid1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet2);
}

void TestSingle::failedOpenClosesForm()
{
    m_f.open(QStringLiteral("sqlite"));
    bool failed = false;
    try {
        // no_such_table cannot be opened, so openform throws.
        openform(QStringLiteral("壞表"), QStringLiteral("broken"), QStringLiteral("Tf_single"), QStringLiteral("ann"),
                 QStringLiteral("no_such_table"));
    } catch (const std::exception &) {
        failed = true;
    }
    QVERIFY(failed);
    // Runs the pending deletions so the sub-window of the failed form is gone before the list is
    // checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_f.frame->area->subWindowList().isEmpty());
}

int runSingleTests(int argc, char **argv)
{
    // qExec returns nonzero when any test fails, and that value is passed back to the caller.
    TestSingle t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_single.moc"
