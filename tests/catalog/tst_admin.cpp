// tavren-admin: its commands through AdminTool, and the built program's exit statuses.
#include "adminrun.h"
#include "connection.h"
#include "connectionstore.h"
#include "testdb.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

QString sqlite(const QString &file)
{
    return QStringLiteral("Provider=SQLite;Data Source=") + file;
}

} // namespace

class TestAdmin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void usageErrors_data();
    void usageErrors();
    void initRefusesExistingCatalog_data() { addBackendRows(); }
    void initRefusesExistingCatalog();
    void demoThenCheck_data() { addBackendRows(); }
    void demoThenCheck();
    void checkReportsFaultsLineByLine();
    void checkDoesNotCreateMissingFile();
    void storedConnectionIsTheDefault();
    void program_data();
    void program();
    void programKeepsStoredStringExactly();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAdmin::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("TAVREN_REGISTRY", m_dir->filePath(QStringLiteral("registry.ini")).toUtf8());
}

void TestAdmin::cleanup()
{
    qunsetenv("TAVREN_REGISTRY");
    m_dir.reset();
}

void TestAdmin::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("用法");
    QTest::newRow("nothing") << QStringList{} << 2 << QStringLiteral("用法");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << 2 << QStringLiteral("frobnicate");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("init"), QStringLiteral("--quick")} << 2 << QStringLiteral("--quick");
    QTest::newRow("connection without value") << QStringList{QStringLiteral("init"), QStringLiteral("--connection")} << 2
                                              << QStringLiteral("--connection");
    QTest::newRow("no connection stored") << QStringList{QStringLiteral("check")} << 2 << QStringLiteral("set-connection");
    QTest::newRow("unknown provider") << QStringList{QStringLiteral("init"), QStringLiteral("--connection"), QStringLiteral("Provider=Jet;Data Source=x")}
                                      << 2 << QStringLiteral("Jet");
    QTest::newRow("set-connection without string") << QStringList{QStringLiteral("set-connection")} << 2 << QStringLiteral("set-connection");
    QTest::newRow("show-connection with extra") << QStringList{QStringLiteral("show-connection"), QStringLiteral("x")} << 2 << QStringLiteral("x");
    QTest::newRow("nothing stored") << QStringList{QStringLiteral("show-connection")} << 1 << QStringLiteral("尚未儲存");
}

void TestAdmin::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    const AdminRun r = admin(arguments);
    QCOMPARE(r.status, status);
    QVERIFY2((r.out + r.err).contains(message), qPrintable(r.out + r.err));
}

void TestAdmin::initRefusesExistingCatalog()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    const QString text = db.open(c, backend);
    // A new PostgreSQL database has no schema dbo: init makes it.
    if (backend == QLatin1String("postgres"))
        c.execute(QStringLiteral("DROP SCHEMA dbo CASCADE"));
    c.close();

    QCOMPARE(admin({QStringLiteral("init"), QStringLiteral("--connection"), text}).status, 0);
    const AdminRun again = admin({QStringLiteral("init"), QStringLiteral("--connection"), text});
    QCOMPARE(again.status, 1);
    QVERIFY2(again.err.contains(QStringLiteral("--force")), qPrintable(again.err));
    QCOMPARE(admin({QStringLiteral("init"), QStringLiteral("--force"), QStringLiteral("--connection=") + text}).status, 0);
    QCOMPARE(admin({QStringLiteral("check"), QStringLiteral("--connection"), text}).status, 0);
}

void TestAdmin::demoThenCheck()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    const QString text = db.open(c, backend);
    c.close();

    const AdminRun demo = admin({QStringLiteral("demo"), QStringLiteral("--connection"), text});
    QVERIFY2(demo.status == 0, qPrintable(demo.err));
    QVERIFY(demo.out.contains(QStringLiteral("clerk/clerk")));
    const AdminRun check = admin({QStringLiteral("check"), QStringLiteral("--connection"), text});
    QVERIFY2(check.status == 0, qPrintable(check.out));
    QCOMPARE(check.out, QString());
    // A second demo would destroy the first one's data: refused.
    QCOMPARE(admin({QStringLiteral("demo"), QStringLiteral("--connection"), text}).status, 1);
}

void TestAdmin::checkReportsFaultsLineByLine()
{
    const QString file = m_dir->filePath(QStringLiteral("broken.sqlite"));
    QCOMPARE(admin({QStringLiteral("init"), QStringLiteral("--connection"), sqlite(file)}).status, 0);
    {
        Connection c;
        c.setConnectionString(sqlite(file));
        c.open();
        c.execute(QStringLiteral("DROP TABLE sys_data"));
        c.execute(QStringLiteral("INSERT INTO sys_menuitem (menu_name, parent_menu, tag, form_type) VALUES ('a-b', 'nowhere', 1, 'Tf_about')"));
    }
    const AdminRun r = admin({QStringLiteral("check"), QStringLiteral("--connection"), sqlite(file)});
    QCOMPARE(r.status, 1);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(r.out.contains(QStringLiteral("sys_data")));
    QVERIFY(r.out.contains(QStringLiteral("a-b")));
    QVERIFY(r.out.contains(QStringLiteral("nowhere")));
    QVERIFY(r.err.contains(QStringLiteral("3")));
}

