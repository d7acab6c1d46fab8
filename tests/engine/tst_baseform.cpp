/*
 * Tests Tf_baseform and BaseFormBehaviour: initial properties, key preview and Enter/Down focus
 * moves, close actions, modal runs, menu painting and font fallback. Small helper forms record
 * what the preview saw, force a close action, or add a menu in their own show step. Forms come
 * from createForm and are deleted by each test; cleanup flushes deferred deletes between tests.
 * runBaseFormTests is the entry that main calls, and its result adds to the failure count.
 */
#include "window/application.h"
#include "window/baseform.h"
#include "window/databound.h"
#include "window/menupaintstyle.h"
#include "modalwatchdog.h"
#include "testframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QMessageBox>
#include <QRawFont>
#include <QTextLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

/// Controls in tab order: two plain edits, a combo box, a data-bound edit,
/// a plain edit, a check box, a button, a disabled edit.
class NavForm : public Tf_baseform
{
public:
    NavForm()
    {
        // Undoes the maximized state the base form starts with, as defaults checks.
        setWindowState(Qt::WindowNoState);
        auto *layout = new QVBoxLayout(this);
        // Returns the widget so a caller can cast it, mark it or disable it in the same
        // expression.
        auto add = [&](QWidget *w, const char *name) {
            w->setObjectName(QLatin1String(name));
            layout->addWidget(w);
            return w;
        };
        add(new QLineEdit, "edit1");
        add(new QLineEdit, "edit2");
        auto *combo = static_cast<QComboBox *>(add(new QComboBox, "combo"));
        combo->addItems({QStringLiteral("甲"), QStringLiteral("乙")});
        // The bound edit is skipped by Enter and Down from the controls before it, as the
        // navigation rows from edit2 and combo show.
        DataBound::mark(add(new QLineEdit, "bound"));
        add(new QLineEdit, "after");
        add(new QCheckBox(QStringLiteral("審核")), "check");
        add(new QPushButton(QStringLiteral("确定")), "button");
        // Sits between the button and "last", so that end of the tab order also has a control that
        // cannot take focus.
        add(new QLineEdit, "disabled")->setEnabled(false);
        add(new QLineEdit, "last");
    }

    void FormKeyDown(QKeyEvent *event) override
    {
        // The text is read before the key reaches the edit, so keyReachesControlAfterPreview finds
        // it empty when the preview runs first.
        if (auto *edit = qobject_cast<QLineEdit *>(focusWidget()))
            textSeenByPreview = edit->text();
        ++previewCount;
        // The base step does the focus move; the counters above are updated whether or not it
        // moves anything.
        Tf_baseform::FormKeyDown(event);
    }

    QWidget *control(const QString &name) { return findChild<QWidget *>(name); }

    QString textSeenByPreview;
    int previewCount = 0;
};

class ClosingForm : public Tf_baseform
{
public:
    explicit ClosingForm(CloseAction wanted) : m_wanted(wanted) { setWindowState(Qt::WindowNoState); }
    void FormClose(CloseAction &action) override
    {
        // The base step sets the action first; any wanted action other than caFree then overrides
        // it, so caFree tests what the base step alone decides.
        Tf_baseform::FormClose(action);
        if (m_wanted != caFree)
            action = m_wanted;
    }
    // Read back after showModal returns, to show the form outlives its modal run until deferred
    // deletion.
    QString field = QStringLiteral("typed");

private:
    CloseAction m_wanted;
};

/// Builds one more menu in its own show step, after the base step.
class MenuForm : public QMainWindow, public BaseFormBehaviour
{
public:
    // The behaviour is attached to a plain QMainWindow, so menu painting is tested apart from
    // Tf_baseform.
    MenuForm() : QMainWindow(nullptr), BaseFormBehaviour(this)
    {
        setWindowState(Qt::WindowNoState);
        resize(400, 300);
        menuBar()->addMenu(QStringLiteral("系統"))->addAction(QStringLiteral("關於"));
    }
    void FormShow() override
    {
        BaseFormBehaviour::FormShow();
        // The guard keeps a second show from adding the menu again.
        if (!late)
            late = menuBar()->addMenu(QStringLiteral("說明"));
    }
    QMenu *late = nullptr;
};

} // namespace

