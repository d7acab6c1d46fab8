// The connection: the stored connection string, its mapping to Qt SQL drivers,
// failures, transactions, text round trips, the owner prefix, a lost connection,
// and the parameter refresh of stored procedures. SQL Server is checked at the
// level of the ODBC parameters only: no SQL Server runs here.

#include "sql/connection.h"
#include "sql/connectionstring.h"
#include "dataset/dataset.h"
#include "sql/procedurecall.h"
#include "sql/sqlserverdialect.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>

namespace {

/// The string the server-setup dialog stores, built the same way from its four fields.
QString setupString(const QString &server, const QString &database, const QString &user, const QString &password)
{
    // The pairs come out in a fixed order with Password second, no closing semicolon and a blank
    // after the last value; setupStringRoundTrip counts twelve pairs in this text and expects that
    // blank to survive parsing as part of the last value.
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + password + QStringLiteral(";Persist Security Info=True;")
         + QStringLiteral("User ID=") + user + QStringLiteral(";Initial Catalog=") + database
         + QStringLiteral(";Data Source=") + server
         + QStringLiteral(";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;Workstation ID=")
         + QStringLiteral("TAVREN-CLIENT")
         + QStringLiteral(";Use Encryption for Data=False;Tag with column collation when possible=False ");
}

// Row count of a table, or -1 when the query returns no row. The name goes through quoteName, so
// "dbo.orders" reaches each backend in the form that connection accepts, which ownerPrefix relies
// on.
int count(Connection &c, const QString &table)
{
    QSqlQuery q = c.execute(QStringLiteral("SELECT COUNT(*) FROM ") + c.quoteName(table));
    return q.next() ? q.value(0).toInt() : -1;
}

// Each enum value is used as a position in these two lists. The words therefore match only while
// the lists keep the declaration order of FieldType and Parameter::Direction. A numeric input
// named x comes out as "@x Decimal in".
QString paramText(const Parameter &p)
{
    static const char *const types[] = {"String", "Integer", "Float", "Decimal", "Boolean", "DateTime", "Date", "Binary"};
    static const char *const dirs[] = {"in", "out", "inout", "return"};
    return p.name + QLatin1Char(' ') + QLatin1String(types[int(p.type)]) + QLatin1Char(' ')
         + QLatin1String(dirs[int(p.direction)]);
}

// Joins the parameters with ", ". An empty list gives an empty string, which is what the "no
// parameters" row of procedureParameters expects.
QString describe(const QList<Parameter> &list)
{
    QStringList parts;
    for (const Parameter &p : list)
        parts << paramText(p);
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Each data function fills the rows for the slot of the same name without "_data". Slots whose
// data function calls addBackendRows get a "backend" column naming the database to open.
class TestConnection : public QObject
{
    Q_OBJECT
private slots:
    void setupStringRoundTrip_data();
    void setupStringRoundTrip();
    void quotedValues_data();
    void quotedValues();
    void passwordSpans_data();
    void passwordSpans();
    void mapToQt_data();
    void mapToQt();
    void unknownProvider();
    void openFailures_data();
    void openFailures();
    void transactions_data() { addBackendRows(); }
    void transactions();
    void chineseRoundTrip_data() { addBackendRows(); }
    void chineseRoundTrip();
    void ownerPrefix_data() { addBackendRows(); }
    void ownerPrefix();
    void lostConnection_data();
    void lostConnection();
    void procedureParameters_data();
    void procedureParameters();
    void procedureCalls();
    void procedureDatasets();
    void sqlServerCallText_data();
    void sqlServerCallText();
    void procedureErrors();

private:
    // Opens each test's connection on the backend named by its data row.
    TestDb m_db;
};

void TestConnection::setupStringRoundTrip_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "dbhost" << "test" << "sa" << "kwod";
    // Empty fields must still parse as twelve pairs and map to the ODBC driver.
    QTest::newRow("empty fields") << "" << "" << "" << "";
    // A backslash instance name, Chinese values and a password with leading and trailing blanks.
    // None of these may be trimmed or altered on the way through.
    QTest::newRow("instance and chinese") << "srv\\SQLEXPRESS" << "企業資料" << "使用者" << " pw with blanks ";
}

// The stored text is kept exactly, trailing blank included, and its keys read back.
void TestConnection::setupStringRoundTrip()
{
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(QString, password);
    const QString text = setupString(server, database, user, password);
    // Parsing and writing back must reproduce the stored text character for character, so a saved
    // setup string is never rewritten just by being read.
    const ConnectionString cs = ConnectionString::parse(text);
    QCOMPARE(cs.toString(), text);
    QCOMPARE(cs.pairs().size(), 12);
    QCOMPARE(cs.pairs().first().first, QStringLiteral("Provider"));
    // Keys are looked up without regard to case: "provider" here and "WORKSTATION ID" below both
    // find the stored keys.
    QCOMPARE(cs.value(QStringLiteral("provider")), QStringLiteral("SQLOLEDB.1"));
    QCOMPARE(cs.value(QStringLiteral("Password")), password);
    QCOMPARE(cs.value(QStringLiteral("User ID")), user);
    QCOMPARE(cs.value(QStringLiteral("Initial Catalog")), database);
    QCOMPARE(cs.value(QStringLiteral("Data Source")), server);
    // The last value has no semicolon after it, so its trailing blank stays part of the value.
    QCOMPARE(cs.value(QStringLiteral("Tag with column collation when possible")), QStringLiteral("False "));
    QVERIFY(cs.contains(QStringLiteral("WORKSTATION ID")));

    // This provider maps to the ODBC driver, with user and password passed on exactly as stored,
    // blanks included.
    const ConnectionParams p = Connection::mapToQt(text);
    QCOMPARE(p.driver, QStringLiteral("QODBC"));
    QCOMPARE(p.user, user);
    QCOMPARE(p.password, password);
}

void TestConnection::quotedValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");
    // A value containing ";" or "=" is written inside double quotes, so the parser does not split
    // it into more pairs.
    QTest::newRow("semicolon") << "a;b" << "\"a;b\"";
    QTest::newRow("equals") << "x=1" << "\"x=1\"";
    // Inner double quotes are doubled inside the quoting: say "hi"; becomes "say ""hi"";".
    QTest::newRow("inner quotes") << "say \"hi\";" << "\"say \"\"hi\"\";\"";
    QTest::newRow("leading quote") << "\"q" << "\"\"\"q\"";
    QTest::newRow("leading single quote") << "'q" << "\"'q\"";
    // Blanks and "@" need no quoting; only separators and a leading quote do.
    QTest::newRow("plain stays plain") << "p@ss w0rd" << "p@ss w0rd";
    QTest::newRow("chinese with semicolon") << "密碼;二" << "\"密碼;二\"";
}

