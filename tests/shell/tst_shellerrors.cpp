// Errors in the shell's handlers reach the error dialog and the program goes on.

#include "window/application.h"
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "core/dberror.h"
#include "window/errormes.h"
#include "window/guard.h"
#include "shell/login_in.h"
#include "shell/mainwindw.h"
#include "framework/pub_base.h"
#include "shelltest.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace ShellFixture;
using namespace Qt::Literals::StringLiterals;

class TestShellErrors : public ShellTest
{
    Q_OBJECT

private slots:
    // The fixture's boss login is used, and the handler raises a DbError through guard, so the
    // test checks that the error surfaces as an f_errormes dialog rather than escaping the click.
    void errorInHandlerReachesErrorDialog()
    {
        Boxes boxes;
        // startShown returns the main window already logged in and visible; QVERIFY stops the test
        // early if it failed to come up.
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        // The child window's title is what the dialog is expected to show in Edit2, so it must be
        // unique among open children.
        QMdiSubWindow *sub = addChild(w, QStringLiteral("訂單"));
        auto *button = new QPushButton(QStringLiteral("存檔"), sub->widget());
        button->show();
        // guard wraps the lambda for the connection, so the exception thrown on click is caught
        // inside the slot instead of unwinding through Qt's event loop.
        QObject::connect(button, &QPushButton::clicked, guard([] {
            throw DbError(QStringLiteral("無法存檔"), QStringLiteral("constraint failed"));
        }));
        // The main window must be active and sub made its active child before the click, because
        // the caption read at 52 comes from the active child window.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->mdiArea()->setActiveSubWindow(sub);

        QStringList captions;
        QString memo;
        // The handler records the caption field and the message text, then closes the dialog so
        // the click that raised it can finish before the next step.
        auto answer = [&](QWidget *d) {
            captions << d->findChild<QLineEdit *>(QStringLiteral("Edit2"))->text();
            memo = d->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText();
            d->close();
        };
        // The handler is registered again before each click, so each error has an answer ready
        // when its dialog appears.
        whenShown(QStringLiteral("f_errormes"), answer);
        QTest::mouseClick(button, Qt::LeftButton);
        // Exactly one caption after one click shows the first error produced exactly one dialog.
        QCOMPARE(captions, QStringList{QStringLiteral("訂單")});
        QVERIFY(memo.contains(QStringLiteral("無法存檔")));
        // The program goes on: the next error gets a dialog of its own.
        whenShown(QStringLiteral("f_errormes"), answer);
        QTest::mouseClick(button, Qt::LeftButton);
        // Two captions after two clicks show the handler still runs, and still reports errors,
        // after a caught exception.
        QCOMPARE(captions.size(), 2);
        QVERIFY(w->isVisible());
    }

    void failedMenuClickShowsDetails()
    {
        // The menu click's own catalog look-up fails: the error stops in the
        // click's handler and reaches the dialog whole, statement and code
        // under the details; the menu still works afterwards.
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Renaming the catalog table makes the menu item's look-up at trigger time fail with an
        // SQL error naming the table; 95 renames it back.
        DataModule1->data_con->execute(QStringLiteral("alter table sys_menuitem rename to sys_menuitem_gone"));

        QString memo;
        QString details;
        bool offered = false;
        whenShown(QStringLiteral("f_errormes"), [&](QWidget *d) {
            auto *dialog = static_cast<Tf_errormes *>(d);
            memo = dialog->Memo1->toPlainText();
            offered = dialog->DetailsButton->isVisible();
            details = dialog->Details->toPlainText();
            dialog->BitBtn1->click();
        });
        // Because trigger has no event around it, the exception must be caught inside the menu's
        // own handler; if it escaped, it would reach this test and abort it.
        w->menuItem(QStringLiteral("orders"))->trigger(); // runs the click at once, no event around it
        QVERIFY(memo.contains(QStringLiteral("sys_menuitem")));
        QVERIFY(offered);
        QVERIFY2(details.contains(QStringLiteral("sys_menuitem")), qPrintable(details));
        QVERIFY(w->isVisible());

        DataModule1->data_con->execute(QStringLiteral("alter table sys_menuitem_gone rename to sys_menuitem"));
        int opened = 0;
        // The opener counts the call and returns nullptr, so the restored menu is shown to reach
        // the form-opening step without a real window being built.
        registerFormOpener(QStringLiteral("Tf_single"), [&](const OpenRequest &) -> QWidget * {
            ++opened;
            return nullptr;
        });
        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(opened, 1);
        // No message box during the second trigger means the earlier failure left nothing behind.
        QVERIFY(boxes.texts().isEmpty());
    }

