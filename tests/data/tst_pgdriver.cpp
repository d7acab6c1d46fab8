// The program's own PostgreSQL driver against Qt's: the same tables read
// through both give the same values, cell by cell, of every column type the
// server has, NULLs included, with TZ unset and in a zone east of UTC; the
// dataset's straight read stores what the QVariants would have stored; values
// bound through it arrive as they were given; and what travels differently
// (statements sent together, streams cut short, a commit the server turned
// into a rollback) behaves as a caller of QSqlQuery expects. Needs the
// private PostgreSQL server; skipped without it.

#include "sql/connection.h"
#include "sql/postgresdialect.h"
#include "sql/sqldialect.h"
#include "rows/rowstore.h"
#include "testdb.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Every type, odd values and NULLs: what a business table and a careless one hold.
const char *const mixedTable = R"(
create table mixed (
  id int4, small int2, big int8, price numeric(12,2), free numeric, f4 float4, f8 float8, flag bool,
  day date, at_time time, stamp timestamp, stamp_tz timestamptz, raw bytea, code varchar(10),
  padded char(5), memo text, cash money, tag uuid, span interval, doc json, oid_col oid);
insert into mixed values
  (1, 7, 9000000000, 14.25, 1.0000000001, 1.5, 2.25, true, '2026-12-13', '10:20:30.123',
   '2026-12-13 10:20:30.123', '2026-12-13 10:20:30.123+08', '\x00ff27', 'A''1', 'ab', '客戶資料 漢字',
   12.5, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '1 day 02:03:04', '{"a": [1, 2]}', 4000000000),
  (2, -32768, -9223372036854775808, -0.01, 'NaN', 'Infinity', '-Infinity', false, 'infinity', '23:59:59.999999',
   '2026-12-13 10:20:30.9996', '2026-06-01 00:00:00-03:30', '', '', '', '', -1, null, '-1 mon', 'null', 0),
  (3, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null,
   null, null),
  (4, 0, 0, 0, 123456789012345678901234567890.123, 'NaN', 1e-310, true, '0044-03-15 BC', '00:00',
   '1999-12-31 23:59:59', '2000-01-01 00:00:00.5+00', '\x5c', 'x', 'abcde', 'line1
line2', 0, null, '00:00', '[]', null)
)";

void setZone(const QByteArray &zone)
{
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

} // namespace

class TestPgDriver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void valuesAsQtReadsThem_data();
    void valuesAsQtReadsThem();
    void datasetReadStoresTheSame_data() { valuesAsQtReadsThem_data(); }
    void datasetReadStoresTheSame();
    void boundValuesArriveAsGiven();
    void statementsTogether();
    void streamsAndFailures();
    void readsAhead();

private:
    /// Qt's own driver on the test connection's database.
    QSqlDatabase reference();

    TestDb m_db;
    Connection m_con;
};

void TestPgDriver::init()
{
    if (!TestDb::hasPostgres())
        QSKIP("no PostgreSQL server (TAVREN_TEST_PG)");
    m_db.open(m_con, u"postgres"_s);
    TestDb::runScript(m_con, QString::fromUtf8(mixedTable));
}

void TestPgDriver::cleanup()
{
    QSqlDatabase::removeDatabase(u"qt-reference"_s);
    m_con.close();
    setZone(QByteArray());
}

QSqlDatabase TestPgDriver::reference()
{
    const QSqlDatabase ours = m_con.database();
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"qt-reference"_s);
    db.setHostName(ours.hostName());
    db.setPort(ours.port());
    db.setUserName(ours.userName());
    db.setPassword(ours.password());
    db.setDatabaseName(ours.databaseName());
    if (!db.open())
        qFatal("Qt's PostgreSQL driver did not connect: %s", qPrintable(db.lastError().text()));
    QSqlQuery(db).exec(u"SET search_path TO dbo, public"_s);
    return db;
}

void TestPgDriver::valuesAsQtReadsThem_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<bool>("forwardOnly");
    QTest::addColumn<int>("policy");
    QTest::newRow("TZ unset, streamed") << QByteArray() << true << int(QSql::HighPrecision);
    QTest::newRow("Taipei, streamed") << QByteArray("Asia/Taipei") << true << int(QSql::HighPrecision);
    QTest::newRow("Taipei, whole, doubles") << QByteArray("Asia/Taipei") << false << int(QSql::LowPrecisionDouble);
    QTest::newRow("TZ unset, whole, int64") << QByteArray() << false << int(QSql::LowPrecisionInt64);
}