void TestConnection::quotedValues()
{
    QFETCH(QString, value);
    QFETCH(QString, written);
    // setValue adds keys that are not yet present after the existing pairs, in the order they are
    // set. That gives the four pairs checked after the round trip.
    ConnectionString cs = ConnectionString::parse(QStringLiteral("Provider=PostgreSQL;Data Source=h"));
    cs.setValue(QStringLiteral("Password"), value);
    cs.setValue(QStringLiteral("User ID"), QStringLiteral("u"));
    const QString text = cs.toString();
    QCOMPARE(text, QStringLiteral("Provider=PostgreSQL;Data Source=h;Password=") + written + QStringLiteral(";User ID=u"));
    const ConnectionString back = ConnectionString::parse(text);
    QCOMPARE(back.value(QStringLiteral("Password")), value);
    QCOMPARE(back.value(QStringLiteral("User ID")), QStringLiteral("u"));
    QCOMPARE(back.pairs().size(), 4);
    // mapToQt reads the unquoted value, so the driver gets the password exactly as typed.
    QCOMPARE(Connection::mapToQt(text).password, value);
}

void TestConnection::passwordSpans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");
    QTest::newRow("none") << "Provider=SQLite;Data Source=x" << "Provider=SQLite;Data Source=x";
    // passwordSpans gives start and end offsets of each password value. Masking every character of
    // the span shows how long each span is.
    QTest::newRow("plain") << "Provider=PostgreSQL;Password=abc;User ID=u" << "Provider=PostgreSQL;Password=***;User ID=u";
    // The key is matched in any case, and the last pair needs no closing semicolon. The two
    // Chinese characters are two UTF-16 units, hence two stars.
    QTest::newRow("last, any case") << "User ID=u; password=密碼" << "User ID=u; password=**";
    // A quoted value's span includes its quotes and doubled quotes: "a;b=""c""" is 11 characters,
    // giving 11 stars.
    QTest::newRow("quoted with separators") << "Password=\"a;b=\"\"c\"\"\";User ID=u" << "Password=***********;User ID=u";
    // An empty password leaves nothing to mask, and the text stays unchanged.
    QTest::newRow("empty") << "Password=;User ID=u" << "Password=;User ID=u";
    // Every Password pair is reported, not only the first or the last.
    QTest::newRow("twice") << "Password=a;Password=bb" << "Password=*;Password=**";
}

void TestConnection::passwordSpans()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);
    QString result = text;
    // Each replacement keeps the text's length, so the offsets of later spans, taken from the
    // original text, still point at the right characters.
    for (const auto &[start, end] : ConnectionString::passwordSpans(text))
        result.replace(start, end - start, QString(end - start, QLatin1Char('*')));
    QCOMPARE(result, masked);
}

