// The store of the connection string: exact round trips and empty reads.
#include "sql/connectionstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

/// The string the setup dialog builds: it ends in a blank. Chinese text,
/// separators that settings files treat specially, quotes and backslashes
/// must all come back unchanged.
QString dialogString()
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=密碼,a=b\"c\\d;Persist Security Info=True;User ID=會計;"
                          "Initial Catalog=公司;Data Source=server\\SQLEXPRESS,1433;Use Procedure for Prepare=1;"
                          "Auto Translate=True;Packet Size=4096;Workstation ID=TAVREN;Use Encryption for Data=False;"
                          "Tag with column collation when possible=False ");
}

} // namespace

class TestConnectionStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void roundTripsExactly_data();
    void roundTripsExactly();
    void missingValueReadsEmpty();
    void unreadableStoreReadsEmpty();
    void unwritableStoreSaysSo();
    void clearRemovesOnlyTheValue();
    void handWrittenValueReadWhole_data();
    void handWrittenValueReadWhole();
    void userFileBeforeSystemFile();
    void ownFileIsPrivate_data();
    void ownFileIsPrivate();
    void systemFileAccess_data();
    void systemFileAccess();

private:
    // Paths built here are only valid between init and cleanup, while m_dir exists.
    QString file(const QString &name) const { return m_dir->filePath(name); }
    // The folder is recreated for each test and each data row, and deleting it removes every file
    // the test wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestConnectionStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Qt Test calls init before every data row, so each row starts with no store file. Tests that
    // need another location overwrite the variable themselves.
    qputenv("TAVREN_REGISTRY", file(QStringLiteral("registry.ini")).toUtf8());
}

void TestConnectionStore::cleanup()
{
    // Tests that point the variable elsewhere rely on this reset. The system registry variable is
    // not touched here, so the tests that set it unset it themselves.
    qunsetenv("TAVREN_REGISTRY");
    m_dir.reset();
}

void TestConnectionStore::roundTripsExactly_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("setup dialog string") << dialogString();
    QTest::newRow("sqlite path with blanks") << QStringLiteral("Provider=SQLite;Data Source=/home/使用者/my data/demo.sqlite");
    // Each row holds something an INI reader would alter: outer blanks it trims, a leading
    // semicolon it takes as a comment, an @Variant( prefix it parses, or a value of blanks only.
    QTest::newRow("leading and trailing blanks") << QStringLiteral("  Provider=SQLite;Data Source=x  ");
    QTest::newRow("semicolon comment marker") << QStringLiteral("; Provider=SQLite # not a comment");
    QTest::newRow("settings escape markers") << QStringLiteral("@Variant(x) Password=a,b;Data Source=h\\i ");
    QTest::newRow("blanks only") << QStringLiteral("   ");
    QTest::newRow("equals and semicolons inside a value") << QStringLiteral("Password=\"x=1;y=2\";Data Source=伺服器 ");
}

void TestConnectionStore::roundTripsExactly()
{
    QFETCH(QString, value);
    QVERIFY(ConnectionStore::write(value));
    QCOMPARE(ConnectionStore::read(), value);

    // Read back from the file alone, as another program would after a restart.
    QFile f(file(QStringLiteral("registry.ini")));
    QVERIFY(f.exists());
    // location() is expected to name the file actually written.
    QVERIFY(ConnectionStore::location().contains(f.fileName()));
    // Switching to a copy of the file makes the second read depend on the bytes on disk, not on
    // anything the store kept from the write.
    qputenv("TAVREN_REGISTRY", file(QStringLiteral("copy.ini")).toUtf8());
    QVERIFY(f.copy(file(QStringLiteral("copy.ini"))));
    QCOMPARE(ConnectionStore::read(), value);
}

