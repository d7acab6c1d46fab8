// A click on a menu entry: bringing an open window forward or opening it
// through the dispatcher, stay-on-top windows, and the commands.

#include "window/application.h"
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "shell/mainwindw.h"
#include "framework/pub_base.h"
#include "shelltest.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace ShellFixture;
using namespace Qt::Literals::StringLiterals;

// Each slot logs in as boss on m_fixture and shows its own frame. The form openers are registered
// per test as lambdas that count or record the requests they get, so a click is judged by whether
// an opener ran, which subwindow ends up active and what text Boxes collected.
class TestMenuClick : public ShellTest
{
    Q_OBJECT

private slots:
    // The first click on orders reaches the opener once, carrying the entry's caption, name, form
    // type, login and dataset. A second click, with another window added in between, finds the
    // open window by its caption: it maximizes and activates that window and does not call the
    // opener. After that window is closed and deleted, the next click opens it again.
    void openOnceByCaption()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        QList<OpenRequest> requests;
        registerFormOpener(QStringLiteral("Tf_single"), [&](const OpenRequest &r) -> QWidget * {
            requests << r;
            // The subwindow takes the request's caption as its title, and that title is what the
            // second click is matched against.
            return addChild(w, r.caption)->widget();
        });

        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].caption, QStringLiteral("訂單"));
        QCOMPARE(requests[0].name, QStringLiteral("orders"));
        QCOMPARE(requests[0].formType, QStringLiteral("Tf_single"));
        QCOMPARE(requests[0].login, QStringLiteral("boss"));
        QCOMPARE(requests[0].dataset, QStringLiteral("orders"));
        // subWindowList() with no argument lists windows in creation order, so this is the window
        // just opened for orders.
        QMdiSubWindow *first = w->mdiArea()->subWindowList().constFirst();

        // The added window becomes the newer one, so the checks below show that the click brings
        // the orders window back rather than leaving it as it was.
        addChild(w, QStringLiteral("別的"));
        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(requests.size(), 1);
        QVERIFY(first->isMaximized());
        QCOMPARE(w->mdiArea()->activeSubWindow(), first);

        // A second call, because no window with that caption exists yet.
        w->menuItem(QStringLiteral("direct"))->trigger(); // a top-level leaf opens as well
        QCOMPARE(requests.size(), 2);

        first->close();
        // Flushing deferred deletes removes the closed window from the MDI area, so the next click
        // can no longer match it and must open a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(requests.size(), 3);
        // No question and no warning came up during any of the clicks.
        QVERIFY(boxes.texts().isEmpty());
    }

    // An open stay-on-top window is hidden by the menu click, and the form is still requested. An
    // opener that returns null brings up no message here.
    void clickClosesStayOnTopWindow()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        int opened = 0;
        registerFormOpener(QStringLiteral("Tf_single"), [&](const OpenRequest &) -> QWidget * {
            ++opened;
            return nullptr;
        });
        auto *picker = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        picker->setWindowTitle(QStringLiteral("選取"));
        picker->show();
        w->menuItem(QStringLiteral("orders"))->trigger();
        QVERIFY(!picker->isVisible());
        QCOMPARE(opened, 1);
        QVERIFY(boxes.texts().isEmpty());
        // The picker has no parent, so the test deletes it itself.
        delete picker;
    }

    void clickNeedsItsRow()
    {
        // The entry was built, then its catalog row went away.
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        int opened = 0;
        registerFormOpener(QStringLiteral("Tf_single"), [&](const OpenRequest &) -> QWidget * {
            ++opened;
            return nullptr;
        });
        // Only the catalog row is removed; the menu action built at login still exists, which is
        // why menuItem still finds it.
        DataModule1->data_con->execute(QStringLiteral("delete from sys_menuitem where menu_name=?"),
                                       {QStringLiteral("orders")});
        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(opened, 0);
        // The opener is never reached, and a single message is shown instead.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("沒有可聯接的窗體")});
    }

    void clickWalksFormsLastCreatedFirst()
    {
        // The record picker is opened from a form, so it comes after it: a
        // click on that form's entry passes the picker (closing it) before it
        // finds the form. A stay-on-top window older than the match stays.
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        int opened = 0;
        registerFormOpener(QStringLiteral("Tf_single"), [&](const OpenRequest &r) -> QWidget * {
            ++opened;
            return addChild(w, r.caption)->widget();
        });
        auto *older = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        older->setWindowTitle(QStringLiteral("較早的"));
        older->show();
        // Hidden while the form is created, it is older than the form; it is shown again after the
        // form has opened.
        older->hide(); // seen once, hidden before the form opens
        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(opened, 1);
        older->show();
        QMdiSubWindow *form = w->mdiArea()->subWindowList().constFirst();
        // Parented to the form's widget and created after it, the picker comes before the form in
        // a walk that starts with the newest window.
        auto *picker = new QWidget(form->widget(), Qt::Window | Qt::WindowStaysOnTopHint);
        picker->setWindowTitle(QStringLiteral("記錄選取"));
        picker->show();

        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(opened, 1);
        QVERIFY(!picker->isVisible());
        // The walk stops at the matching form, so this older window is not reached.
        QVERIFY(older->isVisible());
        QVERIFY(form->isMaximized());
        QVERIFY(boxes.texts().isEmpty());
        // The picker is owned by the form's widget and goes with it; only the parentless window is
        // deleted here.
        delete older;
    }

    // The administrator's commands called for a user whose group has no
    // right on them (the menu greys them; a call another way is held to the
    // same rule): they say so and leave every window as it was.
    void adminCommandsAnswerHarmlessly()
    {
        Boxes asked;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        addChild(w, QStringLiteral("甲"));
        // openform is called directly with login boss, bypassing the greyed menu. The one child
        // added above must still be the only subwindow afterwards.
        openform(u"管理"_s, u"users"_s, QString(), u"boss"_s, QString());
        QCOMPARE(asked.texts(), QStringList{u"你沒有使用「管理」的權限。"_s});
        QCOMPARE(w->mdiArea()->subWindowList().size(), 1);
        openform(u"管理"_s, u"backup"_s, QString(), u"boss"_s, QString());
        // texts() hands back only the boxes shown since the previous call, which is why this holds
        // a single text.
        QCOMPARE(asked.texts(), QStringList{u"你沒有備份資料庫的權限。"_s});
        QCOMPARE(w->mdiArea()->subWindowList().size(), 1);
    }

    // Each row gives the entry to click, the reply to the next box, the window titles left in
    // creation order, the box texts expected and whether the exit action ran. The windows are the
    // three children 甲, 乙 and 丙, with 乙 active.
    void commands_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("exited");
        const QStringList all{u"甲"_s, u"乙"_s, u"丙"_s};
        const QStringList none;
        // close removes only the active window 乙, leaving the first and the last.
        QTest::newRow("close") << u"close"_s << int(QMessageBox::Ok) << QStringList{u"甲"_s, u"丙"_s} << none << false;
        QTest::newRow("closeall") << u"closeall"_s << int(QMessageBox::Ok) << QStringList{} << none << false;
        // The forms are closed through their own close step before the program ends.
        QTest::newRow("exit, OK") << u"exit"_s << int(QMessageBox::Ok) << none << QStringList{u"你真的要退出嗎?"_s} << true;
        // Cancel at the exit question leaves all three windows open and never calls the exit
        // action.
        QTest::newRow("exit, Cancel") << u"exit"_s << int(QMessageBox::Cancel) << all << QStringList{u"你真的要退出嗎?"_s}
                                      << false;
        // The bogus entry shows one message and closes nothing.
        QTest::newRow("type in other case") << u"bogus"_s << int(QMessageBox::Ok) << all
                                            << QStringList{u"沒有窗體可連接"_s} << false;
    }

    void commands()
    {
        QFETCH(QString, entry);
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        QFETCH(QStringList, boxes);
        QFETCH(bool, exited);
        Boxes asked;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        bool exitCalled = false;
        // The program's exit is replaced by setting a flag, so the exit row ends nothing but this
        // slot.
        setExitAction([&] { exitCalled = true; });
        addChild(w, QStringLiteral("甲"));
        QMdiSubWindow *second = addChild(w, QStringLiteral("乙"));
        addChild(w, QStringLiteral("丙"));
        // The middle window is made active so that the close row shows the active window goes, not
        // the first or the last.
        w->mdiArea()->setActiveSubWindow(second);

        asked.answerNext(QMessageBox::StandardButton(answer));
        w->menuItem(entry)->trigger();
        // Closed subwindows are deleted late; flushing them first keeps them out of the list read
        // below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList open;
        const QList<QMdiSubWindow *> subs = w->mdiArea()->subWindowList(QMdiArea::CreationOrder);
        for (QMdiSubWindow *s : subs)
            open << s->windowTitle();
        QCOMPARE(open, left);
        QCOMPARE(asked.texts(), boxes);
        QCOMPARE(exitCalled, exited);
    }
};

// The application object is built before the test object, because the test creates widgets.
int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    TestMenuClick test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_menuclick.moc"
