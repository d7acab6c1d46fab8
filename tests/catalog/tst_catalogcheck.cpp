// The administrator's catalog check: one small catalog, broken one way at a time.
#include "catalog/captioncatalog.h"
#include "catalog/tools/catalogcheck.h"
#include "catalog/catalogrules.h"
#include "catalog/catalogerror.h"
#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "catalog/detailpagescatalog.h"
#include "catalog/layoutcatalog.h"
#include "catalog/menucatalog.h"
#include "catalog/reportdatacatalog.h"
#include "catalog/rightscatalog.h"
#include "testdb.h"
#include "catalog/userscatalog.h"

#include <QHash>
#include <functional>

#include <QTest>

// Lets QTest::addColumn and QFETCH carry CatalogFinding::Kind as a column type.
Q_DECLARE_METATYPE(CatalogFinding::Kind)

namespace {

/// A clean catalog with one single-table form, one master-detail form with one
/// page, the window commands, About under Help, and one user with rights.
const char *const cleanCatalog = R"(
CREATE TABLE cust (cust_no varchar(10), cust_name varchar(40), sysuser varchar(20), sysdate timestamp);
CREATE TABLE doc (doc_no varchar(10), cust_no varchar(10), "Auditing" boolean, sysuser varchar(20), sysdate timestamp);
CREATE TABLE doc_line (doc_no varchar(10), item varchar(20), sysuser varchar(20), sysdate timestamp);
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset) VALUES ('base', 'main', 1, '基本資料', NULL, NULL, NULL);
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset) VALUES ('cust', 'base', 1, '客戶', '客戶資料', 'Tf_single', 'cust');
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset) VALUES ('doc', 'base', 2, '單據', '單據', 'Tf_masterdetail', 'doc');
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset) VALUES ('exit', 'base', 3, '退出系統', '結束', '', NULL);
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset) VALUES ('closeall', 'base', 4, '關閉所有視窗', '關閉', NULL, NULL);
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset) VALUES ('Help', 'main', 2, '說明', NULL, NULL, NULL);
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset) VALUES ('about', 'Help', 1, '關於', '關於', 'Tf_about', NULL);
INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) VALUES ('doc', '明細', 'select * from doc_line', 'doc_no', 'select * from cust');
INSERT INTO i_user (loginname, password, username, group_id) VALUES ('u1', 'p', '使用者', 'g1');
INSERT INTO sys_grouppo (group_id, menu_name, browerop) VALUES ('g1', 'cust', true);
)";

/// A fresh database of \a backend holding the clean catalog, then \a breakage run on it.
void openCatalog(TestDb &db, Connection &c, const QString &backend, const QString &breakage = QString())
{
    // Each call needs its own fresh database, so a breakage applied for one row never carries into
    // the next.
    db.open(c, backend);
    CatalogSchema::create(c, false);
    TestDb::runScript(c, QString::fromUtf8(cleanCatalog));
    // The breakage gets the same closing semicolon and newline as each statement in the clean
    // script. Breakages of several statements are joined by ";\n", so the last one ends like the
    // rest.
    if (!breakage.isEmpty())
        TestDb::runScript(c, breakage + QStringLiteral(";\n"));
}

} // namespace

class TestCatalogCheck : public QObject
{
    Q_OBJECT

private slots:
    void findsEachFault_data();
    void findsEachFault();
    void queryEntriesOnPostgres();
    void checkChangesNothing_data();
    void checkChangesNothing();
    void readersNameTheFault_data();
    void readersNameTheFault();
    void identifiers_data();
    void identifiers();
    void pagesReadWhole_data();
    void pagesReadWhole();
};

