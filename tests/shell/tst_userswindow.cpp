// The 「使用者與權限」 window and the client's 備份資料庫, on the demo catalog:
// what the window saves is read back through a second connection, as another
// client would read it at its next login.

#include "catalog/rightscatalog.h"
#include "catalog/sqlitebackup.h"
#include "catalog/userscatalog.h"
#include "dataset/datamodule.h"
#include "framework/pub_base.h"
#include "shell/accountdialog.h"
#include "shell/clientbackup.h"
#include "shell/mainwindw.h"
#include "shell/userswindow.h"
#include "sql/connection.h"
#include "shelltest.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

using namespace ShellFixture;
using namespace Qt::Literals::StringLiterals;

// Each test builds a fresh demo catalog with startCompany and drives the window through its
// widgets. It then checks the database through a connection from other(), which is separate from
// the window's own connection.
class TestUsersWindow : public ShellTest
{
    Q_OBJECT

    QString m_company;  ///< connection string of this test's demo database

    // Stores the new catalog's connection string in m_company so that other() reaches the same
    // database, then starts a shown main window, passing the login twice (for example admin,
    // admin).
    Tf_mainwindow *startCompany(const QString &backend, const QString &login = u"admin"_s)
    {
        m_company = makeCatalog(m_db, backend, true);
        return startShown(m_company, login, login);
    }

    /// A second client's connection to the same database.
    std::unique_ptr<Connection> other()
    {
        // Each call opens a new Connection that the caller owns; because it is not the window's
        // connection, it sees only what the window has actually written, not edits the window
        // still holds.
        auto c = std::make_unique<Connection>();
        c->setConnectionString(m_company);
        c->open();
        return c;
    }

    static UsersWindow *openWindow(Tf_mainwindow *w)
    {
        // Goes through the menu as a user would; if the window is refused or not opened, either no
        // subwindow is active or its widget is not a UsersWindow, and null comes back.
        w->menuItem(u"users"_s)->trigger();
        QMdiSubWindow *sub = w->mdiArea()->activeSubWindow();
        return sub ? qobject_cast<UsersWindow *>(sub->widget()) : nullptr;
    }

    static QTreeWidgetItem *entry(UsersWindow *window, const QString &menuName)
    {
        // Walks every item of the "rights" tree, nested ones included, matching the menu name kept
        // in column 0 under Qt::UserRole; null when none matches.
        auto *rights = window->findChild<QTreeWidget *>(u"rights"_s);
        for (QTreeWidgetItemIterator it(rights); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toString() == menuName)
                return *it;
        }
        return nullptr;
    }

    /// Sets right \a column (1 新增 … 6 審核) of \a menuName as a click on its box would.
    static void setRight(UsersWindow *window, const QString &menuName, int column, bool on)
    {
        QTreeWidgetItem *item = entry(window, menuName);
        // A failed QVERIFY here returns only from this helper; the calling test is marked failed
        // but keeps running.
        QVERIFY2(item, qPrintable(menuName));
        // Only checkable items carry rights, and setting the check state goes through the same
        // path a click on the box takes.
        QVERIFY(item->flags() & Qt::ItemIsUserCheckable);
        item->setCheckState(column, on ? Qt::Checked : Qt::Unchecked);
    }

    static void click(UsersWindow *window, const QString &button)
    {
        auto *b = window->findChild<QPushButton *>(button);
        // Requires the button to be enabled as well as found, since a click on a disabled button
        // would do nothing and the test could pass unnoticed.
        QVERIFY2(b && b->isEnabled(), qPrintable(button));
        QTest::mouseClick(b, Qt::LeftButton);
    }

    static QStringList rightsRow(Connection &c, const QString &group, const QString &menu)
    {
        // Returns one six-character string per matching row, in the column order selected, with
        // NULL read as 0: values 1,1,0,1,1,0 give "110110". An empty list means no row, and two
        // entries would mean a duplicate row.
        QSqlQuery q = c.execute(u"select newaddop, editop, delop, browerop, printop, auditing from sys_grouppo "
                                "where group_id=? and menu_name=?"_s,
                                {group, menu});
        QStringList rows;
        while (q.next()) {
            QString row;
            for (int i = 0; i < 6; ++i)
                row += !q.value(i).isNull() && q.value(i).toBool() ? u'1' : u'0';
            rows << row;
        }
        return rows;
    }

    static QString groupOf(Connection &c, const QString &login)
    {
        // Returns an empty string when no user has this login.
        QSqlQuery q = c.execute(u"select group_id from i_user where loginname=?"_s, {login});
        return q.next() ? q.value(0).toString() : QString();
    }

