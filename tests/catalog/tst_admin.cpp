// tavren-admin: its commands through AdminTool, and the built program's exit statuses.
#include "adminrun.h"
#include "sql/connection.h"
#include "sql/connectionstore.h"
#include "sql/connectionstring.h"
#include "catalog/tools/passwordsource.h"
#include "testdb.h"

#include <QDir>
#include <QProcessEnvironment>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

// These declarations let addColumn and QFETCH carry the two PasswordSource enums in data rows.
Q_DECLARE_METATYPE(PasswordSource::Request)
Q_DECLARE_METATYPE(PasswordSource::Origin)

namespace {

// Builds the SQLite connection string that the admin tool is given for a file in the temporary
// folder.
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
    void passwordSources_data();
    void passwordSources();
    void passwordNotOnCommandLine_data();
    void passwordNotOnCommandLine();
    void systemFileReadableByGroup_data();
    void systemFileReadableByGroup();

private:
    // This folder is made again for each test and each row by init() and removed by cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Points TAVREN_REGISTRY at a file in a new temporary folder. Each test therefore starts with
// nothing stored, as the "no connection stored" and "nothing stored" rows expect. Child processes
// inherit the variable too.
void TestAdmin::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("TAVREN_REGISTRY", m_dir->filePath(QStringLiteral("registry.ini")).toUtf8());
}

// The variable is unset before the folder is removed, so nothing goes on pointing at a deleted
// file.
void TestAdmin::cleanup()
{
    qunsetenv("TAVREN_REGISTRY");
    m_dir.reset();
}

// The status column expects 0 for help, 2 for usage errors and 1 when show-connection finds
// nothing stored. The message column is a text searched for in stdout and stderr together.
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
    // A password given as an option's value is refused; the message must speak of ps, where
    // command lines are visible.
    QTest::newRow("password as an option's value")
        << QStringList{QStringLiteral("check"), QStringLiteral("--password=secret")} << 2 << QStringLiteral("ps");
    QTest::newRow("password for a command without connection")
        << QStringList{QStringLiteral("show-connection"), QStringLiteral("--password")} << 2 << QStringLiteral("--password");
    QTest::newRow("help names the risk") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("ps 看到");
}

// Runs the tool in this process through admin(); on a missing message, the whole output is
// printed.
void TestAdmin::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    const AdminRun r = admin(arguments);
    QCOMPARE(r.status, status);
    QVERIFY2((r.out + r.err).contains(message), qPrintable(r.out + r.err));
}

// A first init on an empty database succeeds. A second is refused with status 1 and a hint at
// --force. The forced run, using the joined --connection= form, succeeds, and check then finds the
// catalog whole.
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

// demo must print the clerk/clerk login. check must exit 0 and print nothing, since any output
// line is a fault.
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

// Builds a catalog, then breaks it in two ways: it drops sys_data and adds a menu row whose parent
// 'nowhere' does not exist. check must exit 1 with exactly three non-empty stdout lines naming
// these, and its stderr must contain the count 3.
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

// check on an absent file must exit 2 and leave no file behind. demo, by contrast, makes the file
// and the folders var/data above it.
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

// Commands without --connection use the stored string. After clear-connection the store reads
// empty, and check falls back to status 2, as with nothing stored.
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

// Data functions run before init() makes the row's folder, so its path cannot be in the rows. The
// %DIR% placeholder is replaced in program() instead.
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
    // Port 1 on the local host refuses the connection. An unreachable server gets status 2, like a
    // missing file, and not 1 like a faulty catalog.
    QTest::newRow("unreachable server")
        << QStringList{QStringLiteral("check"), QStringLiteral("--connection"),
                       QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1:1;Initial Catalog=x;User ID=x;Password=x")}
        << 2;
}

// Runs the built program as a separate process, so the statuses below pass through its main. An
// empty file is made for every row: "file without catalog" then sees an existing database (status
// 1), while "missing file" sees none (status 2).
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
    // After demo, arguments.at(2) is the substituted connection string, which is handed to a
    // second run of check.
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

