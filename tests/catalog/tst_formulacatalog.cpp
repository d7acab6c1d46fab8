// The computed fields' and look-ups' catalog tables: init creates sys_formula
// and sys_lookup, upgrade adds them to an older catalog once, check names each
// formula or look-up that cannot be used or names what is not there, and the
// demo company declares its amounts, totals and look-ups. SQLite and PostgreSQL.

#include "catalog/catalogschema.h"
#include "catalog/formulacatalog.h"
#include "catalog/lookupcatalog.h"
#include "catalog/tools/catalogcheck.h"
#include "catalog/tools/democompany.h"
#include "catalog/tools/schemaupgrade.h"
#include "sql/connection.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QTest>

class TestFormulaCatalog : public QObject
{
    Q_OBJECT

    TestDb m_db;

private slots:
    // Each test's _data slot adds one row per backend from addBackendRows, so the test body runs
    // once on SQLite and once on PostgreSQL, reading the name from the "backend" column.
    void catalogTable_data() { addBackendRows(); }
    void catalogTable()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        CatalogSchema::create(c, false);
        QVERIFY(c.dialect().tableExists(c, QStringLiteral("sys_formula")));
        QVERIFY(CatalogSchema::optionalTableNames().contains(QStringLiteral("sys_formula")));
        // The table is dropped so the catalog can be read without it, and then so the upgrade has
        // something to add back. forgetTableInfo follows each schema change here before the
        // catalog is read again.
        CatalogSchema::dropTable(c, QStringLiteral("sys_formula"));
        c.forgetTableInfo();
        QVERIFY(FormulaCatalog(c).formulas(QStringLiteral("orders")).isEmpty()); // without the table: nothing computed
        // The upgrade returns the names of what it added: here only sys_formula. The second run
        // returning an empty list shows that running it again adds nothing.
        QCOMPARE(SchemaUpgrade::run(c), QStringList{QStringLiteral("sys_formula")});
        QVERIFY(SchemaUpgrade::run(c).isEmpty());
        c.forgetTableInfo();

        // On PostgreSQL the test tables are created under the dbo schema; on SQLite the names
        // stand bare.
        const QString dbo = backend == QLatin1String("postgres") ? QStringLiteral("dbo.") : QString();
        // Only total and amount are usable formulas. Each other row has its own fault: t1 has a
        // stray second "*" at character 6; nosuchfield and missingcol are not columns; nopage,
        // ghostpage and ghostcol are not there; a3 uses sum on a detail page; the ghost menu has
        // no entry; ca and cb refer to each other.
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

        // Twelve rows are inserted but one belongs to the ghost menu, so orders has 11.
        const QVector<FormulaRow> rows = FormulaCatalog(c).formulas(QStringLiteral("orders"));
        QCOMPARE(rows.size(), 11);
        QCOMPARE(rows.first().page, QString()); // the header's first, by page then field
        // An upper-case menu name finds nothing, so menu_name is matched exactly, not
        // case-insensitively.
        QVERIFY(FormulaCatalog(c).formulas(QStringLiteral("ORDERS")).isEmpty()); // names are exact

