// Computed fields without a window: a line's amount follows its quantity and
// price as they are typed, the order's total follows its lines (held ones
// included), and both are stored by the document's save in its transaction,
// the total set before the header is written. SQLite and PostgreSQL.

#include "dataset/computedfields.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "dataset/documentsave.h"
#include "sql/connection.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

QString script(const QString &backend)
{
    return QStringLiteral("CREATE TABLE ord (ordno varchar(10) PRIMARY KEY, title varchar(40),"
                          " total decimal(12,2) NOT NULL DEFAULT 0);\n"
                          "CREATE TABLE ordline (%1, ordno varchar(10) NOT NULL, qty integer CHECK (qty >= 0),"
                          " price decimal(12,2), amount decimal(12,2));\n"
                          "INSERT INTO ord VALUES ('A1', 'stored', 30.00);\n"
                          "INSERT INTO ordline (ordno, qty, price, amount) VALUES ('A1', 2, 10.00, 20.00);\n"
                          "INSERT INTO ordline (ordno, qty, price, amount) VALUES ('A1', 1, 10.00, 10.00);\n")
        .arg(TestDb::serialKey(backend));
}

QStringList stored(Connection &c, const QString &sql)
{
    QStringList out;
    QSqlQuery q = c.execute(sql);
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i) {
            // Numbers without trailing zeros: SQLite keeps 40.00 as 40, PostgreSQL prints 40.00.
            bool ok = false;
            const double d = q.value(i).toString().toDouble(&ok);
            values << (ok ? QString::number(d) : q.value(i).toString());
        }
        out << values.join(QLatin1Char(':'));
    }
    return out;
}

QString money(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("NULL") : QString::number(v.toString().toDouble(), 'f', 2);
}

} // namespace

class TestComputedFields : public QObject
{
    Q_OBJECT

    TestDb m_db;

    /// The order "ord" with its page "明細" of lines, held while it is changed,
    /// amounts and the total computed.
    struct Fixture
    {
        Connection c;
        Dataset master{&c};
        DataSource source{&master};
        Dataset lines{&c};
        DocumentSave document{&master, {&lines}};
        ComputedFields *computed = nullptr;
    };

    void open(Fixture &f, const QString &backend)
    {
        m_db.open(f.c, backend);
        TestDb::runScript(f.c, script(backend));
        f.master.setTableName(QStringLiteral("dbo.ord"));
        f.master.setSort(QStringLiteral("ordno"));
        f.master.open();
        f.lines.setTableName(QStringLiteral("dbo.ordline"));
        f.lines.setMasterSource(&f.source);
        f.lines.setMasterFields(QStringLiteral("ordno"));
        f.lines.open();
        f.master.setHoldWrites(true);
        f.lines.setHoldWrites(true);
        f.computed = new ComputedFields(&f.master, {{QStringLiteral("明細"), &f.lines}},
                                        {{QStringLiteral("明細"), QStringLiteral("amount"), Formula::parse(QStringLiteral("qty × price"))},
                                         {QString(), QStringLiteral("total"), Formula::parse(QStringLiteral("sum(明細.amount)"))}},
                                        &f.master);
        ComputedFields *computed = f.computed;
        f.document.setBeforeWrite([computed] { computed->settle(); });
    }

    static void addLine(Fixture &f, const QVariant &qty, const QVariant &price)
    {
        f.lines.append();
        f.lines.setValue(QStringLiteral("qty"), qty);
        f.lines.setValue(QStringLiteral("price"), price);
        f.lines.post();
    }

private slots:
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    // A new order: each value typed moves the line's amount and the header's
    // total at once; a deleted line leaves the total; the save stores both.
    void newOrderFollowsTyping_data() { addBackendRows(); }
    void newOrderFollowsTyping()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        QVERIFY(f.lines.field(f.lines.fieldIndex(QStringLiteral("amount"))).computed);
        QVERIFY(f.master.field(f.master.fieldIndex(QStringLiteral("total"))).computed);
        QVERIFY(!f.lines.field(f.lines.fieldIndex(QStringLiteral("qty"))).computed);

        f.master.append();
        f.master.setValue(QStringLiteral("ordno"), QStringLiteral("B1"));
        f.lines.append();
        f.lines.setValue(QStringLiteral("qty"), 3);
        QCOMPARE(money(f.lines.value(QStringLiteral("amount"))), QStringLiteral("NULL")); // no price yet
        QCOMPARE(money(f.master.value(QStringLiteral("total"))), QStringLiteral("0.00"));
        f.lines.setValue(QStringLiteral("price"), QStringLiteral("19.99"));
        QCOMPARE(f.lines.value(QStringLiteral("amount")).toString(), QStringLiteral("59.97"));
        QCOMPARE(f.master.value(QStringLiteral("total")).toString(), QStringLiteral("59.97"));
        f.lines.post();

