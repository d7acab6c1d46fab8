/*
 * Tests three parts of the login and rights code against each test backend: reading one user's
 * rights for a menu entry from i_user and sys_grouppo, turning those rights into enabled or
 * disabled toolbar controls on a form, and reading and writing the remembered login in info.ini.
 * init creates the global data module before each test and cleanup deletes it, so every loadrights
 * row gets a fresh connection that it opens and fills with the fixture. The class has no main of
 * its own: runRightsTests runs it.
 */
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "framework/pub_base.h"
#include "testdb.h"

#include <QAction>
#include <QFile>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Group 1 has two identical 'dup' rows, which is the case of more than one match. Group 2 has no
// 'dup' row, and group 1 has no 'orders' row.
const char *fixture = R"(
create table i_user (loginname varchar(20), password varchar(20), username varchar(20), group_id int);
create table sys_grouppo (group_id int, menu_name varchar(40), newaddop boolean, editop boolean,
                          delop boolean, browerop boolean, printop boolean, auditing boolean);
insert into i_user values ('ann', 'pw', 'Ann Lee', 1);
insert into i_user values ('王小明', 'pw', '小明', 2);
insert into sys_grouppo values (1, 'sales', true, false, true, true, false, true);
insert into sys_grouppo values (1, 'dup', true, true, true, true, true, true);
insert into sys_grouppo values (1, 'dup', true, true, true, true, true, true);
insert into sys_grouppo values (2, 'sales', false, false, false, false, true, false);
insert into sys_grouppo values (2, 'orders', true, false, false, false, false, false);
)";

// Writes the username, then the six flags in table column order as 1 or 0. Ann's sales row (true,
// false, true, true, false, true) gives "Ann Lee|101101".
QString rightsText(const Tsyspo &r)
{
    auto b = [](bool v) { return v ? QLatin1Char('1') : QLatin1Char('0'); };
    return r.username + QLatin1Char('|') + b(r.newaddop) + b(r.editop) + b(r.delop) + b(r.browerop)
        + b(r.printop) + b(r.auditing);
}

} // namespace

class TestRights : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadrights_data();
    void loadrights();
    void applyRights_data();
    void applyRights();
    void loginFile();

private:
    TestDb m_db;
};

void TestRights::init()
{
    DataModule1 = new TDataModule1;
}

void TestRights::cleanup()
{
    delete DataModule1;
    DataModule1 = nullptr;
}

void TestRights::loadrights_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("menu");
    // The flags use the same order as the columns of sys_grouppo.
    QTest::addColumn<QString>("expected"); // username|newadd edit del browse print auditing

    // Every backend gets all eight rows, tagged "<backend> <title>".
    const auto backends = TestDb::backends();
    for (const QString &backend : backends) {
        auto row = [&](const char *title, const QString &login, const QString &menu, const QString &expected) {
            QTest::addRow("%s %s", qPrintable(backend), title) << backend << login << menu << expected;
        };
        row("one row", QStringLiteral("ann"), QStringLiteral("sales"), QStringLiteral("Ann Lee|101101"));
        // 王小明 is in group 2, whose sales row has only printop set, giving "000010".
        row("chinese login", QStringLiteral("王小明"), QStringLiteral("sales"), QStringLiteral("小明|000010"));
        row("add right only", QStringLiteral("王小明"), QStringLiteral("orders"), QStringLiteral("小明|100000"));
        // With no matching row, even the username stays empty: the whole result keeps its default
        // values.
        row("no row", QStringLiteral("ann"), QStringLiteral("orders"), QStringLiteral("|000000"));
        // Two matching rows count as none, so the result is the same as with no row.
        row("two rows give nothing", QStringLiteral("ann"), QStringLiteral("dup"), QStringLiteral("|000000"));
        row("unknown user", QStringLiteral("bob"), QStringLiteral("sales"), QStringLiteral("|000000"));
        // Logins and menu entries made of quote characters must match no row and give the default
        // result. Any rights returned here would mean the text had changed the query.
        row("quote trick as login", QStringLiteral("' or '1'='1"), QStringLiteral("sales"), QStringLiteral("|000000"));
        row("quote trick as entry", QStringLiteral("ann"), QStringLiteral("x' or '1'='1"), QStringLiteral("|000000"));
    }
}

