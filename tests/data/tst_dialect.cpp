// What each database product does its own way, seen from the data layer:
// finding another user's change in every column type, date-times the server
// keeps more finely than the dataset, column names SQLite's Qt driver mangles,
// and the client's own deadline on a statement the server never answers.
// Cases run on SQLite and on the private PostgreSQL server.

#include "sql/connection.h"
#include "sql/connectionstring.h"
#include "dataset/dataset.h"
#include "sql/sqlwriter.h"
#include "testdb.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace {

bool postgres(const QString &backend)
{
    return backend == QLatin1String("postgres");
}

QVariant scalar(Connection &c, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q = c.execute(sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

/// The column type to declare for a kind of value on \a backend.
QString declared(const QString &kind, const QString &backend)
{
    if (kind == QLatin1String("datetime"))
        return postgres(backend) ? QStringLiteral("timestamp") : QStringLiteral("datetime");
    if (kind == QLatin1String("binary"))
        return postgres(backend) ? QStringLiteral("bytea") : QStringLiteral("blob");
    return kind;
}

} // namespace

class TestDialect : public QObject
{
    Q_OBJECT

    TestDb m_db;

    /// Table t (id, v of \a type, note) with one row holding \a value in v; a
    /// second connection on the same database in \a other.
    QString openRow(Connection &c, Connection &other, const QString &backend, const QString &type,
                    const QVariant &value, bool withKey = true)
    {
        const QString text = m_db.open(c, backend);
        c.execute(QStringLiteral("CREATE TABLE t (id integer%1, v %2, note varchar(20))")
                      .arg(withKey ? QStringLiteral(" PRIMARY KEY") : QString(), type));
        c.execute(QStringLiteral("INSERT INTO t (id, v, note) VALUES (1, ?, 'x')"), {value});
        other.setConnectionString(text);
        other.open();
        return text;
    }

private slots:
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    // Two users change the same column of one row: the second must be told,
    // whatever the column's type, and keep what was typed.
    void secondWriterGetsConflict_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("original");
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        for (const QString &backend : TestDb::backends()) {
            const auto row = [&](const char *kind, const QVariant &original, const QVariant &first,
                                 const QVariant &second) {
                QTest::addRow("%s %s", qPrintable(backend), kind) << backend << QString::fromLatin1(kind)
                                                                  << original << first << second;
            };
            row("double precision", 1.5, 2.5, 3.5);
            row("double precision", 0.1 + 0.2, 0.30000000000000009, 0.3); // differs in the last bit only
            row("real", 1.1, 2.2, 3.3);
            row("datetime", at("2024-05-01T10:00:00.250"), at("2024-05-01T10:00:00.251"),
                at("2024-05-02T08:00:00"));
            row("binary", QByteArray("abc"), QByteArray("abd"), QByteArray("abe"));
        }
    }
    void secondWriterGetsConflict()
    {
        QFETCH(QString, backend);
        QFETCH(QString, kind);
        QFETCH(QVariant, original);
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        Connection c, other;
        openRow(c, other, backend, declared(kind, backend), original);
        Dataset mine(&c), theirs(&other);
        for (Dataset *ds : {&mine, &theirs}) {
            ds->setTableName(QStringLiteral("dbo.t"));
            ds->open();
        }
        theirs.edit();
        theirs.setValue(QStringLiteral("v"), first);
        theirs.post();

        mine.edit();
        mine.setValue(QStringLiteral("v"), second);
        mine.setValue(QStringLiteral("note"), QStringLiteral("mine"));
        try {
            mine.post();
            QFAIL("the other user's change was overwritten");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Conflict);
        }
        QCOMPARE(mine.state(), Dataset::State::Edit);
        QCOMPARE(mine.value(QStringLiteral("note")).toString(), QStringLiteral("mine"));
        const QVariant kept = mine.value(QStringLiteral("v"));
        if (kind == QLatin1String("datetime"))
            QCOMPARE(kept.toDateTime(), second.toDateTime());
        else if (kind == QLatin1String("binary"))
            QCOMPARE(kept.toByteArray(), second.toByteArray());
        else
            QCOMPARE(kept.toDouble(), second.toDouble());
        QCOMPARE(scalar(c, QStringLiteral("SELECT note FROM t WHERE id = 1")).toString(), QStringLiteral("x"));

        // With nobody in between, the same value read again is found and written.
        mine.cancel();
        mine.refresh();
        mine.edit();
        mine.setValue(QStringLiteral("v"), second);
        mine.post();
        QCOMPARE(mine.state(), Dataset::State::Browse);
    }

    // Values the server stores more finely than the dataset reads them, or
    // spells differently, are still the values read: saving them is no conflict.
    void finerValuesSaveWithoutConflict_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("stored"); // SQL text of the value, as another tool writes it
        QTest::addColumn<bool>("withKey");
        for (const QString &backend : TestDb::backends()) {
            const auto row = [&](const char *name, const char *type, const char *stored, bool withKey = true) {
                QTest::addRow("%s %s", qPrintable(backend), name) << backend << QString::fromLatin1(type)
                                                                  << QString::fromLatin1(stored) << withKey;
            };
            if (postgres(backend)) {
                row("microseconds", "timestamp", "'2024-05-01 10:00:00.123456'");
                row("microseconds rounding up", "timestamp", "'2024-05-01 10:00:00.123789'");
                row("microseconds near the second", "timestamp", "'2024-05-01 10:00:59.999912'");
                row("microseconds, no key", "timestamp", "'2024-05-01 10:00:00.000501'", false);
                row("server's clock", "timestamp", "localtimestamp");
            } else {
                row("T between date and time", "datetime", "'2024-05-01T10:00:00'");
                row("T and milliseconds", "datetime", "'2024-05-01T10:00:00.120'");
                row("T, no key", "datetime", "'2024-05-01T10:00:00'", false);
                row("server's clock", "datetime", "strftime('%Y-%m-%dT%H:%M:%f', 'now')");
            }
            row("real", "real", "1.1");
            row("double", "double precision", "0.1");
        }
    }
    void finerValuesSaveWithoutConflict()
    {
        QFETCH(QString, backend);
        QFETCH(QString, type);
        QFETCH(QString, stored);
        QFETCH(bool, withKey);
        Connection c;
        const QString text = m_db.open(c, backend);
        c.execute(QStringLiteral("CREATE TABLE t (id integer%1, v %2, note varchar(20))")
                      .arg(withKey ? QStringLiteral(" PRIMARY KEY") : QString(), type));
        c.execute(QStringLiteral("INSERT INTO t (id, v, note) VALUES (1, %1, 'x')").arg(stored));
        Dataset ds(&c);
        ds.setTableName(QStringLiteral("dbo.t"));
        ds.open();
        // Change the column itself (as a stamp of the last change is), then only another one.
        const QVariant read = ds.value(QStringLiteral("v"));
        QVERIFY(!read.isNull());
        ds.edit();
        ds.setValue(QStringLiteral("v"), read.metaType().id() == QMetaType::QDateTime
                                               ? QVariant(read.toDateTime().addSecs(60)) : QVariant(read.toDouble() + 1));
        ds.post();
        c.execute(QStringLiteral("UPDATE t SET v = %1").arg(stored));
        ds.refresh();
        ds.edit();
        ds.setValue(QStringLiteral("note"), QStringLiteral("changed"));
        ds.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT note FROM t")).toString(), QStringLiteral("changed"));
        Q_UNUSED(text);
    }

    // What an UPDATE compares on SQL Server, checked as text (no server here):
    // long text bound as ntext is cast back, text/ntext columns are left out,
    // date-times are compared as datetime2 around the value read.
    void sqlServerComparesWhatItCan()
    {
        QVector<Field> fields(4);
        fields[0].name = QStringLiteral("id");
        fields[0].type = FieldType::Integer;
        fields[0].primaryKey = true;
        fields[1].name = QStringLiteral("memo");
        fields[1].size = 4000;
        fields[2].name = QStringLiteral("notes"); // ntext: no length
        fields[3].name = QStringLiteral("stamp");
        fields[3].type = FieldType::DateTime;
        const SqlWriter writer(Backend::SqlServer, QStringLiteral("dbo.t"), fields, QVector<bool>(4, true));
        const QVector<QVariant> original{1, QString(200, QLatin1Char('a')), QStringLiteral("n"),
                                         at("2024-05-01T10:00:00.250")};
        const QVector<QVariant> values{1, QStringLiteral("b"), QStringLiteral("m"), at("2024-05-01T10:01:00")};
        const SqlWriter::Statement st = writer.updateStatement(original, values, {false, true, true, true});
        QCOMPARE(st.sql, QStringLiteral("UPDATE [dbo].[t] SET [memo] = ?, [notes] = ?, [stamp] = ? WHERE [id] = ?"
                                        " AND [memo] = CAST(? AS nvarchar(max))"
                                        " AND [stamp] >= CAST(? AS datetime2) AND [stamp] < CAST(? AS datetime2)"));
        QCOMPARE(st.values.size(), 7);
        QCOMPARE(st.values.at(3).toInt(), 1);
        QCOMPARE(st.values.at(4).toString(), QString(200, QLatin1Char('a')));
        QCOMPARE(st.values.at(5).toString(), QStringLiteral("2024-05-01T10:00:00.2495"));
        QCOMPARE(st.values.at(6).toString(), QStringLiteral("2024-05-01T10:00:00.2506"));
    }

    // Qt's SQLite driver drops '"' from result column names; the field keeps its real name.
    void quoteInColumnName_data() { addBackendRows(); }
    void quoteInColumnName()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        c.execute(QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY, \"q\"\"t\" varchar(10), qt varchar(10))"));
        c.execute(QStringLiteral("INSERT INTO t VALUES (1, 'quoted', 'plain')"));
        Dataset ds(&c);
        ds.setTableName(QStringLiteral("dbo.t"));
        ds.open();
        QCOMPARE(ds.fieldNames(), (QStringList{QStringLiteral("id"), QStringLiteral("q\"t"), QStringLiteral("qt")}));
        QCOMPARE(ds.value(QStringLiteral("q\"t")).toString(), QStringLiteral("quoted"));
        QCOMPARE(ds.value(QStringLiteral("qt")).toString(), QStringLiteral("plain"));
        ds.edit();
        ds.setValue(QStringLiteral("q\"t"), QStringLiteral("written"));
        ds.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT \"q\"\"t\" FROM t")).toString(), QStringLiteral("written"));
        QCOMPARE(scalar(c, QStringLiteral("SELECT qt FROM t")).toString(), QStringLiteral("plain"));
    }

    // The deadline is long unless the connection string says otherwise;
    // PostgreSQL connections also ask for keepalives.
    void deadlineSetting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // -1: refused
        QTest::newRow("default") << "Provider=PostgreSQL;Data Source=h;Initial Catalog=d" << 900;
        QTest::newRow("given") << "Provider=PostgreSQL;Data Source=h;Initial Catalog=d;Command Timeout=30" << 30;
        QTest::newRow("none") << "Provider=SQLite;Data Source=x.db;Command Timeout=0" << 0;
        QTest::newRow("sql server") << "Provider=SQLOLEDB.1;Data Source=h;Command Timeout= 45 " << 45;
        QTest::newRow("not a number") << "Provider=PostgreSQL;Data Source=h;Command Timeout=soon" << -1;
        QTest::newRow("negative") << "Provider=PostgreSQL;Data Source=h;Command Timeout=-5" << -1;
    }
    void deadlineSetting()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        try {
            const ConnectionParams p = Connection::mapToQt(text);
            QCOMPARE(p.statementDeadline, seconds);
            if (p.backend == Backend::PostgreSQL)
                QVERIFY2(p.options.contains(QStringLiteral("keepalives=1")), qPrintable(p.options));
        } catch (const DbError &e) {
            QCOMPARE(seconds, -1);
            QCOMPARE(e.kind(), DbError::Kind::Connection);
            QVERIFY2(e.message().contains(QStringLiteral("Command Timeout")), qPrintable(e.message()));
        }
    }

    // The string the setup dialog stores for a product is read back as the
    // fields typed, separators and Chinese text included.
    void setupStringRoundTrip_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        QTest::newRow("postgres") << int(Backend::PostgreSQL) << "db.example" << 5433 << "公司" << "erp" << "p;w=1"
                                  << "Provider=PostgreSQL;Data Source=db.example:5433;Initial Catalog=公司;"
                                     "User ID=erp;Password=\"p;w=1\"";
        QTest::newRow("postgres ipv6") << int(Backend::PostgreSQL) << "::1" << 5432 << "d" << "u" << ""
                                       << "Provider=PostgreSQL;Data Source=[::1]:5432;Initial Catalog=d;User ID=u;Password=";
        QTest::newRow("sqlite") << int(Backend::SQLite) << "" << -1 << "/home/使用者/my data;1.sqlite" << "" << ""
                                << "Provider=SQLite;Data Source=\"/home/使用者/my data;1.sqlite\"";
        QTest::newRow("sql server") << int(Backend::SqlServer) << "srv" << 1500 << "erp" << "sa" << "pw"
                                    << "Provider=SQLOLEDB.1;Data Source=srv,1500;Initial Catalog=erp;User ID=sa;Password=pw";
    }
    void setupStringRoundTrip()
    {
        QFETCH(int, backend);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        const SqlDialect &dialect = SqlDialect::of(Backend(backend));
        ConnectionParams typed;
        typed.host = host;
        typed.port = port;
        typed.databaseName = database;
        typed.user = user;
        typed.password = password;
        const QString text = dialect.connectionString(typed);
        QCOMPARE(text, expected);
        const ConnectionParams read = Connection::mapToQt(text);
        QCOMPARE(int(read.backend), backend);
        QCOMPARE(read.host, host);
        QCOMPARE(read.user, user);
        QCOMPARE(read.password, password);
        if (read.backend != Backend::SqlServer) { // SQL Server's is ODBC text
            QCOMPARE(read.databaseName, database);
            QCOMPARE(read.port, port);
        }
    }

    // A statement stuck on the server (here: waiting for a lock another
    // session holds) ends with the lost-connection error once the client's
    // deadline passes, instead of hanging the program.
    void hungStatementHitsDeadline()
    {
        if (!TestDb::hasPostgres())
            QSKIP("needs the private PostgreSQL server");
        Connection holder;
        ConnectionString cs = ConnectionString::parse(m_db.open(holder, QStringLiteral("postgres")));
        holder.execute(QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY)"));
        cs.setValue(QStringLiteral("Command Timeout"), QStringLiteral("2"));
        Connection c;
        c.setConnectionString(cs.toString());
        c.open();
        QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);

        holder.beginTransaction();
        holder.execute(QStringLiteral("LOCK TABLE t IN ACCESS EXCLUSIVE MODE"));
        QSignalSpy started(&c, &Connection::statementStarted);
        QSignalSpy finished(&c, &Connection::statementFinished);
        QElapsedTimer timer;
        timer.start();
        try {
            c.execute(QStringLiteral("SELECT count(*) FROM t"));
            QFAIL("the statement did not wait for the lock");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Connection);
            QVERIFY2(e.message().contains(QStringLiteral("2 秒")), qPrintable(e.message()));
        }
        const qint64 waited = timer.elapsed();
        holder.rollback();
        QVERIFY2(waited >= 1900 && waited < 20000, qPrintable(QString::number(waited)));
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        // The cut connection stays cut; a new open works again.
        QVERIFY_THROWS_EXCEPTION(DbError, c.execute(QStringLiteral("SELECT 1")));
        c.open();
        QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDialect)
#include "tst_dialect.moc"
