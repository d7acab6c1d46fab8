// Numbering series and the defaults of new rows: the pattern language as a
// table of patterns and of refusals, the database defaults a client may give
// itself, and on SQLite and PostgreSQL the series taken inside the save's own
// transaction (two workstations at the same moment, a rolled-back save, a
// typed number, a new period) and the defaults a new row starts with.

#include "catalog/catalogschema.h"
#include "catalog/defaultscatalog.h"
#include "catalog/tools/democompany.h"
#include "catalog/numberingcatalog.h"
#include "catalog/numberpattern.h"
#include "catalog/tools/catalogcheck.h"
#include "catalog/tools/schemaupgrade.h"
#include "core/dberror.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "dataset/documentsave.h"
#include "dataset/rowdefaults.h"
#include "sql/columndefault.h"
#include "sql/connection.h"
#include "testdb.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

namespace {

// The tables for the numbering tests. The seeded series starts at next_seq 1 with a null period.
// ordline's CHECK on qty is the fault the rollback test relies on.
QString script(const QString &backend)
{
    const QString dbo = backend == QLatin1String("postgres") ? QStringLiteral("dbo.") : QString();
    return QStringLiteral(
               "CREATE TABLE %2sys_numbering (menu_name varchar(50) NOT NULL, field_name varchar(128) NOT NULL,"
               " pattern varchar(100) NOT NULL, date_field varchar(128), period varchar(8),"
               " next_seq bigint NOT NULL DEFAULT 1, PRIMARY KEY (menu_name, field_name));\n"
               "CREATE TABLE ord (ordno varchar(12) PRIMARY KEY, orddate date, title varchar(40));\n"
               "CREATE TABLE ordline (%1, ordno varchar(12) NOT NULL, qty integer CHECK (qty >= 0));\n"
               "INSERT INTO sys_numbering (menu_name, field_name, pattern, date_field, next_seq)"
               " VALUES ('orders', 'ordno', 'SO{yyyy}{MM}{seq:4}', 'orddate', 1);\n")
        .arg(TestDb::serialKey(backend), dbo);
}

// The catalog row matching the seeded sys_numbering row; the date field can be changed for a test
// that needs to.
NumberingRow series(const QString &dateField = QStringLiteral("orddate"))
{
    return {QStringLiteral("orders"), QStringLiteral("ordno"), QStringLiteral("SO{yyyy}{MM}{seq:4}"), dateField};
}

// Returns "period:next_seq", or an empty string when there is no series row. A null period reads
// as empty, so a fresh series gives ":1".
QString seriesState(Connection &c)
{
    QSqlQuery q = c.execute(QStringLiteral("SELECT period, next_seq FROM sys_numbering WHERE menu_name = 'orders'"));
    return q.next() ? q.value(0).toString() + QLatin1Char(':') + q.value(1).toString() : QString();
}

// The numbers are sorted so the result can be compared without regard to which save ran first.
QStringList storedNumbers(Connection &c)
{
    QStringList out;
    QSqlQuery q = c.execute(QStringLiteral("SELECT ordno FROM ord ORDER BY ordno"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

/// A new order dated \a day (null: no date) posted through a dataset numbered by the series.
QVariant postOrder(Connection &c, const QVariant &day, const QVariant &typed = QVariant(),
                   std::function<void()> whileLocked = {})
{
    // The table name carries "dbo." on both backends here, although the script creates ord without
    // the prefix.
    Dataset ds(&c);
    ds.setTableName(QStringLiteral("dbo.ord"));
    ds.open();
    NumberSeries s = NumberingCatalog::numberSeries(series());
    // When a callback is given, take is wrapped so the callback runs after the number is taken but
    // before take returns to the save.
    if (whileLocked) {
        const auto take = s.take;
        s.take = [take, whileLocked](Connection &connection, const QDate &d) {
            const QVariant number = take(connection, d);
            whileLocked(); // the series row is still held here
            return number;
        };
    }
    ds.setNumberSeries({s});
    ds.append();
    // A null day leaves orddate empty, so the series falls back to the day of the save (see
    // periodRollover).
    if (!day.isNull())
        ds.setValue(QStringLiteral("orddate"), day);
    // A typed number is set before post, so the series does not number this row (see
    // typedNumberWins).
    if (!typed.isNull())
        ds.setValue(QStringLiteral("ordno"), typed);
    ds.post();
    // The number is read back after post, so the returned value is whatever the save stored.
    return ds.value(QStringLiteral("ordno"));
}

} // namespace

class TestNumbering : public QObject
{
    Q_OBJECT

    TestDb m_db;

    // Returns the connection string so that threads can open their own connections to the same
    // database.
    QString open(Connection &c, const QString &backend)
    {
        const QString cs = m_db.open(c, backend);
        TestDb::runScript(c, script(backend));
        return cs;
    }

private slots:
    // ---- The pattern language ---------------------------------------------------

    void patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<qint64>("seq");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("period");
        // Every row uses the same date, 7 March 2026, except the last, which needs a year whose
        // two-digit form starts with zero.
        const QDate d(2026, 3, 7);
        // seq 12 is zero-padded to width 4, giving 0012. The period key is yyyyMM because MM is
        // the finest date field in the pattern.
        QTest::newRow("month") << "SO{yyyy}{MM}{seq:4}" << d << qint64(12) << "SO2026030012" << "202603";
        QTest::newRow("day") << "{yy}{MM}{dd}-{seq:3}" << d << qint64(5) << "260307-005" << "20260307";
        QTest::newRow("year") << "PO-{yyyy}/{seq:5}" << d << qint64(1) << "PO-2026/00001" << "2026";
        // The pattern has no year field, but its period still includes the year, so March of one
        // year and March of the next are different periods.
        QTest::newRow("month alone keeps the year") << "M{MM}{seq:2}" << d << qint64(3) << "M0303" << "202603";
        // With no date field the period key is empty, so the sequence never starts again.
        QTest::newRow("no date never restarts") << "N{seq:6}" << d << qint64(42) << "N000042" << "";
        // Width only pads: 123 with width 2 is printed in full as "123", not cut to fit.
        QTest::newRow("sequence grows past its width") << "X{seq:2}" << d << qint64(123) << "X123" << "";
        QTest::newRow("literal after the sequence") << "{seq:1}號" << d << qint64(9) << "9號" << "";
        QTest::newRow("year two digits in 2005") << "{yy}{seq:1}" << QDate(2005, 1, 1) << qint64(1) << "051" << "2005";
    }
    void patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QDate, day);
        QFETCH(qint64, seq);
        QFETCH(QString, number);
        QFETCH(QString, period);
        // The pattern must be accepted by refusal before parse and format are tried.
        QVERIFY2(NumberPattern::refusal(pattern).isEmpty(), qPrintable(NumberPattern::refusal(pattern)));
        const NumberPattern p = NumberPattern::parse(pattern);
        QCOMPARE(p.format(day, seq), number);
        QCOMPARE(p.periodKey(day), period);
    }