void TestPgDriver::valuesAsQtReadsThem()
{
    QFETCH(QByteArray, zone);
    QFETCH(bool, forwardOnly);
    QFETCH(int, policy);
    setZone(zone);
    const QString sql = u"select * from mixed order by id"_s;
    QSqlQuery theirs(reference());
    QSqlQuery ours(m_con.database());
    for (QSqlQuery *q : {&theirs, &ours}) {
        q->setForwardOnly(forwardOnly);
        q->setNumericalPrecisionPolicy(QSql::NumericalPrecisionPolicy(policy));
        QVERIFY2(q->exec(sql), qPrintable(q->lastError().text()));
    }
    QCOMPARE(ours.size(), theirs.size());
    int rows = 0;
    while (theirs.next()) {
        QVERIFY(ours.next());
        const QSqlRecord a = theirs.record(), b = ours.record();
        QCOMPARE(b.count(), a.count());
        for (int c = 0; c < a.count(); ++c) {
            const QString where = u"row %1 column %2"_s.arg(rows).arg(a.fieldName(c));
            QCOMPARE(b.fieldName(c), a.fieldName(c));
            QVERIFY2(b.field(c).metaType() == a.field(c).metaType(), qPrintable(where));
            QVERIFY2(b.field(c).typeID() == a.field(c).typeID(), qPrintable(where));
            QVERIFY2(b.field(c).length() == a.field(c).length(), qPrintable(where));
            QVERIFY2(b.field(c).precision() == a.field(c).precision(), qPrintable(where));
            const QVariant x = theirs.value(c), y = ours.value(c);
            QVERIFY2(ours.isNull(c) == theirs.isNull(c), qPrintable(where));
            QVERIFY2(y.metaType() == x.metaType(), qPrintable(where + u" type "_s + QString::fromLatin1(y.typeName())));
            const bool same = (x.metaType().id() == QMetaType::Double && std::isnan(x.toDouble()))
                ? std::isnan(y.toDouble())
                : y == x;
            QVERIFY2(same, qPrintable(where + u": "_s + x.toString() + u" / "_s + y.toString()));
        }
        ++rows;
    }
    QVERIFY(!ours.next());
    QCOMPARE(rows, 4);
}

void TestPgDriver::datasetReadStoresTheSame()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, policy);
    setZone(zone);
    const QString sql = u"select * from mixed order by id"_s;
    QSqlQuery theirs(reference());
    theirs.setForwardOnly(true);
    theirs.setNumericalPrecisionPolicy(QSql::NumericalPrecisionPolicy(policy));
    QVERIFY(theirs.exec(sql));
    QSqlQuery ours = m_con.newQuery();
    ours.setNumericalPrecisionPolicy(QSql::NumericalPrecisionPolicy(policy));
    QVERIFY(ours.exec(sql));
    QVERIFY(ours.next());
    const QVector<Field> fields = m_con.dialect().describe(ours);
    QVector<FieldType> types;
    for (const Field &f : fields)
        types << f.type;
    // The program's way in, and the way every cell went before: a QVariant each.
    RowStore read, expected;
    read.reset(types);
    expected.reset(types);
    QVERIFY(m_con.dialect().readRows(m_con, ours, read));
    while (theirs.next()) {
        const int row = expected.addRow();
        for (int c = 0; c < types.size(); ++c)
            expected.setValue(row, c, theirs.value(c));
    }
    QCOMPARE(read.rowCount(), expected.rowCount());
    for (int r = 0; r < read.rowCount(); ++r) {
        for (int c = 0; c < types.size(); ++c) {
            const QString where = u"row %1 column %2"_s.arg(r).arg(fields[c].name);
            QVERIFY2(read.isNull(r, c) == expected.isNull(r, c), qPrintable(where));
            const QVariant x = expected.value(r, c), y = read.value(r, c);
            const bool same = (x.metaType().id() == QMetaType::Double && std::isnan(x.toDouble()))
                ? std::isnan(y.toDouble())
                : y == x;
            QVERIFY2(same, qPrintable(where + u": "_s + x.toString() + u" / "_s + y.toString()));
        }
    }
}