// A row with empty mentions expects no finding at all. findsEachFault returns before reading kind
// for such rows, so their kind is never compared.
void TestCatalogCheck::findsEachFault_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<CatalogFinding::Kind>("kind");
    QTest::addColumn<QString>("mentions"); // a word the finding must name, empty for a clean catalog

    using K = CatalogFinding::Kind;
    // sql is the breakage run on the clean catalog. mentions is a word that at least one finding's
    // text must contain.
    struct Case { const char *name; const char *sql; K kind; const char *mentions; };
    // Case matters throughout: 'Cust' beside 'cust' is a duplicate name, a parent 'HELP' is
    // missing, and 'TF_single' is not a form type. Only a top-level entry spelled 'Help' may stand
    // without form or children. Selects may name the owner, as in dbo.doc_line, but a form_dataset
    // of 'dbo.cust' is reported. An approved view must name the dataset of a Tf_masterdetail
    // entry. Each row expects every finding to be of its one kind.
    const Case cases[] = {
        {"clean", "", K::MissingTable, ""},
        {"command leaf and sub-menus are fine",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type) VALUES ('close', 'Help', 2, '關閉視窗', 'command')",
         K::MissingTable, ""},
        {"selects written with the owner, as for SQL Server",
         "UPDATE sys_detailform SET detaildataset = 'select * from dbo.doc_line', fetchdaset = 'select * from dbo.cust'",
         K::MissingTable, ""},
        {"detail select with the link as parameter",
         "UPDATE sys_detailform SET detaildataset = 'select * from doc_line where doc_no = :doc_no'",
         K::MissingTable, ""},
        {"missing table", "DROP TABLE sys_data", K::MissingTable, "sys_data"},
        {"missing column", "ALTER TABLE sys_detailform DROP COLUMN fetchdaset", K::MissingColumn, "fetchdaset"},
        {"misspelt column", "ALTER TABLE sys_formcontrol RENAME COLUMN control_heigh TO control_height", K::MissingColumn, "control_heigh"},
        {"caption key not first",
         "DROP TABLE sys_langle;\nCREATE TABLE sys_langle (procaption varchar(100), ecaption varchar(100))",
         K::WrongFirstColumn, "procaption"},
        {"name with a hyphen",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, form_type) VALUES ('sales-report', 'Help', 5, 'Tf_about')",
         K::BadMenuName, "sales-report"},
        {"name starting with a digit",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, form_type) VALUES ('2nd', 'Help', 5, 'Tf_about')",
         K::BadMenuName, "2nd"},
        {"name of the main window",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, form_type) VALUES ('StatusBar1', 'Help', 5, 'Tf_about')",
         K::BadMenuName, "StatusBar1"},
        {"names differing in case",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_hint, form_type, form_dataset) VALUES ('Cust', 'base', 9, 'x', 'Tf_single', 'cust')",
         K::DuplicateMenuName, "Cust"},
        {"parent missing",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, form_type) VALUES ('orphan', 'nowhere', 1, 'Tf_about')",
         K::MissingParent, "nowhere"},
        {"parent in other case",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, form_type) VALUES ('about2', 'HELP', 3, 'Tf_about')",
         K::MissingParent, "HELP"},
        {"form type in wrong case",
         "UPDATE sys_menuitem SET form_type = 'TF_single' WHERE menu_name = 'cust'", K::NotFormNorCommand, "TF_single"},
        {"neither form nor command",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, form_type) VALUES ('report', 'base', 8, NULL)",
         K::NotFormNorCommand, "report"},
        {"top-level Help without children is the window list",
         "DELETE FROM sys_menuitem WHERE menu_name = 'about'", K::MissingTable, ""},
        {"only the entry spelled Help is the window list",
         "DELETE FROM sys_menuitem WHERE menu_name = 'about';\n"
         "UPDATE sys_menuitem SET menu_name = 'help' WHERE menu_name = 'Help'",
         K::NotFormNorCommand, "help"},
        {"form table missing",
         "UPDATE sys_menuitem SET form_dataset = 'nosuch' WHERE menu_name = 'cust'", K::MissingDataset, "nosuch"},
        {"form table given with its owner",
         "UPDATE sys_menuitem SET form_dataset = 'dbo.cust' WHERE menu_name = 'cust'", K::MissingDataset, "dbo.cust"},
        {"table without sysuser", "ALTER TABLE cust DROP COLUMN sysuser", K::BusinessColumn, "sysuser"},
        {"approved documents of the document entry",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset)"
         " VALUES ('docdone', 'base', 5, '已審核單據', 'x', 'Tf_approvedview', 'doc')",
         K::MissingTable, ""},
        {"approved documents of no entry",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset)"
         " VALUES ('docdone', 'base', 5, '已審核單據', 'x', 'Tf_approvedview', 'nodoc')",
         K::MissingDataset, "nodoc"},
        {"approved documents named by their table",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset)"
         " VALUES ('docdone', 'base', 5, '已審核單據', 'x', 'Tf_approvedview', 'doc_line')",
         K::MissingDataset, "doc_line"},
        {"approved documents of a single-table entry",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset)"
         " VALUES ('docdone', 'base', 5, '已審核單據', 'x', 'Tf_approvedview', 'cust')",
         K::MissingDataset, "Tf_masterdetail"},
        {"master without Auditing", "ALTER TABLE doc RENAME COLUMN \"Auditing\" TO approved", K::BusinessColumn, "Auditing"},
        {"detail pages without their order key",
         "CREATE TABLE keyless AS SELECT menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset,"
         " scrollboxname, printname FROM sys_detailform;\n"
         "DROP TABLE sys_detailform;\n"
         "ALTER TABLE keyless RENAME TO sys_detailform",
         K::MissingPageKey, "page_id"},
        {"detail of unknown entry",
         "UPDATE sys_detailform SET menu_name = 'docs'", K::BadDetail, "docs"},
        {"link field not in master",
         "UPDATE sys_detailform SET contact_filed = 'docno'", K::BadLinkField, "docno"},
        {"second link field not in master",
         "UPDATE sys_detailform SET contact_filed = 'doc_no;item'", K::BadLinkField, "item"},
        {"empty link field", "UPDATE sys_detailform SET contact_filed = ''", K::BadLinkField, "contact_filed"},
        {"entry that is its own parent",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, form_type) VALUES ('loop', 'loop', 1, 'Tf_about')",
         K::MenuLoop, "loop"},
        {"entries parenting each other",
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, form_type) VALUES ('ring1', 'ring2', 1, 'Tf_about');\n"
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, form_type) VALUES ('ring2', 'ring1', 1, 'Tf_about')",
         K::MenuLoop, "ring1"},
        {"detail select fails",
         "UPDATE sys_detailform SET detaildataset = 'select * from no_such_lines'", K::BadDetail, "no_such_lines"},
        {"link field not in detail select",
         "UPDATE sys_detailform SET detaildataset = 'select item, sysuser from doc_line'", K::BadLinkField, "doc_no"},
        {"picker select fails",
         "UPDATE sys_detailform SET fetchdaset = 'select * from no_such_items'", K::BadDetail, "no_such_items"},
        {"picker fills no detail field",
         "UPDATE sys_detailform SET fetchdaset = 'select cust_name as custname from cust'", K::BadDetail, "fetchdaset"},
        {"picker overwrites the link field",
         "UPDATE sys_detailform SET fetchdaset = 'select doc_no, item from doc_line'", K::BadDetail, "doc_no"},
        // Catalog texts that could write are reported as such and never run.
        {"lines select with a second statement",
         "UPDATE sys_detailform SET detaildataset = 'select * from doc_line; create table planted (x int)'",
         K::UnsafeSql, "detaildataset"},
        {"lines select that commits the check's transaction",
         "UPDATE sys_detailform SET detaildataset = 'commit; create table planted (x int); select 1'",
         K::UnsafeSql, "planted"},
        {"picker that deletes", "UPDATE sys_detailform SET fetchdaset = 'delete from cust'", K::UnsafeSql, "fetchdaset"},
        {"picker that creates", "UPDATE sys_detailform SET fetchdaset = 'create table planted (x int)'", K::UnsafeSql,
         "fetchdaset"},
        {"group without rows",
         "INSERT INTO i_user (loginname, password, username, group_id) VALUES ('u2', 'p', '新人', 'nobody')",
         K::GroupWithoutRights, "u2"},
        {"group with print right only",
         "INSERT INTO sys_grouppo (group_id, menu_name, printop, auditing) VALUES ('g3', 'cust', true, true);\n"
         "INSERT INTO i_user (loginname, password, username, group_id) VALUES ('u3', 'p', '列印', 'g3')",
         K::GroupWithoutRights, "g3"},
        {"group with rights on a sub-menu only",
         "INSERT INTO sys_grouppo (group_id, menu_name, browerop) VALUES ('g4', 'base', true);\n"
         "INSERT INTO i_user (loginname, password, username, group_id) VALUES ('u4', 'p', '子選單', 'g4')",
         K::GroupWithoutRights, "u4"},
        {"group with rights on a vanished entry only",
         "INSERT INTO sys_grouppo (group_id, menu_name, newaddop) VALUES ('g5', 'oldform', true);\n"
         "INSERT INTO i_user (loginname, password, username, group_id) VALUES ('u5', 'p', '舊表單', 'g5')",
         K::GroupWithoutRights, "u5"},
        {"saved layout inside the container",
         "INSERT INTO sys_formcontrol (formcaption, control_name, parent, class_name, control_left, control_top, control_width, control_heigh) "
         "VALUES ('客戶', 'Ecust', 'ScrollBox1', 'TDBEdit', 121, 10, 136, 24)",
         K::MissingTable, ""},
        {"saved control left of the container",
         "INSERT INTO sys_formcontrol (formcaption, control_name, parent, class_name, control_left, control_top, control_width, control_heigh) "
         "VALUES ('客戶', 'Eneg', 'ScrollBox1', 'TDBEdit', -500, 10, 136, 24)",
         K::AbsurdGeometry, "Eneg"},
        {"saved control of negative height",
         "INSERT INTO sys_formcontrol (formcaption, control_name, parent, class_name, control_left, control_top, control_width, control_heigh) "
         "VALUES ('客戶', 'Eflat', 'ScrollBox1', 'TDBEdit', 10, 10, 136, -24)",
         K::AbsurdGeometry, "Eflat"},
        {"saved control at the integer limits",
         "INSERT INTO sys_formcontrol (formcaption, control_name, parent, class_name, control_left, control_top, control_width, control_heigh) "
         "VALUES ('客戶', 'Ehuge', 'ScrollBox1', 'TLabel', 2147483647, 10, 2147483647, 24)",
         K::AbsurdGeometry, "Ehuge"},
    };
    // Every case runs on every backend, named "backend: case".
    for (const QString &backend : TestDb::backends()) {
        for (const Case &c : cases)
            QTest::addRow("%s: %s", qPrintable(backend), c.name)
                << backend << QString::fromUtf8(c.sql) << c.kind << QString::fromUtf8(c.mentions);
    }
}

