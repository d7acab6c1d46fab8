// The store of the connection string: exact round trips and empty reads.
#include "connectionstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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

private:
    QString file(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestConnectionStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("TAVREN_REGISTRY", file(QStringLiteral("registry.ini")).toUtf8());
}

void TestConnectionStore::cleanup()
{
    qunsetenv("TAVREN_REGISTRY");
    m_dir.reset();
}

void TestConnectionStore::roundTripsExactly_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("setup dialog string") << dialogString();
    QTest::newRow("sqlite path with blanks") << QStringLiteral("Provider=SQLite;Data Source=/home/使用者/my data/demo.sqlite");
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
    QVERIFY(ConnectionStore::location().contains(f.fileName()));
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
    QCOMPARE(ConnectionStore::read(), QString());
}

void TestConnectionStore::unreadableStoreReadsEmpty()
{
    // A folder where the file should be, and a file full of noise.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("registry.ini")));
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
    QVERIFY(ConnectionStore::write(dialogString()));
    QVERIFY(ConnectionStore::clear());
    QCOMPARE(ConnectionStore::read(), QString());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("key=value"));
    // Clearing an empty store is no error.
    QVERIFY(ConnectionStore::clear());
}

QTEST_GUILESS_MAIN(TestConnectionStore)
#include "tst_connectionstore.moc"