// Text and numbers as given; a date-time keeps the wall clock the user typed
// in a timestamp column and names its moment in a timestamptz column, in any
// zone (Qt's driver wrote a local time as UTC, so in Taipei 10:20 came back
// 02:20); bytes exactly; a NUL in text is refused as the server refuses it,
// not cut short.
void TestPgDriver::boundValuesArriveAsGiven()
{
    setZone("Asia/Taipei");
    m_con.execute(u"create table typed (s text, n numeric(12,2), i int8, b bool, d date, t timestamp, tz timestamptz, r bytea)"_s);
    const QDateTime local(QDate(2026, 12, 13), QTime(10, 20, 30, 123));
    const QByteArray bytes("a\0b'\\\xff", 6);
    m_con.execute(u"insert into typed values (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                  {u"它's \"quoted\" $1 ?"_s, u"14.25"_s, qlonglong(-9000000000), true, QDate(2026, 1, 31), local,
                   local, bytes});
    QSqlQuery q = m_con.execute(
        u"select s, n::text, i, b, d::text, t::text, tz at time zone 'Asia/Taipei', r from typed"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"它's \"quoted\" $1 ?"_s);
    QCOMPARE(q.value(1).toString(), u"14.25"_s);
    QCOMPARE(q.value(2).toLongLong(), qlonglong(-9000000000));
    QCOMPARE(q.value(3).toBool(), true);
    QCOMPARE(q.value(4).toString(), u"2026-01-31"_s);
    QCOMPARE(q.value(5).toString(), u"2026-12-13 10:20:30.123"_s);
    QCOMPARE(q.value(6).toDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s), u"2026-12-13 10:20:30.123"_s);
    QCOMPARE(q.value(7).toByteArray(), bytes);
    q.finish();

    try {
        m_con.execute(u"insert into typed (s) values (?)"_s, {QString(u"ab"_s + QChar(0) + u"cd"_s)});
        QFAIL("a NUL in text was stored");
    } catch (const DbError &e) {
        QCOMPARE(e.nativeCode(), u"22021"_s);
    }
    QCOMPARE(m_con.execute(u"select count(*) from typed"_s).next(), true);
}

// Statements sent together: one round trip however many there are, each
// statement's own answer in order, a failing one in the middle leaving the
// others' results, and the connection usable afterwards, also after a
// streamed read (whose single-row mode must not leak into the batch).
void TestPgDriver::statementsTogether()
{
    QSqlQuery stream = m_con.execute(u"select id from mixed order by id"_s);
    QVERIFY(stream.next());
    stream.finish();
    QVector<Connection::Statement> batch;
    for (int i = 0; i < 2500; ++i)
        batch.append({u"select id, ? from mixed where id <= ? order by id"_s, {i, i % 5}});
    batch[7].sql = u"select no_such_column from mixed"_s;
    m_con.resetStatementCount();
    QVector<QSqlQuery> answers = m_con.executeTogether(batch);
    QCOMPARE(m_con.statementCount(), qint64(2500));
    QCOMPARE(m_con.roundTripCount(), qint64(1));
    QCOMPARE(answers.size(), 2500);
    for (int i = 0; i < answers.size(); ++i) {
        QSqlQuery &q = answers[i];
        if (i == 7) {
            QVERIFY(!q.isActive());
            QCOMPARE(q.lastError().nativeErrorCode(), u"42703"_s);
            continue;
        }
        QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
        int rows = 0;
        while (q.next()) {
            QCOMPARE(q.value(1).toInt(), i);
            ++rows;
        }
        QCOMPARE(rows, qMin(i % 5, 4));
    }
    QCOMPARE(m_con.execute(u"select count(*) from mixed"_s).next(), true);
}

// A stream left open when the next statement goes is read away, not mixed
// into the next answer; a script whose later statement fails fails; a commit
// the server answers with a rollback is a failed commit, nothing saved.
void TestPgDriver::streamsAndFailures()
{
    QSqlQuery first = m_con.execute(u"select id from mixed order by id"_s);
    QVERIFY(first.next());
    QSqlQuery second = m_con.execute(u"select count(*) from mixed"_s);
    QVERIFY(second.next());
    QCOMPARE(second.value(0).toInt(), 4);
    QVERIFY(!first.next()); // its rest was read away for the second statement

    try {
        m_con.execute(u"create table s1 (a int); insert into s1 values ('x')"_s);
        QFAIL("the failing second statement of a script went unnoticed");
    } catch (const DbError &e) {
        QCOMPARE(e.nativeCode(), u"22P02"_s);
    }

    m_con.execute(u"create table kept (a int primary key)"_s);
    m_con.beginTransaction();
    m_con.execute(u"insert into kept values (1)"_s);
    QSqlQuery failing(m_con.database());
    QVERIFY(!failing.exec(u"insert into kept values (1)"_s));
    QVERIFY(!m_con.database().commit());
    m_con.rollback();
    QCOMPARE(m_con.execute(u"select count(*) from kept"_s).next(), true);
    QSqlQuery count = m_con.execute(u"select count(*) from kept"_s);
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 0);

    // A command sent ahead of a statement that fails: the statement does not
    // run, the command's error is reported, the connection goes on.
    try {
        m_con.executeAfter(u"SET no_such_setting = 1"_s, u"insert into kept values (2)"_s, {});
        QFAIL("the failing command went unnoticed");
    } catch (const DbError &e) {
        QVERIFY2(e.serverMessage().contains(u"no_such_setting"_s), qPrintable(e.fullText()));
    }
    // A rollback left for the next statement: a read-only transaction ends
    // before the next one begins, and a write transaction after it saves.
    m_con.execute(u"START TRANSACTION READ ONLY"_s);
    m_con.rollbackWithNext();
    m_con.runInTransaction([&] { m_con.execute(u"insert into kept values (3)"_s); });
    m_con.execute(u"START TRANSACTION READ ONLY"_s);
    m_con.rollbackWithNext();
    m_con.execute(u"insert into kept values (4)"_s);
    QSqlQuery kept = m_con.execute(u"select string_agg(a::text, ',' order by a) from kept"_s);
    QVERIFY(kept.next());
    QCOMPARE(kept.value(0).toString(), u"3,4"_s);
}