void TestCatalogCheck::findsEachFault()
{
    QFETCH(QString, backend);
    QFETCH(QString, breakage);
    QFETCH(CatalogFinding::Kind, kind);
    QFETCH(QString, mentions);

    TestDb db;
    Connection c;
    // A new database and connection per row.
    openCatalog(db, c, backend, breakage);

    const QList<CatalogFinding> findings = CatalogCheck::run(c);
    QStringList texts;
    for (const CatalogFinding &f : findings)
        texts << f.text;
    // All finding texts joined, so any failure below prints everything the check reported.
    const QByteArray all = texts.join(QLatin1Char('\n')).toUtf8();
    // A clean case passes only when the check reports nothing.
    if (mentions.isEmpty()) {
        QVERIFY2(findings.isEmpty(), all.constData());
        return;
    }
    // The fault is found, named, and nothing else is reported because of it.
    QVERIFY2(!findings.isEmpty(), "nothing found");
    bool named = false;
    // Every finding must be of the expected kind, so one fault never shows up as a second,
    // different finding. At least one finding must name the fault.
    for (const CatalogFinding &f : findings) {
        QVERIFY2(f.kind == kind, all.constData());
        // Each finding is one line, with no embedded newline.
        QVERIFY2(!f.text.contains(QLatin1Char('\n')), "one line per finding");
        named = named || f.text.contains(mentions);
    }
    QVERIFY2(named, all.constData());
}