void TestConnection::mapToQt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("databaseName");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // %2 is either PORT=n or INSTANCE=name. The ODBC string always names FreeTDS with TDS 7.4 and
    // UTF-8. With neither a port nor an instance in Data Source, the port defaults to 1433.
    const QString odbc = QStringLiteral("DRIVER={FreeTDS};SERVER=%1;%2;DATABASE=%3;UID=%4;PWD=%5;TDS_Version=7.4;ClientCharset=UTF-8");
    QTest::newRow("setup string") << setupString(QStringLiteral("dbhost"), QStringLiteral("test"), QStringLiteral("sa"),
                                                 QStringLiteral("kwod"))
                                  << "QODBC" << odbc.arg(QStringLiteral("dbhost"), QStringLiteral("PORT=1433"),
                                                        QStringLiteral("test"), QStringLiteral("sa"), QStringLiteral("kwod"))
                                  << "dbhost" << 1433;
    // A comma after the host gives the port, here 1500, for both PORT= and the returned port.
    QTest::newRow("host,port") << "Provider=SQLOLEDB;Data Source=10.0.0.5,1500;Initial Catalog=erp;User ID=u;Password=p"
                               << "QODBC" << odbc.arg(QStringLiteral("10.0.0.5"), QStringLiteral("PORT=1500"),
                                                     QStringLiteral("erp"), QStringLiteral("u"), QStringLiteral("p"))
                               << "10.0.0.5" << 1500;
    // A backslash names an instance. The host loses the instance part, and the port is left unset
    // (-1) so the instance is resolved instead.
    QTest::newRow("host\\instance") << "Provider=SQLOLEDB.1;Data Source=srv\\SQLEXPRESS;Initial Catalog=企業;User ID=u;Password=p"
                                    << "QODBC" << odbc.arg(QStringLiteral("srv"), QStringLiteral("INSTANCE=SQLEXPRESS"),
                                                          QStringLiteral("企業"), QStringLiteral("u"), QStringLiteral("p"))
                                    << "srv" << -1;
    // The ways SQL Server clients name the server on the same machine, and the "tcp:" prefix.
    QTest::newRow("dot") << "Provider=SQLOLEDB.1;Data Source=.;Initial Catalog=erp;User ID=u;Password=p"
                         << "QODBC" << odbc.arg(QStringLiteral("localhost"), QStringLiteral("PORT=1433"),
                                               QStringLiteral("erp"), QStringLiteral("u"), QStringLiteral("p"))
                         << "localhost" << 1433;
    // "(local)" is also mapped to localhost, and the instance after it is kept as INSTANCE=.
    QTest::newRow("(local)\\instance") << "Provider=SQLOLEDB.1;Data Source=(local)\\SQLEXPRESS;Initial Catalog=erp;User ID=u;Password=p"
                                      << "QODBC" << odbc.arg(QStringLiteral("localhost"), QStringLiteral("INSTANCE=SQLEXPRESS"),
                                                            QStringLiteral("erp"), QStringLiteral("u"), QStringLiteral("p"))
                                      << "localhost" << -1;
    // The "tcp:" prefix is dropped before host and port are split at the comma.
    QTest::newRow("tcp:host,port") << "Provider=SQLOLEDB.1;Data Source=tcp:db1,1500;Initial Catalog=erp;User ID=u;Password=p"
                                   << "QODBC" << odbc.arg(QStringLiteral("db1"), QStringLiteral("PORT=1500"),
                                                         QStringLiteral("erp"), QStringLiteral("u"), QStringLiteral("p"))
                                   << "db1" << 1500;
    // The password a;b} is quoted in the stored text. In the ODBC string it is wrapped in braces
    // with its closing brace doubled: {a;b}}}.
    QTest::newRow("odbc braces") << "Provider=SQLOLEDB.1;Data Source=h;Initial Catalog=d;User ID=u;Password=\"a;b}\""
                                 << "QODBC" << odbc.arg(QStringLiteral("h"), QStringLiteral("PORT=1433"), QStringLiteral("d"),
                                                       QStringLiteral("u"), QStringLiteral("{a;b}}}"))
                                 << "h" << 1433;
    // SQLite's Data Source is the file path verbatim, blanks and Chinese included. There is no
    // host, and the port is -1.
    QTest::newRow("sqlite") << "Provider=SQLite;Data Source=/tmp/my data/企業.sqlite"
                            << "QSQLITE" << "/tmp/my data/企業.sqlite" << "" << -1;
    // PostgreSQL's host and port are split at a colon, and Initial Catalog becomes the database
    // name.
    QTest::newRow("postgres host:port") << "Provider=PostgreSQL;Data Source=127.0.0.1:5433;Initial Catalog=erp;User ID=u"
                                        << "TAVREN_PG" << "erp" << "127.0.0.1" << 5433;
    // Keys and the provider name are matched in any case. Without a colon the port stays -1.
    QTest::newRow("postgres host") << "provider=postgresql;data source=db.example;initial catalog=erp"
                                   << "TAVREN_PG" << "erp" << "db.example" << -1;
    // A bracketed IPv6 address is separated from its port at the colon after the closing bracket.
    // The brackets are removed from the host.
    QTest::newRow("postgres [v6]:port") << "Provider=PostgreSQL;Data Source=[::1]:6000;Initial Catalog=erp"
                                        << "TAVREN_PG" << "erp" << "::1" << 6000;
    QTest::newRow("postgres [v6]") << "Provider=PostgreSQL;Data Source=[fe80::1];Initial Catalog=erp"
                                   << "TAVREN_PG" << "erp" << "fe80::1" << -1;
    // An unbracketed address with several colons is taken whole as the host, and no port is read
    // from it.
    QTest::newRow("postgres bare v6") << "Provider=PostgreSQL;Data Source=::1;Initial Catalog=erp"
                                      << "TAVREN_PG" << "erp" << "::1" << -1;
}

void TestConnection::mapToQt()
{
    QFETCH(QString, text);
    QFETCH(QString, driver);
    QFETCH(QString, databaseName);
    QFETCH(QString, host);
    QFETCH(int, port);
    const ConnectionParams p = Connection::mapToQt(text);
    QCOMPARE(p.driver, driver);
    QCOMPARE(p.databaseName, databaseName);
    QCOMPARE(p.host, host);
    QCOMPARE(p.port, port);
    const ConnectionString cs = ConnectionString::parse(text);
    // The SQLite row carries no user or password, so only the other drivers are checked for those
    // being passed through.
    if (driver != QLatin1String("QSQLITE")) {
        QCOMPARE(p.user, cs.value(QStringLiteral("User ID")));
        QCOMPARE(p.password, cs.value(QStringLiteral("Password")));
    }
}

