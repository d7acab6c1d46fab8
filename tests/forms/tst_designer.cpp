/*
 * Drives the layout designer of the customer window with mouse and menu actions and checks what
 * reaches sys_formcontrol, on each backend where the test has rows. FormFixture opens the database
 * and the window and records every message the code asks. In these tests N1 enters design mode, N2
 * detaches the focused control into a floating window, and N3 saves the layout and leaves design
 * mode. The tests cover a saved move surviving a reopen, two connections saving the same form, a
 * floating control docking back, a save refused part way, and an empty container. cleanup closes
 * the fixture after each test.
 */
#include "sql/connection.h"
#include "widgets/controlkind.h"
#include "dataset/dataset.h"
#include "widgets/dbgrid.h"
#include "framework/floatingcontrol.h"
#include "formfixture.h"
#include "catalog/layoutcatalog.h"
#include "framework/layoutdesigner.h"
#include "framework/savesetform.h"
#include "framework/scrollbox.h"
#include "forms/sing.h"
#include "framework/taborder.h"
#include "widgets/tdbedit.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QRubberBand>
#include <QSqlQuery>
#include <QTest>

namespace {

// The formcaption key of every layout row these tests count or read.
const QString caption = QStringLiteral("客戶資料");

// Looked up by object name on each call, because a reopened window has its own new edit.
TDBEdit *nameEdit(Tf_single *form)
{
    return form->ScrollBox1->container()->findChild<TDBEdit *>(QStringLiteral("Ecustomername"));
}

// Presses on \a widget, moves by \a by in steps (so the outline follows) and
// releases, as a user dragging with the mouse.
void drag(QWidget *widget, QPoint from, QPoint by, QWidget *releaseOn = nullptr)
{
    // Positions are fixed on the screen: the widget may move while it is dragged.
    const QPoint start = widget->mapToGlobal(from);
    // Four moves of a quarter each: for a move of (40, 0) the steps go to 10, 20, 30 and 40 screen
    // pixels from the press.
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(widget, widget->mapFromGlobal(start + by * i / 4));
    // Release may land on another widget, given in releaseOn; the position is mapped from the same
    // screen point.
    QWidget *target = releaseOn ? releaseOn : widget;
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFromGlobal(start + by));
}

} // namespace

class TestDesigner : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { m_f.close(); }
    void moveSaveAndReopen_data() { addBackendRows(); }
    void moveSaveAndReopen();
    void twoWorkstationsSave_data() { addBackendRows(); }
    void twoWorkstationsSave();
    void detachResizeAndDockBack();
    void failingSaveLeavesNoRows_data() { addBackendRows(); }
    void failingSaveLeavesNoRows();
    void emptyContainerAndWrongControl();

private:
    // Counts the rows saved for caption; the tests compare it with the generated controls.
    int layoutRows() { return m_f.count(QStringLiteral("select count(*) from sys_formcontrol where formcaption=?"), {caption}); }
    FormFixture m_f;
};

