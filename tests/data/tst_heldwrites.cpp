// Held writes: while a dataset holds its writes, posted, changed and deleted
// rows stay on the client; applyHeld() writes them inside the caller's
// transaction, a rollback followed by restoreHeld() leaves every row pending
// with its values for the next attempt, and discardHeld() shows the stored rows
// again. New detail rows follow their master's link value. SQLite and PostgreSQL.

#include "connection.h"
#include "dataset.h"
#include "datasource.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QTest>

namespace {

QStringList names(const char *words)
{
    return QString::fromUtf8(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString script(const QString &backend)
{
    const QString key = backend == QLatin1String("postgres") ? QStringLiteral("id serial PRIMARY KEY")
                                                              : QStringLiteral("id INTEGER PRIMARY KEY");
    return QStringLiteral("CREATE TABLE doc (docno varchar(10) PRIMARY KEY, title varchar(40));\n"
                          "CREATE TABLE line (%1, docno varchar(10) NOT NULL, item varchar(20),"
                          " qty integer CHECK (qty >= 0), price numeric(12,2));\n"
                          "INSERT INTO doc VALUES ('A1', 'first');\n"
                          "INSERT INTO doc VALUES ('A2', 'second');\n"
                          "INSERT INTO line (docno, item, qty, price) VALUES ('A1', 'bolt', 1, 0.10);\n"
                          "INSERT INTO line (docno, item, qty, price) VALUES ('A1', 'gear', 3, 2.50);\n"
                          "INSERT INTO line (docno, item, qty, price) VALUES ('A2', 'nut', 2, 0.05);\n")
        .arg(key);
}

/// "item:qty" of every stored line, in key order.
QStringList storedLines(Connection &c)
{
    QStringList out;
    QSqlQuery q = c.execute(QStringLiteral("SELECT docno, item, qty FROM line ORDER BY id"));
    while (q.next())
        out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString() + QLatin1Char(':')
                   + q.value(2).toString();
    return out;
}

/// The same for the rows the dataset shows.
QStringList shownLines(Dataset &ds)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, ds.requireField(QStringLiteral("docno"))).toString() + QLatin1Char(':')
                   + ds.valueAt(r, ds.requireField(QStringLiteral("item"))).toString() + QLatin1Char(':')
                   + ds.valueAt(r, ds.requireField(QStringLiteral("qty"))).toString();
    return out;
}

void addLine(Dataset &ds, const QString &item, const QVariant &qty)
{
    ds.append();
    ds.setValue(QStringLiteral("item"), item);
    ds.setValue(QStringLiteral("qty"), qty);
    ds.post();
}

} // namespace

class TestHeldWrites : public QObject
{
    Q_OBJECT

    TestDb m_db;

    struct Fixture
    {
        Connection c;
        Dataset master{&c};
        DataSource source{&master};
        Dataset detail{&c};
    };

    void open(Fixture &f, const QString &backend)
    {
        m_db.open(f.c, backend);
        TestDb::runScript(f.c, script(backend));
        f.master.setTableName(QStringLiteral("dbo.doc"));
        f.master.open();
        f.detail.setTableName(QStringLiteral("dbo.line"));
        f.detail.setMasterSource(&f.source);
        f.detail.setMasterFields(QStringLiteral("docno"));
        f.detail.open();
    }

    /// One save: master, then lines with the master's link, in one transaction.
    static void save(Fixture &f)
    {
        try {
            f.c.runInTransaction([&] {
                f.master.applyHeld();
                f.detail.applyHeld(QStringLiteral("docno"), {f.master.value(QStringLiteral("docno"))});
            });
        } catch (...) {
            f.detail.restoreHeld();
            f.master.restoreHeld();
            throw;
        }
        f.master.acceptHeld();
        f.detail.acceptHeld();
    }

private slots:
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    void heldUntilApplied_data() { addBackendRows(); }
    void heldUntilApplied()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        const QStringList before = storedLines(f.c);
        f.detail.setHoldWrites(true);
        addLine(f.detail, QStringLiteral("pin"), 4);
        f.detail.first();
        f.detail.edit();
        f.detail.setValue(QStringLiteral("qty"), 9);
        f.detail.post();
        f.detail.next();
        f.detail.remove(); // gear
        addLine(f.detail, QStringLiteral("cog"), 5);
        f.detail.last();
        f.detail.remove(); // a held new row is forgotten, not deleted on the server
        QCOMPARE(f.detail.heldChanges(), 3);
        QCOMPARE(storedLines(f.c), before);
        QCOMPARE(shownLines(f.detail), names("A1:bolt:9 A1:pin:4"));
        QVERIFY_THROWS_EXCEPTION(DbError, f.detail.refresh());
        QVERIFY_THROWS_EXCEPTION(DbError, f.detail.setHoldWrites(false));

