#include "catalog/tools/catalogcheck.h"
#include "catalog/tools/newrowcheck.h"
#include "catalog/tools/formulacheck.h"

#include "catalog/catalognames.h"
#include "catalog/catalogrules.h"
#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "dataset/dataset.h"
#include "dataset/detailondemand.h"
#include "catalog/detailpagescatalog.h"
#include "catalog/layoutcatalog.h"
#include "catalog/layoutfit.h"
#include "catalog/menucatalog.h"
#include "sql/procedurecall.h"
#include "catalog/rightscatalog.h"
#include "sql/sqlscanner.h"
#include "catalog/userscatalog.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <limits>

namespace {

using Kind = CatalogFinding::Kind;

struct MenuRow
{
    QString name;
    QString parent;
    QString caption;
    QString formType;
    QString dataset;
};

bool containsNoCase(const QStringList &list, const QString &value)
{
    return list.contains(value, Qt::CaseInsensitive);
}

class Checker
{
public:
    explicit Checker(Connection &connection) : m_connection(connection) {}

    QList<CatalogFinding> run()
    {
        checkTables();
        if (usable(QStringLiteral("sys_menuitem")))
            checkMenu();
        if (usable(QStringLiteral("sys_detailform")) && usable(QStringLiteral("sys_menuitem")))
            checkDetails();
        if (usable(QStringLiteral("i_user")) && usable(QStringLiteral("sys_grouppo")))
            checkUsers();
        if (usable(QStringLiteral("sys_formcontrol")))
            checkLayoutGeometry();
        if (usable(QStringLiteral("sys_menuitem")))
            m_findings += NewRowCheck::run(m_connection);
        if (usable(QStringLiteral("sys_menuitem")))
            m_findings += FormulaCheck::run(m_connection);
        return m_findings;
    }

private:
    void add(Kind kind, const QString &text) { m_findings.append({kind, text}); }

    /// True when the table exists with every column this check reads.
    bool usable(const QString &table) const { return m_complete.contains(table); }

    QStringList columnsOf(const QString &table)
    {
        auto it = m_columns.constFind(table.toLower());
        if (it != m_columns.constEnd())
            return *it;
        const QStringList cols = m_connection.dialect().columnNames(m_connection, table);
        m_columns.insert(table.toLower(), cols);
        return cols;
    }

    void checkTables()
    {
        for (const CatalogSchema::Table &table : CatalogSchema::tables(m_connection.dialect())) {
            if (!m_connection.dialect().tableExists(m_connection, table.first)) {
                add(Kind::MissingTable, QStringLiteral("缺少目錄資料表 %1").arg(table.first));
                continue;
            }
            const QStringList present = columnsOf(table.first);
            bool complete = true;
            for (const QString &column : table.second) {
                if (!containsNoCase(present, column)) {
                    add(Kind::MissingColumn, QStringLiteral("資料表 %1 缺少欄位 %2").arg(table.first, column));
                    complete = false;
                }
            }
            if (table.first == QLatin1String("sys_langle") && !present.isEmpty()
                && present.first().compare(QLatin1String("ecaption"), Qt::CaseInsensitive) != 0)
                add(Kind::WrongFirstColumn,
                    QStringLiteral("資料表 sys_langle 的第一個欄位是 %1，應為 ecaption（新欄位名稱依位置寫入第一欄）")
                        .arg(present.first()));
            if (table.first == QLatin1String("sys_detailform") && !present.isEmpty()
                && !containsNoCase(present, DetailPagesCatalog::pageKeyColumn()))
                add(Kind::MissingPageKey,
                    QStringLiteral("資料表 sys_detailform 缺少頁序欄位 %1：明細頁依伺服器傳回的順序排列，"
                                   "順序一變，各頁保存的版面就對不上")
                        .arg(DetailPagesCatalog::pageKeyColumn()));
            if (complete)
                m_complete.insert(table.first);
        }
    }