    void patternErrors_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("named");
        // Each row pairs a wrong pattern with a fragment its refusal text must contain. A blank
        // pattern counts as empty.
        QTest::newRow("empty") << "  " << "空的";
        QTest::newRow("no sequence") << "SO{yyyy}" << "沒有流水號";
        QTest::newRow("two sequences") << "{seq:2}{seq:3}" << "多個";
        QTest::newRow("unknown field") << "SO{yyy}{seq:4}" << "{yyy}";
        QTest::newRow("month in lower case") << "{mm}{seq:4}" << "{mm}";
        // Widths 0 and 19 are refused, while 1 through 6 are accepted in the rows above.
        QTest::newRow("width zero") << "{seq:0}" << "位數";
        QTest::newRow("width too wide") << "{seq:19}" << "位數";
        QTest::newRow("width not a number") << "{seq:x}" << "位數";
        QTest::newRow("unclosed brace") << "SO{yyyy{seq:4}" << "「{」";
        QTest::newRow("brace never opened") << "SO}{seq:4}" << "「}」";
        QTest::newRow("brace at the end") << "{seq:4}{" << "「{」";
    }
    void patternErrors()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, named);
        // refusal and parse must agree: parse throws a DbError whose message is exactly the
        // refusal text.
        const QString refusal = NumberPattern::refusal(pattern);
        QVERIFY2(refusal.contains(named), qPrintable(refusal));
        try {
            NumberPattern::parse(pattern);
            QFAIL("a wrong pattern was taken");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), refusal);
        }
    }

    // ---- What a database's column default means on the client ------------------

    void columnDefaults_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("constant");
        using K = ColumnDefault::Kind;
        const QVariant none;
        // Each row is the text a backend reports for a column default. It maps to Constant with
        // its value, to Today, to Now, or to None when the value is left to the server.
        QTest::newRow("sqlite integer") << "0" << int(K::Constant) << QVariant(QStringLiteral("0"));
        QTest::newRow("sqlite text") << "'new'" << int(K::Constant) << QVariant(QStringLiteral("new"));
        // A doubled quote inside a literal becomes one quote, so 'it''s' is read as it's.
        QTest::newRow("sqlite quote doubled") << "'it''s'" << int(K::Constant) << QVariant(QStringLiteral("it's"));
        QTest::newRow("sqlite empty text") << "''" << int(K::Constant) << QVariant(QStringLiteral(""));
        QTest::newRow("sqlite current date") << "CURRENT_DATE" << int(K::Today) << none;
        QTest::newRow("sqlite current timestamp") << "CURRENT_TIMESTAMP" << int(K::Now) << none;
        QTest::newRow("sqlite function") << "(random())" << int(K::None) << none;
        QTest::newRow("null") << "NULL" << int(K::None) << none;
        // A PostgreSQL cast after a literal is dropped, leaving only the value.
        QTest::newRow("pg varchar cast") << "'x'::character varying" << int(K::Constant) << QVariant(QStringLiteral("x"));
        QTest::newRow("pg numeric cast") << "0.00::numeric(12,2)" << int(K::Constant) << QVariant(QStringLiteral("0.00"));
        QTest::newRow("pg negative") << "'-1'::integer" << int(K::Constant) << QVariant(QStringLiteral("-1"));
        // false is turned into a boolean, not kept as the text "false".
        QTest::newRow("pg boolean") << "false" << int(K::Constant) << QVariant(false);
        QTest::newRow("pg current date") << "CURRENT_DATE" << int(K::Today) << none;
        QTest::newRow("pg now") << "now()" << int(K::Now) << none;
        QTest::newRow("pg now as date") << "(now())::date" << int(K::Today) << none;
        // Every way of writing the current date shown here maps to Today: CURRENT_DATE, now() cast
        // to date, and 'now' cast through text to date.
        QTest::newRow("pg old now") << "('now'::text)::date" << int(K::Today) << none;
        QTest::newRow("pg sequence") << "nextval('ord_id_seq'::regclass)" << int(K::None) << none;
        QTest::newRow("pg function") << "gen_random_uuid()" << int(K::None) << none;
        QTest::newRow("pg expression") << "(1 + 2)" << int(K::None) << none;
        // The outer parentheses are removed from these defaults, so ((0)) is the constant 0 and
        // (N'...') is the quoted text.
        QTest::newRow("mssql number") << "((0))" << int(K::Constant) << QVariant(QStringLiteral("0"));
        QTest::newRow("mssql negative") << "((-5))" << int(K::Constant) << QVariant(QStringLiteral("-5"));
        QTest::newRow("mssql unicode text") << "(N'台北')" << int(K::Constant) << QVariant(QStringLiteral("台北"));
        QTest::newRow("mssql getdate") << "(getdate())" << int(K::Now) << none;
        QTest::newRow("mssql newid") << "(newid())" << int(K::None) << none;
        QTest::newRow("mssql user function") << "([dbo].[nextno]())" << int(K::None) << none;
        // Parentheses inside a quoted literal are part of the value and are kept.
        QTest::newRow("text holding parentheses") << "('(a)')" << int(K::Constant) << QVariant(QStringLiteral("(a)"));
        // Two literals joined by an operator are an expression, so they map to None.
        QTest::newRow("two literals") << "'a' || 'b'" << int(K::None) << none;
    }
    void columnDefaults()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QVariant, constant);
        const ColumnDefault d = ColumnDefault::parse(text);
        QCOMPARE(int(d.kind), kind);
        // The constant is compared only for Constant rows; for other kinds it is not meaningful.
        if (kind == int(ColumnDefault::Kind::Constant))
            QCOMPARE(d.constant, constant);
    }

    // ---- Numbers taken in the write's transaction -----------------------------------

    // Two workstations saving new orders at the same moment: the second waits
    // for the first's series row and gets the number after it.
    void sameMomentDifferentNumbers_data() { addBackendRows(); }
    void sameMomentDifferentNumbers()
    {
        QFETCH(QString, backend);
        Connection c;
        const QString cs = open(c, backend);
        // Counts the times the wrapped take ran; it is atomic because both threads add to it.
        std::atomic<int> holding{0};
        // Each thread writes only its own slot, so the two results never share storage.
        QVariant numbers[2];
        QString failures[2];
        // Each thread opens its own Connection from the connection string instead of using c. Any
        // DbError is kept and checked after both threads join.
        const auto save = [&](int i) {
            try {
                Connection own;
                own.setConnectionString(cs);
                own.open();
                // Both orders carry the same date, so both draw from the period 202612 of one
                // series row.
                numbers[i] = postOrder(own, QDate(2026, 12, 1), QVariant(), [&] {
                    // Whoever holds the series waits a moment: without the
                    // lock the other would read the same number meanwhile.
                    ++holding;
                    QThread::msleep(300);
                });
            } catch (const DbError &e) {
                failures[i] = e.fullText();
            }
        };
        std::thread first(save, 0);
        std::thread second(save, 1);
        first.join();
        second.join();
        QVERIFY2(failures[0].isEmpty(), qPrintable(failures[0]));
        QVERIFY2(failures[1].isEmpty(), qPrintable(failures[1]));
        // A count of two shows that both saves went through the wrapped take, each holding the row
        // for 300 ms.
        QCOMPARE(holding.load(), 2);
        QStringList got{numbers[0].toString(), numbers[1].toString()};
        // The results are sorted because which thread takes the row first is not fixed.
        got.sort();
        QCOMPARE(got, QStringList({QStringLiteral("SO2026120001"), QStringLiteral("SO2026120002")}));
        QCOMPARE(storedNumbers(c), got);
        // Two numbers taken in period 202612 leave next_seq at 3.
        QCOMPARE(seriesState(c), QStringLiteral("202612:3"));
    }

    // A document whose lines are refused is rolled back with its number: the
    // series is as before, the header's number empty again, and the next save
    // takes the same number.
    void rolledBackSaveTakesNone_data() { addBackendRows(); }
    void rolledBackSaveTakesNone()
    {
        QFETCH(QString, backend);
        Connection c;
        open(c, backend);
        Dataset master(&c);
        DataSource source(&master);
        Dataset lines(&c);
        master.setTableName(QStringLiteral("dbo.ord"));
        master.open();
        lines.setTableName(QStringLiteral("dbo.ordline"));
        // The lines follow the master through ordno, so a line gets the master's number when the
        // document is saved.
        lines.setMasterSource(&source);
        lines.setMasterFields(QStringLiteral("ordno"));
        lines.open();
        master.setNumberSeries({NumberingCatalog::numberSeries(series())});
        // With writes held, post only records the change. DocumentSave::save writes the header and
        // its lines together.
        master.setHoldWrites(true);
        lines.setHoldWrites(true);
        master.append();
        master.setValue(QStringLiteral("orddate"), QDate(2026, 5, 20));
        master.post();
        lines.append();
        // qty -1 breaks the CHECK on ordline, so the server refuses this line when the document is
        // saved.
        lines.setValue(QStringLiteral("qty"), -1); // the server refuses it
        lines.post();
        QCOMPARE(lines.recordCount(), 1); // a new document's line shows before it has its number
        DocumentSave document(&master, {&lines});
        // The save fails on the line after the header's number was already taken, so everything
        // below checks what the rollback undid.
        QVERIFY_THROWS_EXCEPTION(DbError, document.save());
        // ":1" is the series as seeded, with no period and next_seq 1, so taking the number was
        // rolled back too.
        QCOMPARE(seriesState(c), QStringLiteral(":1"));
        QVERIFY(storedNumbers(c).isEmpty());
        // The header's number is cleared and its change is still held, so the same document can be
        // saved again.
        QVERIFY(master.value(QStringLiteral("ordno")).isNull());
        QCOMPARE(master.heldChanges(), 1);
        QCOMPARE(lines.recordCount(), 1); // the line is pending again, under the empty number
        lines.last();
        QCOMPARE(lines.value(QStringLiteral("qty")).toInt(), -1);

        // Once the line is corrected, the second save takes 0001, the same number the failed save
        // had taken.
        lines.edit();
        lines.setValue(QStringLiteral("qty"), 2);
        lines.post();
        document.save();
        QCOMPARE(storedNumbers(c), QStringList{QStringLiteral("SO2026050001")});
        QCOMPARE(master.value(QStringLiteral("ordno")).toString(), QStringLiteral("SO2026050001"));
        QSqlQuery q = c.execute(QStringLiteral("SELECT ordno, qty FROM ordline"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("SO2026050001"));
        // The period is set to 202605 and next_seq moves to 2 only now that a save has committed.
        QCOMPARE(seriesState(c), QStringLiteral("202605:2"));
    }

    // A number typed by the user is stored as typed and the series not moved;
    // a later order takes the series' number.
    void typedNumberWins_data() { addBackendRows(); }
    void typedNumberWins()
    {
        QFETCH(QString, backend);
        Connection c;
        open(c, backend);
        // A typed number is stored as typed, and the series stays at ":1", its seeded state.
        QCOMPARE(postOrder(c, QDate(2026, 6, 1), QStringLiteral("MINE-1")).toString(), QStringLiteral("MINE-1"));
        QCOMPARE(seriesState(c), QStringLiteral(":1"));
        // The first order the series numbers still gets 0001, because the typed number did not use
        // it up.
        QCOMPARE(postOrder(c, QDate(2026, 6, 1)).toString(), QStringLiteral("SO2026060001"));
        QCOMPARE(storedNumbers(c), QStringList({QStringLiteral("MINE-1"), QStringLiteral("SO2026060001")}));
    }

    // The document's date decides the period; a new period starts at 1, and
    // without a date the day of the save does.
    void periodRollover_data() { addBackendRows(); }
    void periodRollover()
    {
        QFETCH(QString, backend);
        Connection c;
        open(c, backend);
        // Numbers follow the order of the saves, not the dates: 2 November is saved after 30
        // November and still gets 0002.
        QCOMPARE(postOrder(c, QDate(2026, 11, 30)).toString(), QStringLiteral("SO2026110001"));
        QCOMPARE(postOrder(c, QDate(2026, 11, 2)).toString(), QStringLiteral("SO2026110002"));
        // The December date gives a new period key, so the sequence starts again at 0001.
        QCOMPARE(postOrder(c, QDate(2026, 12, 1)).toString(), QStringLiteral("SO2026120001"));
        QCOMPARE(seriesState(c), QStringLiteral("202612:2"));
        // With no date the save's own day decides the period. The expected number is 0002 only if
        // the test runs in December 2026, when that period already has 0001; otherwise it is 0001
        // of the current month.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMM"));
        const QString expected = today == QLatin1String("202612") ? QStringLiteral("SO2026120002")
                                                                  : QStringLiteral("SO") + today + QStringLiteral("0001");
        QCOMPARE(postOrder(c, QVariant()).toString(), expected);
    }

    // ---- Defaults of new rows ------------------------------------------------------

    // A declared default wins over the column's own; constants and the
    // current date of the database are read; a sequence, an identity and a
    // function are left to the server; a line takes its master's value.
    void newRowDefaults_data() { addBackendRows(); }
    void newRowDefaults()
    {
        QFETCH(QString, backend);
        Connection c;
        open(c, backend);
        const bool pg = backend == QLatin1String("postgres");
        // code's default is a server function that differs per backend; the client should leave it
        // as None and let the server fill it on insert.
        TestDb::runScript(
            c, QStringLiteral("CREATE TABLE item (%1, qty integer NOT NULL DEFAULT 0, status varchar(10) DEFAULT 'new',"
                              " made date DEFAULT CURRENT_DATE, price decimal(12,2) DEFAULT 0, who varchar(20),"
                              " code varchar(40) DEFAULT %2, note varchar(20), ordno varchar(12));\n")
                   .arg(TestDb::serialKey(backend), pg ? QStringLiteral("md5(random()::text)")
                                                       : QStringLiteral("(hex(randomblob(4)))")));
        Dataset master(&c);
        DataSource source(&master);
        master.setTableName(QStringLiteral("dbo.ord"));
        master.open();
        master.append();
        master.setValue(QStringLiteral("ordno"), QStringLiteral("A1"));
        master.setValue(QStringLiteral("title"), QStringLiteral("head"));
        master.post();

        Dataset items(&c);
        items.setTableName(QStringLiteral("dbo.item"));
        items.setMasterSource(&source);
        items.setMasterFields(QStringLiteral("ordno"));
        items.open();
        // The declared qty of "1" takes the place of the column's DEFAULT 0. {login} takes the
        // login given here, "clerk". {master.title} reads the title of the master's current row.
        RowDefaults::install(items,
                             {{QStringLiteral("qty"), QStringLiteral("1")},
                              {QStringLiteral("who"), QStringLiteral("{login}")},
                              {QStringLiteral("note"), QStringLiteral("{master.title}")}},
                             QStringLiteral("clerk"));
        // append fills the defaults at once, before anything is posted, so they can be read from
        // the new row.
        items.append();
        QCOMPARE(items.value(QStringLiteral("qty")).toInt(), 1);
        QCOMPARE(items.value(QStringLiteral("status")).toString(), QStringLiteral("new"));
        QCOMPARE(items.value(QStringLiteral("made")).toDate(), QDate::currentDate());
        QCOMPARE(items.value(QStringLiteral("price")).toDouble(), 0.0);
        QCOMPARE(items.value(QStringLiteral("who")).toString(), QStringLiteral("clerk"));
        QCOMPARE(items.value(QStringLiteral("note")).toString(), QStringLiteral("head"));
        // id is the serial key, so the client leaves it empty for the server to number.
        QVERIFY(items.value(QStringLiteral("id")).isNull());   // the server numbers it
        QVERIFY(items.value(QStringLiteral("code")).isNull()); // a function of the server's
        // ordno comes from the master link, not from a declared default.
        QCOMPARE(items.value(QStringLiteral("ordno")).toString(), QStringLiteral("A1"));
        QVERIFY(!items.modified()); // defaults are not the user's typing
        items.post();
        QSqlQuery q = c.execute(QStringLiteral("SELECT qty, who, code FROM item"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toString(), QStringLiteral("clerk"));
        // code was empty on the client but holds a value after the insert, so the server's own
        // default ran.
        QVERIFY(!q.value(2).toString().isEmpty()); // the server's own default ran
    }

    // ---- The catalog: init, upgrade and check ----------------------------------------

    // init creates both tables; upgrade adds them to a catalog without them
    // and a second upgrade adds nothing; check names a wrong pattern and a
    // series or a default whose entry or field is not there.
    void catalogTables_data() { addBackendRows(); }
    void catalogTables()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        CatalogSchema::create(c, false);
        QVERIFY(c.dialect().tableExists(c, QStringLiteral("sys_numbering")));
        QVERIFY(c.dialect().tableExists(c, QStringLiteral("sys_default")));
        // Both tables are dropped so the upgrade has both to add again; it reports them in the
        // order sys_numbering, sys_default.
        for (const char *table : {"sys_numbering", "sys_default"})
            CatalogSchema::dropTable(c, QString::fromLatin1(table));
        c.forgetTableInfo();
        QCOMPARE(SchemaUpgrade::run(c), QStringList({QStringLiteral("sys_numbering"), QStringLiteral("sys_default")}));
        QVERIFY(SchemaUpgrade::run(c).isEmpty());

        // One series and one default are correct. The rest name a missing field, a menu with no
        // entry, an unknown pattern field {qq} together with a missing date field "when", an
        // unknown value {yesterday}, and a missing page.
        TestDb::runScript(c, QStringLiteral(
            "CREATE TABLE %1ord (ordno varchar(12) PRIMARY KEY, orddate date);\n"
            "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type, form_dataset)"
            " VALUES ('orders', 'main', 1, 'Orders', 'Tf_masterdetail', 'ord');\n"
            "INSERT INTO sys_numbering (menu_name, field_name, pattern, date_field) VALUES ('orders', 'ordno', 'SO{yyyy}{seq:4}', 'orddate');\n"
            "INSERT INTO sys_numbering (menu_name, field_name, pattern) VALUES ('orders', 'nosuch', 'X{seq:2}');\n"
            "INSERT INTO sys_numbering (menu_name, field_name, pattern) VALUES ('ghost', 'ordno', 'X{seq:2}');\n"
            "INSERT INTO sys_numbering (menu_name, field_name, pattern, date_field) VALUES ('orders', 'orddate', 'X{qq}', 'when');\n"
            "INSERT INTO sys_default (menu_name, page, field_name, default_value) VALUES ('orders', '', 'orddate', '{today}');\n"
            "INSERT INTO sys_default (menu_name, page, field_name, default_value) VALUES ('orders', '', 'missing', '1');\n"
            "INSERT INTO sys_default (menu_name, page, field_name, default_value) VALUES ('orders', '', 'ordno', '{yesterday}');\n"
            "INSERT INTO sys_default (menu_name, page, field_name, default_value) VALUES ('orders', 'nopage', 'qty', '1');\n")
            .arg(backend == QLatin1String("postgres") ? QStringLiteral("dbo.") : QString()));
        QStringList found;
        for (const CatalogFinding &f : CatalogCheck::run(c)) {
            if (f.kind == CatalogFinding::Kind::BadNumbering || f.kind == CatalogFinding::Kind::BadDefault)
                found << f.text;
        }
        const QString all = found.join(QLatin1Char('\n'));
        for (const char *named : {"nosuch", "ghost", "{qq}", "when", "missing", "{yesterday}", "nopage"})
            QVERIFY2(all.contains(QString::fromUtf8(named)), qPrintable(all));
        // Seven findings for six faulty rows, because the orddate series row is named for its
        // pattern and again for its date field.
        QCOMPARE(found.size(), 7);
    }

    // The demo company numbers its sales and purchase orders and declares
    // their dates and their lines' quantity; the first number of this month
    // is one no demo order has.
    void demoSeries_data() { addBackendRows(); }
    void demoSeries()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        DemoCompany::create(c, false);
        // The series is read by menu name: one for salesorder, numbering order_no by order_date.
        const QList<NumberingRow> sales = NumberingCatalog(c).series(QStringLiteral("salesorder"));
        QCOMPARE(sales.size(), 1);
        QCOMPARE(sales[0].fieldName, QStringLiteral("order_no"));
        QCOMPARE(sales[0].dateField, QStringLiteral("order_date"));
        QCOMPARE(NumberingCatalog(c).series(QStringLiteral("purchaseorder")).value(0).pattern,
                 QStringLiteral("PO{yyyy}{MM}{seq:4}"));
        // Declared defaults are grouped by page; the empty page is the header.
        const auto declared = DefaultsCatalog(c).defaults(QStringLiteral("salesorder"));
        QCOMPARE(declared.value(QString()).value(0).field, QStringLiteral("order_date"));
        QCOMPARE(declared.value(QString()).value(0).expression, QStringLiteral("{today}"));
        QCOMPARE(declared.value(QStringLiteral("訂單明細")).value(0).field, QStringLiteral("qty"));
        QCOMPARE(declared.value(QStringLiteral("訂單明細")).value(0).expression, QStringLiteral("1"));
        QString number;
        // take is called inside a write transaction, using today's date.
        c.runInWriteTransaction([&] { number = NumberingCatalog::take(c, sales[0], QDate::currentDate()); });
        // The expected number is 0001 in the current month's period.
        QCOMPARE(number, QStringLiteral("SO") + QDate::currentDate().toString(QStringLiteral("yyyyMM")) + QStringLiteral("0001"));
        // No stored demo order has this number, so taking it cannot collide with existing data.
        QSqlQuery q = c.execute(QStringLiteral("SELECT count(*) FROM sales_order WHERE order_no = ?"), {number});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QVERIFY(CatalogCheck::run(c).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNumbering)
#include "tst_numbering.moc"
