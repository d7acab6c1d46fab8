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
    // password look-up, then the demo's 22-entry menu read level by level (the
    // children of each entry) with a rights look-up per entry below the top.
    // Opening 銷售訂單: what the catalog says about the window and its pages,
    // the orders with their lines and payments, and the first time, each
    // table's columns; PostgreSQL adds the table-name look-ups and the begin
    // and end of the read-only reads.
    QTest::newRow("sqlite") << u"sqlite"_s << 44 << 14 << 8;
    if (TestDb::hasPostgres())
        QTest::newRow("postgres") << u"postgres"_s << 46 << 23 << 14;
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

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestActionStatements test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_actionstatements.moc"