    void loadMenu()
    {
        const QList<MenuEntry> entries = MenuCatalog(m_connection).allEntries();
        for (const MenuEntry &entry : entries) {
            MenuRow row;
            row.name = entry.name.trimmed();
            row.parent = entry.parent.trimmed();
            row.caption = entry.caption.trimmed();
            row.formType = entry.formType.trimmed();
            row.dataset = entry.dataset.trimmed();
            m_menu.append(row);
        }
        std::sort(m_menu.begin(), m_menu.end(),
                  [](const MenuRow &a, const MenuRow &b) { return a.name < b.name; });
    }

    void checkMenu()
    {
        loadMenu();
        QSet<QString> names;
        QSet<QString> parents;
        QMap<QString, QStringList> byFoldedName;
        for (const MenuRow &row : std::as_const(m_menu)) {
            names.insert(row.name);
            parents.insert(row.parent);
            byFoldedName[row.name.toLower()].append(row.name);
        }

        for (const MenuRow &row : std::as_const(m_menu)) {
            if (!CatalogRules::isIdentifier(row.name))
                add(Kind::BadMenuName, QStringLiteral("選單項目「%1」的名稱不是有效的識別字（只能用英文字母、數字和底線，且不以數字開頭）")
                                           .arg(row.name));
            else if (CatalogRules::isReserved(row.name))
                add(Kind::BadMenuName, QStringLiteral("選單項目「%1」的名稱與主視窗保留的名稱相同").arg(row.name));
        }
        for (auto it = byFoldedName.cbegin(); it != byFoldedName.cend(); ++it) {
            if (it.value().size() > 1)
                add(Kind::DuplicateMenuName, QStringLiteral("選單項目名稱重複（不分大小寫）：%1")
                                                 .arg(it.value().join(QStringLiteral("、"))));
        }
        for (const MenuRow &row : std::as_const(m_menu)) {
            if (row.parent != Catalog::SysMenuitem::topLevelParent && !names.contains(row.parent))
                add(Kind::MissingParent, QStringLiteral("選單項目「%1」的上層項目「%2」不存在").arg(row.name, row.parent));
        }
        checkReachable();
        for (const MenuRow &row : std::as_const(m_menu)) {
            // Entries with children are sub-menus: they open nothing, so their type does not matter.
            if (parents.contains(row.name))
                continue;
            // The top-level "Help" is the frame's window menu: it needs no children and no form.
            if (row.name == QLatin1String("Help") && row.parent == Catalog::SysMenuitem::topLevelParent && row.formType.isEmpty())
                continue;
            checkLeaf(row);
        }
    }

    /// The menu is built downwards from "main": an entry whose chain of parents
    /// loops back on itself never appears, although every parent exists.
    void checkReachable()
    {
        QHash<QString, QString> parentOf;
        for (const MenuRow &row : std::as_const(m_menu))
            parentOf.insert(row.name, row.parent);
        for (const MenuRow &row : std::as_const(m_menu)) {
            QSet<QString> seen{row.name};
            QString current = row.parent;
            // Ends at "main", at a missing parent (reported above) or at a loop.
            while (current != Catalog::SysMenuitem::topLevelParent && parentOf.contains(current) && !seen.contains(current)) {
                seen.insert(current);
                current = parentOf.value(current);
            }
            if (current != Catalog::SysMenuitem::topLevelParent && seen.contains(current))
                add(Kind::MenuLoop, QStringLiteral("選單項目「%1」的上層項目「%2」最後又連回同一串項目，不在從 main 開始的選單樹中，不會顯示")
                                             .arg(row.name, row.parent));
        }
    }