void TestConnection::unknownProvider()
{
    // A provider that has no mapping must raise an error rather than fall back to some driver.
    try {
        Connection::mapToQt(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb"));
        QFAIL("no error raised");
    } catch (const DbError &e) {
        // The error is a connection error, and its text names the unknown provider so the user can
        // see what was stored.
        QCOMPARE(e.kind(), DbError::Kind::Connection);
        QVERIFY2(e.message().contains(QStringLiteral("Microsoft.Jet.OLEDB.4.0")), qPrintable(e.message()));
    }
}

void TestConnection::openFailures_data()
{
    QTest::addColumn<QString>("text");
    // The SQLite file's folder does not exist, so the file cannot be created and opening must
    // fail.
    QTest::newRow("sqlite in missing folder") << "Provider=SQLite;Data Source=/nonexistent-tavren/dir/x.sqlite";
    // Port 1 on loopback: nothing listens, the refusal is immediate.
    QTest::newRow("postgres refused") << "Provider=PostgreSQL;Data Source=127.0.0.1:1;Initial Catalog=x;User ID=u;Password=p";
}

void TestConnection::openFailures()
{
    QFETCH(QString, text);
    Connection c;
    c.setConnectionString(text);
    try {
        c.open();
        QFAIL("no error raised");
    } catch (const DbError &e) {
        // Both failures are of connection kind and carry a message for the user. They also keep
        // the driver's own text, printed on failure for diagnosis.
        QCOMPARE(e.kind(), DbError::Kind::Connection);
        QVERIFY(!e.message().isEmpty());
        QVERIFY2(!e.serverMessage().trimmed().isEmpty(), qPrintable(e.fullText())); // the driver's own words
    }
    // A failed open leaves the connection marked as not connected.
    QVERIFY(!c.connected());
}

void TestConnection::transactions()
{
    QFETCH(QString, backend);
    Connection c;
    m_db.open(c, backend);
    c.execute(QStringLiteral("CREATE TABLE items (id integer PRIMARY KEY, name varchar(20))"));

    c.beginTransaction();
    QVERIFY(c.inTransaction());
    c.execute(QStringLiteral("INSERT INTO items (id, name) VALUES (?, ?)"), {1, QStringLiteral("one")});
    // The insert is visible inside its own transaction before the rollback removes it.
    QCOMPARE(count(c, QStringLiteral("items")), 1);
    c.rollback();
    QVERIFY(!c.inTransaction());
    QCOMPARE(count(c, QStringLiteral("items")), 0);

    c.beginTransaction();
    c.execute(QStringLiteral("INSERT INTO items (id, name) VALUES (?, ?)"), {2, QStringLiteral("two")});
    c.commit();
    QVERIFY(!c.inTransaction());

    // A second connection sees the committed row.
    Connection other;
    // A second connection on the same connection string sees only committed data: row 2, not the
    // rolled-back row 1.
    other.setConnectionString(c.connectionString());
    other.open();
    QCOMPARE(count(other, QStringLiteral("items")), 1);

    // A failing statement inside a transaction reports the server's text; rollback still works.
    c.beginTransaction();
    c.execute(QStringLiteral("INSERT INTO items (id, name) VALUES (?, ?)"), {3, QStringLiteral("three")});
    try {
        // Id 2 already exists, so the server refuses the row. This is a statement error, not a
        // connection error.
        c.execute(QStringLiteral("INSERT INTO items (id, name) VALUES (?, ?)"), {2, QStringLiteral("dup")});
        QFAIL("duplicate key accepted");
    } catch (const DbError &e) {
        QVERIFY(e.kind() != DbError::Kind::Connection);
        QVERIFY(!e.serverMessage().isEmpty());
    }
    // The rollback also discards row 3, which was inserted before the failure, leaving only row 2.
    c.rollback();
    QCOMPARE(count(c, QStringLiteral("items")), 1);

    // runInTransaction: the failing statement's own error comes out, and nothing of the work stays.
    try {
        // runInTransaction rolls back rows 4 and the duplicate together and rethrows the server's
        // error, so the count stays at 1 and no transaction remains open.
        c.runInTransaction([&] {
            c.execute(QStringLiteral("INSERT INTO items (id, name) VALUES (?, ?)"), {4, QStringLiteral("four")});
            c.execute(QStringLiteral("INSERT INTO items (id, name) VALUES (?, ?)"), {2, QStringLiteral("dup")});
        });
        QFAIL("duplicate key accepted");
    } catch (const DbError &e) {
        QVERIFY(!e.serverMessage().isEmpty());
    }
    QVERIFY(!c.inTransaction());
    QCOMPARE(count(c, QStringLiteral("items")), 1);
    // A successful runInTransaction commits: the other connection then counts rows 2 and 5.
    c.runInTransaction([&] {
        c.execute(QStringLiteral("INSERT INTO items (id, name) VALUES (?, ?)"), {5, QStringLiteral("five")});
    });
    QCOMPARE(count(other, QStringLiteral("items")), 2);
}

void TestConnection::chineseRoundTrip()
{
    QFETCH(QString, backend);
    Connection c;
    m_db.open(c, backend);
    c.execute(QStringLiteral("CREATE TABLE notes (id integer, body varchar(100))"));
    // Full-width punctuation and Chinese text must survive both storing and matching in a WHERE
    // comparison.
    const QString text = QStringLiteral("企業管理：審核通過，數量＝１２；備註「測試」");
    c.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES (?, ?)"), {1, text});
    QSqlQuery q = c.execute(QStringLiteral("SELECT id, body FROM notes WHERE body = ?"), {text});
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), text);
    QSqlQuery len = c.execute(QStringLiteral("SELECT length(body) FROM notes"));
    QVERIFY(len.next());
    // Every character here lies in the Basic Multilingual Plane, so the server's length must equal
    // QString::size(). A byte count or replacement characters would differ.
    QCOMPARE(len.value(0).toInt(), int(text.size())); // characters, not bytes or '?'
}