void TestCatalogCheck::pagesReadWhole_data()
{
    addBackendRows();
}

// Adds five pages to doc beside the clean catalog's one. The test expects notes for four of them,
// in insertion order: the page taking a parameter, the one with LIMIT, the delete, and the join
// yielding two doc_no columns. The ordered page with an alias and a trailing semicolon is left
// out, and so is the clean page.
void TestCatalogCheck::pagesReadWhole()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    openCatalog(db, c, backend,
                QStringLiteral("INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) "
                               "VALUES ('doc', '參數', 'select * from doc_line where item = :item', 'doc_no', 'select * from cust');\n"
                               "INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) "
                               "VALUES ('doc', '限量', 'select * from doc_line order by item limit 10', 'doc_no', 'select * from cust');\n"
                               "INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) "
                               "VALUES ('doc', '排序', 'select l.* from doc_line l order by l.item;', 'doc_no', 'select * from cust');\n"
                               "INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) "
                               "VALUES ('doc', '刪除', 'delete from doc_line', 'doc_no', 'select * from cust');\n"
                               "INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) "
                               "VALUES ('doc', '兩個', 'select l.doc_no, d.doc_no, l.item from doc_line l join doc d on d.doc_no = l.doc_no', 'doc_no', 'select * from cust')"));
    // Notes naming each page read whole and why; the pages that can be wrapped are not named.
    const QStringList pages = CatalogCheck::wholeReadPages(c);
    const QByteArray all = pages.join(QLatin1Char('\n')).toUtf8();
    // Exactly four notes: the clean page and the ordered page are the two not named.
    QCOMPARE(pages.size(), 4);
    // Each note names its page as entry／caption.
    QVERIFY2(pages.at(0).contains(QStringLiteral("doc／參數")) && pages.at(0).contains(QStringLiteral("參數")), all.constData());
    // The note for the limited page names LIMIT.
    QVERIFY2(pages.at(1).contains(QStringLiteral("doc／限量")) && pages.at(1).contains(QStringLiteral("LIMIT")), all.constData());
    // The note for the delete page names SELECT.
    QVERIFY2(pages.at(2).contains(QStringLiteral("doc／刪除")) && pages.at(2).contains(QStringLiteral("SELECT")), all.constData());
    // Found by the server, wrapped: which doc_no the link means.
    QVERIFY2(pages.at(3).contains(QStringLiteral("doc／兩個")) && pages.at(3).contains(QStringLiteral("衍生資料表")), all.constData());
}

