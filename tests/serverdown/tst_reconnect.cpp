// The main window after the server went away: 退出系統, the About box and
// closing windows still work from the menu rows read at start; the next
// action that needs the database gives the reason once and offers to connect
// again; Yes re-opens the one connection when the server is back and checks
// the login again, ending the session for a user who was removed or whose
// password changed meanwhile. PostgreSQL through a relay the test cuts.

#include "window/application.h"
#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "shell/connectionrecovery.h"
#include "cutproxy.h"
#include "dataset/datamodule.h"
#include "errordialogcatcher.h"
#include "shell/mainwindw.h"
#include "shell/programend.h"
#include "framework/pub_base.h"
#include "shelltest.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <memory>

using namespace ShellFixture;

namespace {

const char *const catalogRows = R"(
INSERT INTO i_user (loginname, password, username, group_id) VALUES ('boss', 'pw', '老闆', 'g1');
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type, form_dataset) VALUES ('file', 'main', 10, '檔案', NULL, NULL);
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type, form_dataset) VALUES ('orders', 'file', 10, '訂單', 'Tf_single', 'orders');
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type, form_dataset) VALUES ('sys', 'main', 20, '系統', NULL, NULL);
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type, form_dataset) VALUES ('close', 'sys', 10, '關閉視窗', '', NULL);
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type, form_dataset) VALUES ('exit', 'sys', 20, '退出系統', '', NULL);
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type, form_dataset) VALUES ('Help', 'main', 30, '說明', NULL, NULL);
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type, form_dataset) VALUES ('about', 'Help', 10, '關於', 'Tf_about', NULL);
INSERT INTO sys_grouppo (group_id, menu_name, newaddop, editop, delop, browerop, printop, auditing) VALUES ('g1', 'orders', true, true, true, true, true, false);
INSERT INTO sys_grouppo (group_id, menu_name, newaddop, editop, delop, browerop, printop, auditing) VALUES ('g1', 'close', true, true, true, true, true, false);
INSERT INTO sys_grouppo (group_id, menu_name, newaddop, editop, delop, browerop, printop, auditing) VALUES ('g1', 'exit', true, true, true, true, true, false);
INSERT INTO sys_grouppo (group_id, menu_name, newaddop, editop, delop, browerop, printop, auditing) VALUES ('g1', 'about', true, true, true, true, true, false);
)";

const QString kQuestion = QStringLiteral("與資料庫的連接已中斷。要重新連接嗎?");

} // namespace

class TestReconnect : public ShellTest
{
    Q_OBJECT

private slots:
    void localCommandsWhileDown();
    void reconnectOffered();
    void loginCheckedAgain_data();
    void loginCheckedAgain();

private:
    /// The main window of "boss", logged in through a relay to a fresh catalog on the server.
    Tf_mainwindow *startThroughRelay();
    /// A data form whose opening reads its table, as the real ones do.
    void registerReadingForm(Tf_mainwindow *w);

    QString m_direct; ///< the catalog's connection string, not through the relay
    std::unique_ptr<CutProxy> m_proxy;
    int m_opened = 0;
};

Tf_mainwindow *TestReconnect::startThroughRelay()
{
    if (!TestDb::hasPostgres())
        QTest::qSkip("needs the private PostgreSQL server (TAVREN_TEST_PG, set by ./test.sh)", __FILE__, __LINE__);
    if (!TestDb::hasPostgres())
        return nullptr;
    {
        Connection con;
        m_direct = m_db.open(con, QStringLiteral("postgres"));
        CatalogSchema::create(con, false);
        TestDb::runScript(con, QString::fromUtf8(catalogRows));
    }
    m_proxy.reset(CutProxy::forConnection(m_direct));
    m_opened = 0;
    return startShown(m_proxy->through(m_direct), QStringLiteral("boss"), QStringLiteral("pw"));
}

void TestReconnect::registerReadingForm(Tf_mainwindow *w)
{
    registerFormOpener(QStringLiteral("Tf_single"), [this, w](const OpenRequest &r) -> QWidget * {
        DataModule1->data_con->execute(QStringLiteral("select count(*) from sys_menuitem"));
        ++m_opened;
        return addChild(w, r.caption)->widget();
    });
}

