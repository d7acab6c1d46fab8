// The data forms from the keyboard: where the focus goes after 新增 and 修改,
// the tool-bar shortcuts and their tool tips, and single keys that must not
// throw away typing or delete a record.

#include "dataset/dataset.h"
#include "widgets/dbgrid.h"
#include "formfixture.h"
#include "framework/recordcount.h"
#include "framework/scrollbox.h"
#include "forms/sing.h"
#include "widgets/tdbedit.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

TDBEdit *editFor(Tf_single *form, const char *field)
{
    return form->ScrollBox1->container()->findChild<TDBEdit *>(QStringLiteral("Ecustomer") + QLatin1String(field));
}

} // namespace

class TestFormKeys : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { m_f.close(); }
    void focusAfterNewAndModify_data() { addBackendRows(); }
    void focusAfterNewAndModify();
    void toolBarShortcuts_data();
    void toolBarShortcuts();
    void singleKeysKeepTheRecord();
    void recordCountFollowsWindow_data() { addBackendRows(); }
    void recordCountFollowsWindow();

private:
    /// The customer form in an active frame, the focus in its grid.
    Tf_single *openActive(const QString &backend);

    FormFixture m_f;
};

Tf_single *TestFormKeys::openActive(const QString &backend)
{
    m_f.open(backend);
    Tf_single *form = m_f.openCustomer();
    if (!form)
        return nullptr;
    m_f.frame->activateWindow();
    if (!QTest::qWaitForWindowActive(m_f.frame.get()))
        return nullptr;
    form->DBGrid1->setFocus();
    return form;
}

void TestFormKeys::focusAfterNewAndModify()
{
    QFETCH(QString, backend);
    Tf_single *form = openActive(backend);
    QVERIFY(form);
    QTest::mouseClick(form->newadd, Qt::LeftButton);
    QCOMPARE(form->ADOTable1->state(), Dataset::State::Insert);
    // The first field in the tab order that takes typing, not the button.
    QCOMPARE(QApplication::focusWidget(), editFor(form, "custno"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("K7"));
    QCOMPARE(editFor(form, "custno")->text(), QStringLiteral("K7"));
    QTest::mouseClick(form->ToolButton5, Qt::LeftButton);

    // 修改 from the browse page: the detail page, its first field.
    form->PageControl1->setCurrentWidget(form->TabSheet1);
    form->DBGrid1->setFocus();
    QTest::mouseClick(form->modify, Qt::LeftButton);
    QCOMPARE(form->ADOTable1->state(), Dataset::State::Edit);
    QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet2);
    QCOMPARE(QApplication::focusWidget(), editFor(form, "custno"));
}

void TestFormKeys::toolBarShortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("startRow"); // -1: editing the first row
    QTest::addColumn<int>("endRow");   // -1: not checked
    QTest::addColumn<Dataset::State>("endState");
    using S = Dataset::State;
    QTest::newRow("新增") << QKeySequence(Qt::CTRL | Qt::Key_N) << "newadd" << "Insert (Ctrl+N)" << 0 << -1 << S::Insert;
    QTest::newRow("修改") << QKeySequence(Qt::CTRL | Qt::Key_E) << "modify" << "Edit (Ctrl+E)" << 0 << 0 << S::Edit;
    QTest::newRow("保存") << QKeySequence(Qt::CTRL | Qt::Key_S) << "save" << "Post (Ctrl+S)" << -1 << 0 << S::Browse;
    QTest::newRow("更新") << QKeySequence(Qt::Key_F5) << "ToolButton4" << "Refresh (F5)" << 1 << 1 << S::Browse;
    QTest::newRow("打印") << QKeySequence(Qt::CTRL | Qt::Key_P) << "Tool_print" << "打印 (Ctrl+P)" << 0 << 0
                        << S::Browse;
    QTest::newRow("第一條") << QKeySequence(Qt::CTRL | Qt::Key_Home) << "firstrecord" << "First (Ctrl+Home)" << 2 << 0
                         << S::Browse;
    QTest::newRow("上一條") << QKeySequence(Qt::CTRL | Qt::Key_PageUp) << "lastrecord" << "Prior (Ctrl+PgUp)" << 2
                         << 1 << S::Browse;
    QTest::newRow("下一條") << QKeySequence(Qt::CTRL | Qt::Key_PageDown) << "nextrecord" << "Next (Ctrl+PgDown)" << 0
                         << 1 << S::Browse;
    QTest::newRow("末條") << QKeySequence(Qt::CTRL | Qt::Key_End) << "endrecord" << "Last (Ctrl+End)" << 0 << 2
                        << S::Browse;
}