// Runs only when TestDb::hasPostgres() is true, since it creates a SQL function in the dbo schema.
void TestCatalogCheck::queryEntriesOnPostgres()
{
    if (!TestDb::hasPostgres())
        QSKIP("TAVREN_TEST_PG is not set");
    TestDb db;
    Connection c;
    openCatalog(db, c, QStringLiteral("postgres"));
    // q1 names the function plainly and q2 names it as cust_query;1. q3 names a function that does
    // not exist, so exactly one MissingDataset finding is expected, and it must name lost_query.
    TestDb::runScript(c, QStringLiteral(
        "CREATE FUNCTION dbo.cust_query(\"@name\" varchar) RETURNS TABLE (cust_no varchar) LANGUAGE sql AS $$ SELECT cust_no FROM dbo.cust $$;\n"
        "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_hint, form_type, form_dataset) VALUES ('q1', 'base', 5, 'x', 'Tf_queryform', 'cust_query');\n"
        "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_hint, form_type, form_dataset) VALUES ('q2', 'base', 6, 'x', 'Tf_queryform', 'cust_query;1');\n"
        "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_hint, form_type, form_dataset) VALUES ('q3', 'base', 7, 'x', 'Tf_queryform', 'lost_query;1');\n"));
    // A numbered procedure name, as SQL Server tools list them, is the procedure itself.
    const QList<CatalogFinding> findings = CatalogCheck::run(c);
    QStringList texts;
    for (const CatalogFinding &f : findings)
        texts << f.text;
    QCOMPARE(findings.size(), 1);
    QCOMPARE(findings.first().kind, CatalogFinding::Kind::MissingDataset);
    QVERIFY2(texts.first().contains(QStringLiteral("lost_query")), qPrintable(texts.first()));
}