class TestBaseForm : public QObject
{
    Q_OBJECT
private slots:
    // Flushes deferred deletes so forms freed with deleteLater by one test are gone before the
    // next one starts.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void defaults();
    void navigation_data();
    void navigation();
    void keyReachesControlAfterPreview();
    void childFormNavigationStaysInForm();
    void keysOfOwnedWindowsNotPreviewed();
    void closeAction_data();
    void closeAction();
    void modalRun();
    void unansweredModalEndsByWatchdog();
    void menuPainting();
    void disabledMenuItemsGreyed();
    void fontSubstitution_data();
    void fontSubstitution();
    void defaultFontDrawsTraditionalChinese();
};

void TestBaseForm::defaults()
{
    Tf_baseform form;
    QCOMPARE(form.windowTitle(), QStringLiteral("f_baseform"));
    QCOMPARE(form.geometry(), QRect(191, 139, 544, 375));
    QVERIFY(form.windowState() & Qt::WindowMaximized);
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(form.PopupMenu1->objectName(), QStringLiteral("PopupMenu1"));
    const auto actions = form.PopupMenu1->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions[0], form.N1);
    QCOMPARE(form.N1->text(), QStringLiteral("設計窗体"));
    QCOMPARE(form.N2->text(), QStringLiteral("大小變換"));
    QCOMPARE(form.N3->text(), QStringLiteral("保存窗体"));
    // The base form leaves PopupMenu1 unattached, so the default context menu policy is unchanged.
    QCOMPARE(form.contextMenuPolicy(), Qt::DefaultContextMenu); // not attached
}

void TestBaseForm::navigation_data()
{
    QTest::addColumn<QString>("start");
    // Stored as int and cast back to Qt::Key when sent, since the data table holds it as a plain
    // integer.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("enter: edit to next edit, one step") << QStringLiteral("edit1") << int(Qt::Key_Return) << QStringLiteral("edit2");
    QTest::newRow("keypad enter") << QStringLiteral("edit1") << int(Qt::Key_Enter) << QStringLiteral("edit2");
    QTest::newRow("enter: edit past combo and bound edit") << QStringLiteral("edit2") << int(Qt::Key_Return) << QStringLiteral("after");
    QTest::newRow("down: edit past combo and bound edit") << QStringLiteral("edit2") << int(Qt::Key_Down) << QStringLiteral("after");
    QTest::newRow("enter in combo: past bound edit") << QStringLiteral("combo") << int(Qt::Key_Return) << QStringLiteral("after");
    QTest::newRow("down in bound edit") << QStringLiteral("bound") << int(Qt::Key_Down) << QStringLiteral("after");
    QTest::newRow("enter: disabled control skipped") << QStringLiteral("after") << int(Qt::Key_Return) << QStringLiteral("check");
    // Enter moves focus only from edits and combo boxes, so a check box and a button keep focus.
    QTest::newRow("enter in check box: nothing") << QStringLiteral("check") << int(Qt::Key_Return) << QStringLiteral("check");
    QTest::newRow("enter on button: nothing") << QStringLiteral("button") << int(Qt::Key_Return) << QStringLiteral("button");
    QTest::newRow("other key: nothing") << QStringLiteral("edit1") << int(Qt::Key_A) << QStringLiteral("edit1");
    // From the last enabled control the move wraps to edit1, the first in tab order.
    QTest::newRow("last edit wraps to first") << QStringLiteral("last") << int(Qt::Key_Return) << QStringLiteral("edit1");
}

void TestBaseForm::navigation()
{
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(QString, expected);

    auto *form = createForm<NavForm>();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QWidget *from = form->control(start);
    from->setFocus();
    QCOMPARE(form->focusWidget(), from);

    QTest::keyClick(from, Qt::Key(key));
    QVERIFY(form->focusWidget());
    QCOMPARE(form->focusWidget()->objectName(), expected);
    // Exactly one preview per key press, including keys that move nothing.
    QCOMPARE(form->previewCount, 1);
    delete form;
}