    void checkLeaf(const MenuRow &row)
    {
        const bool isForm = CatalogRules::isFormType(row.formType);
        if (!isForm) {
            if (!CatalogRules::isCommand(row.name))
                add(Kind::NotFormNorCommand,
                    row.formType.isEmpty()
                        ? QStringLiteral("選單項目「%1」沒有子項目也沒有表單類型，名稱也不是命令").arg(row.name)
                        : QStringLiteral("選單項目「%1」的表單類型「%2」不是表單，名稱也不是命令").arg(row.name, row.formType));
            return;
        }
        if (row.formType == Catalog::FormType::approvedview) {
            checkApprovedView(row);
            return;
        }
        const bool tableForm = row.formType == Catalog::FormType::single
                               || row.formType == Catalog::FormType::masterdetail;
        const bool queryForm = row.formType == Catalog::FormType::queryform;
        // The client puts "dbo." before the name itself: a name that already has an
        // owner becomes "dbo.dbo.x", which no server finds, although PostgreSQL's
        // lookup of "dbo.x" here would.
        if ((tableForm || queryForm) && row.dataset.contains(QLatin1Char('.'))) {
            add(Kind::MissingDataset, QStringLiteral("選單項目「%1」的 form_dataset「%2」含有擁有者或句點；程式會自己加上「dbo.」，請只寫名稱")
                                          .arg(row.name, row.dataset));
            return;
        }
        if (tableForm) {
            if (row.dataset.isEmpty() || !m_connection.dialect().tableExists(m_connection, row.dataset)) {
                add(Kind::MissingDataset,
                    QStringLiteral("選單項目「%1」的資料表「%2」不存在").arg(row.name, row.dataset));
                return;
            }
            const QStringList cols = columnsOf(row.dataset);
            for (const QString stamp : {Catalog::Business::sysuser, Catalog::Business::sysdate}) {
                if (!containsNoCase(cols, stamp))
                    add(Kind::BusinessColumn, QStringLiteral("選單項目「%1」的資料表「%2」缺少欄位 %3，新增和修改時會失敗")
                                                  .arg(row.name, row.dataset, stamp));
            }
            if (row.formType == Catalog::FormType::masterdetail && !cols.contains(QString(Catalog::Business::Auditing)))
                add(Kind::BusinessColumn, QStringLiteral("選單項目「%1」的主表「%2」缺少審核欄位 Auditing（大寫 A），無法審核")
                                              .arg(row.name, row.dataset));
        } else if (queryForm) {
            // "name;1" is a numbered SQL Server procedure, the form the server's tools list.
            const QString procedure = row.dataset.section(QLatin1Char(';'), 0, 0).trimmed();
            if (procedure.isEmpty() || !m_connection.dialect().procedureExists(m_connection, procedure)) {
                add(Kind::MissingDataset,
                    QStringLiteral("選單項目「%1」的預存程序「%2」不存在").arg(row.name, row.dataset));
                return;
            }
            // What the query form will do: read the parameters, then build the
            // call. A PostgreSQL procedure (CALL) with inputs, or a stand-in whose
            // parameters or SELECT do not read, fails here as it would there.
            const QString called = QString(Catalog::Business::ownerPrefix) + row.dataset;
            try {
                const SqlDialect &dialect = m_connection.dialect();
                const QString statement =
                    dialect.callStatement(m_connection, called, dialect.procedureParameters(m_connection, called));
                // Where a catalog query stands in for the procedure, its text
                // runs only as a read, and a text that is not one is never run.
                if (!dialect.procedureTable().isEmpty()) {
                    const QString refusal = dialect.readOnlyRefusal(statement);
                    if (!refusal.isEmpty())
                        unsafe(QStringLiteral("選單項目「%1」").arg(row.name),
                               QStringLiteral("預存程序「%1」在 %2 中的查詢").arg(row.dataset, dialect.procedureTable()),
                               statement, refusal);
                }
            } catch (const DbError &e) {
                add(Kind::BadProcedure, QStringLiteral("選單項目「%1」的預存程序「%2」無法執行：%3")
                                            .arg(row.name, row.dataset, e.message()));
            }
        }
    }