// An empty backend in a case means every backend. Otherwise the case is added only for the backend
// it names, since its SQL is written for that one.
void TestCatalogCheck::checkChangesNothing_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("breakage");
    struct Case { const char *backend; const char *name; const char *sql; };
    const Case cases[] = {
        {"", "second statement in the lines",
         "UPDATE sys_detailform SET detaildataset = 'select * from doc_line; create table planted (x int)'"},
        {"", "commit in the lines",
         "UPDATE sys_detailform SET detaildataset = 'commit; create table planted (x int); select 1'"},
        {"", "delete as the picker", "UPDATE sys_detailform SET fetchdaset = 'delete from cust'"},
        {"sqlite", "cte then delete as the picker",
         "UPDATE sys_detailform SET fetchdaset = 'with v as (select 1) delete from cust'"},
        {"sqlite", "query entry that deletes",
         "INSERT INTO sys_procedure (proc_name, param_list, select_text) VALUES ('cust_query', '', 'delete from cust');\n"
         "INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_hint, form_type, form_dataset) VALUES ('q1', 'base', 5, 'x', 'Tf_queryform', 'cust_query')"},
        {"postgres", "cte with delete in the lines",
         "UPDATE sys_detailform SET detaildataset = 'with d as (delete from cust returning *) select * from doc_line'"},
        {"postgres", "role made superuser",
         "UPDATE sys_detailform SET fetchdaset = 'commit; create role planted superuser; select 1'"},
    };
    for (const QString &backend : TestDb::backends()) {
        for (const Case &c : cases) {
            // *c.backend is the first character, so the test is true for the empty string.
            if (!*c.backend || backend == QLatin1String(c.backend))
                QTest::addRow("%s: %s", qPrintable(backend), c.name) << backend << QString::fromUtf8(c.sql);
        }
    }
}

// The check runs what it may and reports what it may not, under the
// administrator's login: the database stays as it was, roles and all.
void TestCatalogCheck::checkChangesNothing()
{
    QFETCH(QString, backend);
    QFETCH(QString, breakage);
    TestDb db;
    Connection c;
    // Starts clean and adds one cust row, so a delete run by the check would have a row to remove.
    // Only then is the breakage applied.
    openCatalog(db, c, backend, QString());
    c.execute(QStringLiteral("INSERT INTO cust (cust_no, cust_name) VALUES ('c1', '客戶一')"));
    TestDb::runScript(c, breakage + QStringLiteral(";\n"));
    // Snapshots taken before and after the check must be equal.
    const QStringList before = TestDb::snapshot(c);
    const QList<CatalogFinding> findings = CatalogCheck::run(c);
    QCOMPARE(TestDb::snapshot(c), before);
    QStringList unsafe;
    for (const CatalogFinding &f : findings) {
        if (f.kind == CatalogFinding::Kind::UnsafeSql)
            unsafe << f.text;
    }
    // Exactly one finding of the UnsafeSql kind, and its text must contain the expected phrase.
    QCOMPARE(unsafe.size(), 1);
    QVERIFY2(unsafe.first().contains(QStringLiteral("不會執行")), qPrintable(unsafe.first()));
    // No transaction is left open after the check, even when the catalog text contains a commit.
    QVERIFY(!c.inTransaction());
}

