// The computed fields' catalog table: init creates sys_formula, upgrade adds
// it to an older catalog once, check names each formula that cannot be read
// or names what is not there, and the demo company declares its amounts and
// totals. SQLite and PostgreSQL.

#include "catalog/catalogschema.h"
#include "catalog/formulacatalog.h"
#include "catalog/tools/catalogcheck.h"
#include "catalog/tools/democompany.h"
#include "catalog/tools/schemaupgrade.h"
#include "sql/connection.h"
#include "testdb.h"

#include <QTest>

class TestFormulaCatalog : public QObject
{
    Q_OBJECT

    TestDb m_db;

private slots:
    void catalogTable_data() { addBackendRows(); }
    void catalogTable()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        CatalogSchema::create(c, false);
        QVERIFY(c.dialect().tableExists(c, QStringLiteral("sys_formula")));
        QVERIFY(CatalogSchema::optionalTableNames().contains(QStringLiteral("sys_formula")));
        CatalogSchema::dropTable(c, QStringLiteral("sys_formula"));
        c.forgetTableInfo();
        QVERIFY(FormulaCatalog(c).formulas(QStringLiteral("orders")).isEmpty()); // without the table: nothing computed
        QCOMPARE(SchemaUpgrade::run(c), QStringList{QStringLiteral("sys_formula")});
        QVERIFY(SchemaUpgrade::run(c).isEmpty());
        c.forgetTableInfo();

        const QString dbo = backend == QLatin1String("postgres") ? QStringLiteral("dbo.") : QString();
        TestDb::runScript(c, QStringLiteral(
            "CREATE TABLE %1ord (ordno varchar(12) PRIMARY KEY, total decimal(12,2), t1 decimal(12,2), t2 decimal(12,2),"
            " t3 decimal(12,2), ca decimal(12,2), cb decimal(12,2));\n"
            "CREATE TABLE %1ordline (id integer PRIMARY KEY, ordno varchar(12), qty integer, price decimal(12,2),"
            " amount decimal(12,2), a2 decimal(12,2), a3 decimal(12,2));\n"
            "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type, form_dataset)"
            " VALUES ('orders', 'main', 1, 'Orders', 'Tf_masterdetail', 'ord');\n"
            "INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset)"
            " VALUES ('orders', '明細', 'select * from ordline', 'ordno', 'select qty from ordline');\n"
            "INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('orders', '', 'total', 'sum(明細.amount)');\n"
            "INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('orders', '明細', 'amount', 'round(qty * price, 2)');\n"
            "INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('orders', '', 't1', 'ca * * 2');\n"
            "INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('orders', '', 'nosuchfield', '1');\n"
            "INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('orders', '明細', 'a2', 'qty * missingcol');\n"
            "INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('orders', 'nopage', 'qty', '1');\n"
            "INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('orders', '', 't2', 'sum(ghostpage.amount)');\n"
            "INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('orders', '', 't3', 'sum(明細.ghostcol)');\n"
            "INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('orders', '明細', 'a3', 'sum(明細.amount)');\n"
            "INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('ghost', '', 'x', '1');\n"
            "INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('orders', '', 'ca', 'cb + 1');\n"
            "INSERT INTO sys_formula (menu_name, page, field_name, expression) VALUES ('orders', '', 'cb', 'if(ca > 0, ca * 2, 0)');\n")
            .arg(dbo));

        const QVector<FormulaRow> rows = FormulaCatalog(c).formulas(QStringLiteral("orders"));
        QCOMPARE(rows.size(), 11);
        QCOMPARE(rows.first().page, QString()); // the header's first, by page then field
        QVERIFY(FormulaCatalog(c).formulas(QStringLiteral("ORDERS")).isEmpty()); // names are exact

        QStringList found;
        for (const CatalogFinding &f : CatalogCheck::run(c)) {
            if (f.kind == CatalogFinding::Kind::BadFormula)
                found << f.text;
        }
        const QString all = found.join(QLatin1Char('\n'));
        for (const char *named : {"第 6 個字元「*」", "nosuchfield", "missingcol", "nopage", "ghostpage", "ghostcol",
                                  "只能用在表頭", "「ghost」", "orders.ca", "orders.cb"})
            QVERIFY2(all.contains(QString::fromUtf8(named)), qPrintable(QString::fromUtf8(named) + QStringLiteral(" not in:\n") + all));
        QVERIFY2(!all.contains(QStringLiteral("orders.total ")), qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("」.amount ")), qPrintable(all));
        QCOMPARE(found.size(), 10);
    }

    // The demo computes its lines' amounts and its orders' totals, and checks clean.
    void demoFormulas_data() { addBackendRows(); }
    void demoFormulas()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        DemoCompany::create(c, false);
        const QVector<FormulaRow> sales = FormulaCatalog(c).formulas(QStringLiteral("salesorder"));
        QCOMPARE(sales.size(), 2);
        QCOMPARE(sales[0].fieldName, QStringLiteral("total_amount"));
        QCOMPARE(sales[0].expression, QStringLiteral("sum(訂單明細.amount)"));
        QCOMPARE(sales[1].page, QStringLiteral("訂單明細"));
        QCOMPARE(sales[1].expression, QStringLiteral("qty * price"));
        QCOMPARE(FormulaCatalog(c).formulas(QStringLiteral("purchaseorder")).value(1).expression, QStringLiteral("qty * cost"));
        QVERIFY(CatalogCheck::run(c).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFormulaCatalog)
#include "tst_formulacatalog.moc"