    /// The approved documents' window names a document entry, not a table:
    /// an entry of type Tf_masterdetail, whose table the window pages through.
    void checkApprovedView(const MenuRow &row)
    {
        const auto document = std::find_if(m_menu.cbegin(), m_menu.cend(),
                                           [&](const MenuRow &other) { return other.name == row.dataset; });
        if (row.dataset.isEmpty() || document == m_menu.cend())
            add(Kind::MissingDataset, QStringLiteral("選單項目「%1」（已審核單據）的 form_dataset「%2」不是任何選單項目；"
                                                     "請寫單據選單項目的名稱（menu_name）")
                                          .arg(row.name, row.dataset));
        else if (document->formType != Catalog::FormType::masterdetail)
            add(Kind::MissingDataset, QStringLiteral("選單項目「%1」（已審核單據）的 form_dataset「%2」不是單據"
                                                     "（%3）的選單項目")
                                          .arg(row.name, row.dataset, Catalog::FormType::masterdetail));
    }

    void checkDetails()
    {
        QHash<QString, MenuRow> menuByName;
        for (const MenuRow &row : std::as_const(m_menu))
            menuByName.insert(row.name, row);
        // Read all rows first: PostgreSQL streams a forward-only result and loses
        // it when another statement runs on the connection meanwhile.
        QList<QStringList> rows;
        {
            QSqlQuery q = m_connection.execute(
                QStringLiteral("SELECT menu_name, tabsheetcaption, contact_filed, detaildataset, fetchdaset FROM sys_detailform"));
            while (q.next())
                rows.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString(),
                             q.value(3).toString(), q.value(4).toString()});
        }
        for (const QStringList &row : std::as_const(rows)) {
            const QString &menuName = row.at(0);
            const QString &page = row.at(1);
            const QString &link = row.at(2);
            const QString where = QStringLiteral("明細頁「%1／%2」").arg(menuName, page);
            auto it = menuByName.constFind(menuName);
            if (it == menuByName.constEnd()) {
                add(Kind::BadDetail, where + QStringLiteral("所屬的選單項目不存在"));
                continue;
            }
            if (it->formType != Catalog::FormType::masterdetail) {
                add(Kind::BadDetail, where + QStringLiteral("所屬的選單項目不是主從表單（Tf_masterdetail）"));
                continue;
            }
            if (it->dataset.isEmpty() || !m_connection.dialect().tableExists(m_connection, it->dataset))
                continue; // already reported with the menu entry
            const QStringList masterColumns = columnsOf(it->dataset);
            const QStringList fields = link.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            bool any = false;
            for (const QString &raw : fields) {
                const QString field = raw.trimmed();
                if (field.isEmpty())
                    continue;
                any = true;
                if (!containsNoCase(masterColumns, field))
                    add(Kind::BadLinkField, where + QStringLiteral("的連結欄位「%1」不在主表「%2」中").arg(field, it->dataset));
            }
            if (!any)
                add(Kind::BadLinkField, where + QStringLiteral("沒有連結欄位（contact_filed 是空的）"));
            checkPageSelects(where, row.at(3), row.at(4), fields);
        }
    }

    /// A catalog text that is not one statement that can only read, reported
    /// as such; it is never run.
    void unsafe(const QString &where, const QString &what, const QString &text, const QString &reason)
    {
        add(Kind::UnsafeSql, where + QStringLiteral("的%1「%2」不是只讀取資料的單一查詢，用戶端不會執行它：%3")
                                         .arg(what, text.simplified(), reason));
    }

    /// The field names of what \a select returns, opened as the client opens it
    /// (catalog texts written for SQL Server with "dbo." run on every server;
    /// ":name" parameters stay empty): a text the client refuses is reported
    /// and never run, the others run read-only at the server, so that the
    /// check changes nothing; false, with a finding, when it does not run.
    bool resultColumns(const QString &where, const QString &what, const QString &select, QStringList *columns)
    {
        if (select.trimmed().isEmpty()) {
            add(Kind::BadDetail, where + QStringLiteral("的%1是空的").arg(what));
            return false;
        }
        const QString refusal = m_connection.dialect().readOnlyRefusal(
            SqlScanner::toPositional(select, nullptr, !m_connection.dialect().hasOwners()));
        if (!refusal.isEmpty()) {
            unsafe(where, what, select, refusal);
            return false;
        }
        QString error;
        try {
            Dataset dataset(&m_connection);
            dataset.setCatalogSql(select);
            dataset.open();
            for (int i = 0; i < dataset.fieldCount(); ++i)
                columns->append(dataset.field(i).name);
        } catch (const CatalogSqlRefused &e) {
            // Found by the server as it compiled the text, before it ran.
            unsafe(where, what, select, e.message().simplified());
            return false;
        } catch (const DbError &e) {
            if (e.kind() == DbError::Kind::Connection)
                throw;
            error = e.message().simplified();
        }
        if (error.isEmpty())
            return true;
        add(Kind::BadDetail, where + QStringLiteral("的%1「%2」無法執行：%3").arg(what, select.simplified(), error));
        return false;
    }

    /// The page shows the detail select's rows whose link fields equal the master's, and
    /// the record picker copies each of its columns into the detail field of exactly the
    /// same name (case included).
    void checkPageSelects(const QString &where, const QString &detailSelect, const QString &pickerSelect,
                          const QStringList &linkFields)
    {
        QStringList detailColumns;
        if (!resultColumns(where, QStringLiteral("明細查詢（detaildataset）"), detailSelect, &detailColumns))
            return;
        for (const QString &raw : linkFields) {
            const QString field = raw.trimmed();
            if (!field.isEmpty() && !containsNoCase(detailColumns, field))
                add(Kind::BadLinkField, where + QStringLiteral("的連結欄位「%1」不在明細查詢的結果中").arg(field));
        }
        QStringList pickerColumns;
        if (!resultColumns(where, QStringLiteral("記錄選取查詢（fetchdaset）"), pickerSelect, &pickerColumns))
            return;
        QStringList filled;
        for (const QString &column : std::as_const(pickerColumns)) {
            if (detailColumns.contains(column))
                filled << column;
        }
        if (filled.isEmpty()) {
            add(Kind::BadDetail, where + QStringLiteral("的記錄選取查詢（fetchdaset）沒有一個欄位和明細的欄位同名（大小寫也要相同），導入時什麼也不會填入"));
            return;
        }
        for (const QString &raw : linkFields) {
            const QString field = raw.trimmed();
            if (!field.isEmpty() && containsNoCase(filled, field))
                add(Kind::BadDetail, where + QStringLiteral("的記錄選取查詢（fetchdaset）含有連結欄位「%1」，導入時會把明細改掛到別的單據").arg(field));
        }
    }

    void checkUsers()
    {
        // Rights count only on entries that a right can enable: leaves of the menu.
        // Sub-menus follow their children, and rows for entries no longer in the
        // menu enable nothing.
        QSet<QString> leaves;
        const bool menuKnown = usable(QStringLiteral("sys_menuitem"));
        if (menuKnown) {
            QSet<QString> parents;
            for (const MenuRow &row : std::as_const(m_menu))
                parents.insert(row.parent);
            for (const MenuRow &row : std::as_const(m_menu)) {
                if (!parents.contains(row.name))
                    leaves.insert(row.name);
            }
        }
        QSet<QString> groupsWithRights;
        const QList<GroupRights> rights = RightsCatalog(m_connection).allGroupRights();
        for (const GroupRights &row : rights) {
            if (menuKnown && !leaves.contains(row.menuName.trimmed()))
                continue;
            // The same rights that enable a menu entry; print and approval alone enable nothing.
            if (row.newaddop || row.editop || row.delop || row.browerop)
                groupsWithRights.insert(row.groupId.trimmed());
        }
        const QList<UserGroup> users = UsersCatalog(m_connection).usersWithGroups();
        for (const UserGroup &user : users) {
            const QString group = user.groupId.trimmed();
            if (!groupsWithRights.contains(group))
                add(Kind::GroupWithoutRights, QStringLiteral("使用者「%1」所屬的群組「%2」沒有任何權限，登入後所有功能都無法使用")
                                                  .arg(user.loginName.trimmed(), group));
        }
    }

    /// Saved controls the loader has to move or resize into the container.
    void checkLayoutGeometry()
    {
        QSqlQuery q = m_connection.execute(
            QStringLiteral("SELECT formcaption, control_name, control_left, control_top, control_width, control_heigh "
                           "FROM sys_formcontrol ORDER BY formcaption, control_name"));
        // Numbers the driver cannot read as an int (text, or past its range) count as absurd too.
        auto number = [&q](int column, bool *ok) {
            if (q.value(column).isNull())
                return 0;
            bool fits = false;
            const qlonglong value = q.value(column).toLongLong(&fits);
            if (!fits || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
                *ok = false;
                return 0;
            }
            return int(value);
        };
        while (q.next()) {
            bool ok = true;
            LayoutRow row;
            row.left = number(2, &ok);
            row.top = number(3, &ok);
            row.width = number(4, &ok);
            row.height = number(5, &ok);
            if (ok && !LayoutFit::isClamped(row))
                continue;
            const QRect fitted = LayoutFit::geometry(row);
            add(Kind::AbsurdGeometry,
                QStringLiteral("表單「%1」的控制項 %2 位置或大小超出範圍（左 %3、上 %4、寬 %5、高 %6），"
                               "載入時改為左 %7、上 %8、寬 %9、高 %10")
                    .arg(q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString(),
                         q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                         QString::number(fitted.x()), QString::number(fitted.y()), QString::number(fitted.width()),
                         QString::number(fitted.height())));
        }
    }

    Connection &m_connection;
    QList<CatalogFinding> m_findings;
    QSet<QString> m_complete;
    QHash<QString, QStringList> m_columns;
    QList<MenuRow> m_menu;
};

} // namespace