void TestBaseForm::keyReachesControlAfterPreview()
{
    auto *form = createForm<NavForm>();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto *edit = static_cast<QLineEdit *>(form->control(QStringLiteral("edit1")));
    edit->setFocus();

    QTest::keyClick(edit, Qt::Key_X);
    QCOMPARE(form->textSeenByPreview, QString()); // the window saw the key first
    QCOMPARE(edit->text(), QStringLiteral("x"));   // and it still reached the edit

    QSignalSpy returned(edit, &QLineEdit::returnPressed);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(returned.size(), 1); // not consumed by the focus move
    QCOMPARE(form->focusWidget()->objectName(), QStringLiteral("edit2"));
    delete form;
}

void TestBaseForm::childFormNavigationStaysInForm()
{
    TestFrame frame;
    auto *frameEdit = new QLineEdit;
    frame.addToolBar(QStringLiteral("tools"))->addWidget(frameEdit);
    auto *child = createForm<NavForm>();
    // The frame's toolbar edit gives focus somewhere outside the child form to go; the wrap from
    // "last" must stay inside the child.
    frame.area->addSubWindow(child)->show();
    frame.show();
    QVERIFY(QTest::qWaitForWindowActive(&frame));

    QWidget *last = child->control(QStringLiteral("last"));
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Return);
    QCOMPARE(child->previewCount, 1);
    QCOMPARE(QApplication::focusWidget(), child->control(QStringLiteral("edit1")));
}

void TestBaseForm::keysOfOwnedWindowsNotPreviewed()
{
    // Arrow keys in a menu or a dialog owned by the form must not move the
    // focus inside the form behind it.
    auto *form = createForm<NavForm>();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QWidget *edit = form->control(QStringLiteral("edit1"));
    edit->setFocus();

    // The popup menu is a window of its own, so its Down key must not reach the form's preview.
    QTest::keyClick(form->PopupMenu1, Qt::Key_Down);
    auto *owned = new QLineEdit(form);
    owned->setWindowFlags(Qt::Dialog); // a window of its own, owned by the form
    owned->show();
    QTest::keyClick(owned, Qt::Key_Return);
    // Neither key reached the preview, and focus in the form stayed on edit1.
    QCOMPARE(form->previewCount, 0);
    QCOMPARE(form->focusWidget(), edit);
    delete form;
}

void TestBaseForm::closeAction_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("alive");
    QTest::addColumn<bool>("visible");
    // caFree leaves the base step's choice, which frees the form; caHide only hides it; caNone
    // keeps it open and shown.
    QTest::newRow("base step frees") << int(BaseFormBehaviour::caFree) << false << false;
    QTest::newRow("hide keeps the window") << int(BaseFormBehaviour::caHide) << true << false;
    QTest::newRow("none refuses to close") << int(BaseFormBehaviour::caNone) << true << true;
}

void TestBaseForm::closeAction()
{
    QFETCH(int, action);
    QFETCH(bool, alive);
    QFETCH(bool, visible);
    QPointer<ClosingForm> form = createForm<ClosingForm>(BaseFormBehaviour::CloseAction(action));
    form->show();
    form->close();
    // Deletion is deferred, so posted deletes are flushed before the QPointer shows whether the
    // form is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(!form.isNull(), alive);
    if (form) {
        QCOMPARE(form->isVisible(), visible);
        // Forms still alive after the check are deleted here so none lasts into the next row.
        delete form;
    }
}