void TestConnection::ownerPrefix()
{
    QFETCH(QString, backend);
    Connection c;
    m_db.open(c, backend);
    const bool sqlite = backend == QLatin1String("sqlite");
    // On SQLite, qualify drops a leading "dbo." in any case and keeps the rest of the name's case.
    // Other backends keep the name as given.
    QCOMPARE(c.qualify(QStringLiteral("dbo.orders")), sqlite ? QStringLiteral("orders") : QStringLiteral("dbo.orders"));
    QCOMPARE(c.qualify(QStringLiteral("DBO.Orders")), sqlite ? QStringLiteral("Orders") : QStringLiteral("DBO.Orders"));
    QCOMPARE(c.qualify(QStringLiteral("sys_menuitem")), QStringLiteral("sys_menuitem"));
    // Only exactly "dbo" followed by a dot counts as the owner prefix; "dbox." and unprefixed
    // names pass unchanged.
    QCOMPARE(c.qualify(QStringLiteral("dbox.t")), QStringLiteral("dbox.t"));

    // The same "dbo." name works on every backend.
    c.execute(QStringLiteral("CREATE TABLE ") + c.quoteName(QStringLiteral("dbo.orders")) + QStringLiteral(" (id integer)"));
    c.execute(QStringLiteral("INSERT INTO ") + c.quoteName(QStringLiteral("dbo.orders")) + QStringLiteral(" VALUES (?)"), {7});
    QCOMPARE(count(c, QStringLiteral("dbo.orders")), 1);
    // On PostgreSQL the unqualified name also finds the table through the search path.
    if (!sqlite) // on PostgreSQL the table sits in schema dbo, found through the search path too
        QCOMPARE(count(c, QStringLiteral("orders")), 1);
}

void TestConnection::lostConnection_data()
{
    QTest::addColumn<QString>("step");
    // Skipping from the data function skips every row of lostConnection when no PostgreSQL server
    // is configured.
    if (!TestDb::hasPostgres())
        QSKIP("needs the private PostgreSQL server (TAVREN_TEST_PG)");
    QTest::newRow("next statement") << "statement";
    QTest::newRow("commit") << "commit";
    QTest::newRow("begin") << "begin";
}

// The server ends our session (as a restart or a network drop would): the next
// use must say the connection is gone, not fail with an empty text.
void TestConnection::lostConnection()
{
    QFETCH(QString, step);
    Connection c;
    m_db.open(c, QStringLiteral("postgres"));
    c.execute(QStringLiteral("CREATE TABLE items (id integer)"));
    // For the commit step a transaction with an uncommitted insert is left open, so the loss is
    // met by commit itself.
    if (step == QLatin1String("commit")) {
        c.beginTransaction();
        c.execute(QStringLiteral("INSERT INTO items VALUES (?)"), {1});
    }
    // The server process id of this session, so a separate connection can end exactly this one.
    QSqlQuery pidQuery = c.execute(QStringLiteral("SELECT pg_backend_pid()"));
    QVERIFY(pidQuery.next());
    const int pid = pidQuery.value(0).toInt();
    {
        // The admin connection lives only in this block and is closed before the lost session is
        // used again.
        Connection admin;
        admin.setConnectionString(c.connectionString());
        admin.open();
        QSqlQuery t = admin.execute(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
        QVERIFY(t.next() && t.value(0).toBool());
        // Wait until the server has really let the session go.
        for (int i = 0; i < 200; ++i) {
            QSqlQuery a = admin.execute(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {pid});
            if (a.next() && a.value(0).toInt() == 0)
                break;
            QThread::msleep(10);
        }
    }
    try {
        // The step chosen by the data row is the first use of the lost connection.
        if (step == QLatin1String("statement"))
            c.execute(QStringLiteral("SELECT count(*) FROM items"));
        else if (step == QLatin1String("commit"))
            c.commit();
        else {
            // On PostgreSQL the BEGIN travels with the transaction's first
            // statement: the loss shows at the begin or at that statement.
            c.beginTransaction();
            c.execute(QStringLiteral("SELECT count(*) FROM items"));
        }
        QFAIL("no error raised");
    } catch (const DbError &e) {
        // Each step must report a connection-kind error whose message contains the phrase checked
        // here, not a statement error with an empty text.
        QCOMPARE(e.kind(), DbError::Kind::Connection);
        QVERIFY2(e.message().contains(QStringLiteral("中斷")), qPrintable(e.fullText()));
    }
    // It stays reported as lost; nothing reconnects behind the user's back.
    try {
        // A second use fails the same way, which shows the connection did not quietly reconnect.
        c.execute(QStringLiteral("SELECT 1"));
        QFAIL("no error raised");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::Connection);
    }
}