QList<CatalogFinding> CatalogCheck::run(Connection &connection)
{
    return Checker(connection).run();
}

QStringList CatalogCheck::wholeReadPages(Connection &connection)
{
    QStringList pages;
    QList<QStringList> rows;
    try {
        // Read whole first: PostgreSQL loses a streamed result when another statement runs.
        QSqlQuery q = connection.execute(
            QStringLiteral("SELECT d.menu_name, d.tabsheetcaption, d.contact_filed, d.detaildataset, m.form_dataset "
                           "FROM sys_detailform d LEFT JOIN sys_menuitem m ON m.menu_name = d.menu_name"));
        while (q.next())
            rows.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString(),
                         q.value(3).toString(), q.value(4).toString().trimmed()});
    } catch (const DbError &error) {
        if (error.kind() == DbError::Kind::Connection)
            throw;
        return pages; // the check names what is missing
    }
    for (const QStringList &row : std::as_const(rows)) {
        const QString where = QStringLiteral("明細頁「%1／%2」").arg(row.at(0), row.at(1));
        // The link columns as the master spells them, which is how the page is first read.
        QStringList link;
        QStringList master;
        if (!row.at(4).isEmpty()) {
            try {
                master = connection.dialect().columnNames(connection, row.at(4));
            } catch (const DbError &error) {
                if (error.kind() == DbError::Kind::Connection)
                    throw;
            }
        }
        for (const QString &raw : row.at(2).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QString name = raw.trimmed();
            for (const QString &column : std::as_const(master)) {
                if (column.compare(name, Qt::CaseInsensitive) == 0)
                    name = column;
            }
            if (!name.isEmpty())
                link << name;
        }
        const QString reason =
            link.isEmpty() ? QStringLiteral("沒有連結欄位。") : DetailOnDemand::probeReason(connection, row.at(3), link);
        if (!reason.isEmpty())
            pages << where + QStringLiteral("不能按需讀取，一律整張讀取：") + reason.simplified();
    }
    return pages;
}
