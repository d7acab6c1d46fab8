// Statements a user action sends, counted on the program's connection: over a
// network each one costs at least one round trip, so these figures are what a
// slow line multiplies. Login with the demo company's menu, and the demo's
// sales order window opened twice in one session. On SQLite and the private
// PostgreSQL server.

#include "window/application.h"
#include "catalog/tools/democompany.h"
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "shell/mainwindw.h"
#include "forms/masterdetail.h"
#include "forms/sing.h"
#include "framework/pub_base.h"
#include "shelltest.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QTest>
#include <algorithm>

using namespace ShellFixture;
using namespace Qt::Literals::StringLiterals;

namespace {

/// Whether \a sql reads a table's columns (SqlDialect::tableColumns() or columnNames()).
bool readsColumns(const QString &sql)
{
    return sql.contains(QLatin1String("pragma_table_info(?)")) || sql.contains(QLatin1String("pg_attribute"));
}

/// \a sent as a failure message: how many, then each text.
QString listed(const QStringList &sent)
{
    return QStringLiteral("%1 statements:\n").arg(sent.size()) + sent.join(QLatin1Char('\n'));
}

} // namespace

class TestActionStatements : public ShellTest
{
    Q_OBJECT

private slots:
    void demoLoginAndSalesOrder_data();
    void demoLoginAndSalesOrder();

    void roundTripsOnServer();

private:
    /// Statements \a action sends on the program's connection, by their texts.
    static QStringList sentBy(const std::function<void()> &action);
};

QStringList TestActionStatements::sentBy(const std::function<void()> &action)
{
    Connection *c = DataModule1->data_con;
    QStringList texts;
    const auto seen = QObject::connect(c, &Connection::statementSent, [&](const QString &sql) { texts << sql; });
    action();
    QObject::disconnect(seen);
    return texts;
}

void TestActionStatements::demoLoginAndSalesOrder_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("login");
    QTest::addColumn<int>("firstOpen");
    QTest::addColumn<int>("secondOpen");
    // Measured when the counter came in; a change that makes login send more
    // statements fails here, one that makes it send fewer updates the figure.
    // Connecting to the shown main window: the session set-up (the library
    // check and foreign keys on SQLite, the search path on PostgreSQL), the
    // password look-up, then the demo's 23-entry menu read level by level (the
    // children of each entry) with a rights look-up per entry below the top.
    // Opening 銷售訂單: what the catalog says about the window and its pages,
    // the orders with their lines and payments, and the first time, each
    // table's columns; PostgreSQL adds the table-name look-ups and the begin
    // and end of the read-only reads.
    QTest::newRow("sqlite") << u"sqlite"_s << 46 << 14 << 8;
    if (TestDb::hasPostgres())
        QTest::newRow("postgres") << u"postgres"_s << 46 << 21 << 12;
}

void TestActionStatements::demoLoginAndSalesOrder()
{
    QFETCH(QString, backend);
    QFETCH(int, login);
    QFETCH(int, firstOpen);
    QFETCH(int, secondOpen);
    QString connection;
    {
        Connection con;
        connection = m_db.open(con, backend);
        DemoCompany::create(con, false);
        con.close();
    }
    registerFormOpener(u"Tf_single"_s, &Tf_single::open);
    registerFormOpener(u"Tf_masterdetail"_s, &Tf_masterdetail::open);
    const auto admin = DemoCompany::users().first();
    Tf_mainwindow *w = nullptr;
    const QStringList loginSent = sentBy([&] { w = startShown(connection, admin.first, admin.second); });
    QVERIFY(w);
    QCOMPARE(DataModule1->data_con->statementCount(), qint64(loginSent.size()));
    QVERIFY2(loginSent.size() == login, qPrintable(listed(loginSent)));

    // First open: each table the window edits has its columns read once, and
    // the detail pages' catalog reads the names of sys_detailform's columns.
    Tf_masterdetail *form = nullptr;
    const QStringList first = sentBy([&] {
        w->menuItem(u"salesorder"_s)->trigger();
        form = qobject_cast<Tf_masterdetail *>(lastOpenedForm());
    });
    QVERIFY(form);
    QSet<QString> tables{form->ADOTable1->baseTableName().toLower()};
    for (DataSource *source : std::as_const(form->detailsources))
        tables << source->dataset()->baseTableName().toLower();
    tables.remove(QString());
    QVERIFY(tables.size() >= 2);
    const auto columnReads = std::count_if(first.cbegin(), first.cend(), readsColumns);
    QCOMPARE(qint64(columnReads), qint64(tables.size() + 1));
    QVERIFY2(first.size() == firstOpen, qPrintable(listed(first)));

    // Closed and opened again in the same session: no column is read again.
    QMdiSubWindow *sub = w->mdiArea()->activeSubWindow();
    QVERIFY(sub);
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList second = sentBy([&] {
        w->menuItem(u"salesorder"_s)->trigger();
        form = qobject_cast<Tf_masterdetail *>(lastOpenedForm());
    });
    QVERIFY(form);
    for (const QString &sql : second)
        QVERIFY2(!readsColumns(sql), qPrintable(sql));
    QVERIFY2(second.size() == secondOpen, qPrintable(listed(second)));
}