    void catalogFaultsAtStart_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("mentions"); // what the error dialog names; empty: no dialog
        QTest::addColumn<QString>("menu");     // "built", "greyed" (no rights) or "empty"
        // In the no-login rows the user catalog itself is broken, so the test drives the login
        // dialog directly instead of calling checklogin.
        QTest::newRow("user table missing") << u"DROP TABLE i_user"_s << u"i_user"_s << u"no login"_s;
        QTest::newRow("password column missing")
            << u"ALTER TABLE i_user RENAME COLUMN password TO passwd"_s << u"password"_s << u"no login"_s;
        QTest::newRow("menu table missing") << u"DROP TABLE sys_menuitem"_s << u"sys_menuitem"_s << u"empty"_s;
        QTest::newRow("menu caption column missing")
            << u"ALTER TABLE sys_menuitem DROP COLUMN menu_caption"_s << u"menu_caption"_s << u"empty"_s;
        QTest::newRow("rights table missing") << u"DROP TABLE sys_grouppo"_s << u"sys_grouppo"_s << u"greyed"_s;
        QTest::newRow("caption table missing") << u"DROP TABLE sys_langle"_s << u"sys_langle"_s << u"built"_s;
        // Entries whose parents loop back on themselves are never reached from "main".
        QTest::newRow("menu cycle")
            << u"INSERT INTO sys_menuitem VALUES ('ring1', 'ring2', 1, '環一', NULL, NULL, NULL, NULL, NULL);\n"
               "INSERT INTO sys_menuitem VALUES ('ring2', 'ring1', 1, '環二', NULL, 'Tf_single', 'orders', NULL, NULL);\n"
               "INSERT INTO sys_menuitem VALUES ('self', 'self', 1, '自己', NULL, NULL, NULL, NULL, NULL);\n"
               "INSERT INTO sys_menuitem VALUES ('FILE', 'reports', 1, '又是檔案', NULL, NULL, NULL, NULL, NULL);\n"
               "INSERT INTO sys_menuitem VALUES ('back', 'FILE', 1, '回頭', NULL, 'Tf_single', 'orders', NULL, NULL)"_s
            << QString() << u"built"_s;
    }

    void catalogFaultsAtStart()
    {
        // A broken catalog met at login and while the menu is built: the
        // error dialog names the table or column, and the main window comes
        // up with what it could build, its status bar and clock running.
        QFETCH(QString, breakage);
        QFETCH(QString, mentions);
        QFETCH(QString, menu);
        Boxes boxes;
        // start only prepares the main window; the catalog is broken before login and menu
        // building, so both meet the breakage.
        Tf_mainwindow *w = start(m_fixture);
        // The appended semicolon and newline end the last statement, so a single-statement row and
        // the five-statement menu-cycle row are run the same way.
        TestDb::runScript(*DataModule1->data_con, breakage + u";\n"_s);

        QStringList memos;
        // A std::function is needed so the lambda can name itself and re-register for a later
        // dialog; each memo is collected so the count at 180 can be checked.
        std::function<void(QWidget *)> answer = [&](QWidget *d) {
            memos << static_cast<Tf_errormes *>(d)->Memo1->toPlainText();
            d->close();
            whenShown(QStringLiteral("f_errormes"), answer); // the next one, if any
        };
        whenShown(QStringLiteral("f_errormes"), answer);
        if (menu == QLatin1String("no login")) {
            auto *dialog = createForm<Tf_login>();
            dialog->show();
            dialog->Edit2->setText(u"boss"_s);
            dialog->Edit3->setText(u"Secret"_s);
            dialog->BitBtn1->click();
            // A failed login must leave the dialog open with loggedIn false, so the user can try
            // again.
            QVERIFY(!dialog->loggedIn());
            QVERIFY(dialog->isVisible());
        } else {
            QVERIFY(w->checklogin(u"boss"_s, u"Secret"_s));
            w->setusercode(u"boss"_s);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            // QTRY_VERIFY polls because the status bar panels may appear after the window is
            // exposed; more than one label must exist before their texts are read.
            QTRY_VERIFY(w->statusBar()->findChildren<QLabel *>().size() > 1);
            QStringList panels;
            for (const QLabel *label : w->statusBar()->findChildren<QLabel *>())
                panels << label->text();
            QVERIFY2(panels.contains(u"歡迎使用本系統"_s), qPrintable(panels.join(u'|')));
            QAction *orders = w->menuItem(u"orders"_s);
            if (menu == QLatin1String("empty")) {
                QVERIFY(w->menuBar()->actions().isEmpty());
            } else {
                QVERIFY(orders);
                // In the greyed rows the rights table is gone, so orders still exists but is
                // disabled; in the built rows it is enabled.
                QCOMPARE(orders->isEnabled(), menu == QLatin1String("built"));
                QVERIFY(!w->menuItem(u"ring1"_s) && !w->menuItem(u"ring2"_s) && !w->menuItem(u"self"_s));
                QVERIFY(!w->menuItem(u"back"_s));
            }
        }
        if (mentions.isEmpty()) {
            QVERIFY2(memos.isEmpty(), qPrintable(memos.join(u'\n')));
            return;
        }
        QCOMPARE(memos.size(), 1); // told once, not once per entry
        QVERIFY2(memos.first().contains(mentions) && memos.first().contains(u"目錄資料表"_s),
                 qPrintable(memos.first()));
    }
};

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    TestShellErrors test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shellerrors.moc"
