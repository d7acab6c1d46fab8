// Look-ups without a window: a product code set on a line fills its name,
// unit and price with one bound statement, the amount computed from them
// follows; an unknown or empty code leaves the line as it was and says so; a
// code written to break out of its quotes finds nothing. SQLite and PostgreSQL.

#include "dataset/computedfields.h"
#include "dataset/dataset.h"
#include "dataset/fieldlookups.h"
#include "sql/connection.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace {

QString script(const QString &backend)
{
    return QStringLiteral("CREATE TABLE product (prod_no varchar(12) PRIMARY KEY, prod_name varchar(60), unit varchar(10),"
                          " price decimal(12,2));\n"
                          "CREATE TABLE ordline (%1, prod_no varchar(12), prod_name varchar(60), unit varchar(10),"
                          " qty integer, price decimal(12,2), amount decimal(12,2));\n"
                          "INSERT INTO product VALUES ('P1', '無線滑鼠', '個', 450.00);\n"
                          "INSERT INTO product VALUES ('P2', 'Keyboard', 'pcs', 19.99);\n")
        .arg(TestDb::serialKey(backend));
}

} // namespace

class TestFieldLookups : public QObject
{
    Q_OBJECT

    TestDb m_db;

private slots:
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    void codeFillsTheLine_data() { addBackendRows(); }
    void codeFillsTheLine()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        TestDb::runScript(c, script(backend));
        Dataset lines(&c);
        lines.setTableName(QStringLiteral("dbo.ordline"));
        lines.open();
        const FieldLookups::Declared product{QStringLiteral("prod_no"), QStringLiteral("product"), QStringLiteral("prod_no"),
                                             {{QStringLiteral("prod_name"), QStringLiteral("prod_name")},
                                              {QStringLiteral("unit"), QStringLiteral("unit")},
                                              {QStringLiteral("price"), QStringLiteral("price")}}};
        auto *lookups = new FieldLookups(&lines, {product}, &lines);
        new ComputedFields(&lines, {}, {{QString(), QStringLiteral("amount"), Formula::parse(QStringLiteral("qty * price"))}},
                           &lines);
        QSignalSpy hints(lookups, &FieldLookups::hint);
        // Names quoted by the dialect, the code bound.
        const QString sql = FieldLookups::statement(lines, product);
        QVERIFY2(sql.contains(c.dialect().quoteIdentifier(QStringLiteral("prod_name"))), qPrintable(sql));
        QVERIFY2(sql.endsWith(QStringLiteral("=?")), qPrintable(sql));

        lines.append();
        lines.setValue(QStringLiteral("qty"), 3);
        const qint64 before = c.statementCount();
        lines.setValue(QStringLiteral("prod_no"), QStringLiteral(" P1 "));
        QCOMPARE(c.statementCount() - before, qint64(1));
        QCOMPARE(lines.value(QStringLiteral("prod_name")).toString(), QStringLiteral("無線滑鼠"));
        QCOMPARE(lines.value(QStringLiteral("unit")).toString(), QStringLiteral("個"));
        QCOMPARE(lines.value(QStringLiteral("price")).toDouble(), 450.0);
        QCOMPARE(lines.value(QStringLiteral("amount")).toString(), QStringLiteral("1350.00")); // to the column's scale
        QCOMPARE(hints.count(), 0);

        // Another code replaces what the first filled.
        lines.setValue(QStringLiteral("prod_no"), QStringLiteral("P2"));
        QCOMPARE(lines.value(QStringLiteral("prod_name")).toString(), QStringLiteral("Keyboard"));
        QCOMPARE(lines.value(QStringLiteral("amount")).toString(), QStringLiteral("59.97"));

        // An unknown code, a hostile one and an empty one leave the line alone.
        const QStringList unknown{QStringLiteral("P9"), QStringLiteral("x' or 1=1--"), QStringLiteral("P1'--")};
        for (const QString &code : unknown) {
            lines.setValue(QStringLiteral("prod_no"), code);
            QCOMPARE(lines.value(QStringLiteral("prod_name")).toString(), QStringLiteral("Keyboard"));
            QCOMPARE(lines.value(QStringLiteral("price")).toDouble(), 19.99);
        }
        QCOMPARE(hints.count(), unknown.size());
        QVERIFY(hints.first().first().toString().contains(QStringLiteral("P9")));
        const qint64 empty = c.statementCount();
        lines.setValue(QStringLiteral("prod_no"), QString());
        lines.setValue(QStringLiteral("prod_no"), QVariant());
        QCOMPARE(c.statementCount(), empty); // nothing asked
        QCOMPARE(lines.value(QStringLiteral("prod_name")).toString(), QStringLiteral("Keyboard"));
        QVERIFY(c.dialect().tableExists(c, QStringLiteral("product")));

        // Posted as filled and computed.
        lines.setValue(QStringLiteral("prod_no"), QStringLiteral("P1"));
        lines.post();
        QSqlQuery q = c.execute(QStringLiteral("SELECT prod_name, amount FROM ordline"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("無線滑鼠"));
        QCOMPARE(q.value(1).toDouble(), 1350.0);
    }
};

QTEST_MAIN(TestFieldLookups)
#include "tst_fieldlookups.moc"
