/*
 * Builds the databases and event-loop helpers the shell tests share. makeCatalog opens a fresh
 * database through TestDb, fills it from fixtureScript() or from the demo catalog plus one guest
 * user, and closes it again, handing back only the connection string. whenShown() parks polling
 * timers under one holder object, so cancelPending() can delete every wait whose window never
 * appeared. Boxes takes over MessageBox for its lifetime: it answers each box from a queue and
 * reads back what was asked from MessageBox's history.
 */
#include "shellfixture.h"

#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "catalog/tools/democatalog.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace ShellFixture {

QString fixtureScript()
{
    // Only group g1 has sys_grouppo rows. orders may only browse, r_print may only print and
    // audit, and m_leaf may only edit. r_none, m_off, direct, ORDERS, 'has space', n1 and 1bad
    // have no row, and group g0 of norights has none at all. ORDERS differs from orders only in
    // case, bogus has a lower-case form type and no dataset, the sys entries use an empty form
    // type rather than NULL, and some captions and hints keep blanks around them.
    return QStringLiteral(R"(
CREATE TABLE i_user (loginname varchar(20) PRIMARY KEY, password varchar(20), username varchar(40), group_id varchar(20));
CREATE TABLE sys_grouppo (group_id varchar(20), menu_name varchar(50), newaddop boolean DEFAULT 0, editop boolean DEFAULT 0,
  delop boolean DEFAULT 0, browerop boolean DEFAULT 0, printop boolean DEFAULT 0, auditing boolean DEFAULT 0);
CREATE TABLE sys_menuitem (menu_name varchar(50), parent_menu varchar(50), tag integer, menu_caption varchar(50),
  menu_hint varchar(200), form_type varchar(30), form_dataset varchar(100), form_name varchar(50), print_name varchar(50));
CREATE TABLE sys_formcontrol (formcaption varchar(50), control_name varchar(100), parent varchar(100), class_name varchar(20),
  datafield varchar(100), datasource varchar(100), control_top integer, control_left integer, control_width integer,
  control_heigh integer, controlcolor integer, font_size integer, tag integer);
CREATE TABLE sys_langle (ecaption varchar(100), procaption varchar(100));
CREATE TABLE sys_detailform (menu_name varchar(50), tabsheetcaption varchar(50), detaildataset varchar(500),
  contact_filed varchar(100), fetchdaset varchar(500), scrollboxname varchar(100), printname varchar(50));
CREATE TABLE sys_data (company_name varchar(60));
INSERT INTO i_user VALUES ('boss', 'Secret ', '老闆', 'g1');
INSERT INTO i_user VALUES ('norights', 'pw', '無權者', 'g0');
INSERT INTO sys_menuitem VALUES ('file', 'main', 10, ' 檔案 ', NULL, NULL, NULL, NULL, NULL);
INSERT INTO sys_menuitem VALUES ('direct', 'main', 20, '直接開啟', '頂層項目沒有提示', 'Tf_single', 'orders', NULL, NULL);
INSERT INTO sys_menuitem VALUES ('sys', 'main', 30, '系統', NULL, NULL, NULL, NULL, NULL);
INSERT INTO sys_menuitem VALUES ('Help', 'main', 40, '說明', NULL, NULL, NULL, NULL, NULL);
INSERT INTO sys_menuitem VALUES ('1bad', 'main', 50, '壞名稱', NULL, NULL, NULL, NULL, NULL);
INSERT INTO sys_menuitem VALUES ('mixed', 'file', 30, '混合', NULL, NULL, NULL, NULL, NULL);
INSERT INTO sys_menuitem VALUES ('orders', 'file', 10, '訂單', '維護訂單', 'Tf_single', 'orders', NULL, NULL);
INSERT INTO sys_menuitem VALUES ('reports', 'file', 20, '報表', NULL, NULL, NULL, NULL, NULL);
INSERT INTO sys_menuitem VALUES ('r_print', 'reports', 10, '只可列印', '只有列印權', 'Tf_single', 'orders', NULL, NULL);
INSERT INTO sys_menuitem VALUES ('r_none', 'reports', 20, '無權限', '沒有權限列', 'Tf_single', 'orders', NULL, NULL);
INSERT INTO sys_menuitem VALUES ('m_off', 'mixed', 10, '關閉的', NULL, 'Tf_single', 'orders', NULL, NULL);
INSERT INTO sys_menuitem VALUES ('m_deep', 'mixed', 20, '深層', NULL, NULL, NULL, NULL, NULL);
INSERT INTO sys_menuitem VALUES ('m_leaf', 'm_deep', 10, '最深', ' 只有修改權 ', 'Tf_single', 'orders', NULL, NULL);
INSERT INTO sys_menuitem VALUES ('ORDERS', 'file', 90, '重複', NULL, 'Tf_single', 'orders', NULL, NULL);
INSERT INTO sys_menuitem VALUES ('has space', 'file', 95, '空白', NULL, 'Tf_single', 'orders', NULL, NULL);
INSERT INTO sys_menuitem VALUES ('n1', 'file', 96, '撞名', NULL, 'Tf_single', 'orders', NULL, NULL);
INSERT INTO sys_menuitem VALUES ('changepassword', 'sys', 10, '修改密碼', '改密碼', '', NULL, NULL, NULL);
INSERT INTO sys_menuitem VALUES ('locksystem', 'sys', 20, '系統鎖定', '鎖定', '', NULL, NULL, NULL);
INSERT INTO sys_menuitem VALUES ('close', 'sys', 30, '關閉視窗', NULL, '', NULL, NULL, NULL);
INSERT INTO sys_menuitem VALUES ('closeall', 'sys', 40, '關閉所有視窗', NULL, '', NULL, NULL, NULL);
INSERT INTO sys_menuitem VALUES ('exit', 'sys', 50, '退出系統', NULL, '', NULL, NULL, NULL);
INSERT INTO sys_menuitem VALUES ('bogus', 'sys', 60, '不明', NULL, 'tf_single', NULL, NULL, NULL);
INSERT INTO sys_menuitem VALUES ('about', 'Help', 10, '關於', '版本', 'Tf_about', NULL, NULL, NULL);
INSERT INTO sys_grouppo (group_id, menu_name, browerop) VALUES ('g1', 'orders', 1);
INSERT INTO sys_grouppo (group_id, menu_name, printop, auditing) VALUES ('g1', 'r_print', 1, 1);
INSERT INTO sys_grouppo (group_id, menu_name, editop) VALUES ('g1', 'm_leaf', 1);
INSERT INTO sys_grouppo (group_id, menu_name, browerop) VALUES ('g1', 'changepassword', 1);
INSERT INTO sys_grouppo (group_id, menu_name, browerop) VALUES ('g1', 'locksystem', 1);
INSERT INTO sys_grouppo (group_id, menu_name, browerop) VALUES ('g1', 'close', 1);
INSERT INTO sys_grouppo (group_id, menu_name, browerop) VALUES ('g1', 'closeall', 1);
INSERT INTO sys_grouppo (group_id, menu_name, browerop) VALUES ('g1', 'exit', 1);
INSERT INTO sys_grouppo (group_id, menu_name, browerop) VALUES ('g1', 'bogus', 1);
INSERT INTO sys_grouppo (group_id, menu_name, browerop) VALUES ('g1', 'about', 1);
)");
}