void TestBaseForm::modalRun()
{
    // Ends any modal loop nobody answers, so a broken case fails instead of hanging.
    ModalWatchdog watchdog;
    // Result set by the window itself: the caller still reads its fields,
    // and the window is freed once control is back in the event loop.
    QPointer<ClosingForm> form = createForm<ClosingForm>(BaseFormBehaviour::caFree);
    // A zero timeout fires only once the event loop runs, which is inside showModal's modal loop;
    // the form as context drops the call if the form is gone.
    QTimer::singleShot(0, form, [form] {
        QVERIFY(form->isModal());
        form->field = QStringLiteral("王小明");
        form->setModalResult(BaseFormBehaviour::mrOk);
    });
    QCOMPARE(form->showModal(), int(BaseFormBehaviour::mrOk));
    QVERIFY(form);
    QCOMPARE(form->field, QStringLiteral("王小明"));
    // The form is hidden once the result is set but not freed until deferred deletes run.
    QVERIFY(!form->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form.isNull());

    // Closed with the frame: cancel. A hidden window can be shown modally again.
    QPointer<ClosingForm> dialog = createForm<ClosingForm>(BaseFormBehaviour::caHide);
    // Closing during the modal run without a result ends it with mrCancel.
    QTimer::singleShot(0, dialog, [dialog] { dialog->close(); });
    QCOMPARE(dialog->showModal(), int(BaseFormBehaviour::mrCancel));
    // Showing the same hidden form modally a second time works and returns the new result.
    QTimer::singleShot(0, dialog, [dialog] { dialog->setModalResult(BaseFormBehaviour::mrOk); });
    QCOMPARE(dialog->showModal(), int(BaseFormBehaviour::mrOk));
    QVERIFY(dialog);
    // Modality goes back to NonModal after each modal run.
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    delete dialog;
}

void TestBaseForm::unansweredModalEndsByWatchdog()
{
    // What keeps a forgotten answer from hanging the suite: the modal loop
    // ends, and the test that forgot fails.
    ModalWatchdog watchdog(1);
    QPointer<ClosingForm> dialog = createForm<ClosingForm>(BaseFormBehaviour::caHide);
    QElapsedTimer clock;
    clock.start();
    // With Continue, the watchdog's failure is recorded as expected and the checks after it still
    // run.
    QEXPECT_FAIL("", "nobody answers the window: the watchdog fails the test", Continue);
    dialog->showModal();
    QVERIFY(watchdog.fired());
    // The loop must end well before 10000 ms; a hang would exceed it.
    QVERIFY(clock.elapsed() < 10000);
    QVERIFY(!dialog->isVisible());
    delete dialog;
}

void TestBaseForm::menuPainting()
{
    auto *form = createForm<MenuForm>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(qobject_cast<MenuPaintStyle *>(form->menuBar()->style()));
    // Menus the derived show step builds after the base step are painted too.
    QTRY_VERIFY(form->late && qobject_cast<MenuPaintStyle *>(form->late->style()));

    const QImage bar = form->menuBar()->grab().toImage();
    // Sampled 2 pixels in from the right end at mid-height, past the menu titles, where only the
    // bar's background is drawn.
    QCOMPARE(QColor(bar.pixel(bar.width() - 2, bar.height() / 2)), QColor(0, 255, 0));

    // Colour values are $BBGGRR.
    QCOMPARE(MenuPaintStyle::fromBgr(0x0000FF), QColor(255, 0, 0));
    // The lowest byte is red and the highest is blue: 0x0000FF gives (255, 0, 0) and 0xFF0000
    // gives (0, 0, 255).
    QCOMPARE(MenuPaintStyle::fromBgr(0xFF0000), QColor(0, 0, 255));
    delete form;
}

namespace {

/// The darkest grey level among the text pixels of \a action in \a menu.
int darkestTextLevel(QMenu *menu, QAction *action)
{
    const QImage image = menu->grab().toImage();
    // Two pixels off the top and bottom and 30 off the right are also cut, so only the text area
    // of the entry is scanned.
    const QRect r = menu->actionGeometry(action).adjusted(30, 2, -30, -2); // past the icon column
    // Starts at white, so an area without any darker pixel returns 255.
    int darkest = 255;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}

} // namespace