void TestConnection::procedureParameters_data()
{
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QString>("expected");
    if (!TestDb::hasPostgres())
        QSKIP("needs the private PostgreSQL server (TAVREN_TEST_PG)");
    // Names get the "@" that SQL Server gives them, so forms name controls alike.
    QTest::newRow("set-returning") << "dbo.checkgroup" << "@groupid Boolean in, @groupname String in";
    // A ";1" number suffix and a different letter case still find the same routine.
    QTest::newRow("numbered name, other case") << "dbo.CheckGroup;1" << "@groupid Boolean in, @groupname String in";
    QTest::newRow("unqualified") << "checkgroup" << "@groupid Boolean in, @groupname String in";
    // A scalar function reports its result first, as @RETURN_VALUE with return direction. numeric
    // maps to Decimal, timestamp to DateTime and date to Date.
    QTest::newRow("scalar function") << "dbo.twice"
                                     << "@RETURN_VALUE Decimal return, @x Decimal in, @at DateTime in, @d Date in";
    // INOUT and OUT arguments keep their directions, and text maps to String.
    QTest::newRow("in, inout, out") << "dbo.addup" << "@a Integer in, @b Decimal inout, @c String out";
    // A procedure's INOUT argument is reported as inout, like a function's.
    QTest::newRow("procedure") << "dbo.touch" << "@n Integer in, @result Integer inout";
    // A routine without arguments yields an empty list and no error.
    QTest::newRow("no parameters") << "dbo.nothing" << "";
}

namespace {

void createRoutines(Connection &c)
{
    // groups feeds checkgroup: active rows are ids 1 and 3, and clerks is the only inactive one.
    c.execute(QStringLiteral("CREATE TABLE dbo.groups (id integer, name varchar(18), active boolean)"));
    c.execute(QStringLiteral("INSERT INTO dbo.groups VALUES (1, '管理者', true), (2, 'clerks', false), (3, 'guests', true)"));
    // checkgroup returns rows whose active flag equals the first argument and whose name sorts at
    // or after the second. For example, (true, "") gives ids 1 and 3.
    c.execute(QStringLiteral(
        "CREATE FUNCTION dbo.checkgroup(groupid boolean, groupname varchar(18))"
        " RETURNS TABLE(id integer, name varchar) LANGUAGE sql AS"
        " $$ SELECT g.id, g.name::varchar FROM dbo.groups g WHERE g.active = groupid AND g.name >= groupname ORDER BY g.id $$"));
    c.execute(QStringLiteral("CREATE FUNCTION dbo.twice(x numeric, at timestamp, d date) RETURNS numeric"
                             " LANGUAGE sql AS $$ SELECT x * 2 $$"));
    c.execute(QStringLiteral("CREATE FUNCTION dbo.addup(a integer, INOUT b numeric, OUT c text)"
                             " LANGUAGE sql AS $$ SELECT b + a, 'sum ' || (b + a)::text $$"));
    c.execute(QStringLiteral("CREATE PROCEDURE dbo.touch(n integer, INOUT result integer)"
                             " LANGUAGE plpgsql AS $$ BEGIN result := n + 1; END $$"));
    c.execute(QStringLiteral("CREATE FUNCTION dbo.nothing() RETURNS void LANGUAGE sql AS $$ $$"));
    // stamp is the only procedure here with no input, just an OUT argument, so it can run as a
    // plain CALL.
    c.execute(QStringLiteral("CREATE PROCEDURE dbo.stamp(OUT result integer)"
                             " LANGUAGE plpgsql AS $$ BEGIN result := 7; END $$"));
}

} // namespace

void TestConnection::procedureParameters()
{
    QFETCH(QString, procedure);
    QFETCH(QString, expected);
    Connection c;
    m_db.open(c, QStringLiteral("postgres"));
    createRoutines(c);
    // The refreshed parameter list is compared as text: name, type and direction for each entry.
    QCOMPARE(describe(c.dialect().procedureParameters(c, procedure)), expected);
}