// The stored value has non-ASCII text, keys containing spaces and a trailing space.
// show-connection must print it unchanged plus one newline, and the client's ConnectionStore::read
// must see the same text. The child processes share init()'s temporary store through the inherited
// TAVREN_REGISTRY.
void TestAdmin::programKeepsStoredStringExactly()
{
#ifndef TAVREN_ADMIN_EXE
    QSKIP("tavren-admin is not built");
#else
    const QString value = QStringLiteral("Provider=SQLOLEDB.1;Password=密碼;Persist Security Info=True;User ID=sa;"
                                         "Initial Catalog=會計;Data Source=srv;Tag with column collation when possible=False ");
    // Gives the exit code after waiting up to 30 seconds, and fills out with stdout when it is
    // given.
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

// A null QString means an absent source or, in the password column, an expected error. An empty
// but non-null string means an empty value. The rows rank the sources: a requested standard input,
// then TAVREN_PASSWORD if non-empty, then the string's own Password.
void TestAdmin::passwordSources_data()
{
    using R = PasswordSource::Request;
    using O = PasswordSource::Origin;
    QTest::addColumn<R>("request");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("standardInput");  // null: end of input
    QTest::addColumn<QString>("terminal");       // null: no terminal
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("password");       // null: an error
    QTest::addColumn<O>("origin");
    const QString bare = QStringLiteral("Provider=PostgreSQL;Data Source=h;User ID=erp");
    const QString stored = bare + QStringLiteral(";Password=stored");
    const QString none;
    // Nothing given leaves an empty password with origin None, so the client can fall back on
    // other means. QString(u""_s) is non-null, so this row is checked and not taken as an error.
    QTest::newRow("nothing: peer or .pgpass") << R::None << none << none << none << bare << QString(u""_s) << O::None;
    QTest::newRow("the string's own") << R::None << none << none << none << stored << u"stored"_s << O::ConnectionString;
    QTest::newRow("environment over the string") << R::None << u"env"_s << none << none << stored << u"env"_s << O::Environment;
    QTest::newRow("empty environment is unset") << R::None << u""_s << none << none << stored << u"stored"_s << O::ConnectionString;
    QTest::newRow("standard input over everything")
        << R::StandardInput << u"env"_s << u"p;w=\"d 密"_s << none << stored << u"p;w=\"d 密"_s << O::StandardInput;
    QTest::newRow("standard input: an empty line") << R::StandardInput << none << u""_s << none << bare << u""_s << O::StandardInput;
    QTest::newRow("standard input: nothing") << R::StandardInput << u"env"_s << none << none << stored << none << O::None;
    QTest::newRow("terminal") << R::Terminal << u"env"_s << none << u"typed"_s << bare << u"typed"_s << O::Terminal;
    QTest::newRow("terminal: none there") << R::Terminal << u"env"_s << u"line"_s << none << stored << none << O::None;
}

void TestAdmin::passwordSources()
{
    QFETCH(PasswordSource::Request, request);
    QFETCH(QString, environment);
    QFETCH(QString, standardInput);
    QFETCH(QString, terminal);
    QFETCH(QString, connection);
    QFETCH(QString, password);
    QFETCH(PasswordSource::Origin, origin);
    QString asked;
    // The three readers stand in for the environment, standard input and the terminal. The
    // terminal reader records its prompt so the test can check that it names the user.
    PasswordSource::Readers readers{
        [&] { return environment; },
        [&]() -> std::optional<QString> { return standardInput.isNull() ? std::nullopt : std::optional(standardInput); },
        [&](const QString &prompt) -> std::optional<QString> {
            asked = prompt;
            return terminal.isNull() ? std::nullopt : std::optional(terminal);
        }};
    const PasswordSource::Result r = PasswordSource::apply(connection, request, readers);
    // For a null expected password, only a non-empty error is checked.
    if (password.isNull()) {
        QVERIFY(!r.error.isEmpty());
        return;
    }
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.origin, origin);
    // The result is parsed again to check that the password was put in and User ID kept.
    const ConnectionString result = ConnectionString::parse(r.connectionString);
    QCOMPARE(result.value(QStringLiteral("Password")), password);
    QCOMPARE(result.value(QStringLiteral("User ID")), QStringLiteral("erp"));
    if (request == PasswordSource::Request::Terminal)
        QVERIFY2(asked.contains(QStringLiteral("erp")), qPrintable(asked));
}