// The string db.open() returns is the caller's only handle on the new database, so it is kept
// through the fill and returned after the connection is closed.
QString makeCatalog(TestDb &db, const QString &backend, bool demo)
{
    Connection con;
    const QString text = db.open(con, backend);
    if (demo) {
        CatalogSchema::create(con, false);
        DemoCatalog::fill(con);
        // A user whose group has no rights rows at all.
        con.execute(QStringLiteral("insert into i_user (loginname, password, username, group_id) values (?, ?, ?, ?)"),
                    {QStringLiteral("guest"), QStringLiteral("guest"), QStringLiteral("訪客"), QStringLiteral("nogroup")});
    } else {
        TestDb::runScript(con, fixtureScript());
    }
    con.close();
    return text;
}

namespace {

// Created on the first call with qApp as its parent, so that call must come after the QApplication
// exists. Every whenShown() timer is its child, which is how cancelPending() finds them.
QObject *pendingWaits()
{
    static QObject *holder = new QObject(qApp);
    return holder;
}

} // namespace

void cancelPending()
{
    // Timers that already matched are only scheduled for deletion. Deleting them here is still
    // allowed, because Qt drops the pending deferred delete of a destroyed object.
    const QList<QTimer *> timers = pendingWaits()->findChildren<QTimer *>();
    qDeleteAll(timers);
}

void whenShown(const QString &objectName, std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer(pendingWaits());
    // Polled from whatever event loop is running, including a modal dialog's nested exec(). This
    // is how the action can answer a dialog the test is blocked on.
    timer->setInterval(10);
    // The lambda keeps its own copies of the name and the action, since it runs long after
    // whenShown() has returned.
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, objectName, action] {
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            if (w->objectName() == objectName && w->isVisible()) {
                // Stopped before the action runs, so a nested loop the action starts, such as a
                // message box after a button click, cannot fire this timeout again for the same
                // window.
                timer->stop();
                timer->deleteLater();
                // Keys reach a window only once it is active; sent earlier
                // they are lost and the window's modal loop never ends.
                w->activateWindow();
                // A window that never becomes active only earns a warning; the action still runs
                // on it.
                if (!QTest::qWaitForWindowActive(w))
                    qWarning("%s did not become the active window", qPrintable(objectName));
                action(w);
                return;
            }
        }
    });
    timer->start();
}

Boxes::Boxes()
{
    // Drops the boxes recorded before this object existed, so the first texts() or requests() call
    // sees only this object's boxes.
    MessageBox::takeHistory();
    // Captures this, so the Boxes must outlive every box asked while its responder is installed.
    // Answers leave the queue in the order answerNext() added them.
    MessageBox::setResponder([this](const MessageBox::Request &) {
        return m_answers.isEmpty() ? QMessageBox::Ok : m_answers.takeFirst();
    });
}

Boxes::~Boxes()
{
    // An empty responder detaches the destroyed queue. Boxes objects do not stack: a newer one
    // replaces the responder, and any destructor removes it.
    MessageBox::setResponder({});
}

QStringList Boxes::texts()
{
    QStringList list;
    // texts() and requests() drain the same history. A second call with no new boxes returns an
    // empty list, and whichever is called first consumes what the other would have seen.
    const QList<MessageBox::Request> asked = MessageBox::takeHistory();
    for (const MessageBox::Request &r : asked)
        list << r.text;
    return list;
}

QList<MessageBox::Request> Boxes::requests()
{
    return MessageBox::takeHistory();
}

} // namespace ShellFixture