// What the refresh reports is enough to call the routine with bound values.
void TestConnection::procedureCalls()
{
    if (!TestDb::hasPostgres())
        QSKIP("needs the private PostgreSQL server (TAVREN_TEST_PG)");
    Connection c;
    m_db.open(c, QStringLiteral("postgres"));
    createRoutines(c);

    // Refreshes the routine's parameters, builds the call statement from them and binds the values
    // in order. Cells are joined by a blank and rows by "|".
    auto run = [&c](const QString &name, const QVariantList &values) {
        const QList<Parameter> params = c.dialect().procedureParameters(c, name);
        QSqlQuery q = c.execute(c.dialect().callStatement(c, name, params), values);
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            rows << cells.join(QLatin1Char(' '));
        }
        return rows.join(QLatin1Char('|'));
    };

    const QList<Parameter> params = c.dialect().procedureParameters(c, QStringLiteral("dbo.checkgroup"));
    // A set-returning function is called as a SELECT over the quoted schema and name, with one
    // placeholder per input.
    QCOMPARE(c.dialect().callStatement(c, QStringLiteral("dbo.checkgroup"), params),
             QStringLiteral("SELECT * FROM \"dbo\".\"checkgroup\"(?, ?)"));
    QCOMPARE(run(QStringLiteral("dbo.checkgroup"), {true, QStringLiteral("")}), QStringLiteral("1 管理者|3 guests"));
    // (false, "c") leaves only clerks, since "clerks" sorts after "c".
    QCOMPARE(run(QStringLiteral("dbo.checkgroup"), {false, QStringLiteral("c")}), QStringLiteral("2 clerks"));
    // 10.25 doubled gives 20.50. The timestamp and date arguments must bind even though the body
    // ignores them.
    QCOMPARE(run(QStringLiteral("dbo.twice"), {QStringLiteral("10.25"), QDateTime(QDate(2024, 1, 1), QTime(8, 0)),
                                               QDate(2024, 1, 1)}),
             QStringLiteral("20.50"));
    // Only the two inputs are bound. b + a = 2.5 comes back as the INOUT value, followed by the
    // OUT text "sum 2.5".
    QCOMPARE(run(QStringLiteral("dbo.addup"), {2, QStringLiteral("0.5")}), QStringLiteral("2.5 sum 2.5"));
    run(QStringLiteral("dbo.nothing"), {}); // a void function runs without values

    // Procedures run with CALL, which the server cannot prepare with bound
    // values: without inputs they run, with inputs the refusal says why.
    QCOMPARE(c.dialect().callStatement(c, QStringLiteral("dbo.stamp"),
                                             c.dialect().procedureParameters(c, QStringLiteral("dbo.stamp"))),
             QStringLiteral("CALL \"dbo\".\"stamp\"(NULL)"));
    // The OUT argument is passed as a literal NULL, so nothing is bound and CALL runs unprepared,
    // returning 7.
    QCOMPARE(run(QStringLiteral("dbo.stamp"), {}), QStringLiteral("7"));
    try {
        // touch has an input, which a CALL would need bound. callStatement refuses it, and the
        // message mentions FUNCTION.
        c.dialect().callStatement(c, QStringLiteral("dbo.touch"),
                                        c.dialect().procedureParameters(c, QStringLiteral("dbo.touch")));
        QFAIL("no error raised");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("FUNCTION")), qPrintable(e.message()));
    }
}

// A procedure dataset runs the routine, shows what it returns and hands back
// its output values and return value as parameter values, after open() and
// after execute(). Values are bound as the parameter's type wants them.
void TestConnection::procedureDatasets()
{
    if (!TestDb::hasPostgres())
        QSKIP("needs the private PostgreSQL server (TAVREN_TEST_PG)");
    Connection c;
    m_db.open(c, QStringLiteral("postgres"));
    createRoutines(c);

    // A procedure with no input runs as a plain CALL, which the server cannot prepare.
    Dataset stamp(&c);
    // The procedure name is set and its parameters are refreshed before opening, so the dataset
    // knows its OUT argument.
    stamp.setProcedureName(QStringLiteral("dbo.stamp"));
    stamp.refreshParameters();
    stamp.open();
    QCOMPARE(stamp.recordCount(), 1);
    // The OUT value appears both as the row's field and as the parameter value.
    QCOMPARE(stamp.value(QStringLiteral("result")).toInt(), 7);
    QCOMPARE(stamp.parameterValue(QStringLiteral("result")).toInt(), 7);
    stamp.close();
    // The parameter is cleared first, so the check after execute shows that execute filled it in
    // again.
    stamp.setParameterValue(QStringLiteral("result"), QVariant());
    stamp.execute();
    QCOMPARE(stamp.parameterValue(QStringLiteral("result")).toInt(), 7);

    // A scalar function's value is its return value.
    Dataset twice(&c);
    twice.setProcedureName(QStringLiteral("dbo.twice"));
    twice.refreshParameters();
    twice.setParameterValue(QStringLiteral("x"), QStringLiteral("10.25"));
    // The timestamp is given as text and bound as the DateTime the refresh reported.
    twice.setParameterValue(QStringLiteral("at"), QStringLiteral("2024-01-01 08:00"));
    twice.setParameterValue(QStringLiteral("d"), QDate(2024, 1, 1));
    twice.execute();
    // The return value comes back as the numeric text 20.50, not as a rounded double.
    QCOMPARE(twice.parameterValue(QStringLiteral("@RETURN_VALUE")), QVariant(QStringLiteral("20.50")));
    twice.setParameterValue(QStringLiteral("x"), 3);
    twice.open();
    // open() also fills @RETURN_VALUE: 3 doubled gives 6.
    QCOMPARE(twice.parameterValue(QStringLiteral("@RETURN_VALUE")), QVariant(QStringLiteral("6")));

    // INOUT and OUT values come back typed.
    Dataset addup(&c);
    addup.setProcedureName(QStringLiteral("dbo.addup"));
    addup.refreshParameters();
    addup.setParameterValue(QStringLiteral("a"), 2);
    addup.setParameterValue(QStringLiteral("b"), QStringLiteral("0.5"));
    addup.execute();
    QCOMPARE(addup.parameterValue(QStringLiteral("b")), QVariant(QStringLiteral("2.5")));
    QCOMPARE(addup.parameterValue(QStringLiteral("c")), QVariant(QStringLiteral("sum 2.5")));
    // An input-only parameter keeps the value it was given.
    QCOMPARE(addup.parameterValue(QStringLiteral("a")).toInt(), 2);

    // A boolean parameter given as a number, as a check box or a typed "1" gives it.
    Dataset groups(&c);
    groups.setProcedureName(QStringLiteral("dbo.checkgroup"));
    groups.refreshParameters();
    // The number 1 is bound as true, which selects the two active groups, since every name sorts
    // at or after "".
    groups.setParameterValue(QStringLiteral("groupid"), 1);
    groups.setParameterValue(QStringLiteral("groupname"), QStringLiteral(""));
    groups.open();
    QCOMPARE(groups.recordCount(), 2);
    groups.close();
    // The text "0" is bound as false, leaving only clerks.
    groups.setParameterValue(QStringLiteral("groupid"), QStringLiteral("0"));
    groups.open();
    QCOMPARE(groups.recordCount(), 1);
    QCOMPARE(groups.value(QStringLiteral("name")).toString(), QStringLiteral("clerks"));
}

