// The document save without a window: a header and two pages of lines, held
// while the document is changed, written by DocumentSave in one transaction.
// A page that fails rolls it all back and leaves every row pending again, the
// header too; a header deleted by another workstation refuses the lines; a key
// the server gives a new header reaches its lines; the link values are the
// ones typed, even when the written header leaves a filtered list. SQLite and
// PostgreSQL.

#include "sql/connection.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "dataset/documentsave.h"
#include "dataset/pendingedit.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

QStringList names(const char *words)
{
    return QString::fromUtf8(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString script(const QString &backend)
{
    return QStringLiteral("CREATE TABLE doc (docno varchar(10) PRIMARY KEY, title varchar(40),"
                          " auditing integer NOT NULL DEFAULT 0);\n"
                          "CREATE TABLE line (%1, docno varchar(10) NOT NULL, item varchar(20),"
                          " qty integer CHECK (qty >= 0));\n"
                          "CREATE TABLE note (%1, docno varchar(10) NOT NULL, remark varchar(40) NOT NULL CHECK (remark <> 'bad'));\n"
                          "CREATE TABLE ord (%1, title varchar(40));\n"
                          "CREATE TABLE ordline (%1, ordid integer NOT NULL, item varchar(20));\n"
                          "INSERT INTO doc VALUES ('A1', 'first', 0);\n"
                          "INSERT INTO doc VALUES ('A2', 'second', 0);\n"
                          "INSERT INTO line (docno, item, qty) VALUES ('A1', 'bolt', 1);\n"
                          "INSERT INTO note (docno, remark) VALUES ('A1', 'urgent');\n")
        .arg(TestDb::serialKey(backend));
}

/// The rows of \a sql, one "a:b:c" text each.
QStringList stored(Connection &c, const QString &sql)
{
    QStringList out;
    QSqlQuery q = c.execute(sql);
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        out << values.join(QLatin1Char(':'));
    }
    return out;
}

QStringList storedDocs(Connection &c)
{
    return stored(c, QStringLiteral("SELECT docno, title FROM doc ORDER BY docno"));
}

QStringList storedLines(Connection &c)
{
    return stored(c, QStringLiteral("SELECT docno, item, qty FROM line ORDER BY id"));
}

QStringList storedNotes(Connection &c)
{
    return stored(c, QStringLiteral("SELECT docno, remark FROM note ORDER BY id"));
}

void addRow(Dataset &ds, const char *field, const QVariant &value, const char *field2 = nullptr,
            const QVariant &value2 = QVariant())
{
    ds.append();
    ds.setValue(QString::fromLatin1(field), value);
    if (field2)
        ds.setValue(QString::fromLatin1(field2), value2);
    ds.post();
}

/// A bound control holding typed text it has not written yet, as an edit box
/// does until the user leaves it.
class TypedText : public PendingEdit
{
public:
    TypedText(DataSource &source, const QString &field) : m_source(source), m_field(field)
    {
        source.addPendingEdit(this);
    }
    ~TypedText() override { m_source.removePendingEdit(this); }
    void type(const QString &text)
    {
        m_source.edit();
        m_text = text;
    }
    void commitPending() override
    {
        if (m_text.isNull())
            return;
        m_source.dataset()->setValue(m_field, m_text);
        m_text.clear();
    }

private:
    DataSource &m_source;
    QString m_field;
    QString m_text;
};

} // namespace

class TestDocumentSave : public QObject
{
    Q_OBJECT

    TestDb m_db;

    /// The document "doc" with the pages "line" and "note", held for a save.
    struct Fixture
    {
        Connection c;
        Dataset master{&c};
        DataSource source{&master};
        Dataset lines{&c};
        DataSource lineSource{&lines};
        Dataset notes{&c};
        DocumentSave document{&master, {&lines, &notes}};
        QString connectionString;
    };