        QStringList found;
        // Only BadFormula findings are kept, so findings of other kinds in the same catalog do not
        // change the count below.
        for (const CatalogFinding &f : CatalogCheck::run(c)) {
            if (f.kind == CatalogFinding::Kind::BadFormula)
                found << f.text;
        }
        const QString all = found.join(QLatin1Char('\n'));
        // The cycle between ca and cb is expected to name both fields, as orders.ca and orders.cb.
        for (const char *named : {"第 6 個字元「*」", "nosuchfield", "missingcol", "nopage", "ghostpage", "ghostcol",
                                  "只能用在表頭", "「ghost」", "orders.ca", "orders.cb"})
            QVERIFY2(all.contains(QString::fromUtf8(named)), qPrintable(QString::fromUtf8(named) + QStringLiteral(" not in:\n") + all));
        // The trailing space keeps this a match on the field name total itself. Neither total nor
        // the detail page's amount formula may be named, because both are correct.
        QVERIFY2(!all.contains(QStringLiteral("orders.total ")), qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("」.amount ")), qPrintable(all));
        // Ten findings for the ten faulty rows: one per row, with nothing reported twice.
        QCOMPARE(found.size(), 10);
    }

    // Look-ups: upgrade adds sys_lookup and the demo orders' customer name
    // once; the client leaves out a row whose names are no identifiers; check
    // names each look-up whose names, entry, page, fields or source are not there.
    void lookups_data() { addBackendRows(); }
    void lookups()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        CatalogSchema::create(c, false);
        const QString dbo = backend == QLatin1String("postgres") ? QStringLiteral("dbo.") : QString();
        // sys_lookup is dropped and sales_order is created without cust_name, so that the upgrade
        // has both pieces to add.
        CatalogSchema::dropTable(c, QStringLiteral("sys_lookup"));
        TestDb::runScript(c, QStringLiteral(
            "CREATE TABLE %1sales_order (order_no varchar(12) PRIMARY KEY, cust_no varchar(10), total_amount decimal(12,2));\n")
            .arg(dbo));
        c.forgetTableInfo();
        // The upgrade adds the table first and then the sales_order.cust_name column, and reports
        // both in that order.
        QCOMPARE(SchemaUpgrade::run(c), (QStringList{QStringLiteral("sys_lookup"), QStringLiteral("sales_order.cust_name")}));
        QVERIFY(SchemaUpgrade::run(c).isEmpty());
        c.forgetTableInfo();
        // The column is matched case-insensitively because the backends may report column names in
        // a different case.
        QVERIFY(c.dialect().columnNames(c, QStringLiteral("sales_order")).contains(QStringLiteral("cust_name"), Qt::CaseInsensitive));

        // Row 2 has a "dbo." prefix, blanks and a trailing ";" yet is still correct. Row 3's fills
        // contain "x; drop" and row 4's source is "customer c"; the client refuses both. Rows 5
        // and 8 each name two missing fields. The ghost row has no menu entry.
        TestDb::runScript(c, QStringLiteral(
            "CREATE TABLE %1customer (cust_no varchar(10) PRIMARY KEY, cust_name varchar(60));\n"
            "CREATE TABLE %1line (id integer PRIMARY KEY, order_no varchar(12), prod_no varchar(12), prod_name varchar(60));\n"
            "CREATE TABLE %1product (prod_no varchar(12) PRIMARY KEY, prod_name varchar(60));\n"
            "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type, form_dataset)"
            " VALUES ('orders', 'main', 1, 'Orders', 'Tf_masterdetail', 'sales_order');\n"
            "INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset)"
            " VALUES ('orders', '明細', 'select * from line', 'order_no', 'select prod_no from product');\n"
            "INSERT INTO sys_lookup VALUES ('orders', '', 'cust_no', 'customer', 'cust_no', 'cust_name=cust_name');\n"
            "INSERT INTO sys_lookup VALUES ('orders', '明細', 'prod_no', 'dbo.product', 'prod_no', ' prod_name = prod_name ;');\n"
            "INSERT INTO sys_lookup VALUES ('orders', '', 'order_no', 'customer', 'cust_no', 'cust_name=x; drop');\n"
            "INSERT INTO sys_lookup VALUES ('orders', '', 'total_amount', 'customer c', 'cust_no', 'cust_name=cust_name');\n"
            "INSERT INTO sys_lookup VALUES ('orders', '', 'nokey', 'customer', 'cust_no', 'ghosttarget=cust_name');\n"
            "INSERT INTO sys_lookup VALUES ('orders', 'nopage', 'prod_no', 'product', 'prod_no', 'prod_name=prod_name');\n"
            "INSERT INTO sys_lookup VALUES ('orders', '明細', 'prod_name', 'ghosttable', 'prod_no', 'prod_name=prod_name');\n"
            "INSERT INTO sys_lookup VALUES ('orders', '明細', 'order_no', 'product', 'ghostkey', 'prod_name=ghostsource');\n"
            "INSERT INTO sys_lookup VALUES ('ghost', '', 'x', 'product', 'prod_no', 'prod_name=prod_name');\n")
            .arg(dbo));
        const QVector<LookupRow> rows = LookupCatalog(c).lookups(QStringLiteral("orders"));
        // Nine rows are inserted and eight belong to orders; refused rows are still returned,
        // carrying a refusal text.
        QCOMPARE(rows.size(), 8);
        int usable = 0;
        for (const LookupRow &row : rows)
            usable += row.refusal.isEmpty() ? 1 : 0;
        QCOMPARE(usable, 6); // "x; drop" and "customer c" are left out
        for (const LookupRow &row : rows) {
            // The page and the key together single out the "dbo.product" row with blanks around
            // its names.
            if (row.page == QStringLiteral("明細") && row.lookup.keyField == QStringLiteral("prod_no")) {
                // Blanks around the names and a trailing ";" are no fault.
                QCOMPARE(row.refusal, QString());
                QCOMPARE(row.lookup.fills.size(), 1);
                QCOMPARE(row.lookup.fills[0].first, QStringLiteral("prod_name"));
            }
        }

        QStringList found;
        for (const CatalogFinding &f : CatalogCheck::run(c)) {
            if (f.kind == CatalogFinding::Kind::BadLookup)
                found << f.text;
        }
        const QString all = found.join(QLatin1Char('\n'));
        // Rows 5 and 8 each produce two findings, so the seven faulty rows give the nine findings
        // counted below.
        for (const char *named : {"「drop」", "customer c", "nokey", "ghosttarget", "nopage", "ghosttable", "ghostkey",
                                  "ghostsource", "「ghost」"})
            QVERIFY2(all.contains(QString::fromUtf8(named)), qPrintable(QString::fromUtf8(named) + QStringLiteral(" not in:\n") + all));
        QCOMPARE(found.size(), 9);
    }

    // The demo computes its lines' amounts and its orders' totals, and checks clean.
    void demoFormulas_data() { addBackendRows(); }
    void demoFormulas()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        // The demo company builds its own catalog and data, so this test needs no script.
        DemoCompany::create(c, false);
        // The header's formula comes first and the detail page's second, in the page-then-field
        // order shown above.
        const QVector<FormulaRow> sales = FormulaCatalog(c).formulas(QStringLiteral("salesorder"));
        QCOMPARE(sales.size(), 2);
        QCOMPARE(sales[0].fieldName, QStringLiteral("total_amount"));
        QCOMPARE(sales[0].expression, QStringLiteral("sum(訂單明細.amount)"));
        QCOMPARE(sales[1].page, QStringLiteral("訂單明細"));
        QCOMPARE(sales[1].expression, QStringLiteral("qty * price"));
        // value(1) returns an empty row when the list is shorter, so a missing formula fails the
        // comparison instead of reading out of range.
        QCOMPARE(FormulaCatalog(c).formulas(QStringLiteral("purchaseorder")).value(1).expression, QStringLiteral("qty * cost"));
        // Codes typed fill the customer's name and the product's name, unit and price.
        const QVector<LookupRow> lookups = LookupCatalog(c).lookups(QStringLiteral("salesorder"));
        QCOMPARE(lookups.size(), 2);
        QCOMPARE(lookups[0].lookup.keyField, QStringLiteral("cust_no"));
        QCOMPARE(lookups[1].lookup.fills.size(), 3);
        // The count is of stored demo orders whose cust_name equals their customer's name. More
        // than 100 shows the demo data is consistent with its look-up.
        QSqlQuery q = c.execute(QStringLiteral("SELECT count(*) FROM sales_order o JOIN customer k ON k.cust_no = o.cust_no"
                                               " WHERE o.cust_name = k.cust_name"));
        QVERIFY(q.next());
        QVERIFY(q.value(0).toInt() > 100);
        // The whole check must be empty, with no finding of any kind, not only of formulas and
        // look-ups.
        QVERIFY(CatalogCheck::run(c).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFormulaCatalog)
#include "tst_formulacatalog.moc"