        addLine(f, 2, QStringLiteral("0.01"));
        addLine(f, 7, QStringLiteral("1.10"));
        QCOMPARE(f.master.value(QStringLiteral("total")).toString(), QStringLiteral("67.69"));
        // Changing a held line moves the total while it is typed.
        QVERIFY(f.lines.locate(QStringLiteral("qty"), {7}));
        f.lines.edit();
        f.lines.setValue(QStringLiteral("qty"), 10);
        QCOMPARE(f.lines.value(QStringLiteral("amount")).toString(), QStringLiteral("11.00"));
        QCOMPARE(f.master.value(QStringLiteral("total")).toString(), QStringLiteral("70.99"));
        f.lines.cancel();
        QCOMPARE(f.master.value(QStringLiteral("total")).toString(), QStringLiteral("67.69"));
        QVERIFY(f.lines.locate(QStringLiteral("qty"), {2}));
        f.lines.remove();
        QCOMPARE(f.master.value(QStringLiteral("total")).toString(), QStringLiteral("67.67"));
        // A hand-set amount does not survive the post: the row is stored as computed.
        f.lines.append();
        f.lines.setValue(QStringLiteral("qty"), 1);
        f.lines.setValue(QStringLiteral("price"), QStringLiteral("0.33"));
        f.lines.setValue(QStringLiteral("amount"), QStringLiteral("99.00"));
        f.lines.post();
        QCOMPARE(f.master.value(QStringLiteral("total")).toString(), QStringLiteral("68.00"));

        f.document.save();
        QVERIFY(!f.document.hasChanges());
        QCOMPARE(stored(f.c, QStringLiteral("SELECT ordno, total FROM ord WHERE ordno = 'B1'")), QStringList{QStringLiteral("B1:68")});
        QCOMPARE(stored(f.c, QStringLiteral("SELECT qty, price, amount FROM ordline WHERE ordno = 'B1' ORDER BY id")),
                 (QStringList{QStringLiteral("3:19.99:59.97"), QStringLiteral("7:1.1:7.7"), QStringLiteral("1:0.33:0.33")}));
    }

    // A stored order opened for changes with its header not being edited (as
    // after the claim's stamp): a changed line moves the total from the event
    // loop, and a save before that still stores the sum of the stored lines,
    // leaving nothing pending afterwards.
    void heldHeaderTotal_data() { addBackendRows(); }
    void heldHeaderTotal()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        QVERIFY(f.master.locate(QStringLiteral("ordno"), {QStringLiteral("A1")}));
        QCOMPARE(f.lines.recordCount(), 2);

        addLine(f, 4, QStringLiteral("2.50"));
        QCOMPARE(f.master.state(), Dataset::State::Browse); // the line's post did not start editing the header
        QTRY_COMPARE(f.master.state(), Dataset::State::Edit);
        QCOMPARE(f.master.value(QStringLiteral("total")).toString(), QStringLiteral("40.00"));
        f.document.save();
        QCoreApplication::processEvents();
        QVERIFY(!f.document.hasChanges());
        QCOMPARE(stored(f.c, QStringLiteral("SELECT total FROM ord WHERE ordno = 'A1'")), QStringList{QStringLiteral("40")});

        // Saved before the event loop ran: settled inside the save.
        f.lines.first();
        f.lines.remove();
        f.lines.append();
        f.lines.setValue(QStringLiteral("qty"), 5);
        f.lines.setValue(QStringLiteral("price"), QStringLiteral("0.20"));
        f.document.save();
        QCoreApplication::processEvents();
        QVERIFY(!f.document.hasChanges());
        QCOMPARE(f.master.state(), Dataset::State::Browse);
        QCOMPARE(stored(f.c, QStringLiteral("SELECT total FROM ord WHERE ordno = 'A1'")), QStringList{QStringLiteral("21")});
        QCOMPARE(stored(f.c, QStringLiteral("SELECT qty, amount FROM ordline WHERE ordno = 'A1' ORDER BY id")),
                 (QStringList{QStringLiteral("1:10"), QStringLiteral("4:10"), QStringLiteral("5:1")}));
    }

    // A failed save rolls back with the total and every line as typed, and
    // the next save stores them.
    void failedSaveKeepsTotal_data() { addBackendRows(); }
    void failedSaveKeepsTotal()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        QVERIFY(f.master.locate(QStringLiteral("ordno"), {QStringLiteral("A1")}));
        addLine(f, 1, QStringLiteral("5.00"));
        addLine(f, -1, QStringLiteral("1.00")); // the server refuses a negative quantity
        QVERIFY_THROWS_EXCEPTION(DbError, f.document.save());
        QCoreApplication::processEvents();
        QCOMPARE(stored(f.c, QStringLiteral("SELECT total FROM ord WHERE ordno = 'A1'")), QStringList{QStringLiteral("30")});
        QCOMPARE(stored(f.c, QStringLiteral("SELECT count(*) FROM ordline")), QStringList{QStringLiteral("2")});
        QVERIFY(f.document.hasChanges());
        QCOMPARE(f.master.value(QStringLiteral("total")).toString(), QStringLiteral("34.00"));

        QVERIFY(f.lines.locate(QStringLiteral("qty"), {-1}));
        f.lines.edit();
        f.lines.setValue(QStringLiteral("qty"), 2);
        f.lines.post();
        f.document.save();
        QCoreApplication::processEvents();
        QVERIFY(!f.document.hasChanges());
        QCOMPARE(stored(f.c, QStringLiteral("SELECT total FROM ord WHERE ordno = 'A1'")), QStringList{QStringLiteral("37")});
    }
};

QTEST_MAIN(TestComputedFields)
#include "tst_computedfields.moc"