// Reads named ahead go with the next read, in its round trip, and each is
// answered once with what it would have read alone; a write drops the answers
// it may make stale (by table; everything for a begin or DDL), a failing read
// is not kept but fails where it is asked, and nothing outlives the scope.
void TestPgDriver::readsAhead()
{
    m_con.execute(u"create table other (a int)"_s);
    const QString byId = u"select code from mixed where id = ?"_s;
    const QString count = u"select count(*) from other"_s;
    const auto first = [](QSqlQuery q) { return q.next() ? q.value(0) : QVariant(); };
    {
        Connection::ReadAheadScope scope(m_con);
        m_con.resetStatementCount();
        m_con.readAhead({{byId, {1}}, {count, {}}, {u"select no_such_column from mixed"_s, {}}});
        QCOMPARE(m_con.statementCount(), qint64(0)); // nothing goes before it is needed
        QCOMPARE(first(m_con.execute(u"select 5"_s)).toInt(), 5);
        QCOMPARE(m_con.roundTripCount(), qint64(1));
        QCOMPARE(m_con.statementCount(), qint64(4));
        QCOMPARE(first(m_con.execute(byId, {1})).toString(), u"A'1"_s);
        QCOMPARE(first(m_con.execute(byId, {2})).toString(), QString()); // other values: sent
        QCOMPARE(m_con.roundTripCount(), qint64(2));
        // A write to another table keeps the answer; the answer is given once.
        m_con.execute(u"update mixed set code = 'B' where id = 1"_s);
        QCOMPARE(first(m_con.execute(count)).toInt(), 0);
        QCOMPARE(m_con.roundTripCount(), qint64(3));
        QCOMPARE(first(m_con.execute(count)).toInt(), 0);
        QCOMPARE(m_con.roundTripCount(), qint64(4));
        try {
            m_con.execute(u"select no_such_column from mixed"_s);
            QFAIL("a failed read ahead was answered");
        } catch (const DbError &e) {
            QCOMPARE(e.nativeCode(), u"42703"_s);
        }

        // A write to the table read drops its answer: the read sees the write.
        m_con.readAhead({{byId, {1}}, {count, {}}});
        first(m_con.execute(u"select 1"_s));
        m_con.execute(u"insert into other values (?)"_s, {7});
        QCOMPARE(first(m_con.execute(byId, {1})).toString(), u"B"_s);
        const qint64 before = m_con.roundTripCount();
        QCOMPARE(first(m_con.execute(count)).toInt(), 1);
        QCOMPARE(m_con.roundTripCount(), before + 1);

        // A dataset's read streams its rows: the reads waiting go before it, on their own.
        m_con.readAhead({{count, {}}});
        const qint64 trips = m_con.roundTripCount();
        QSqlQuery rows = m_con.executeRows(u"select id from mixed order by id"_s);
        QCOMPARE(m_con.roundTripCount(), trips + 2);
        QVERIFY(rows.next());
        rows.finish();
        QCOMPARE(first(m_con.execute(count)).toInt(), 1);
        QCOMPARE(m_con.roundTripCount(), trips + 2);

        // A transaction's begin drops them all, and nothing goes inside one.
        m_con.readAhead({{byId, {1}}});
        first(m_con.execute(u"select 1"_s));
        m_con.beginTransaction();
        m_con.readAhead({{count, {}}});
        m_con.resetStatementCount();
        first(m_con.execute(byId, {1}));
        QCOMPARE(m_con.statementCount(), qint64(1)); // the count waits for a read outside
        m_con.rollback();
        m_con.readAhead({{count, {}}});
    }
    // Out of the scope nothing waits and nothing is kept.
    m_con.resetStatementCount();
    first(m_con.execute(u"select 1"_s));
    QCOMPARE(m_con.statementCount(), qint64(1));
    m_con.readAhead({{count, {}}});
    first(m_con.execute(u"select 1"_s));
    QCOMPARE(m_con.statementCount(), qint64(2));
}

QTEST_GUILESS_MAIN(TestPgDriver)
#include "tst_pgdriver.moc"