        save(f);
        QCOMPARE(f.detail.heldChanges(), 0);
        QCOMPARE(storedLines(f.c), names("A1:bolt:9 A2:nut:2 A1:pin:4"));
        QVERIFY(!f.detail.valueAt(1, f.detail.requireField(QStringLiteral("id"))).isNull());
        f.detail.setHoldWrites(false);
        f.detail.refresh();
        QStringList shown = shownLines(f.detail);
        shown.sort(); // the server's order of an unordered select
        QCOMPARE(shown, names("A1:bolt:9 A1:pin:4"));
    }

    // Whichever write of the save fails, the transaction leaves the server as it
    // was and every row is pending again with what the user typed.
    void failureRestoresRows_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("failure");
        for (const QString &b : TestDb::backends()) {
            for (const char *fault : {"refused line", "line changed elsewhere", "line deleted elsewhere"})
                QTest::addRow("%s %s", qPrintable(b), fault) << b << QString::fromLatin1(fault);
        }
    }
    void failureRestoresRows()
    {
        QFETCH(QString, backend);
        QFETCH(QString, failure);
        Fixture f;
        open(f, backend);
        f.master.setHoldWrites(true);
        f.detail.setHoldWrites(true);
        f.master.append();
        f.master.setValue(QStringLiteral("docno"), QStringLiteral("B1"));
        f.master.setValue(QStringLiteral("title"), QStringLiteral("new"));
        f.master.post();
        addLine(f.detail, QStringLiteral("pin"), 4);
        addLine(f.detail, QStringLiteral("cog"), failure == QLatin1String("refused line") ? -1 : 5);
        f.master.first();
        // the move stores nothing: held rows wait for the save
        QCOMPARE(storedLines(f.c).size(), 3);
        f.master.last();
        QCOMPARE(shownLines(f.detail), names(failure == QLatin1String("refused line") ? "B1:pin:4 B1:cog:-1"
                                                                                      : "B1:pin:4 B1:cog:5"));
        if (failure != QLatin1String("refused line")) {
            // a held change or delete of a line another workstation touched meanwhile
            f.master.first();
            f.detail.first();
            if (failure == QLatin1String("line changed elsewhere")) {
                f.detail.edit();
                f.detail.setValue(QStringLiteral("qty"), 8);
                f.detail.post();
                f.c.execute(QStringLiteral("UPDATE line SET qty = 6 WHERE item = 'bolt'"));
            } else {
                f.detail.remove();
                f.c.execute(QStringLiteral("DELETE FROM line WHERE item = 'bolt'"));
            }
        }
        const QStringList stored = storedLines(f.c);
        QVERIFY_THROWS_EXCEPTION(DbError, save(f));
        QCOMPARE(storedLines(f.c), stored);
        QSqlQuery n = f.c.execute(QStringLiteral("SELECT COUNT(*) FROM doc WHERE docno = 'B1'"));
        QVERIFY(n.next());
        QCOMPARE(n.value(0).toInt(), 0);
        QCOMPARE(f.master.heldChanges(), 1);
        QCOMPARE(f.detail.heldChanges(), failure == QLatin1String("refused line") ? 2 : 3);
        f.master.locate(QStringLiteral("docno"), {QStringLiteral("B1")});
        QCOMPARE(shownLines(f.detail), names(failure == QLatin1String("refused line") ? "B1:pin:4 B1:cog:-1"
                                                                                      : "B1:pin:4 B1:cog:5"));
        // keys the server handed out inside the rolled-back transaction are gone again
        QVERIFY(f.detail.valueAt(0, f.detail.requireField(QStringLiteral("id"))).isNull());

        if (failure == QLatin1String("refused line")) {
            f.detail.last();
            f.detail.edit();
            f.detail.setValue(QStringLiteral("qty"), 5);
            f.detail.post();
            save(f);
            QCOMPARE(storedLines(f.c).mid(3), names("B1:pin:4 B1:cog:5"));
        } else {
            // giving up the lines leaves the new document to be stored alone
            f.detail.discardHeld();
            QCOMPARE(f.detail.heldChanges(), 0);
            save(f);
            QCOMPARE(storedLines(f.c), stored);
            QSqlQuery doc = f.c.execute(QStringLiteral("SELECT COUNT(*) FROM doc WHERE docno = 'B1'"));
            QVERIFY(doc.next());
            QCOMPARE(doc.value(0).toInt(), 1);
        }
        QCOMPARE(f.master.heldChanges() + f.detail.heldChanges(), 0);
    }

    void discardShowsStoredRows_data() { addBackendRows(); }
    void discardShowsStoredRows()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        f.detail.setHoldWrites(true);
        f.detail.first();
        f.detail.edit();
        f.detail.setValue(QStringLiteral("item"), QStringLiteral("changed"));
        f.detail.post();
        f.detail.next();
        f.detail.remove();
        addLine(f.detail, QStringLiteral("pin"), 4);
        f.detail.append();
        f.detail.setValue(QStringLiteral("item"), QStringLiteral("typing"));
        f.detail.discardHeld();
        QCOMPARE(f.detail.heldChanges(), 0);
        QCOMPARE(shownLines(f.detail), names("A1:bolt:1 A1:gear:3"));
        f.master.next();
        QCOMPARE(shownLines(f.detail), names("A2:nut:2"));
        f.detail.setHoldWrites(false);
    }

    // Lines typed before the document has its key follow the key once it is typed.
    void newLinesFollowTheMasterKey_data() { addBackendRows(); }
    void newLinesFollowTheMasterKey()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        f.master.setHoldWrites(true);
        f.detail.setHoldWrites(true);
        f.master.append();
        addLine(f.detail, QStringLiteral("pin"), 4); // no link value yet: NOT NULL waits for the save
        f.master.setValue(QStringLiteral("docno"), QStringLiteral("C1"));
        QCOMPARE(shownLines(f.detail), names("C1:pin:4"));
        addLine(f.detail, QStringLiteral("cog"), 5);
        f.master.setValue(QStringLiteral("docno"), QStringLiteral("C2"));
        QCOMPARE(shownLines(f.detail), names("C2:pin:4 C2:cog:5"));
        save(f);
        QCOMPARE(storedLines(f.c).mid(3), names("C2:pin:4 C2:cog:5"));
        f.master.first();
        QCOMPARE(shownLines(f.detail), names("A1:bolt:1 A1:gear:3"));
        f.master.last();
        QCOMPARE(shownLines(f.detail), names("C2:pin:4 C2:cog:5"));
    }
};

QTEST_GUILESS_MAIN(TestHeldWrites)
#include "tst_heldwrites.moc"