// Over a network what counts is the waits: on PostgreSQL the menu's levels
// and the leaves' rights are each asked together, so a login with a
// 300-entry, three-level menu waits about ten times, not once per entry, and
// greys the same entries as asking one by one.
void TestActionStatements::roundTripsOnServer()
{
    if (!TestDb::hasPostgres())
        QSKIP("no PostgreSQL server (TAVREN_TEST_PG)");
    QString connection;
    {
        Connection con;
        connection = m_db.open(con, u"postgres"_s);
        DemoCompany::create(con, false);
        // Ten more top-level menus, ten sub-menus each, two leaves in each sub-menu;
        // the admin may use every other leaf.
        con.runInTransaction([&] {
            for (int a = 0; a < 10; ++a) {
                const QString top = u"wide%1"_s.arg(a);
                con.execute(u"insert into sys_menuitem (menu_name, parent_menu, tag, menu_caption) values (?, 'main', ?, ?)"_s,
                            {top, 100 + a, top});
                for (int b = 0; b < 10; ++b) {
                    const QString sub = u"%1_%2"_s.arg(top).arg(b);
                    con.execute(u"insert into sys_menuitem (menu_name, parent_menu, tag, menu_caption) values (?, ?, ?, ?)"_s,
                                {sub, top, b, sub});
                    for (int c = 0; c < 2; ++c) {
                        const QString leaf = u"%1_%2"_s.arg(sub).arg(c);
                        con.execute(u"insert into sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type, form_dataset) values (?, ?, ?, ?, 'Tf_single', 'customer')"_s,
                                    {leaf, sub, c, leaf});
                        if (c == 0)
                            con.execute(u"insert into sys_grouppo (group_id, menu_name, newaddop, editop, delop, browerop, printop, auditing) values ('admin', ?, true, true, true, true, true, true)"_s,
                                        {leaf});
                    }
                }
            }
        });
        con.close();
    }
    registerFormOpener(u"Tf_single"_s, &Tf_single::open);
    registerFormOpener(u"Tf_masterdetail"_s, &Tf_masterdetail::open);
    const auto admin = DemoCompany::users().first();
    Tf_mainwindow *w = nullptr;
    qint64 waits = 0;
    const QStringList loginSent = sentBy([&] {
        w = startShown(connection, admin.first, admin.second);
        waits = DataModule1->data_con->roundTripCount();
    });
    QVERIFY(w);
    QVERIFY2(loginSent.size() > 320, qPrintable(listed(loginSent)));
    QStringList alone;
    for (const QString &sql : loginSent) {
        if (!sql.contains(u"parent_menu=?"_s) && !sql.contains(u"t1.menu_name=?"_s))
            alone << sql.left(60);
    }
    QVERIFY2(waits <= 10, qPrintable(u"%1 round trips for %2 statements; besides the menu and rights:\n"_s.arg(waits).arg(loginSent.size()) + alone.join(u"\n"_s)));
    for (int a = 0; a < 10; ++a) {
        QVERIFY(w->menuItem(u"wide%1"_s.arg(a))->isEnabled());
        QVERIFY(w->menuItem(u"wide%1_3"_s.arg(a))->isEnabled());
        QVERIFY(w->menuItem(u"wide%1_3_0"_s.arg(a))->isEnabled());
        QVERIFY(!w->menuItem(u"wide%1_3_1"_s.arg(a))->isEnabled());
    }

    // Waits to open each demo window the first time, measured: a figure that
    // grows fails here. A window's catalog reads (layout, captions, pages,
    // rights) go with its table's name and columns, then its rows: three
    // waits. A document window the first time also waits for each page's
    // lines, that table's name and columns, and storing the page's name.
    const QList<QPair<QString, int>> windows{{u"customer"_s, 3},  {u"supplier"_s, 3},   {u"product"_s, 3},
                                             {u"paymethod"_s, 3}, {u"salesorder"_s, 9}, {u"purchaseorder"_s, 6}};
    for (const auto &[entry, ceiling] : windows) {
        QAction *item = w->menuItem(entry);
        QVERIFY2(item, qPrintable(entry));
        Connection *c = DataModule1->data_con;
        c->resetStatementCount();
        const QStringList sent = sentBy([&] { item->trigger(); });
        QVERIFY2(lastOpenedForm(), qPrintable(entry));
        QVERIFY2(c->roundTripCount() <= ceiling,
                 qPrintable(entry + u": %1 round trips, "_s.arg(c->roundTripCount()) + listed(sent)));
    }
    // Closed and opened again in the session: what was read once is not read again.
    QWidget *salesOrder = w->findChild<QWidget *>(u"salesorder"_s);
    QVERIFY(salesOrder);
    QWidget *outer = qobject_cast<QMdiSubWindow *>(salesOrder->parentWidget()) ? salesOrder->parentWidget() : salesOrder;
    QVERIFY(outer->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w->findChild<QWidget *>(u"salesorder"_s));
    Connection *c = DataModule1->data_con;
    c->resetStatementCount();
    const QStringList again = sentBy([&] { w->menuItem(u"salesorder"_s)->trigger(); });
    QVERIFY2(c->roundTripCount() <= 5, qPrintable(u"%1 round trips, "_s.arg(c->roundTripCount()) + listed(again)));
}

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestActionStatements test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_actionstatements.moc"