    void open(Fixture &f, const QString &backend)
    {
        f.connectionString = m_db.open(f.c, backend);
        TestDb::runScript(f.c, script(backend));
        f.master.setTableName(QStringLiteral("dbo.doc"));
        f.master.setSort(QStringLiteral("docno"));
        f.master.open();
        for (auto [page, table] : {std::pair{&f.lines, "dbo.line"}, std::pair{&f.notes, "dbo.note"}}) {
            page->setTableName(QString::fromLatin1(table));
            page->setMasterSource(&f.source);
            page->setMasterFields(QStringLiteral("docno"));
            page->open();
        }
        for (Dataset *ds : {&f.master, &f.lines, &f.notes})
            ds->setHoldWrites(true);
    }

    static void changeTitle(Fixture &f, const QString &title)
    {
        f.master.edit();
        f.master.setValue(QStringLiteral("title"), title);
        f.master.post();
    }

private slots:
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    // The header and both pages are written by one save, text still typed in
    // a page's edit among them; nothing is held afterwards.
    void headerAndPagesSavedTogether_data() { addBackendRows(); }
    void headerAndPagesSavedTogether()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        TypedText typed(f.lineSource, QStringLiteral("item"));
        changeTitle(f, QStringLiteral("changed"));
        addRow(f.lines, "item", QStringLiteral("gear"), "qty", 3);
        addRow(f.notes, "remark", QStringLiteral("call first"));
        f.lines.append();
        f.lines.setValue(QStringLiteral("qty"), 7);
        typed.type(QStringLiteral("pin"));
        QVERIFY(f.document.hasChanges());
        QCOMPARE(storedLines(f.c), names("A1:bolt:1"));