void TestFormKeys::toolBarShortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, button);
    QFETCH(QString, tip);
    QFETCH(int, startRow);
    QFETCH(int, endRow);
    QFETCH(Dataset::State, endState);
    Tf_single *form = openActive(QStringLiteral("sqlite"));
    QVERIFY(form);
    // Printing opens no dialog here: the press is what is looked at.
    if (button == QLatin1String("Tool_print"))
        form->Tool_print->disconnect(form);
    auto *target = form->findChild<QToolButton *>(button);
    QVERIFY(target);
    // The hint stays; the keys follow it.
    QCOMPARE(target->toolTip(), tip);
    Dataset *t = form->ADOTable1;
    if (startRow < 0) {
        QTest::mouseClick(form->modify, Qt::LeftButton);
        editFor(form, "name")->setFocus();
        editFor(form, "name")->selectAll();
        typeInto(editFor(form, "name"), QStringLiteral("鍵盤"));
    } else {
        t->moveTo(startRow);
    }
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus && form->isAncestorOf(focus));
    QSignalSpy pressed(target, &QToolButton::clicked);
    QTest::keySequence(focus, keys);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(t->state(), endState);
    if (endRow >= 0)
        QCOMPARE(t->recNo(), endRow);
    if (startRow < 0)
        QCOMPARE(m_f.count(QStringLiteral("select count(*) from customer where name=?"), {QStringLiteral("鍵盤")}), 1);

    // A greyed button stays greyed for its keys.
    t->moveTo(startRow < 0 ? 0 : startRow);
    target->setEnabled(false);
    QTest::keySequence(QApplication::focusWidget(), keys);
    QCOMPARE(pressed.count(), 1);
}

void TestFormKeys::singleKeysKeepTheRecord()
{
    Tf_single *form = openActive(QStringLiteral("sqlite"));
    QVERIFY(form);
    Dataset *t = form->ADOTable1;
    // In the grid no single key deletes the current record.
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Escape, Qt::Key_Backspace, Qt::Key_Insert})
        QTest::keyClick(form->DBGrid1, key);
    QCOMPARE(t->recordCount(), 3);
    QCOMPARE(t->state(), Dataset::State::Browse);
    QVERIFY(m_f.asked.isEmpty());
    // Typing in an edit survives Escape: only 放棄 gives it up.
    QTest::keySequence(form->DBGrid1, QKeySequence(Qt::CTRL | Qt::Key_E));
    TDBEdit *name = editFor(form, "name");
    name->setFocus();
    name->selectAll();
    typeInto(name, QStringLiteral("留著"));
    QTest::keyClick(name, Qt::Key_Escape);
    QCOMPARE(t->state(), Dataset::State::Edit);
    QCOMPARE(name->text(), QStringLiteral("留著"));
}

void TestFormKeys::recordCountFollowsWindow()
{
    QFETCH(QString, backend);
    Tf_single *three = openActive(backend);
    QVERIFY(three);
    RecordCount::follow(m_f.frame.get());
    QString &panel = m_f.frame->panels[3];
    Tf_single *four = m_f.openCustomer();
    QVERIFY(four && four != three);
    QTest::mouseClick(four->newadd, Qt::LeftButton);
    typeInto(editFor(four, "custno"), QStringLiteral("C4"));
    QTest::mouseClick(four->save, Qt::LeftButton);
    QCOMPARE(panel, QStringLiteral("4條記錄"));
    // The first window read three rows and says so when it comes forward.
    QMdiArea *area = m_f.frame->area;
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(three->parentWidget()));
    QTRY_COMPARE(panel, QStringLiteral("3條記錄"));
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(four->parentWidget()));
    QTRY_COMPARE(panel, QStringLiteral("4條記錄"));
    // Closed, its count goes with it: the window left behind shows its own.
    four->exitClick();
    QTRY_COMPARE(panel, QStringLiteral("3條記錄"));
    three->exitClick();
    QTRY_COMPARE(panel, QString());
}

int runFormKeysTests(int argc, char **argv)
{
    TestFormKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formkeys.moc"