namespace {

/// Each way the client reads or writes a catalog table, by name.
const QHash<QString, std::function<void(Connection &)>> &readers()
{
    static const QHash<QString, std::function<void(Connection &)>> table{
        {QStringLiteral("login"), [](Connection &c) { UsersCatalog(c).loginRow(QStringLiteral("u1")); }},
        {QStringLiteral("password change"),
         [](Connection &c) { UsersCatalog(c).storePassword(QStringLiteral("u1"), QStringLiteral("new")); }},
        {QStringLiteral("menu"), [](Connection &c) { MenuCatalog(c).children(QStringLiteral("base")); }},
        {QStringLiteral("menu click"), [](Connection &c) { MenuCatalog(c).entry(QStringLiteral("cust")); }},
        {QStringLiteral("menu rights"), [](Connection &c) { RightsCatalog(c).mayUse(QStringLiteral("u1"), QStringLiteral("cust")); }},
        {QStringLiteral("form rights"), [](Connection &c) { RightsCatalog(c).rightsOn(QStringLiteral("u1"), QStringLiteral("cust")); }},
        {QStringLiteral("layout test"), [](Connection &c) { LayoutCatalog(c).hasLayout(QStringLiteral("客戶")); }},
        {QStringLiteral("layout load"),
         [](Connection &c) { LayoutCatalog(c).rows(QStringLiteral("客戶"), QStringLiteral("ScrollBox1")); }},
        {QStringLiteral("layout save"),
         [](Connection &c) {
             // Only the name, parent and class are set; every other field keeps LayoutRow's
             // defaults.
             LayoutRow row;
             row.controlName = QStringLiteral("Ecust");
             row.parent = QStringLiteral("ScrollBox1");
             row.className = QStringLiteral("TDBEdit");
             LayoutCatalog(c).save(QStringLiteral("客戶"), {row});
         }},
        {QStringLiteral("captions"), [](Connection &c) { CaptionCatalog(c).rows(); }},
        {QStringLiteral("detail pages"), [](Connection &c) { DetailPagesCatalog(c).pages(QStringLiteral("doc")); }},
        {QStringLiteral("template"), [](Connection &c) { ReportDataCatalog(c).menuPrintName(QStringLiteral("cust")); }},
        {QStringLiteral("document template"),
         [](Connection &c) { ReportDataCatalog(c).detailPrintName(QStringLiteral("doc")); }},
    };
    return table;
}

} // namespace

// Each breakage is paired with the reader that touches the broken table or column. Renames expect
// the old column name, the one the reader asks for, to be reported.
void TestCatalogCheck::readersNameTheFault_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column"); // empty: the whole table is missing

    struct Case { const char *breakage; const char *reader; const char *table; const char *column; };
    const Case cases[] = {
        {"DROP TABLE i_user", "login", "i_user", ""},
        {"ALTER TABLE i_user DROP COLUMN password", "login", "i_user", "password"},
        {"ALTER TABLE i_user RENAME COLUMN password TO passwd", "password change", "i_user", "password"},
        {"DROP TABLE sys_menuitem", "menu", "sys_menuitem", ""},
        {"ALTER TABLE sys_menuitem DROP COLUMN menu_caption", "menu", "sys_menuitem", "menu_caption"},
        {"ALTER TABLE sys_menuitem RENAME COLUMN tag TO sort_order", "menu", "sys_menuitem", "tag"},
        {"ALTER TABLE sys_menuitem DROP COLUMN form_type", "menu click", "sys_menuitem", "form_type"},
        {"DROP TABLE sys_grouppo", "menu rights", "sys_grouppo", ""},
        {"ALTER TABLE sys_grouppo DROP COLUMN auditing", "form rights", "sys_grouppo", "auditing"},
        {"ALTER TABLE i_user DROP COLUMN group_id", "form rights", "i_user", "group_id"},
        {"DROP TABLE sys_formcontrol", "layout test", "sys_formcontrol", ""},
        {"ALTER TABLE sys_formcontrol RENAME COLUMN control_heigh TO control_height", "layout test", "sys_formcontrol",
         "control_heigh"},
        {"ALTER TABLE sys_formcontrol DROP COLUMN font_size", "layout load", "sys_formcontrol", "font_size"},
        {"ALTER TABLE sys_formcontrol RENAME COLUMN control_heigh TO control_height", "layout save",
         "sys_formcontrol", "control_heigh"},
        {"DROP TABLE sys_langle", "captions", "sys_langle", ""},
        {"DROP TABLE sys_detailform", "detail pages", "sys_detailform", ""},
        {"ALTER TABLE sys_detailform DROP COLUMN contact_filed", "detail pages", "sys_detailform", "contact_filed"},
        {"ALTER TABLE sys_menuitem DROP COLUMN print_name", "template", "sys_menuitem", "print_name"},
        {"ALTER TABLE sys_detailform DROP COLUMN printname", "document template", "sys_detailform", "printname"},
    };
    for (const QString &backend : TestDb::backends()) {
        for (const Case &c : cases)
            QTest::addRow("%s: %s: %s", qPrintable(backend), c.reader, c.breakage)
                << backend << QString::fromLatin1(c.breakage) << QString::fromLatin1(c.reader)
                << QString::fromLatin1(c.table) << QString::fromLatin1(c.column);
    }
}