void TestAdmin::checkDoesNotCreateMissingFile()
{
    const QString file = m_dir->filePath(QStringLiteral("absent.sqlite"));
    const AdminRun r = admin({QStringLiteral("check"), QStringLiteral("--connection"), sqlite(file)});
    QCOMPARE(r.status, 2);
    QVERIFY(!QFile::exists(file));
    // demo creates the file and its folder.
    const QString nested = m_dir->filePath(QStringLiteral("var/data/demo.sqlite"));
    QCOMPARE(admin({QStringLiteral("demo"), QStringLiteral("--connection"), sqlite(nested)}).status, 0);
    QVERIFY(QFile::exists(nested));
}

void TestAdmin::storedConnectionIsTheDefault()
{
    const QString file = m_dir->filePath(QStringLiteral("stored.sqlite"));
    QCOMPARE(admin({QStringLiteral("set-connection"), sqlite(file)}).status, 0);
    QCOMPARE(admin({QStringLiteral("init")}).status, 0);
    QVERIFY(QFile::exists(file));
    QCOMPARE(admin({QStringLiteral("check")}).status, 0);
    QCOMPARE(admin({QStringLiteral("clear-connection")}).status, 0);
    QCOMPARE(ConnectionStore::read(), QString());
    QCOMPARE(admin({QStringLiteral("check")}).status, 2);
}

void TestAdmin::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    const QString demo = sqlite(QStringLiteral("%DIR%/demo.sqlite"));
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0;
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << 2;
    QTest::newRow("check of a missing file") << QStringList{QStringLiteral("check"), QStringLiteral("--connection"), demo} << 2;
    QTest::newRow("demo") << QStringList{QStringLiteral("demo"), QStringLiteral("--connection"), demo} << 0;
    QTest::newRow("check of a file without catalog")
        << QStringList{QStringLiteral("check"), QStringLiteral("--connection"), sqlite(QStringLiteral("%DIR%/empty.sqlite"))} << 1;
    QTest::newRow("unreachable server")
        << QStringList{QStringLiteral("check"), QStringLiteral("--connection"),
                       QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1:1;Initial Catalog=x;User ID=x;Password=x")}
        << 2;
}

void TestAdmin::program()
{
#ifndef TAVREN_ADMIN_EXE
    QSKIP("tavren-admin is not built");
#else
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    // An existing empty SQLite file: a database without any catalog table.
    QFile empty(m_dir->filePath(QStringLiteral("empty.sqlite")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    for (QString &a : arguments)
        a.replace(QStringLiteral("%DIR%"), m_dir->path());

    QProcess p;
    p.start(QStringLiteral(TAVREN_ADMIN_EXE), arguments);
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == status, p.readAllStandardError().constData());
    if (arguments.value(0) == QLatin1String("demo")) {
        // The demo database the program made is clean by the program's own check.
        QProcess check;
        check.start(QStringLiteral(TAVREN_ADMIN_EXE), {QStringLiteral("check"), QStringLiteral("--connection"), arguments.at(2)});
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(check.exitCode(), 0);
        QCOMPARE(check.readAllStandardOutput(), QByteArray());
    }
#endif
}

void TestAdmin::programKeepsStoredStringExactly()
{
#ifndef TAVREN_ADMIN_EXE
    QSKIP("tavren-admin is not built");
#else
    const QString value = QStringLiteral("Provider=SQLOLEDB.1;Password=密碼;Persist Security Info=True;User ID=sa;"
                                         "Initial Catalog=會計;Data Source=srv;Tag with column collation when possible=False ");
    auto run = [](const QStringList &arguments, QByteArray *out) {
        QProcess p;
        p.start(QStringLiteral(TAVREN_ADMIN_EXE), arguments);
        p.waitForFinished(30000);
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    QByteArray out;
    QCOMPARE(run({QStringLiteral("show-connection")}, &out), 1);
    QCOMPARE(out, QByteArray());
    QCOMPARE(run({QStringLiteral("set-connection"), value}, nullptr), 0);
    QCOMPARE(run({QStringLiteral("show-connection")}, &out), 0);
    QCOMPARE(QString::fromUtf8(out), value + QLatin1Char('\n'));
    // The client reads the same store.
    QCOMPARE(ConnectionStore::read(), value);
    QCOMPARE(run({QStringLiteral("clear-connection")}, nullptr), 0);
    QCOMPARE(run({QStringLiteral("show-connection")}, &out), 1);
    QCOMPARE(out, QByteArray());
#endif
}

QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