void TestBaseForm::disabledMenuItemsGreyed()
{
    // An entry the user has no right to must look unusable, not only be so.
    auto *form = createForm<MenuForm>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The first menu on the bar, "系統", whose first entry "關於" stays enabled.
    QMenu *menu = form->menuBar()->actions().constFirst()->menu();
    QAction *usable = menu->actions().constFirst();
    QAction *greyed = menu->addAction(QStringLiteral("客戶資料"));
    greyed->setEnabled(false);
    // Lets pending events apply the style to the menu before it is grabbed.
    QCoreApplication::processEvents();
    QVERIFY(qobject_cast<MenuPaintStyle *>(menu->style()));
    // Resizes the menu so the added entry has a geometry to scan.
    menu->adjustSize();
    QVERIFY(darkestTextLevel(menu, usable) < 60);
    // Disabled text must be clearly lighter than enabled text; the message gives the measured
    // level when the check fails.
    QVERIFY2(darkestTextLevel(menu, greyed) > 90, qPrintable(QString::number(darkestTextLevel(menu, greyed))));
    delete form;
}

void TestBaseForm::fontSubstitution_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("installed");
    QTest::newRow("kai") << QStringLiteral("標楷體") << QStringLiteral("AR PL UKai TW");
    QTest::newRow("ming") << QStringLiteral("細明體") << QStringLiteral("AR PL UMing TW");
    QTest::newRow("sans") << QStringLiteral("MS Sans Serif") << QStringLiteral("DejaVu Sans");
}

void TestBaseForm::fontSubstitution()
{
    QFETCH(QString, named);
    QFETCH(QString, installed);
    // Skipped rather than failed where the mapped font is not installed.
    if (!QFontDatabase::families().contains(installed))
        QSKIP("font family not installed here");
    // QFontInfo reports the family actually used, so this checks the substitution and not the
    // requested name.
    QCOMPARE(QFontInfo(QFont(named)).family(), installed);
}

namespace {

/// The font families that actually draw \a text in \a font (fallbacks included).
QStringList familiesDrawing(const QString &text, const QFont &font)
{
    // A single laid-out line yields glyph runs whose raw fonts show which families, fallbacks
    // included, drew the text.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    const auto runs = layout.glyphRuns();
    for (const QGlyphRun &run : runs)
        families << run.rawFont().familyName();
    return families;
}

bool isTraditionalFace(const QString &family)
{
    // Judged by name only: a family counts as Traditional Chinese when its name contains TW, TC or
    // HK.
    return family.contains(QLatin1String("TW")) || family.contains(QLatin1String("TC"))
        || family.contains(QLatin1String("HK"));
}

} // namespace

void TestBaseForm::defaultFontDrawsTraditionalChinese()
{
    // Menus and message boxes use the application's default font. Its
    // fallback for Chinese must be a Traditional Chinese face: a mainland
    // face draws characters such as 戶 and 啟 in their simplified forms.
    bool traditionalInstalled = false;
    // Skipped when no installed family in the Traditional Chinese writing system has a matching
    // name.
    const QStringList installed = QFontDatabase::families(QFontDatabase::TraditionalChinese);
    for (const QString &family : installed)
        traditionalInstalled = traditionalInstalled || isTraditionalFace(family);
    if (!traditionalInstalled)
        QSKIP("no Traditional Chinese font installed here");

    QMenu menu;
    // Three fonts are checked: the application default, a menu's font and the font for the
    // QMessageBox class.
    const QList<QFont> fonts{QApplication::font(), menu.font(), QApplication::font("QMessageBox")};
    for (const QFont &font : fonts) {
        const QStringList families = familiesDrawing(QStringLiteral("客戶資料，開啟"), font);
        // An empty list would mean nothing was drawn, which would pass the loop below without
        // checking anything.
        QVERIFY(!families.isEmpty());
        for (const QString &family : families)
            QVERIFY2(isTraditionalFace(family), qPrintable(family));
    }
}

int runBaseFormTests(int argc, char **argv)
{
    TestBaseForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_baseform.moc"