// The reader name must be a key of readers(). value() on an unknown key returns an empty
// std::function, and calling that throws std::bad_function_call, which this test does not catch.
void TestCatalogCheck::readersNameTheFault()
{
    // The client's statement fails, or reads a column that is not there, and
    // says which catalog table or column is missing; the check names the same.
    QFETCH(QString, backend);
    QFETCH(QString, breakage);
    QFETCH(QString, reader);
    QFETCH(QString, table);
    QFETCH(QString, column);

    TestDb db;
    Connection c;
    openCatalog(db, c, backend, breakage);

    bool thrown = false;
    try {
        readers().value(reader)(c);
    } catch (const CatalogError &e) {
        thrown = true;
        // The error names the table, and lists the column, or no columns when the whole table is
        // missing.
        QCOMPARE(e.table(), table);
        QCOMPARE(e.columns(), column.isEmpty() ? QStringList() : QStringList{column});
        // When the column is empty, contains() on it is always true, so only the table must then
        // appear in the message.
        QVERIFY2(e.message().contains(table) && e.message().contains(column), qPrintable(e.message()));
    }
    QVERIFY(thrown);
    // The failed read leaves no transaction open on the connection.
    QVERIFY(!c.inTransaction());

    // The check must report the same fault: MissingTable when no column is given, MissingColumn
    // otherwise.
    const CatalogFinding::Kind expected = column.isEmpty() ? CatalogFinding::Kind::MissingTable
                                                           : CatalogFinding::Kind::MissingColumn;
    bool reported = false;
    // The check runs on the same connection after the reader's failure and must name both the
    // table and the column.
    for (const CatalogFinding &f : CatalogCheck::run(c))
        reported = reported || (f.kind == expected && f.text.contains(table) && f.text.contains(column));
    QVERIFY(reported);
}

// The rows expect a letter or underscore first, then letters, digits or underscores. Blanks, dots,
// Chinese characters, a leading digit and the empty string are all refused.
void TestCatalogCheck::identifiers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("letters") << QStringLiteral("customer") << true;
    QTest::newRow("underscore first") << QStringLiteral("_x1") << true;
    QTest::newRow("digits after") << QStringLiteral("N3b") << true;
    QTest::newRow("digit first") << QStringLiteral("1abc") << false;
    QTest::newRow("blank inside") << QStringLiteral("sales order") << false;
    QTest::newRow("chinese") << QStringLiteral("客戶") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << QStringLiteral("dbo.x") << false;
}

void TestCatalogCheck::identifiers()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(CatalogRules::isIdentifier(name), valid);
}

// Nothing here shows a widget, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCatalogCheck)
#include "tst_catalogcheck.moc"