// Each backend is run twice: once with the password read from standard input, once from
// TAVREN_PASSWORD.
void TestAdmin::passwordNotOnCommandLine_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("fromStandardInput");
    for (const QString &backend : TestDb::backends()) {
        QTest::newRow(qPrintable(backend + QStringLiteral(", standard input"))) << backend << true;
        QTest::newRow(qPrintable(backend + QStringLiteral(", TAVREN_PASSWORD"))) << backend << false;
    }
}

// Needs Linux's /proc/<pid>/cmdline to read the running program's own command line. demo first
// builds a catalog so that check exits 0.
void TestAdmin::passwordNotOnCommandLine()
{
#if !defined(TAVREN_ADMIN_EXE) || !defined(Q_OS_LINUX)
    QSKIP("needs the built tavren-admin and /proc");
#else
    QFETCH(QString, backend);
    QFETCH(bool, fromStandardInput);
    TestDb db;
    QString text;
    {
        Connection c;
        text = db.open(c, backend);
    }
    QCOMPARE(admin({QStringLiteral("demo"), QStringLiteral("--connection"), text}).status, 0);
    const QString secret = QStringLiteral("s3cret-不給看");
    // A password typed on the command line anyway is blanked as soon as the
    // program has read it; the real one comes from stdin or the environment.
    const QString typed = QStringLiteral("typed-on-the-line");
    // This password is put on the command line on purpose; it must be blanked and then overridden.
    ConnectionString withTyped = ConnectionString::parse(text);
    withTyped.setValue(QStringLiteral("Password"), typed);

    auto cmdline = [](qint64 pid) {
        // cmdline separates arguments with NUL characters; they stay in the QString, and contains
        // still finds the text.
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    };
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!fromStandardInput)
        env.insert(QStringLiteral("TAVREN_PASSWORD"), secret);
    p.setProcessEnvironment(env);
    QStringList arguments{QStringLiteral("check"), QStringLiteral("--connection"), withTyped.toString()};
    if (fromStandardInput)
        arguments << QStringLiteral("--password") << QStringLiteral("-");
    p.start(QStringLiteral(TAVREN_ADMIN_EXE), arguments);
    QVERIFY(p.waitForStarted());
    QString seen;
    // With standard input, the program blocks on the line, and QTRY_VERIFY polls until the
    // asterisks appear. The typed password must then be gone and replaced by as many asterisks as
    // it has characters (17 here). With the environment there is no such pause, so only the
    // secret's absence is checked.
    if (fromStandardInput) {
        // The program waits for the line: look at its command line meanwhile.
        QTRY_VERIFY(cmdline(p.processId()).contains(QStringLiteral("****")));
        seen = cmdline(p.processId());
        p.write(secret.toUtf8() + "\n");
        p.closeWriteChannel();
    } else {
        p.closeWriteChannel();
        seen = cmdline(p.processId());
    }
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == 0, qPrintable(err));
    QVERIFY(!seen.contains(secret));
    if (fromStandardInput) {
        QVERIFY2(!seen.contains(typed), qPrintable(seen));
        QVERIFY2(seen.contains(QStringLiteral("Password=") + QString(typed.size(), QLatin1Char('*'))), qPrintable(seen));
    }
    // Overridden, the typed one is no news; kept, it would be warned about.
    QVERIFY2(!err.contains(PasswordSource::commandLineWarning()), qPrintable(err));

    // set-connection stores the password read that way, never from the line.
    QProcess store;
    store.setProcessEnvironment(env);
    // This time the string holds no password, and standard input is asked for with the joined
    // --password=- form. The stored string must then hold the secret.
    arguments = QStringList{QStringLiteral("set-connection"), text};
    if (fromStandardInput)
        arguments << QStringLiteral("--password=-");
    store.start(QStringLiteral(TAVREN_ADMIN_EXE), arguments);
    QVERIFY(store.waitForStarted());
    if (fromStandardInput)
        store.write(secret.toUtf8() + "\n");
    store.closeWriteChannel();
    QVERIFY(store.waitForFinished(30000));
    QVERIFY2(store.exitCode() == 0, store.readAllStandardError().constData());
    QCOMPARE(ConnectionString::parse(ConnectionStore::read()).value(QStringLiteral("Password")), secret);