void TestConnection::sqlServerCallText_data()
{
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QString>("parameters"); // name:type:direction, types i s b; directions in out inout ret
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("directions");
    // With inputs only, the call is an EXEC that names each parameter.
    QTest::newRow("inputs by name") << "dbo.stock" << "@a:i:in @b:s:in" << "EXEC [dbo].[stock] @a = ?, @b = ?" << "in in";
    // A name without "@" gets one in the EXEC text.
    QTest::newRow("name without @") << "stock" << "a:i:in" << "EXEC [stock] @a = ?" << "in";
    // A return value or an output argument switches to the ODBC call escape. The return value
    // becomes a leading "? =" bound as out, and the ";1" suffix is dropped.
    QTest::newRow("as refreshed") << "dbo.checkgroup;1" << "@RETURN_VALUE:i:ret @groupid:b:in @total:i:inout"
                                  << "{? = CALL [dbo].[checkgroup](?, ?)}" << "out in inout";
    QTest::newRow("return value only") << "dbo.touch" << "@RETURN_VALUE:i:ret" << "{? = CALL [dbo].[touch]}" << "out";
    QTest::newRow("output without return") << "dbo.next_no" << "@prefix:s:in @no:s:out"
                                           << "{CALL [dbo].[next_no](?, ?)}" << "in out";
}

// SQL Server does not run here: the statement and its bindings are checked as text.
void TestConnection::sqlServerCallText()
{
    QFETCH(QString, procedure);
    QFETCH(QString, parameters);
    QFETCH(QString, sql);
    QFETCH(QString, directions);
    QList<Parameter> list;
    // Each blank-separated spec is name:type:direction, as the column comment above spells out.
    for (const QString &spec : parameters.split(QLatin1Char(' '))) {
        const QStringList parts = spec.split(QLatin1Char(':'));
        Parameter p;
        p.name = parts[0];
        p.type = parts[1] == QLatin1String("i") ? FieldType::Integer
               : parts[1] == QLatin1String("b") ? FieldType::Boolean : FieldType::String;
        p.direction = parts[2] == QLatin1String("in") ? Parameter::Direction::Input
                    : parts[2] == QLatin1String("out") ? Parameter::Direction::Output
                    : parts[2] == QLatin1String("inout") ? Parameter::Direction::InputOutput
                                                         : Parameter::Direction::ReturnValue;
        // Booleans are given as the number 1 so the binding's conversion can be checked. Every
        // other parameter gets "7".
        p.value = p.type == FieldType::Boolean ? QVariant(1) : QVariant(QStringLiteral("7"));
        list << p;
    }
    // Builds the statement text, one direction per placeholder, the values, and parameterOf, which
    // maps each placeholder back to its position in list.
    const ProcedureCall call = SqlServerDialect().call(procedure, list);
    QCOMPARE(call.sql, sql);
    QStringList dirs;
    for (QSql::ParamType t : call.directions)
        dirs << (t == QSql::In ? QStringLiteral("in") : t == QSql::Out ? QStringLiteral("out") : QStringLiteral("inout"));
    QCOMPARE(dirs.join(QLatin1Char(' ')), directions);
    // Each placeholder carries exactly one value and one direction.
    QCOMPARE(call.values.size(), call.directions.size());
    for (int k = 0; k < call.values.size(); ++k) {
        const Parameter &p = list[call.parameterOf[k]];
        if (p.type == FieldType::Boolean) // bound as a boolean, not as the number it was given as
            QCOMPARE(call.values[k].metaType().id(), int(QMetaType::Bool));
        // An output string is bound with a non-empty value, so the driver has room to write the
        // answer.
        if (call.directions[k] == QSql::Out && p.type == FieldType::String) // room for the answer
            QVERIFY(call.values[k].toString().size() >= 1);
    }
}

void TestConnection::procedureErrors()
{
    // A parameter name that is not a plain name is refused, never pasted into the statement.
    Parameter bad;
    // A name carrying statement text must raise an error that quotes it, instead of being pasted
    // into the EXEC.
    bad.name = QStringLiteral("@a = 1; DROP TABLE x --");
    try {
        SqlServerDialect().call(QStringLiteral("dbo.p"), {bad});
        QFAIL("no error raised");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(bad.name), qPrintable(e.message()));
    }
    // Every backend must report a missing routine by name rather than return an empty parameter
    // list.
    for (const QString &backend : TestDb::backends()) {
        Connection c;
        m_db.open(c, backend);
        try {
            c.dialect().procedureParameters(c, QStringLiteral("dbo.missing_proc"));
            QFAIL("no error raised");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("missing_proc")), qPrintable(e.message()));
            // SQLite and PostgreSQL use different wording here, and each message is checked for
            // its own phrase.
            if (backend == QLatin1String("sqlite"))
                QVERIFY2(e.message().contains(QStringLiteral("沒有預存程序")), qPrintable(e.message()));
            else
                QVERIFY2(e.message().contains(QStringLiteral("找不到預存程序")), qPrintable(e.message()));
        }
    }
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