        f.document.save();
        QCOMPARE(storedDocs(f.c), names("A1:changed A2:second"));
        QCOMPARE(storedLines(f.c), names("A1:bolt:1 A1:gear:3 A1:pin:7"));
        QCOMPARE(storedNotes(f.c), QStringList({QStringLiteral("A1:urgent"), QStringLiteral("A1:call first")}));
        QVERIFY(!f.document.hasChanges());
        for (Dataset *ds : {&f.master, &f.lines, &f.notes})
            QCOMPARE(ds->heldChanges(), 0);
        QVERIFY(!f.c.inTransaction());
    }

    // What a save waits for over a network, on PostgreSQL: a new document
    // with five lines waits four times: the header's insert (the transaction's
    // begin goes with it), the header's lock, the five lines together, the commit.
    void saveRoundTrips()
    {
        if (!TestDb::hasPostgres())
            QSKIP("no PostgreSQL server (TAVREN_TEST_PG)");
        Fixture f;
        open(f, QStringLiteral("postgres"));
        f.master.append();
        f.master.setValue(QStringLiteral("docno"), QStringLiteral("A9"));
        f.master.setValue(QStringLiteral("title"), QStringLiteral("five lines"));
        f.master.post();
        for (int i = 1; i <= 5; ++i)
            addRow(f.lines, "item", QStringLiteral("part%1").arg(i), "qty", i);
        f.c.resetStatementCount();
        f.document.save();
        QCOMPARE(f.c.statementCount(), qint64(9));
        QCOMPARE(f.c.roundTripCount(), qint64(4));
        QCOMPARE(storedLines(f.c).filter(QStringLiteral("A9:")).size(), 5);
    }

    // Whichever page fails, nothing is stored and every row is pending again
    // with what was typed, the header's change too; mended, the next save
    // writes each row once.
    void failingPageRollsBack_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("firstPage");
        for (const QString &b : TestDb::backends()) {
            QTest::addRow("%s first page refused", qPrintable(b)) << b << true;
            QTest::addRow("%s second page refused", qPrintable(b)) << b << false;
        }
    }
    void failingPageRollsBack()
    {
        QFETCH(QString, backend);
        QFETCH(bool, firstPage);
        Fixture f;
        open(f, backend);
        changeTitle(f, QStringLiteral("changed"));
        addRow(f.lines, "item", QStringLiteral("gear"), "qty", firstPage ? -1 : 3);
        addRow(f.notes, "remark", firstPage ? QStringLiteral("ok") : QStringLiteral("bad"));
        const QStringList before = TestDb::snapshot(f.c);

        QVERIFY_THROWS_EXCEPTION(DbError, f.document.save());
        QVERIFY(!f.c.inTransaction());
        QCOMPARE(TestDb::snapshot(f.c), before);
        QCOMPARE(f.master.heldChanges(), 1);
        QCOMPARE(f.lines.heldChanges(), 1);
        QCOMPARE(f.notes.heldChanges(), 1);
        QCOMPARE(f.master.value(QStringLiteral("title")).toString(), QStringLiteral("changed"));
        QCOMPARE(f.lines.recordCount(), 2);
        f.lines.last();
        QCOMPARE(f.lines.value(QStringLiteral("qty")).toInt(), firstPage ? -1 : 3);
        // keys the server handed out inside the rolled-back transaction are gone again
        QVERIFY(f.lines.value(QStringLiteral("id")).isNull());

        if (firstPage) {
            f.lines.edit();
            f.lines.setValue(QStringLiteral("qty"), 3);
            f.lines.post();
        } else {
            f.notes.last();
            f.notes.edit();
            f.notes.setValue(QStringLiteral("remark"), QStringLiteral("ok"));
            f.notes.post();
        }
        f.document.save();
        QCOMPARE(storedDocs(f.c), names("A1:changed A2:second"));
        QCOMPARE(storedLines(f.c), names("A1:bolt:1 A1:gear:3"));
        QCOMPARE(storedNotes(f.c), names("A1:urgent A1:ok"));
        QVERIFY(!f.document.hasChanges());
    }

    // A refused line among others (sent together on PostgreSQL): nothing is
    // stored, every line is pending again without the keys the server gave
    // the ones before it, and once mended each line is written once, in order.
    void refusedLineAmongOthers_data() { addBackendRows(); }
    void refusedLineAmongOthers()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        addRow(f.lines, "item", QStringLiteral("gear"), "qty", 2);
        addRow(f.lines, "item", QStringLiteral("nut"), "qty", -1);
        addRow(f.lines, "item", QStringLiteral("pin"), "qty", 4);
        const QStringList before = TestDb::snapshot(f.c);
        QVERIFY_THROWS_EXCEPTION(DbError, f.document.save());
        QCOMPARE(TestDb::snapshot(f.c), before);
        QCOMPARE(f.lines.heldChanges(), 3);
        for (f.lines.first(); !f.lines.eof(); f.lines.next())
            QVERIFY(f.lines.value(QStringLiteral("item")).toString() == QLatin1String("bolt")
                    || f.lines.value(QStringLiteral("id")).isNull());
        QVERIFY(f.lines.locate(QStringLiteral("item"), {QStringLiteral("nut")}));
        f.lines.edit();
        f.lines.setValue(QStringLiteral("qty"), 1);
        f.lines.post();
        f.document.save();
        QCOMPARE(storedLines(f.c), names("A1:bolt:1 A1:gear:2 A1:nut:1 A1:pin:4"));
        QVERIFY(!f.document.hasChanges());
    }

    // Another workstation deleted the header after this one read it: lines
    // for it are refused as a conflict and stay pending; nothing is stored.
    // Pages without changes write nothing and do not look for the header.
    void deletedHeaderRefused_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("newLine");
        for (const QString &b : TestDb::backends()) {
            QTest::addRow("%s new line", qPrintable(b)) << b << true;
            QTest::addRow("%s nothing changed", qPrintable(b)) << b << false;
        }
    }
    void deletedHeaderRefused()
    {
        QFETCH(QString, backend);
        QFETCH(bool, newLine);
        Fixture f;
        open(f, backend);
        Connection other;
        other.setConnectionString(f.connectionString);
        other.open();
        other.execute(QStringLiteral("DELETE FROM doc WHERE docno = 'A2'"));
        QVERIFY(f.master.locate(QStringLiteral("docno"), {QStringLiteral("A2")}));
        if (newLine)
            addRow(f.notes, "remark", QStringLiteral("orphan"));
        const QStringList before = TestDb::snapshot(f.c);

        if (!newLine) {
            f.document.save();
            QCOMPARE(TestDb::snapshot(f.c), before);
            return;
        }
        try {
            f.document.save();
            QFAIL("the lines of a deleted header were saved");
        } catch (const DbError &error) {
            QCOMPARE(error.kind(), DbError::Kind::Conflict);
            QCOMPARE(error.message(), QStringLiteral("這份單據的表頭已被另一位用戶刪除，明細無處存放。"));
        }
        QCOMPARE(TestDb::snapshot(f.c), before);
        QCOMPARE(f.notes.heldChanges(), 1);
        QCOMPARE(f.notes.value(QStringLiteral("remark")).toString(), QStringLiteral("orphan"));
    }

    // A new header whose key the server gives: its lines, added while the key
    // was empty, are stored with the key it was given.
    void serverKeyReachesLines_data() { addBackendRows(); }
    void serverKeyReachesLines()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        TestDb::runScript(c, script(backend));
        Dataset master(&c);
        DataSource source(&master);
        Dataset lines(&c);
        master.setTableName(QStringLiteral("dbo.ord"));
        master.open();
        lines.setTableName(QStringLiteral("dbo.ordline"));
        lines.setMasterSource(&source);
        lines.setMasterFields(QStringLiteral("id"));
        lines.setDetailFields(QStringLiteral("ordid"));
        lines.open();
        master.setHoldWrites(true);
        lines.setHoldWrites(true);
        c.execute(QStringLiteral("INSERT INTO ord (title) VALUES ('older')"));
        addRow(master, "title", QStringLiteral("new"));
        QVERIFY(master.value(QStringLiteral("id")).isNull());
        addRow(lines, "item", QStringLiteral("bolt"));
        addRow(lines, "item", QStringLiteral("nut"));

        DocumentSave(&master, {&lines}).save();
        const QStringList orders = stored(c, QStringLiteral("SELECT id, title FROM ord ORDER BY id"));
        QCOMPARE(orders.size(), 2);
        const QString key = orders.last().section(QLatin1Char(':'), 0, 0);
        QCOMPARE(orders.last(), key + QStringLiteral(":new"));
        QCOMPARE(stored(c, QStringLiteral("SELECT ordid, item FROM ordline ORDER BY id")),
                 QStringList({key + QStringLiteral(":bolt"), key + QStringLiteral(":nut")}));
        QCOMPARE(master.value(QStringLiteral("id")).toString(), key);
    }

    // A save that approves the document takes it out of a list of documents
    // not yet approved; its lines still get the document's own link value,
    // read as typed before the header was written.
    void linkReadAsTyped_data() { addBackendRows(); }
    void linkReadAsTyped()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        f.master.setFilter(QStringLiteral("auditing<>1"));
        f.master.setFiltered(true);
        f.master.append();
        f.master.setValue(QStringLiteral("docno"), QStringLiteral("B1"));
        f.master.setValue(QStringLiteral("title"), QStringLiteral("approved"));
        f.master.setValue(QStringLiteral("auditing"), 0);
        f.master.post();
        addRow(f.lines, "item", QStringLiteral("gear"), "qty", 2);
        QVERIFY(f.master.locate(QStringLiteral("docno"), {QStringLiteral("B1")}));
        f.master.edit();
        f.master.setValue(QStringLiteral("auditing"), 1);

        f.document.save();
        QCOMPARE(storedLines(f.c), names("A1:bolt:1 B1:gear:2"));
        QCOMPARE(stored(f.c, QStringLiteral("SELECT docno, auditing FROM doc ORDER BY docno")),
                 names("A1:0 A2:0 B1:1"));
        QVERIFY(f.master.value(QStringLiteral("docno")).toString() != QLatin1String("B1"));
    }
};

QTEST_GUILESS_MAIN(TestDocumentSave)
#include "tst_documentsave.moc"