void TestDesigner::moveSaveAndReopen()
{
    QFETCH(QString, backend);
    m_f.open(backend);
    Tf_single *form = m_f.openCustomer();
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    TDBEdit *edit = nameEdit(form);
    const QRect before = edit->geometry();
    // Tab position before any change; the saved tag and the reopened window must both keep it.
    const int tag = TabOrder::position(form->ScrollBox1->container(), edit);

    // Outside design mode the mouse does not move a control.
    drag(edit, QPoint(5, 5), QPoint(40, 0));
    QCOMPARE(edit->geometry(), before);

    // Entering design mode disables N1 and enables N2.
    form->N1->trigger();
    QVERIFY(!form->N1->isEnabled());
    QVERIFY(form->N2->isEnabled());
    // Two moves of 20 each: the outline shows the total of 40 while the edit itself stays put
    // until release.
    QTest::mousePress(edit, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(edit, QPoint(25, 5));
    QTest::mouseMove(edit, QPoint(45, 5));
    auto *outline = form->ScrollBox1->container()->findChild<QRubberBand *>(QStringLiteral("dropOutline"));
    QVERIFY(outline && outline->isVisible());
    QCOMPARE(outline->geometry(), before.translated(40, 0));
    QTest::mouseRelease(edit, Qt::LeftButton, {}, QPoint(45, 5));
    QCOMPARE(edit->geometry(), before.translated(40, 0));

    form->N3->trigger();
    // A save ends design mode, so N1 is enabled again.
    QCOMPARE(m_f.asked.takeLast(), QStringLiteral("保存成功!"));
    QVERIFY(form->N1->isEnabled());
    // Only generated controls are counted; the layout holds one row for each of them.
    int children = 0;
    for (QObject *child : form->ScrollBox1->container()->children())
        children += ControlKind::isGenerated(qobject_cast<QWidget *>(child)) ? 1 : 0;
    QCOMPARE(layoutRows(), children);
    QSqlQuery q = m_f.con().execute(QStringLiteral("select control_left,tag,parent,class_name,datafield,datasource,"
                                                   "control_width from sys_formcontrol where formcaption=? and control_name=?"),
                                    {caption, QStringLiteral("Ecustomername")});
    QVERIFY(q.next());
    // The saved left is the moved one, for example 40 more than before.
    QCOMPARE(q.value(0).toInt(), before.left() + 40);
    QCOMPARE(q.value(1).toInt(), tag);
    QCOMPARE(q.value(2).toString(), QStringLiteral("ScrollBox1"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("TDBEdit"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("name"));
    QCOMPARE(q.value(5).toString(), QStringLiteral("DataSource1"));
    // A label row keeps tag 0 and stores its caption 客戶名稱 in datafield.
    QSqlQuery label = m_f.con().execute(QStringLiteral("select tag,datafield from sys_formcontrol where formcaption=? "
                                                       "and control_name=?"), {caption, QStringLiteral("Lcustomername")});
    QVERIFY(label.next());
    QCOMPARE(label.value(0).toInt(), 0);
    QCOMPARE(label.value(1).toString(), QStringLiteral("客戶名稱"));
    // Back in normal mode the control stays put.
    drag(edit, QPoint(5, 5), QPoint(40, 0));
    QCOMPARE(edit->geometry(), before.translated(40, 0));

    // Saving again adds no rows.
    form->N1->trigger();
    form->N3->trigger();
    QCOMPARE(layoutRows(), children);

    // Reopened, the form is built from the saved layout.
    qobject_cast<QMdiSubWindow *>(form->parentWidget())->close();
    // Flushes deferred deletions, so the closed window is destroyed before the second
    // openCustomer.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Tf_single *again = m_f.openCustomer();
    QCOMPARE(nameEdit(again)->geometry(), before.translated(40, 0));
    QCOMPARE(nameEdit(again)->text(), QStringLiteral("客戶1"));
    QCOMPARE(nameEdit(again)->accessibleName(), QStringLiteral("客戶名稱"));
    QCOMPARE(TabOrder::position(again->ScrollBox1->container(), nameEdit(again)), tag);
}

void TestDesigner::twoWorkstationsSave()
{
    QFETCH(QString, backend);
    m_f.open(backend);
    Tf_single *form = m_f.openCustomer();
    // Rows taken from the live container are saved through the fixture's connection first.
    QList<LayoutRow> rows = layoutrows(caption, form->ScrollBox1);
    LayoutCatalog(m_f.con()).save(caption, rows);
    // A second workstation on its own connection saves the same form later.
    Connection other;
    other.setConnectionString(m_f.connectionString);
    other.open();
    // The second save moves every row 7 to the right; afterwards there is still one row per
    // control, holding the second save's left.
    for (LayoutRow &row : rows)
        row.left += 7;
    LayoutCatalog(other).save(caption, rows);
    QCOMPARE(layoutRows(), int(rows.size()));
    QCOMPARE(m_f.count(QStringLiteral("select control_left from sys_formcontrol where formcaption=? and control_name=?"),
                       {caption, rows.first().controlName}),
             rows.first().left);
}

void TestDesigner::detachResizeAndDockBack()
{
    m_f.open(QStringLiteral("sqlite"));
    Tf_single *form = m_f.openCustomer();
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    QWidget *container = form->ScrollBox1->container();
    TDBEdit *edit = nameEdit(form);
    form->N1->trigger();
    // The click gives the edit focus, and N2 acts on the focused control.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(3, 3)); // picks it up: it has the focus
    QCOMPARE(QApplication::focusWidget(), edit);
    form->N2->trigger();
    auto *floating = qobject_cast<FloatingControlWindow *>(edit->parentWidget());
    QVERIFY(floating);
    QVERIFY(floating->isVisible());
    QVERIFY(!container->children().contains(edit));
    const QSize floated = edit->size();

    // The corner grip resizes the window and the control with it.
    QWidget *grip = floating->findChild<QWidget *>(QStringLiteral("sizeGrip"));
    // The grip is dragged by (60, 20), and the control must grow by the same amount; the check
    // retries until the resize lands.
    drag(grip, QPoint(6, 6), QPoint(60, 20));
    QTRY_COMPARE(edit->size(), floated + QSize(60, 20));

    // The strip drags the window back over the container, where it docks.
    QWidget *strip = floating->findChild<QWidget *>(QStringLiteral("dragStrip"));
    // The release point, (300, 200) inside the container, is where the window docks.
    const QPoint target = container->mapToGlobal(QPoint(300, 200));
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(strip, strip->mapFromGlobal(target));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, strip->mapFromGlobal(target));
    QTRY_COMPARE(edit->parentWidget(), container);
    QCOMPARE(edit->size(), floated + QSize(60, 20)); // docked with its new size
    QCOMPARE(TabOrder::sequence(container).constLast(), edit); // newest child, last in the tab order
    form->N3->trigger();
    // The saved tag is the last zero-based index of the tab sequence, its size minus one.
    QCOMPARE(m_f.count(QStringLiteral("select tag from sys_formcontrol where formcaption=? and control_name=?"),
                       {caption, QStringLiteral("Ecustomername")}),
             int(TabOrder::sequence(container).size()) - 1);
}

void TestDesigner::failingSaveLeavesNoRows()
{
    QFETCH(QString, backend);
    m_f.open(backend);
    // A catalog whose table refuses one of the rows part way through.
    m_f.con().execute(QStringLiteral("drop table sys_formcontrol"));
    // The check constraint rejects only the Ecustomercredit row, so the save fails part way
    // through.
    TestDb::runScript(m_f.con(), QStringLiteral(
        "create table sys_formcontrol (formcaption varchar(50) not null, control_name varchar(200) not null"
        " check (control_name <> 'Ecustomercredit'), parent varchar(100), class_name varchar(20),"
        " datafield varchar(128), datasource varchar(100), control_top integer, control_left integer,"
        " control_width integer, control_heigh integer, controlcolor integer, font_size integer, tag integer);\n"));
    Tf_single *form = m_f.openCustomer();
    form->N1->trigger();
    form->N3->trigger();
    QCOMPARE(m_f.asked.takeLast(), QStringLiteral("窗体保存失敗!"));
    // No rows remain from the refused save, and design mode stays on.
    QCOMPARE(layoutRows(), 0);
    QVERIFY(form->ScrollBox1->isDockSite()); // design mode stays on
    QVERIFY(LayoutDesigner::isDraggable(nameEdit(form)));
}

void TestDesigner::emptyContainerAndWrongControl()
{
    m_f.open(QStringLiteral("sqlite"));
    ScrollBox empty;
    empty.setObjectName(QStringLiteral("ScrollBox1"));
    // A container with no children in design mode saves with success and writes no rows, and the
    // save turns its dock site off.
    designform(&empty);
    QVERIFY(saveformcontrol(QStringLiteral("空"), &empty));
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from sys_formcontrol")), 0);
    QVERIFY(!empty.isDockSite());

    Tf_single *form = m_f.openCustomer();
    form->N1->trigger();
    // With the grid focused, N2 refuses with a message instead of detaching anything.
    form->DBGrid1->setFocus();
    form->N2->trigger();
    QCOMPARE(m_f.asked.takeLast(), QStringLiteral("對不起,沒有選擇可以改變大小的控件"));
}

int runDesignerTests(int argc, char **argv)
{
    TestDesigner t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_designer.moc"