void TestRights::loadrights()
{
    QFETCH(QString, backend);
    QFETCH(QString, login);
    QFETCH(QString, menu);
    QFETCH(QString, expected);
    // The data module's connection is opened on the row's backend before the fixture creates and
    // fills the tables on it.
    m_db.open(*DataModule1->data_con, backend);
    TestDb::runScript(*DataModule1->data_con, QString::fromUtf8(fixture));

    // The leading :: calls the global loadrights rather than this test slot of the same name.
    QCOMPARE(rightsText(::loadrights(login, menu)), expected);
    // The shared query is reused: a second call replaces the first one's rows.
    QCOMPARE(rightsText(::loadrights(QStringLiteral("ann"), QStringLiteral("sales"))),
             QStringLiteral("Ann Lee|101101"));
}

void TestRights::applyRights_data()
{
    QTest::addColumn<bool>("withAuditing");
    QTest::newRow("single-table form") << false;
    QTest::newRow("master-detail form") << true;
}

void TestRights::applyRights()
{
    QFETCH(bool, withAuditing);
    QWidget form;
    // The object names are the ones applyRights is checked against; the print control is an action
    // rather than a button, and its own enabled state is checked.
    auto *bar = new QToolBar(&form);
    QStringList names = {QStringLiteral("newadd"), QStringLiteral("modify"), QStringLiteral("del"),
                         QStringLiteral("auditingb")};
    for (const QString &name : names) {
        auto *button = new QToolButton(bar);
        button->setObjectName(name);
        bar->addWidget(button);
    }
    auto *print = bar->addAction(QStringLiteral("列印")); // the print button as an action
    print->setObjectName(QStringLiteral("Tool_print"));

    // Only newaddop and auditing are set. The other flags keep their defaults, and the checks
    // below expect those defaults to disable modify, del and print.
    Tsyspo rights;
    rights.newaddop = true;
    rights.auditing = true;
    ::applyRights(&form, rights, withAuditing);
    auto enabled = [&](const char *name) { return form.findChild<QWidget *>(QLatin1String(name))->isEnabled(); };
    QVERIFY(enabled("newadd"));
    QVERIFY(!enabled("modify"));
    QVERIFY(!enabled("del"));
    QVERIFY(!print->isEnabled());
    QVERIFY(enabled("auditingb"));

    rights.auditing = false;
    ::applyRights(&form, rights, withAuditing);
    // With withAuditing false, auditingb keeps the state the first call gave it, which is enabled.
    // With it true, the button follows rights.auditing and is now disabled.
    QCOMPARE(enabled("auditingb"), !withAuditing); // only the master-detail form governs it
}

void TestRights::loginFile()
{
    // info.ini lives beside the program: keep whatever a developer had there.
    QFile file(infoIniPath());
    // Any existing info.ini is read and removed, so readlogin starts with no file at all.
    QByteArray saved;
    const bool existed = file.exists();
    if (existed) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        saved = file.readAll();
        file.close();
        QVERIFY(file.remove());
    }
    // The guard runs on every exit from the test, including a failed check that returns early, and
    // writes back the saved bytes when a file existed.
    auto restore = qScopeGuard([&] {
        QFile::remove(infoIniPath());
        if (existed) {
            QFile back(infoIniPath());
            if (back.open(QIODevice::WriteOnly))
                back.write(saved);
        }
    });

    // No file gives an empty login.
    QCOMPARE(readlogin(), QString());

    // A file written by hand (UTF-8) with a section of someone else's.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Raw UTF-8 bytes, with the login in [user] placed after a section that writelogin must keep.
    file.write("[other]\nkeep=1\n\n[user]\nlogin=\xe9\x99\xb3\xe5\xa4\xa7\xe6\x96\x87\n");
    file.close();
    QCOMPARE(readlogin(), QStringLiteral("陳大文"));

    // Writing the login rewrites the file. The other section must survive, a password key is
    // written, and the fixture's password text must not appear.
    writelogin(QStringLiteral("王小明"));
    QCOMPARE(readlogin(), QStringLiteral("王小明"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    QVERIFY(text.contains(QStringLiteral("keep=1")));
    QVERIFY(text.contains(QStringLiteral("password=")));
    QVERIFY(!text.contains(QStringLiteral("pw")));
}

// Runs this class through QTest::qExec with the given arguments and returns its result, which is
// zero when every test passes.
int runRightsTests(int argc, char **argv)
{
    TestRights test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rights.moc"