private slots:
    void rightsGridSavedForOtherClients_data() { addBackendRows(); }

    void rightsGridSavedForOtherClients()
    {
        QFETCH(QString, backend);
        Boxes boxes;
        Tf_mainwindow *w = startCompany(backend);
        QVERIFY(w);
        UsersWindow *window = openWindow(w);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), u"使用者與權限"_s);
        auto second = other();
        // This baseline is read before any edit, so the later change to 111111 can only have come
        // from saving.
        QCOMPARE(rightsRow(*second, u"clerk"_s, u"customer"_s), QStringList{u"110110"_s});

        // Setting 刪除 and 審核 on a row that reads 110110 should make it 111111 once saved.
        window->selectGroup(u"clerk"_s);
        setRight(window, u"customer"_s, 3, true);          // 刪除
        setRight(window, u"customer"_s, 6, true);          // 審核
        // Switching groups must keep clerk's pending edits; both groups' edits go out in the one
        // save below.
        window->selectGroup(u"viewer"_s);
        for (int column = 1; column <= 6; ++column)        // nothing left on 產品資料
            setRight(window, u"product"_s, column, false);
        setRight(window, u"supplier"_s, 4, true);          // a row that was not there
        auto *chooser = window->findChild<QComboBox *>(u"group_viewer"_s);
        QVERIFY(chooser);
        // Each user has a chooser named group_<login>; this one moves the user viewer into group
        // clerk.
        chooser->setCurrentText(u"clerk"_s);
        QVERIFY(window->hasChanges());
        // Nothing reaches the other client before 保存.
        QCOMPARE(rightsRow(*second, u"clerk"_s, u"customer"_s), QStringList{u"110110"_s});
        QCOMPARE(groupOf(*second, u"viewer"_s), u"viewer"_s);

        click(window, u"save"_s);
        QCOMPARE(boxes.texts(), QStringList{u"已保存。其他使用者下次登入或點選選單時，會依新的權限使用。"_s});
        QVERIFY(!window->hasChanges());
        QCOMPARE(rightsRow(*second, u"clerk"_s, u"customer"_s), QStringList{u"111111"_s});
        // An empty list, not "000000": a row whose every right is cleared is removed rather than
        // kept.
        QCOMPARE(rightsRow(*second, u"viewer"_s, u"product"_s), QStringList());
        // Only column 4 (browerop) is set on the new row, so it reads 000100.
        QCOMPARE(rightsRow(*second, u"viewer"_s, u"supplier"_s), QStringList{u"000100"_s});
        QCOMPARE(groupOf(*second, u"viewer"_s), u"clerk"_s);
        // Read as the other client's forms and menu read them.
        RightsCatalog rights(*second);
        QVERIFY(rights.rightsOn(u"clerk"_s, u"customer"_s).delop);
        QVERIFY(rights.rightsOn(u"clerk"_s, u"customer"_s).auditing);
        // viewer has no customer right of his own; mayUse passes only through clerk's customer
        // row.
        QVERIFY(rights.mayUse(u"viewer"_s, u"customer"_s));  // through his new group
        // The window shows what it saved, read again.
        window->selectGroup(u"clerk"_s);
        QCOMPARE(entry(window, u"customer"_s)->checkState(3), Qt::Checked);
        // Unchanged entries were left alone: one row each as before.
        QCOMPARE(rightsRow(*second, u"admin"_s, u"users"_s), QStringList{u"111111"_s});
    }

    // Over a network: saving every entry's rights waits as often as saving
    // one entry's, the checks and the writes being sent together.
    void savingManyRightsWaitsAsOne()
    {
        // Round trips only cost something over a network, so this check runs only on PostgreSQL.
        if (!TestDb::hasPostgres())
            QSKIP("no PostgreSQL server (TAVREN_TEST_PG)");
        Boxes boxes;
        Tf_mainwindow *w = startCompany(u"postgres"_s);
        QVERIFY(w);
        UsersWindow *window = openWindow(w);
        QVERIFY(window);
        // The counters are read on the window's own connection, the one the save goes through.
        Connection &c = *DataModule1->data_con;
        window->selectGroup(u"clerk"_s);
        setRight(window, u"customer"_s, 6, true);
        // Counters are reset before each save so that each count covers that save alone.
        c.resetStatementCount();
        click(window, u"save"_s);
        const qint64 one = c.roundTripCount();

        window->selectGroup(u"clerk"_s);
        auto *rights = window->findChild<QTreeWidget *>(u"rights"_s);
        QStringList all;
        for (QTreeWidgetItemIterator it(rights); *it; ++it) {
            if ((*it)->flags() & Qt::ItemIsUserCheckable)
                all << (*it)->data(0, Qt::UserRole).toString();
        }
        // With more than ten entries, one round trip per entry would clearly exceed the
        // single-entry baseline.
        QVERIFY(all.size() > 10);
        for (const QString &menuName : std::as_const(all))
            setRight(window, menuName, 5, false);          // 打印
        c.resetStatementCount();
        click(window, u"save"_s);
        // Same number of round trips as the one-entry save, yet more statements than entries, so
        // the statements went out batched.
        QCOMPARE(c.roundTripCount(), one);
        QVERIFY(c.statementCount() > qint64(all.size()));
        auto second = other();
        // Starting from 110110, setting column 6 gives 110111, then clearing column 5 gives
        // 110101.
        QCOMPARE(rightsRow(*second, u"clerk"_s, u"customer"_s), QStringList{u"110101"_s});
    }

    void addResetAndDisableUser_data() { addBackendRows(); }

    void addResetAndDisableUser()
    {
        QFETCH(QString, backend);
        Boxes boxes;
        Tf_mainwindow *w = startCompany(backend);
        QVERIFY(w);
        // A catalog that keeps hashes: the window's passwords go in hashed.
        UsersCatalog(*DataModule1->data_con).protectPasswords();
        UsersWindow *window = openWindow(w);
        QVERIFY(window);

        bool refusedWhileDifferent = false;
        // The handler runs when the dialog named f_newuser appears. It first enters two different
        // passwords and records whether OK was disabled with the mismatch problem, then corrects
        // the repeat and accepts.
        whenShown(u"f_newuser"_s, [&](QWidget *d) {
            d->findChild<QLineEdit *>(u"login"_s)->setText(u"lee"_s);
            d->findChild<QLineEdit *>(u"username"_s)->setText(u"李大同"_s);
            d->findChild<QComboBox *>(u"group"_s)->setCurrentText(u"clerk"_s);
            d->findChild<QLineEdit *>(u"password"_s)->setText(u"first1"_s);
            d->findChild<QLineEdit *>(u"repeat"_s)->setText(u"first2"_s);
            auto *ok = d->findChild<QPushButton *>(u"ok"_s);
            refusedWhileDifferent = !ok->isEnabled()
                && static_cast<AccountDialog *>(d)->problem() == u"兩次輸入的密碼不一樣。"_s;
            d->findChild<QLineEdit *>(u"repeat"_s)->setText(u"first1"_s);
            ok->click();
        });
        click(window, u"newUser"_s);
        QVERIFY(refusedWhileDifferent);
        auto second = other();
        UsersCatalog users(*second);
        // Checked through a separate UsersCatalog on the second connection, as another client's
        // login would see it.
        QCOMPARE(users.verifylogin(u"lee"_s, u"first1"_s), LoginCheck::Ok);
        QCOMPARE(groupOf(*second, u"lee"_s), u"clerk"_s);

        window->selectUser(u"lee"_s);
        whenShown(u"f_resetpassword"_s, [&](QWidget *d) {
            d->findChild<QLineEdit *>(u"password"_s)->setText(u"second"_s);
            d->findChild<QLineEdit *>(u"repeat"_s)->setText(u"second"_s);
            d->findChild<QPushButton *>(u"ok"_s)->click();
        });
        click(window, u"resetPassword"_s);
        QCOMPARE(boxes.texts(), QStringList{u"已重設「lee」的密碼；他下次登入時必須改用自己的密碼。"_s});
        // After the reset the new password is accepted but must be changed, and the old one is
        // rejected.
        QCOMPARE(users.verifylogin(u"lee"_s, u"second"_s), LoginCheck::MustChange);
        QCOMPARE(users.verifylogin(u"lee"_s, u"first1"_s), LoginCheck::WrongPassword);
        // The stored value differs from the typed password, so it did not go in as plain text.
        QVERIFY(users.loginRow(u"lee"_s)->password != u"second"_s);

        window->selectUser(u"lee"_s);
        // The button reads 停用 for an active user and turns to 啟用 once the user is marked disabled.
        QCOMPARE(window->findChild<QPushButton *>(u"toggleDisabled"_s)->text(), u"停用"_s);
        click(window, u"toggleDisabled"_s);
        QCOMPARE(window->findChild<QPushButton *>(u"toggleDisabled"_s)->text(), u"啟用"_s);
        QCOMPARE(users.verifylogin(u"lee"_s, u"second"_s), LoginCheck::MustChange);  // held until 保存
        click(window, u"save"_s);
        // Collects the save notice so that it does not count toward later box checks.
        boxes.texts();
        // A disabled account is reported as NoUser, the same as an unknown login.
        QCOMPARE(users.verifylogin(u"lee"_s, u"second"_s), LoginCheck::NoUser);

        window->selectUser(u"lee"_s);
        click(window, u"toggleDisabled"_s);
        click(window, u"save"_s);
        // Enabling again restores the login, and the must-change state from the reset is still in
        // force.
        QCOMPARE(users.verifylogin(u"lee"_s, u"second"_s), LoginCheck::MustChange);
    }

    void lastHolderKeepsUsers_data() { addBackendRows(); }

    void lastHolderKeepsUsers()
    {
        QFETCH(QString, backend);
        Boxes boxes;
        Tf_mainwindow *w = startCompany(backend);
        QVERIFY(w);
        UsersWindow *window = openWindow(w);
        QVERIFY(window);
        auto second = other();
        // A snapshot of the whole database, so any partial write by a refused save would show up.
        const QStringList before = TestDb::snapshot(*second);

        // admin's group is the only one with "users", and admin its only member.
        window->selectGroup(u"admin"_s);
        // Clears columns 1 to 4 of "users" for admin, leaving the group with no member able to
        // manage users.
        for (int column = 1; column <= 4; ++column)
            setRight(window, u"users"_s, column, false);
        // This unrelated change is in the same save, so a refusal must undo it as well: the save
        // is all or nothing.
        setRight(window, u"customer"_s, 3, false);  // goes down with the rest
        click(window, u"save"_s);
        const QStringList told = boxes.texts();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(u"拒絕執行"_s), qPrintable(told.first()));
        QVERIFY(told.first().contains(u"資料沒有改變"_s));
        QVERIFY(window->hasChanges());  // kept, to be mended
        QCOMPARE(TestDb::snapshot(*second), before);

        // reload drops the held edits so that each refusal is tested on its own.
        window->reload();
        window->selectUser(u"admin"_s);
        // Disabling the only member of the only group holding "users" is refused the same way.
        click(window, u"toggleDisabled"_s);
        click(window, u"save"_s);
        QVERIFY(boxes.texts().value(0).startsWith(u"拒絕執行"_s));
        QCOMPARE(TestDb::snapshot(*second), before);

        // With another holder the same change goes through.
        window->reload();
        // Moving user clerk into group admin gives a second holder, so disabling admin is then
        // allowed.
        window->findChild<QComboBox *>(u"group_clerk"_s)->setCurrentText(u"admin"_s);
        window->selectUser(u"admin"_s);
        click(window, u"toggleDisabled"_s);
        click(window, u"save"_s);
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(!window->hasChanges());
        QCOMPARE(UsersCatalog(*second).verifylogin(u"admin"_s, u"admin"_s), LoginCheck::NoUser);
    }

    void closingAsksAboutHeldChanges()
    {
        Boxes boxes;
        Tf_mainwindow *w = startCompany(u"sqlite"_s);
        QVERIFY(w);
        // QPointer becomes null once the window is deleted, which shows whether closing really
        // destroyed it.
        QPointer<UsersWindow> window = openWindow(w);
        QVERIFY(window);
        window->selectGroup(u"viewer"_s);
        setRight(window, u"customer"_s, 3, true);
        QPointer<QMdiSubWindow> sub = w->mdiArea()->activeSubWindow();
        // Cancel on the save prompt must keep both the window and its subwindow open.
        boxes.answerNext(QMessageBox::Cancel);
        sub->close();
        QCOMPARE(boxes.texts(), QStringList{u"「使用者與權限」有尚未保存的變更，要保存嗎?"_s});
        QVERIFY(window && sub && sub->isVisible());
        // No discards the held edits and lets the close go ahead.
        boxes.answerNext(QMessageBox::No);
        sub->close();
        // Deletion is deferred, so posted deletes are processed before checking that the QPointer
        // is null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
        // Still 000110: the unsaved column-3 edit would have made it 001110.
        QCOMPARE(rightsRow(*other(), u"viewer"_s, u"customer"_s), QStringList{u"000110"_s});

        // Opened again from the menu, and only once however often it is chosen.
        QVERIFY(openWindow(w));
        w->menuItem(u"users"_s)->trigger();
        QCOMPARE(w->mdiArea()->subWindowList().size(), 1);
    }

    void windowNeedsTheRight()
    {
        Boxes boxes;
        // Logs in as clerk, whose group has neither the users nor the backup right.
        Tf_mainwindow *w = startCompany(u"sqlite"_s, u"clerk"_s);
        QVERIFY(w);
        // Opening by name, as the menu does, must refuse both forms with a message and leave no
        // subwindow.
        openform(u"使用者與權限"_s, u"users"_s, QString(), u"clerk"_s, QString());
        openform(u"備份資料庫"_s, u"backup"_s, QString(), u"clerk"_s, QString());
        QCOMPARE(boxes.texts(), (QStringList{u"你沒有使用「使用者與權限」的權限。"_s, u"你沒有備份資料庫的權限。"_s}));
        QVERIFY(w->mdiArea()->subWindowList().isEmpty());
    }

    void backupFromTheClient_data() { addBackendRows(); }

    void backupFromTheClient()
    {
        QFETCH(QString, backend);
        Boxes boxes;
        Tf_mainwindow *w = startCompany(backend);
        QVERIFY(w);
        QStringList suggested;
        const QString file = m_dir.filePath(u"copy-%1.sqlite"_s.arg(backend));
        // Replaces the file dialog: it records the suggested name and returns this test's file.
        ClientBackup::setPathChooser([&](const QString &name) {
            suggested << name;
            return file;
        });
        // On a server backend the client makes no copy; it asks for no path and points the user to
        // the admin backup command instead.
        if (backend != u"sqlite"_s) {
            w->menuItem(u"backup"_s)->trigger();
            // The chooser is reset right after use so later code gets the normal dialog again.
            ClientBackup::setPathChooser({});
            const QStringList told = boxes.texts();
            QCOMPARE(told.size(), 1);
            QVERIFY(suggested.isEmpty());
            QVERIFY2(told.first().contains(u"tavren-admin backup"_s), qPrintable(told.first()));
            QVERIFY(!QFile::exists(file));
            return;
        }
        // Rows written just before, enough of them for a copy in many steps.
        Connection &live = *DataModule1->data_con;
        // Writes 3000 rows, each note repeated 8 times, in one transaction, making the database
        // large enough to need several copy steps.
        live.runInTransaction([&] {
            live.execute(u"create table bulk (id integer primary key, note varchar(200))"_s);
            for (int i = 0; i < 3000; ++i)
                live.execute(u"insert into bulk (id, note) values (?, ?)"_s, {i, u"第 %1 筆備份測試資料"_s.arg(i).repeated(8)});
        });
        live.execute(u"update i_user set username=? where loginname=?"_s, {u"備份前改的"_s, u"viewer"_s});
        w->menuItem(u"backup"_s)->trigger();
        ClientBackup::setPathChooser({});
        const QStringList told = boxes.texts();
        QCOMPARE(told.size(), 1);
        QCOMPARE(suggested.size(), 1);
        QVERIFY(suggested.first().endsWith(ClientBackup::suggestedName(QDate::currentDate())));
        QVERIFY2(told.first().startsWith(u"資料庫已備份到"_s), qPrintable(told.first()));
        QVERIFY(told.first().contains(u"完整性檢查通過"_s));
        QCOMPARE(SqliteBackup::integrityCheck(file), QStringList{u"ok"_s});
        QVERIFY(!QFile::exists(file + u".partial"_s));
        // Counting 4096-byte pages, the copy holds more than three times pagesPerStep pages, so it
        // cannot have been made in a single step.
        QVERIFY(ClientBackup::pagesPerStep * 3 < QFileInfo(file).size() / 4096);  // copied in several steps
        Connection copy;
        copy.setConnectionString(u"Provider=SQLite;Data Source="_s + file);
        copy.open();
        // Yields -1 when the query returns no row, which no real count can equal.
        auto count = [](Connection &c, const QString &sql) {
            QSqlQuery q = c.execute(sql);
            return q.next() ? q.value(0).toInt() : -1;
        };
        for (const QString &sql : {u"select count(*) from bulk"_s, u"select count(*) from i_user"_s,
                                   u"select count(*) from sys_grouppo"_s, u"select count(*) from sys_menuitem"_s})
            QCOMPARE(count(copy, sql), count(live, sql));
        QCOMPARE(count(copy, u"select count(*) from bulk"_s), 3000);
        QCOMPARE(count(copy, u"select count(*) from i_user where username='備份前改的'"_s), 1);

        // A cancelled copy leaves nothing, and an older backup of the name stays.
        const QByteArray older = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        // Emptying bulk makes the live database differ from the saved copy, so an overwrite would
        // change the file.
        live.execute(u"delete from bulk"_s);
        int steps = 0;
        // The callback lets the first step through and stops at the second (++steps gives 1 < 2,
        // then 2 < 2 is false), so backupTo returns false.
        QVERIFY(!SqliteBackup(live).backupTo(file, [&](int, int) { return ++steps < 2; }, 8));
        QVERIFY(!QFile::exists(file + u".partial"_s));
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), older);
    }
};

QTEST_MAIN(TestUsersWindow)
#include "tst_userswindow.moc"