#endif
}

// Both a loose and a strict umask must lead to the same modes, so the program sets them itself.
void TestAdmin::systemFileReadableByGroup_data()
{
    QTest::addColumn<int>("umask");
    QTest::newRow("umask 022") << 022;
    QTest::newRow("umask 077") << 077;
}

// Runs only as root, since only root writes the system file and adds groups. The pid in the group
// name keeps it apart from real groups and other runs.
void TestAdmin::systemFileReadableByGroup()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are Unix's");
#else
    if (geteuid() != 0)
        QSKIP("only root writes the system file and creates groups");
    QFETCH(int, umask);
    // A group of the test's own, made by set-connection as the package's
    // postinst makes "tavren", and removed again.
    const QByteArray group = "tavrentest" + QByteArray::number(getpid());
    // Unsetting TAVREN_REGISTRY leaves the --system store as the target, at the path given by
    // TAVREN_SYSTEM_REGISTRY.
    qunsetenv("TAVREN_REGISTRY");
    const QString path = m_dir->filePath(QStringLiteral("etc/registry.ini"));
    qputenv("TAVREN_SYSTEM_REGISTRY", path.toUtf8());
    qputenv("TAVREN_SYSTEM_GROUP", group);
    qputenv("TAVREN_PASSWORD", "secret");
    // The QFETCH variable umask hides the function of that name, hence the global scope.
    const mode_t old = ::umask(mode_t(umask));
    const AdminRun withPassword = admin({QStringLiteral("set-connection"), QStringLiteral("--system"),
                                         QStringLiteral("Provider=PostgreSQL;Data Source=h;User ID=u")});
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Copies the first run's stat before the second run writes the same file again.
    const struct stat secretFile = st;
    const struct group *made = getgrnam(group.constData());
    const gid_t gid = made ? made->gr_gid : gid_t(-1);
    // The umask, variables and group are put back before any check, because a failing QVERIFY
    // returns and would leave them in place.
    qunsetenv("TAVREN_PASSWORD");
    const AdminRun plain = admin({QStringLiteral("set-connection"), QStringLiteral("--system"),
                                  QStringLiteral("Provider=PostgreSQL;Data Source=h;User ID=u")});
    ::stat(QFile::encodeName(path).constData(), &st);
    ::umask(old);
    qunsetenv("TAVREN_SYSTEM_GROUP");
    qunsetenv("TAVREN_SYSTEM_REGISTRY");
    if (made)
        QProcess::execute(QStringLiteral("groupdel"), {QString::fromLatin1(group)});

    // With a password, the file must be 0640 root-owned with the new group, and stderr must name
    // the group and adduser. Without one, it must be 0644.
    QVERIFY2(withPassword.status == 0, qPrintable(withPassword.err));
    QVERIFY2(made, "set-connection --system did not create the group");
    QVERIFY2(withPassword.err.contains(QString::fromLatin1(group)) && withPassword.err.contains(QStringLiteral("adduser")),
             qPrintable(withPassword.err));
    QCOMPARE(secretFile.st_mode & 07777, mode_t(0640));
    QCOMPARE(secretFile.st_uid, uid_t(0));
    QCOMPARE(secretFile.st_gid, gid);
    QVERIFY2(plain.status == 0, qPrintable(plain.err));
    QCOMPARE(st.st_mode & 07777, mode_t(0644));
#endif
}

// Builds main with a QCoreApplication, as nothing here shows a window.
QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
