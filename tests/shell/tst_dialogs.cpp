// The small dialogs opened from the menu: About, change password and lock.

#include "shell/about.h"
#include "window/application.h"
#include "shell/changepassword.h"
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "shell/locksystem.h"
#include "shell/mainwindw.h"
#include "framework/pub_base.h"
#include "shelltest.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace ShellFixture;
using namespace Qt::Literals::StringLiterals;

// Each test logs boss in on its own fixture copy. It then drives a dialog in one of two ways:
// through its menu entry, answered from a whenShown() callback armed before the trigger, or by
// creating the dialog directly and clicking its buttons.
class TestDialogs : public ShellTest
{
    Q_OBJECT

private slots:
    void dialogsOpenOnceAndShowAgain_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("objectName");
        QTest::newRow("about") << u"about"_s << u"f_about"_s;
        QTest::newRow("change password") << u"changepassword"_s << u"f_changepassword"_s;
        QTest::newRow("lock") << u"locksystem"_s << u"f_locksystem"_s;
    }

    void dialogsOpenOnceAndShowAgain()
    {
        QFETCH(QString, entry);
        QFETCH(QString, objectName);
        Boxes boxes;
        // The login is typed without the trailing blank the catalog stores; w is non-null only if
        // that login is accepted.
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        QList<QPointer<QWidget>> seen;
        for (int round = 0; round < 2; ++round) {
            // Armed before the trigger because the callback must answer the dialog for the round
            // to finish. The lock dialog is left by typing the password, change password by its
            // other button, and the About box by accept().
            whenShown(objectName, [&](QWidget *d) {
                seen << d;
                if (auto *lock = qobject_cast<Tf_locksystem *>(d)) {
                    QCOMPARE(lock->MaskEdit1->text(), QStringLiteral("boss"));
                    QVERIFY(lock->MaskEdit1->isReadOnly());
                    QVERIFY(lock->MaskEdit2->text().isEmpty());
                    lock->MaskEdit2->setText(QStringLiteral("Secret"));
                    lock->BitBtn1->click();
                } else if (auto *change = qobject_cast<Tf_changepassword *>(d)) {
                    QCOMPARE(change->Edit1->text(), QStringLiteral("boss"));
                    QVERIFY(change->Edit1->isReadOnly());
                    change->oldpass->setText(QStringLiteral("typed"));
                    change->BitBtn2->click();
                } else {
                    static_cast<QDialog *>(d)->accept();
                }
            });
            w->menuItem(entry)->trigger();
        }
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[0]);
        // Equal, non-null pointers across both rounds show that the entry reuses one dialog object
        // instead of building a new one each time.
        QCOMPARE(seen[0], seen[1]);
        QCOMPARE(lastOpenedForm(), seen[0].data());
        QVERIFY(boxes.texts().isEmpty());
        if (auto *change = qobject_cast<Tf_changepassword *>(seen[0].data()))
            QVERIFY(change->oldpass->text().isEmpty()); // cleared by the cancel
    }

    // The About and lock boxes open in the middle of the frame, every time,
    // with every text inside the box.
    void smallDialogsCentredOnFrame_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("objectName");
        QTest::newRow("about") << u"about"_s << u"f_about"_s;
        QTest::newRow("lock") << u"locksystem"_s << u"f_locksystem"_s;
    }

    void smallDialogsCentredOnFrame()
    {
        QFETCH(QString, entry);
        QFETCH(QString, objectName);
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        for (const QRect &frame : {QRect(40, 30, 700, 500), QRect(300, 200, 640, 480)}) {
            w->setGeometry(frame);
            int shown = 0;
            QPoint off;
            QStringList outside;
            whenShown(objectName, [&](QWidget *d) {
                ++shown;
                // Offset of the dialog's frame centre from the main window's frame centre. For
                // top-level windows both geometries are in screen coordinates.
                off = d->frameGeometry().center() - w->frameGeometry().center();
                const QList<QLabel *> labels = d->findChildren<QLabel *>();
                for (QLabel *l : labels) {
                    // The scrolling title of the About box leaves it on purpose.
                    const bool title = l->objectName() == QLatin1String("Label2") && objectName == QLatin1String("f_about");
                    // A label's geometry is relative to its parent, and d->rect() is relative to
                    // the dialog. This therefore holds labels placed directly on the dialog to its
                    // inside.
                    if (!title && !d->rect().contains(l->geometry()))
                        outside << l->objectName();
                }
                if (auto *lock = qobject_cast<Tf_locksystem *>(d)) {
                    lock->MaskEdit2->setText(QStringLiteral("Secret"));
                    lock->BitBtn1->click();
                } else {
                    static_cast<QDialog *>(d)->accept();
                }
            });
            w->menuItem(entry)->trigger();
            // The dialog appeared and was answered exactly once for this frame position.
            QCOMPARE(shown, 1);
            // Within the rounding of two centres.
            QVERIFY2(qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
            QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u' ')));
        }
    }

    void aboutTitleScrolls()
    {
        Tf_about about;
        // Stopped so the title moves only on the ticks called below.
        about.Timer1->stop();
        QCOMPARE(about.Timer1->interval(), 40);
        QCOMPARE(about.windowTitle(), QStringLiteral("關於"));
        QCOMPARE(about.Label2->pos(), QPoint(123, 8));
        auto ticks = [&](int n) {
            for (int i = 0; i < n; ++i)
                about.Timer1Timer();
            return about.Label2->x();
        };
        // Each tick moves the title 2 px left: 123 − 157 × 2 = −191. The next tick does not reach
        // −193 but jumps back to 332. From there, 262 ticks give 332 − 524 = −192, and one more
        // tick again returns to 332.
        QCOMPARE(ticks(157), -191);
        QCOMPARE(ticks(1), 332);
        QCOMPARE(ticks(262), -192);
        QCOMPARE(ticks(1), 332);
        QCOMPARE(about.Label2->y(), 8);
    }

    void changePassword_data()
    {
        QTest::addColumn<QString>("oldpass");
        QTest::addColumn<QString>("newpass");
        QTest::addColumn<QString>("rnewpass");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("after"); // the user's password afterwards
        const QString ok = QStringLiteral("密碼修改成功!");
        // Blanks around the typed old and new passwords are ignored: ' neu ' confirmed by 'neu'
        // stores 'neu'.
        QTest::newRow("changed") << u" Secret "_s << u" neu "_s << u"neu"_s << ok << u"neu"_s;
        QTest::newRow("quote in new password") << u"Secret"_s << u"a'b"_s << u"a'b"_s << ok << u"a'b"_s;
        QTest::newRow("empty new password twice") << u"Secret"_s << u""_s << u""_s << ok << u""_s;
        // The old password is compared with its case, so 'secret' is refused and the stored
        // password stays.
        QTest::newRow("old password case differs") << u"secret"_s << u"neu"_s << u"neu"_s << u"舊密碼錯誤!"_s << u"Secret"_s;
        QTest::newRow("repetition differs") << u"Secret"_s << u"neu"_s << u"neu2"_s << u"新密碼有誤!"_s << u"Secret"_s;
    }

    void changePassword()
    {
        QFETCH(QString, oldpass);
        QFETCH(QString, newpass);
        QFETCH(QString, rnewpass);
        QFETCH(QString, box);
        QFETCH(QString, after);
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        // Shown without exec(), so the click below returns at once and the outcome can be checked
        // straight after.
        auto *dialog = new Tf_changepassword;
        dialog->setLogin(QStringLiteral("boss"));
        dialog->show();
        dialog->oldpass->setText(oldpass);
        dialog->newpass->setText(newpass);
        dialog->rnewpass->setText(rnewpass);
        dialog->BitBtn1->click();

        QCOMPARE(boxes.texts(), QStringList{box});
        // All three fields are emptied, whatever the outcome.
        QVERIFY(dialog->oldpass->text().isEmpty());
        QVERIFY(dialog->newpass->text().isEmpty());
        QVERIFY(dialog->rnewpass->text().isEmpty());
        QCOMPARE(w->userpass(), after);
        // Trimmed so that the unchanged fixture password, stored with its trailing blank, compares
        // equal to the expected one.
        QCOMPARE(storedPassword(QStringLiteral("boss")).trimmed(), after);
        // Every row that succeeds leaves a password other than the original, so the dialog closes
        // exactly on success and stays open after a refusal.
        QCOMPARE(dialog->isVisible(), after == QLatin1String("Secret"));
        // The update reaches only boss's row.
        QCOMPARE(storedPassword(QStringLiteral("norights")), QStringLiteral("pw"));

        // The lock dialog now wants the password just confirmed.
        auto *lock = new Tf_locksystem;
        lock->show();
        // After a change, the old password must be refused with a box before the new one unlocks.
        if (after != QLatin1String("Secret")) {
            lock->MaskEdit2->setText(QStringLiteral("Secret"));
            lock->BitBtn1->click();
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("密碼錯誤,請重新輸入!")});
        }
        lock->MaskEdit2->setText(after);
        lock->BitBtn1->click();
        QVERIFY(!lock->isVisible());
    }

    void changePasswordOfRemovedUser()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        // The user's row is deleted while the session is open, so the change has no row to update.
        DataModule1->data_con->execute(QStringLiteral("delete from i_user where loginname=?"), {QStringLiteral("boss")});
        auto *dialog = new Tf_changepassword;
        dialog->setLogin(QStringLiteral("boss"));
        dialog->show();
        dialog->oldpass->setText(QStringLiteral("Secret"));
        dialog->newpass->setText(QStringLiteral("neu"));
        dialog->rnewpass->setText(QStringLiteral("neu"));
        dialog->BitBtn1->click();
        const QStringList texts = boxes.texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts[0].startsWith(QStringLiteral("密碼修改失敗")));
        // After the failure box, the window keeps the old password and the dialog stays open.
        QCOMPARE(w->userpass(), QStringLiteral("Secret"));
        QVERIFY(dialog->isVisible());
    }

    void changePasswordEnterMovesOn()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        auto *dialog = new Tf_changepassword;
        dialog->show();
        // Return is sent to whatever has focus, so the dialog must be the active window first.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        dialog->oldpass->setFocus();
        const QList<QWidget *> order{dialog->newpass, dialog->rnewpass, dialog->BitBtn1};
        // Three presses. Return in the old, new and repeated password fields moves on to the next
        // one, and the third press lands on OK without pressing it.
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QVERIFY(dialog->isVisible());
        QVERIFY(boxes.texts().isEmpty()); // Enter in a field never pressed OK
    }

    void lockDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how"); // "ok", "esc" or "close"
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("wrong password") << u"secret"_s << u"ok"_s << false << QStringList{u"密碼錯誤,請重新輸入!"_s};
        // The Esc and close rows carry a wrong password and expect no box: leaving that way
        // neither checks the password nor unlocks.
        QTest::newRow("Esc does not unlock") << u"secret"_s << u"esc"_s << false << QStringList{};
        QTest::newRow("window close does not unlock") << u"secret"_s << u"close"_s << false << QStringList{};
        // Blanks around the typed password are ignored.
        QTest::newRow("right password, blanks around") << u"  Secret "_s << u"ok"_s << true << QStringList{};
    }

    void lockDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(bool, unlocked);
        QFETCH(QStringList, boxes);
        Boxes asked;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        auto *lock = new Tf_locksystem;
        lock->setLogin(QStringLiteral("boss"));
        QCOMPARE(lock->windowTitle(), QStringLiteral("系統鎖定"));
        QVERIFY(!(lock->windowFlags() & Qt::WindowCloseButtonHint));
        lock->show();
        lock->MaskEdit2->setText(typed);
        if (how == QLatin1String("ok"))
            lock->BitBtn1->click();
        else if (how == QLatin1String("esc"))
            lock->reject();
        else
            lock->close(); // the window manager's close
        QCOMPARE(asked.texts(), boxes);
        // Still visible means still locked.
        QCOMPARE(lock->isVisible(), !unlocked);
        if (!boxes.isEmpty())
            QVERIFY(lock->MaskEdit2->text().isEmpty()); // a wrong password is not left to retype over
        if (unlocked) {
            // Shown again: the password that unlocked it last time is gone.
            lock->show();
            // Each show empties the password field, while the login name set by setLogin() stays.
            QVERIFY(lock->MaskEdit2->text().isEmpty());
            QCOMPARE(lock->MaskEdit1->text(), QStringLiteral("boss"));
        }
    }

    // While locked the frame's windows cannot be read; unlocked, they are
    // back where and as they were, the same one current.
    void lockCoversWindows()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        QMdiSubWindow *plain = addChild(w, QStringLiteral("甲"));
        plain->setGeometry(10, 20, 300, 200);
        QMdiSubWindow *small = addChild(w, QStringLiteral("乙"));
        small->setGeometry(40, 60, 200, 100);
        // One child is minimized and the other made current, so the test sees whether both states
        // come back after unlocking.
        small->showMinimized();
        w->mdiArea()->setActiveSubWindow(plain);
        bool seenCovered = false;
        whenShown(u"f_locksystem"_s, [&](QWidget *d) {
            // Checked from inside the lock dialog. The MDI area and both children must be hidden
            // while the central widget is still the MDI area, so the cover is not a swapped
            // central widget.
            seenCovered = !w->mdiArea()->isVisible() && !plain->isVisible() && !small->isVisible()
                && w->centralWidget() == w->mdiArea();
            auto *lock = static_cast<Tf_locksystem *>(d);
            lock->MaskEdit2->setText(QStringLiteral("Secret"));
            lock->BitBtn1->click();
        });
        w->menuItem(u"locksystem"_s)->trigger();
        QVERIFY(seenCovered);
        QVERIFY(w->mdiArea()->isVisible());
        QVERIFY(plain->isVisible() && small->isVisible());
        QCOMPARE(plain->geometry(), QRect(10, 20, 300, 200));
        QVERIFY(small->isMinimized());
        QCOMPARE(w->mdiArea()->currentSubWindow(), plain);
        QVERIFY(boxes.texts().isEmpty());
    }

    // Closing a small dialog gives the keys back to the child window and the
    // control that had them, not to the newest child window.
    void focusReturnsAfterDialog_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("objectName");
        QTest::newRow("about") << u"about"_s << u"f_about"_s;
        QTest::newRow("change password") << u"changepassword"_s << u"f_changepassword"_s;
        QTest::newRow("lock") << u"locksystem"_s << u"f_locksystem"_s;
    }

    void focusReturnsAfterDialog()
    {
        QFETCH(QString, entry);
        QFETCH(QString, objectName);
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        // The first child gets a line edit. The second child, added later, is the newest one, and
        // focus must not go to it.
        QMdiSubWindow *first = addChild(w, QStringLiteral("甲"));
        auto *typing = new QLineEdit(first->widget());
        typing->show();
        addChild(w, QStringLiteral("乙"));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->mdiArea()->setActiveSubWindow(first);
        // Processes the activation before focus is set.
        QCoreApplication::processEvents();
        typing->setFocus();
        // QTRY_COMPARE keeps running the event loop, since focus and activation change through
        // events.
        QTRY_COMPARE(QApplication::focusWidget(), typing);
        whenShown(objectName, [&](QWidget *d) {
            if (auto *lock = qobject_cast<Tf_locksystem *>(d)) {
                lock->MaskEdit2->setText(QStringLiteral("Secret"));
                lock->BitBtn1->click();
            } else {
                // About and change password are left through reject(); the lock is left only
                // through its password.
                static_cast<QDialog *>(d)->reject();
            }
        });
        w->menuItem(entry)->trigger();
        QTRY_COMPARE(QApplication::activeWindow(), w);
        QCOMPARE(w->mdiArea()->currentSubWindow(), first);
        QTRY_COMPARE(QApplication::focusWidget(), typing);
    }
};

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    // qExec runs every private slot with the inherited init() and cleanup() around each one.
    TestDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs.moc"