void TestReconnect::localCommandsWhileDown()
{
    Tf_mainwindow *w = startThroughRelay();
    if (!w)
        return;
    registerReadingForm(w);
    w->menuItem(QStringLiteral("orders"))->trigger();
    QCOMPARE(m_opened, 1);
    addChild(w, QStringLiteral("別的"));
    Boxes boxes;
    ErrorDialogCatcher errors;
    m_proxy->cut();

    // Closing windows, by the menu and by the frame.
    w->menuItem(QStringLiteral("close"))->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w->mdiArea()->subWindowList().size(), 1);
    w->mdiArea()->subWindowList().constFirst()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w->mdiArea()->subWindowList().size(), 0);
    // The About box.
    bool aboutShown = false;
    whenShown(QStringLiteral("f_about"), [&](QWidget *about) {
        aboutShown = true;
        about->close();
    });
    w->menuItem(QStringLiteral("about"))->trigger();
    QVERIFY(aboutShown);
    // 退出系統 asks and ends the program.
    bool exited = false;
    setExitAction([&] { exited = true; });
    boxes.answerNext(QMessageBox::Ok);
    w->menuItem(QStringLiteral("exit"))->trigger();
    QVERIFY(exited);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("你真的要退出嗎?")});
    QVERIFY(errors.seen.isEmpty());
}

void TestReconnect::reconnectOffered()
{
    Tf_mainwindow *w = startThroughRelay();
    if (!w)
        return;
    registerReadingForm(w);
    Connection *con = DataModule1->data_con;
    QVERIFY(w->recovery());
    Boxes boxes;
    ErrorDialogCatcher errors;
    m_proxy->cut();

    // The first action after the loss: the reason, then the question. No.
    boxes.answerNext(QMessageBox::No);
    w->menuItem(QStringLiteral("orders"))->trigger();
    QTRY_COMPARE(errors.seen.size(), 1);
    QVERIFY2(errors.seen[0].message.contains(QStringLiteral("與資料庫的連接已中斷")), qPrintable(errors.seen[0].message));
    QCOMPARE(boxes.texts(), QStringList{kQuestion});
    QVERIFY(con->isLost());
    QCOMPARE(m_opened, 0);

    // The next one only asks. Yes, with the server still away: said so.
    boxes.answerNext(QMessageBox::Yes);
    w->menuItem(QStringLiteral("orders"))->trigger();
    const QStringList failed = boxes.texts();
    QCOMPARE(failed.size(), 2);
    QCOMPARE(failed[0], kQuestion);
    QVERIFY2(failed[1].startsWith(QStringLiteral("無法重新連接資料庫")), qPrintable(failed[1]));
    QCOMPARE(errors.seen.size(), 1);

    // The server back: Yes opens the same connection again.
    m_proxy->restore();
    boxes.answerNext(QMessageBox::Yes);
    w->menuItem(QStringLiteral("orders"))->trigger();
    const QStringList back = boxes.texts();
    QCOMPARE(back.size(), 2);
    QCOMPARE(back[0], kQuestion);
    QVERIFY2(back[1].startsWith(QStringLiteral("已重新連接資料庫")), qPrintable(back[1]));
    QCOMPARE(DataModule1->data_con, con);
    QVERIFY(con->connected() && !con->isLost());
    QCOMPARE(errors.seen.size(), 1);
    // And the entry opens as before.
    w->menuItem(QStringLiteral("orders"))->trigger();
    QCOMPARE(m_opened, 1);
    QVERIFY(boxes.texts().isEmpty());
    QVERIFY(!ProgramEnd::requested());
}

void TestReconnect::loginCheckedAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("told");
    QTest::newRow("password changed") << QStringLiteral("update i_user set password='new' where loginname='boss'")
                                      << QStringLiteral("您的密碼已被更改");
    QTest::newRow("user removed") << QStringLiteral("delete from i_user where loginname='boss'")
                                  << QStringLiteral("您的登入名稱已不在使用者名單中");
}

void TestReconnect::loginCheckedAgain()
{
    QFETCH(QString, change);
    QFETCH(QString, told);
    Tf_mainwindow *w = startThroughRelay();
    if (!w)
        return;
    registerReadingForm(w);
    Boxes boxes;
    ErrorDialogCatcher errors;
    m_proxy->cut();
    {
        // Meanwhile, on another workstation.
        Connection other;
        other.setConnectionString(m_direct);
        other.open();
        other.execute(change);
    }
    m_proxy->restore();
    boxes.answerNext(QMessageBox::Yes);
    w->menuItem(QStringLiteral("orders"))->trigger();
    const QStringList texts = boxes.texts();
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0], kQuestion);
    QVERIFY2(texts[1].startsWith(told), qPrintable(texts[1]));
    QVERIFY(ProgramEnd::requested());
    QVERIFY(!DataModule1->data_con->connected());
    QCOMPARE(m_opened, 0);
}

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    TestReconnect test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_reconnect.moc"