void TestConnectionStore::missingValueReadsEmpty()
{
    // No file at all.
    QCOMPARE(ConnectionStore::read(), QString());
    // A file without the value.
    QFile f(file(QStringLiteral("registry.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[other]\nkey=value\n");
    f.close();
    // A file that has other sections but lacks the value must read the same as no file: an empty
    // string.
    QCOMPARE(ConnectionStore::read(), QString());
}

void TestConnectionStore::unreadableStoreReadsEmpty()
{
    // A folder where the file should be, and a file full of noise.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("registry.ini")));
    // A directory cannot be read as a settings file. read must still answer empty rather than
    // fail.
    QCOMPARE(ConnectionStore::read(), QString());
    qputenv("TAVREN_REGISTRY", file(QStringLiteral("noise.ini")).toUtf8());
    QFile f(file(QStringLiteral("noise.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\x00\x01\xff[[[=\n\x80\x81");
    f.close();
    QCOMPARE(ConnectionStore::read(), QString());
}

void TestConnectionStore::unwritableStoreSaysSo()
{
    // The file's folder cannot exist: its parent is a regular file.
    QFile blocker(file(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Creating blocker/sub fails because blocker is a regular file. So write must return false,
    // and nothing readable may be left behind.
    qputenv("TAVREN_REGISTRY", file(QStringLiteral("blocker/sub/registry.ini")).toUtf8());
    QVERIFY(!ConnectionStore::write(QStringLiteral("Provider=SQLite;Data Source=x")));
    QCOMPARE(ConnectionStore::read(), QString());
}

void TestConnectionStore::clearRemovesOnlyTheValue()
{
    QFile f(file(QStringLiteral("registry.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[other]\nkey=value\n");
    f.close();
    // The store shares its file with other sections. clear must drop only its own value, so the
    // key=value line written first has to survive.
    QVERIFY(ConnectionStore::write(dialogString()));
    QVERIFY(ConnectionStore::clear());
    QCOMPARE(ConnectionStore::read(), QString());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("key=value"));
    // Clearing an empty store is no error.
    QVERIFY(ConnectionStore::clear());
}

void TestConnectionStore::handWrittenValueReadWhole_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    // Hand-written values are read as the whole text after the first equals sign. Semicolons,
    // commas and backslashes stay, and blanks around the key and value are trimmed. The key
    // matches in any case, and enclosing double quotes are removed while a blank inside them is
    // kept.
    QTest::newRow("semicolons") << QByteArray("datastring=Provider=SQLite;Data Source=/srv/公司/demo.sqlite")
                                << QStringLiteral("Provider=SQLite;Data Source=/srv/公司/demo.sqlite");
    QTest::newRow("blanks around, comma in a path")
        << QByteArray("datastring =  Provider=SQLite;Data Source=/srv/a,b.sqlite  ")
        << QStringLiteral("Provider=SQLite;Data Source=/srv/a,b.sqlite");
    QTest::newRow("backslashes kept") << QByteArray("DataString=Provider=SQLOLEDB.1;Data Source=srv\\SQLEXPRESS")
                                      << QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv\\SQLEXPRESS");
    QTest::newRow("quoted by hand") << QByteArray("datastring=\"Provider=SQLite;Data Source=x \"")
                                    << QStringLiteral("Provider=SQLite;Data Source=x ");
    QTest::newRow("no separator") << QByteArray("datastring=plain") << QStringLiteral("plain");
}

void TestConnectionStore::handWrittenValueReadWhole()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    QFile f(file(QStringLiteral("registry.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The same key in another section must not be taken.
    f.write("[other]\ndatastring=Provider=SQLite;Data Source=wrong\n[default]\n" + line + "\n");
    f.close();
    // The wrong value comes first in the file, so taking the first datastring key in any section
    // would fail this check.
    QCOMPARE(ConnectionStore::read(), expected);
}

void TestConnectionStore::userFileBeforeSystemFile()
{
#ifdef Q_OS_UNIX
    if (geteuid() == 0)
        QSKIP("root keeps the connection in the system file only (the package test covers a user)");
#endif
    qunsetenv("TAVREN_REGISTRY");
    // The config home is saved and restored at the end so the override does not reach later tests.
    // It places the user's own file under the temporary folder.
    const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", file(QStringLiteral("home")).toUtf8());
    qputenv("TAVREN_SYSTEM_REGISTRY", file(QStringLiteral("etc/registry.ini")).toUtf8());
    const QString system = QStringLiteral("Provider=SQLite;Data Source=/srv/shared.sqlite");
    const QString own = QStringLiteral("Provider=SQLite;Data Source=/home/me/own.sqlite");

    QVERIFY(ConnectionStore::write(system, ConnectionStore::Scope::System));
    QCOMPARE(ConnectionStore::read(), system);
    // A value in the user file wins over the system file. Clearing it brings the system value
    // back, so clear touches only the user scope.
    QVERIFY(ConnectionStore::write(own));
    QVERIFY(QFile::exists(file(QStringLiteral("home/tavren/registry.ini"))));
    QCOMPARE(ConnectionStore::read(), own);
    QVERIFY(ConnectionStore::clear());
    QCOMPARE(ConnectionStore::read(), system);

    qunsetenv("TAVREN_SYSTEM_REGISTRY");
    if (oldHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldHome);
}

void TestConnectionStore::ownFileIsPrivate_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<bool>("existing");
    // The rows mix strict and loose umasks with new and pre-existing world-readable files. Every
    // row expects 0600, so the store must set the mode itself rather than rely on the umask or
    // keep an older mode.
    QTest::newRow("umask 022, new file") << 022 << false;
    QTest::newRow("umask 022, file that was 0644") << 022 << true;
    QTest::newRow("umask 077, new file") << 077 << false;
    QTest::newRow("umask 002, file that was 0644") << 002 << true;
}

void TestConnectionStore::ownFileIsPrivate()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are Unix's");
#else
    QFETCH(int, umask);
    QFETCH(bool, existing);
    const QString path = file(QStringLiteral("registry.ini"));
    if (existing) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[other]\nkey=value\n");
        f.close();
        // The existing file starts group- and world-readable, so the test shows that write narrows
        // the mode.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    }
    // The umask is process-wide. It is restored before the first QVERIFY, because a failed check
    // returns at once and would otherwise leave the changed umask for later tests.
    const mode_t old = ::umask(mode_t(umask));
    // With and without a password, written and cleared: the file TAVREN_REGISTRY
    // names (as the user's own) stays the user's alone.
    const bool written = ConnectionStore::write(QStringLiteral("Provider=PostgreSQL;Data Source=h;User ID=u;Password=秘密"));
    struct stat st {};
    const bool stated = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    const mode_t afterPassword = st.st_mode & 07777;
    ConnectionStore::write(QStringLiteral("Provider=SQLite;Data Source=x"));
    ::stat(QFile::encodeName(path).constData(), &st);
    const mode_t afterPlain = st.st_mode & 07777;
    ConnectionStore::clear();
    ::stat(QFile::encodeName(path).constData(), &st);
    const mode_t afterClear = st.st_mode & 07777;
    ::umask(old);
    QVERIFY(written && stated);
    QCOMPARE(afterPassword, mode_t(0600));
    QCOMPARE(afterPlain, mode_t(0600));
    QCOMPARE(afterClear, mode_t(0600));
    // In the default scope, accessFor asks for 0600 with no group even when a password is present.
    // This matches the modes measured above.
    QCOMPARE(ConnectionStore::accessFor(QStringLiteral("Password=x")), (ConnectionStore::FileAccess{0600, QString()}));
#endif
}

void TestConnectionStore::systemFileAccess_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("grouped");
    // The system file becomes 0640 with the system group only when the value holds a non-empty
    // password, quoted or not, with the key in any case. Otherwise it is 0644 with no group.
    QTest::newRow("password") << QStringLiteral("Provider=PostgreSQL;Data Source=h;User ID=u;Password=s") << 0640 << true;
    QTest::newRow("quoted password") << QStringLiteral("Provider=SQLOLEDB.1;password=\"a;b\";User ID=sa") << 0640 << true;
    QTest::newRow("empty password") << QStringLiteral("Provider=PostgreSQL;Data Source=h;User ID=u;Password=") << 0644 << false;
    QTest::newRow("no password (.pgpass, peer)") << QStringLiteral("Provider=PostgreSQL;Data Source=h;User ID=u") << 0644 << false;
    QTest::newRow("SQLite file") << QStringLiteral("Provider=SQLite;Data Source=/srv/a.sqlite") << 0644 << false;
}

void TestConnectionStore::systemFileAccess()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are Unix's");
#else
    QFETCH(QString, value);
    QFETCH(int, mode);
    QFETCH(bool, grouped);
    qunsetenv("TAVREN_REGISTRY");
    const QString path = file(QStringLiteral("etc/registry.ini"));
    qputenv("TAVREN_SYSTEM_REGISTRY", path.toUtf8());
    QVERIFY(ConnectionStore::writesSystemFile(ConnectionStore::Scope::System));
    const ConnectionStore::FileAccess access = ConnectionStore::accessFor(value, ConnectionStore::Scope::System);
    QCOMPARE(access.mode, mode);
    QCOMPARE(access.group, grouped ? ConnectionStore::systemGroup() : QString());

    // Written by root, the file gets that mode, with the group when it
    // exists; without it (or written by another user, who cannot give it),
    // the file is root's alone: never readable by a group it was not meant for.
    if (geteuid() != 0) {
        qunsetenv("TAVREN_SYSTEM_REGISTRY");
        return;
    }
    const mode_t old = ::umask(022);
    // A group name that does not exist forces the fallback path.
    qputenv("TAVREN_SYSTEM_GROUP", "tavren-no-such-group");
    const bool written = ConnectionStore::write(value, ConnectionStore::Scope::System);
    ::umask(old);
    qunsetenv("TAVREN_SYSTEM_GROUP");
    qunsetenv("TAVREN_SYSTEM_REGISTRY");
    QVERIFY(written);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    // For a password row that asks for 0640 with the group, the missing group leaves 0600. A row
    // without a password keeps its 0644.
    QCOMPARE(st.st_mode & 07777, mode_t(grouped ? 0600 : mode));
    // The file must belong to root, the user that wrote it.
    QCOMPARE(st.st_uid, uid_t(0));
#endif
}

QTEST_GUILESS_MAIN(TestConnectionStore)
#include "tst_connectionstore.moc"
