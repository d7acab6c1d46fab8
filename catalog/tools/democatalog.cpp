/*
 * Fills the demo catalog: users and groups, the menu tree with each group's rights on every entry,
 * the detail pages of the master-detail forms, column captions and the company's row. When their
 * tables exist, it also fills document numbering, field defaults, formulas and lookups. Each step
 * writes one or more tables through RowWriter from constant data, and DemoCatalog::fill runs the
 * steps in a fixed order. The page captions written by fillDetails reappear as the page value in
 * the default, formula and lookup rows, so renaming a page means changing every one of them.
 */
#include "catalog/tools/democatalog.h"

#include "catalog/catalognames.h"
#include "sql/connection.h"
#include "catalog/tools/rowwriter.h"

#include <QVariant>

namespace {

// One menu entry. A null formType marks a sub-menu, so the same array drives both the menu rows
// and the rights rows.
struct MenuEntry
{
    const char16_t *name;
    const char16_t *parent;
    int tag;
    const char16_t *caption;
    const char16_t *hint;     // null for sub-menus
    const char16_t *formType; // null for sub-menus, "" for commands
    // dataset and printName may be null; text() turns them into string-typed null values.
    const char16_t *dataset;
    const char16_t *printName;
};

/// What a group may do on one kind of entry.
enum class EntryKind { DataForm, Query, Command };

// Three levels: 銷售管理 > 查詢 > 庫存查詢. The command entries carry no form
// type; their names are what the dispatcher runs. "Help" at the top level is
// the entry the main window lists its open windows under.
const MenuEntry menu[] = {
    {u"basic", u"main", 10, u"基本資料", nullptr, nullptr, nullptr, nullptr},
    {u"customer", u"basic", 10, u"客戶資料", u"維護客戶的聯絡資料、信用額度與重要客戶標記", u"Tf_single", u"customer", u"customer"},
    {u"supplier", u"basic", 20, u"供應商資料", u"維護供應商的聯絡資料與付款天數", u"Tf_single", u"supplier", u"supplier"},
    {u"product", u"basic", 30, u"產品資料", u"維護產品的售價、成本、庫存與停售狀態", u"Tf_single", u"product", u"product"},
    {u"paymethod", u"basic", 40, u"付款方式", u"維護收款時可選用的付款方式", u"Tf_single", u"pay_method", nullptr},
    {u"sales", u"main", 20, u"銷售管理", nullptr, nullptr, nullptr, nullptr},
    {u"salesorder", u"sales", 10, u"銷售訂單", u"新增、修改與審核銷售訂單，以及訂單明細與收款記錄", u"Tf_masterdetail", u"sales_order", nullptr},
    {u"salesquery", u"sales", 20, u"查詢", nullptr, nullptr, nullptr, nullptr},
    {u"stockquery", u"salesquery", 10, u"庫存查詢", u"依關鍵字與最低庫存量查詢產品庫存", u"Tf_queryform", u"stock_query", u"stockquery"},
    {u"custsales", u"salesquery", 20, u"客戶銷售統計", u"統計各客戶的訂單數與銷售金額", u"Tf_queryform", u"sales_by_customer", u"custsales"},
    {u"approvedsales", u"salesquery", 30, u"已審核銷售訂單", u"查詢與列印已審核的銷售訂單及其明細與收款記錄", u"Tf_approvedview", u"salesorder", nullptr},
    {u"purchase", u"main", 30, u"採購管理", nullptr, nullptr, nullptr, nullptr},
    {u"purchaseorder", u"purchase", 10, u"採購訂單", u"新增、修改與審核採購訂單及其明細", u"Tf_masterdetail", u"purchase_order", nullptr},
    {u"system", u"main", 40, u"系統", nullptr, nullptr, nullptr, nullptr},
    {u"changepassword", u"system", 10, u"修改密碼", u"修改目前使用者的登入密碼", u"", nullptr, nullptr},
    {u"locksystem", u"system", 20, u"系統鎖定", u"暫時鎖定系統，輸入密碼後才能繼續使用", u"", nullptr, nullptr},
    {u"close", u"system", 30, u"關閉視窗", u"關閉目前的視窗", u"", nullptr, nullptr},
    {u"closeall", u"system", 40, u"關閉所有視窗", u"關閉所有開啟的視窗", u"", nullptr, nullptr},
    {u"users", u"system", 44, u"使用者與權限", u"管理使用者、群組與權限（系統管理員）", u"", nullptr, nullptr},
    {u"backup", u"system", 46, u"備份資料庫", u"備份公司的資料庫（系統管理員）", u"", nullptr, nullptr},
    {u"exit", u"system", 50, u"退出系統", u"結束本系統", u"", nullptr, nullptr},
    {u"Help", u"main", 50, u"說明", nullptr, nullptr, nullptr, nullptr},
    {u"about", u"Help", 10, u"關於", u"顯示本系統的版本與版權資訊", u"Tf_about", nullptr, nullptr},
};

/// The entries the viewer group has no rights on, so that a disabled entry can be seen in the demo.
bool viewerBarred(const QString &name)
{
    // The viewer gets no rights row at all for these two names, rather than a row with every right
    // false.
    return name == QLatin1String("supplier") || name == QLatin1String("purchaseorder");
}

/// The administrator's commands, which only the admin group may use.
bool adminOnly(const QString &name)
{
    // These names get only the admin row; the clerk and viewer rows are skipped.
    return name == Catalog::Command::users || name == Catalog::Command::backup;
}

QVariant text(const char16_t *s)
{
    // A null pointer becomes a null QVariant that still carries the string type, rather than an
    // invalid QVariant; a non-null pointer is converted from UTF-16.
    return s ? QVariant(QString::fromUtf16(s)) : QVariant(QMetaType(QMetaType::QString));
}

EntryKind kindOf(const MenuEntry &e)
{
    // Only called for entries that are not sub-menus, whose formType is never null. Command
    // entries have an empty type, match no constant and fall through to Command.
    const QString type = QString::fromUtf16(e.formType);
    if (type == Catalog::FormType::single || type == Catalog::FormType::masterdetail)
        return EntryKind::DataForm;
    if (type == Catalog::FormType::queryform)
        return EntryKind::Query;
    // Approved documents are looked up and printed, like a query's rows.
    if (type == Catalog::FormType::approvedview)
        return EntryKind::Query;
    return EntryKind::Command; // the dialogs, About and the window commands
}

void fillUsers(Connection &connection)
{
    RowWriter users(connection, QStringLiteral("i_user"),
                    {QStringLiteral("loginname"), QStringLiteral("password"), QStringLiteral("username"),
                     QStringLiteral("group_id")});
    // Each user's group_id names a group inserted below.
    users.insert({QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("系統管理員"), QStringLiteral("admin")});
    users.insert({QStringLiteral("clerk"), QStringLiteral("clerk"), QStringLiteral("王小明"), QStringLiteral("clerk")});
    users.insert({QStringLiteral("viewer"), QStringLiteral("viewer"), QStringLiteral("林美玲"), QStringLiteral("viewer")});
    // The group table and its columns are named by Catalog constants, unlike the literal names
    // used for the users.
    RowWriter groups(connection, QString(Catalog::sys_group),
                     {QString(Catalog::SysGroup::group_id), QString(Catalog::SysGroup::group_name)});
    groups.insert({QStringLiteral("admin"), QStringLiteral("系統管理員")});
    groups.insert({QStringLiteral("clerk"), QStringLiteral("業務人員")});
    groups.insert({QStringLiteral("viewer"), QStringLiteral("查詢人員")});
}

void fillMenuAndRights(Connection &connection)
{
    RowWriter items(connection, QStringLiteral("sys_menuitem"),
                    {QStringLiteral("menu_name"), QStringLiteral("parent_menu"), QStringLiteral("tag"),
                     QStringLiteral("menu_caption"), QStringLiteral("menu_hint"), QStringLiteral("form_type"),
                     QStringLiteral("form_dataset"), QStringLiteral("form_name"), QStringLiteral("print_name")});
    RowWriter rights(connection, QStringLiteral("sys_grouppo"),
                     {QStringLiteral("group_id"), QStringLiteral("menu_name"), QStringLiteral("newaddop"),
                      QStringLiteral("editop"), QStringLiteral("delop"), QStringLiteral("browerop"),
                      QStringLiteral("printop"), QStringLiteral("auditing")});
    // In menu, parents precede their children, so each item row is written after its parent's row.
    for (const MenuEntry &e : menu) {
        const QString name = QString::fromUtf16(e.name);
        const bool subMenu = e.formType == nullptr;
        // Sub-menus get a null form name; every other entry gets "f_" plus its name, such as
        // f_customer.
        items.insert({name, QString::fromUtf16(e.parent), e.tag, text(e.caption), text(e.hint), text(e.formType),
                      text(e.dataset), subMenu ? text(nullptr) : QVariant(QStringLiteral("f_") + name),
                      text(e.printName)});
        if (subMenu)
            continue; // sub-menus are enabled by their children
        // For example, stockquery is a Query, so clerk and viewer both get browse and print but no
        // add, edit, delete or approval. changepassword is a Command, so its print right is false
        // for both groups.
        const EntryKind kind = kindOf(e);
        const bool data = kind == EntryKind::DataForm;
        const bool printable = kind != EntryKind::Command;
        // admin: everything. clerk: add and edit, no delete, no approval. viewer: browse and
        // print, except purchasing (suppliers and purchase orders), which he finds greyed out.
        rights.insert({QStringLiteral("admin"), name, true, true, true, true, true, true});
        if (adminOnly(name))
            continue;
        // The clerk's add and edit rights follow data, so they are true only on single and
        // master-detail forms.
        rights.insert({QStringLiteral("clerk"), name, data, data, false, true, printable, false});
        if (!viewerBarred(name))
            rights.insert({QStringLiteral("viewer"), name, false, false, false, true, printable, false});
    }
}

void fillDetails(Connection &connection)
{
    // The sales pages link to their order by order_no and the purchase page by po_no. Each fetch
    // query lists the rows offered for picking, and the sales line page leaves out discontinued
    // products.
    RowWriter details(connection, QStringLiteral("sys_detailform"),
                      {QStringLiteral("menu_name"), QStringLiteral("tabsheetcaption"), QStringLiteral("detaildataset"),
                       QStringLiteral("contact_filed"), QStringLiteral("fetchdaset"), QStringLiteral("printname")});
    // Inserted in page order: the client shows the pages in the order the rows come back.
    details.insert({QStringLiteral("salesorder"), QStringLiteral("訂單明細"),
                    QStringLiteral("select * from sales_order_line order by line_id"), QStringLiteral("order_no"),
                    QStringLiteral("select prod_no, prod_name, unit, price from product where discontinued = 0 order by prod_no"),
                    QStringLiteral("salesorder")});
    // The payment page offers the pay_method rows, code and description.
    details.insert({QStringLiteral("salesorder"), QStringLiteral("收款記錄"),
                    QStringLiteral("select * from sales_payment order by pay_id"), QStringLiteral("order_no"),
                    QStringLiteral("select pay_method, description from pay_method order by pay_method"),
                    QStringLiteral("salesorder")});
    // Unlike sales, the purchase fetch includes discontinued products and brings cost instead of
    // price.
    details.insert({QStringLiteral("purchaseorder"), QStringLiteral("採購明細"),
                    QStringLiteral("select * from purchase_order_line order by line_id"), QStringLiteral("po_no"),
                    QStringLiteral("select prod_no, prod_name, unit, cost from product order by prod_no"),
                    QStringLiteral("purchaseorder")});
}

void fillCaptions(Connection &connection)
{
    // Every column the demo's windows show has its caption; the client's
    // fallback to the bare name is for a company's own new columns.
    static const char16_t *const captions[][2] = {
        {u"cust_no", u"客戶編號"},     {u"cust_name", u"客戶名稱"},     {u"contact", u"聯絡人"},
        {u"phone", u"電話"},           {u"city", u"縣市"},              {u"address", u"地址"},
        {u"credit_limit", u"信用額度"}, {u"vip", u"重要客戶"},           {u"remark", u"備註"},
        {u"supp_no", u"供應商編號"},   {u"supp_name", u"供應商名稱"},   {u"prod_no", u"產品編號"},
        {u"prod_name", u"品名"},       {u"unit", u"單位"},              {u"price", u"售價"},
        {u"cost", u"成本"},            {u"stock_qty", u"庫存量"},       {u"safety_qty", u"安全存量"},
        {u"discontinued", u"停售"},    {u"pay_method", u"付款方式"},    {u"description", u"說明"},
        {u"order_no", u"訂單編號"},    {u"order_date", u"訂單日期"},    {u"salesman", u"業務員"},
        {u"total_amount", u"總金額"},  {u"Auditing", u"已審核"},        {u"qty", u"數量"},
        {u"amount", u"金額"},          {u"pay_date", u"收款日期"},      {u"note", u"摘要"},
        {u"po_no", u"採購單號"},       {u"po_date", u"採購日期"},       {u"buyer", u"採購員"},
        {u"sysuser", u"建檔人員"},     {u"sysdate", u"建檔時間"},       {u"order_count", u"訂單數"},
        {u"keyword", u"關鍵字"},       {u"minqty", u"最低庫存量"},      {u"onlyactive", u"只列未停售"},
        {u"custname", u"客戶編號或名稱"}, {u"minamount", u"最低金額"},  {u"approvedonly", u"只計已審核"},
        {u"spec", u"規格"},            {u"payment_days", u"付款天數"},  {u"line_id", u"序號"},
        {u"pay_id", u"收款序號"},
    };
    // ecaption holds the column or table name, procaption the caption shown for it.
    RowWriter langle(connection, QStringLiteral("sys_langle"), {QStringLiteral("ecaption"), QStringLiteral("procaption")});
    for (const auto &pair : captions)
        langle.insert({QString::fromUtf16(pair[0]), QString::fromUtf16(pair[1])});
    // Tables that other rows refer to are named by these when a row still in use is kept.
    static const char16_t *const tableCaptions[][2] = {
        {u"sales_order", u"銷售訂單"},
        {u"sales_order_line", u"銷售訂單明細"},
    };
    // Table captions go into the same table as the column captions.
    for (const auto &pair : tableCaptions)
        langle.insert({QString::fromUtf16(pair[0]), QString::fromUtf16(pair[1])});
}

void fillCompany(Connection &connection)
{
    RowWriter data(connection, QStringLiteral("sys_data"),
                   {QStringLiteral("company_name"), QStringLiteral("company_address"), QStringLiteral("company_phone"),
                    QStringLiteral("company_fax"), QStringLiteral("tax_no"), QStringLiteral("report_footer")});
    // A single row: the company's name, address, phone, fax, tax number and report footer.
    data.insert({QStringLiteral("永昌貿易股份有限公司"), QStringLiteral("台北市中山區南京東路二段100號8樓"),
                 QStringLiteral("(02)2500-1234"), QStringLiteral("(02)2500-5678"), QStringLiteral("24681357"),
                 QStringLiteral("本報表由企業管理系統產生")});
}

void fillNewRows(Connection &connection)
{
    // Both tables are optional; a catalog made before them gets its documents numbered by hand.
    const SqlDialect &dialect = connection.dialect();
    // Each optional table is checked separately, so a catalog that has only one of them still gets
    // that one's rows.
    if (dialect.tableExists(connection, QString(Catalog::sys_numbering))) {
        RowWriter series(connection, QString(Catalog::sys_numbering),
                         {QString(Catalog::SysNumbering::menu_name), QString(Catalog::SysNumbering::field_name),
                          QString(Catalog::SysNumbering::pattern), QString(Catalog::SysNumbering::date_field),
                          QString(Catalog::SysNumbering::next_seq)});
        // The pattern has the same shape as the order numbers the demo generator writes; next_seq
        // starts at 1.
        series.insert({QStringLiteral("salesorder"), QStringLiteral("order_no"), QStringLiteral("SO{yyyy}{MM}{seq:4}"),
                       QStringLiteral("order_date"), 1});
        series.insert({QStringLiteral("purchaseorder"), QStringLiteral("po_no"), QStringLiteral("PO{yyyy}{MM}{seq:4}"),
                       QStringLiteral("po_date"), 1});
    }
    if (dialect.tableExists(connection, QString(Catalog::sys_default))) {
        RowWriter defaults(connection, QString(Catalog::sys_default),
                           {QString(Catalog::SysDefault::menu_name), QString(Catalog::SysDefault::page),
                            QString(Catalog::SysDefault::field_name), QString(Catalog::SysDefault::default_value)});
        // The lines' quantity is 0 in the database; a new line starts at one.
        defaults.insert({QStringLiteral("salesorder"), QString(QLatin1String("")), QStringLiteral("order_date"), QStringLiteral("{today}")});
        defaults.insert({QStringLiteral("salesorder"), QStringLiteral("訂單明細"), QStringLiteral("qty"), QStringLiteral("1")});
        defaults.insert({QStringLiteral("purchaseorder"), QString(QLatin1String("")), QStringLiteral("po_date"), QStringLiteral("{today}")});
        defaults.insert({QStringLiteral("purchaseorder"), QStringLiteral("採購明細"), QStringLiteral("qty"), QStringLiteral("1")});
    }
}

void fillFormulas(Connection &connection)
{
    // Optional; a catalog made before it has its amounts typed by hand.
    if (!connection.dialect().tableExists(connection, QString(Catalog::sys_formula)))
        return;
    RowWriter formulas(connection, QString(Catalog::sys_formula),
                       {QString(Catalog::SysFormula::menu_name), QString(Catalog::SysFormula::page),
                        QString(Catalog::SysFormula::field_name), QString(Catalog::SysFormula::expression)});
    // Line amounts use price on the sales page and cost on the purchase page, matching the columns
    // the lookups fill.
    formulas.insert({QStringLiteral("salesorder"), QStringLiteral("訂單明細"), QStringLiteral("amount"), QStringLiteral("qty * price")});
    // The master's total sums the amount column of the page named before the dot, so it depends on
    // that page's caption from fillDetails.
    formulas.insert({QStringLiteral("salesorder"), QString(QLatin1String("")), QStringLiteral("total_amount"),
                     QStringLiteral("sum(訂單明細.amount)")});
    formulas.insert({QStringLiteral("purchaseorder"), QStringLiteral("採購明細"), QStringLiteral("amount"), QStringLiteral("qty * cost")});
    formulas.insert({QStringLiteral("purchaseorder"), QString(QLatin1String("")), QStringLiteral("total_amount"),
                     QStringLiteral("sum(採購明細.amount)")});
}

void fillLookups(Connection &connection)
{
    // Optional; without it codes are typed and names and prices copied by hand.
    if (!connection.dialect().tableExists(connection, QString(Catalog::sys_lookup)))
        return;
    RowWriter lookups(connection, QString(Catalog::sys_lookup),
                      {QString(Catalog::SysLookup::menu_name), QString(Catalog::SysLookup::page),
                       QString(Catalog::SysLookup::key_field), QString(Catalog::SysLookup::source_table),
                       QString(Catalog::SysLookup::source_key), QString(Catalog::SysLookup::fill_fields)});
    // fill_fields lists target=source pairs separated by semicolons; the customer lookup on the
    // master copies only the name.
    lookups.insert({QStringLiteral("salesorder"), QString(QLatin1String("")), QStringLiteral("cust_no"),
                    QStringLiteral("customer"), QStringLiteral("cust_no"), QStringLiteral("cust_name=cust_name")});
    lookups.insert({QStringLiteral("salesorder"), QStringLiteral("訂單明細"), QStringLiteral("prod_no"),
                    QStringLiteral("product"), QStringLiteral("prod_no"),
                    QStringLiteral("prod_name=prod_name;unit=unit;price=price")});
    lookups.insert({QStringLiteral("purchaseorder"), QStringLiteral("採購明細"), QStringLiteral("prod_no"),
                    QStringLiteral("product"), QStringLiteral("prod_no"),
                    QStringLiteral("prod_name=prod_name;unit=unit;cost=cost")});
}

} // namespace

// Users and groups come first and the optional tables last; each optional step checks for its own
// table and returns without writing when the table is absent.
void DemoCatalog::fill(Connection &connection)
{
    fillUsers(connection);
    fillMenuAndRights(connection);
    fillDetails(connection);
    fillCaptions(connection);
    fillCompany(connection);
    fillNewRows(connection);
    fillFormulas(connection);
    fillLookups(connection);
}
