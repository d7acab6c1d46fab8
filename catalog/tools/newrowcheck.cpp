/*
 * Checks the rows that give new records their values: numbering rules in sys_numbering and default
 * values in sys_default. They are compared against the menu entries and the columns of the
 * entries' tables. A Checker loads the menu entries by trimmed name, then checks numbering and
 * then defaults. Each of those reads all its rows before asking the connection anything else and
 * reports every problem as a finding. Table columns are cached by lowercased name without the
 * owner prefix. A missing table is skipped; when both are missing, the result is empty.
 */
#include "catalog/tools/newrowcheck.h"

#include "catalog/catalognames.h"
#include "catalog/detailpagescatalog.h"
#include "catalog/menucatalog.h"
#include "catalog/numberpattern.h"
#include "core/dberror.h"
#include "sql/connection.h"

#include <QHash>
#include <QSqlQuery>

namespace {

using Kind = CatalogFinding::Kind;

class Checker
{
public:
    explicit Checker(Connection &connection) : m_connection(connection) {}

    QList<CatalogFinding> run()
    {
        const SqlDialect &dialect = m_connection.dialect();
        const bool numbering = dialect.tableExists(m_connection, QString(Catalog::sys_numbering));
        const bool defaults = dialect.tableExists(m_connection, QString(Catalog::sys_default));
        if (!numbering && !defaults)
            return m_findings;
        for (const MenuEntry &entry : MenuCatalog(m_connection).allEntries())
            m_entries.insert(entry.name.trimmed(), entry);
        if (numbering)
            checkNumbering();
        if (defaults)
            checkDefaults();
        return m_findings;
    }

private:
    void add(Kind kind, const QString &text) { m_findings.append({kind, text}); }

    /// The entry of a data form named \a name, or nullptr after a finding that says why not.
    const MenuEntry *dataEntry(Kind kind, const QString &where, const QString &name)
    {
        // Both checks use this, each passing its own finding kind, so a missing or wrong entry is
        // reported under numbering or defaults as appropriate.
        const auto it = m_entries.constFind(name);
        if (it == m_entries.constEnd()) {
            add(kind, where + QStringLiteral("所屬的選單項目「%1」不存在").arg(name));
            return nullptr;
        }
        const QString type = it->formType.trimmed();
        if (type != Catalog::FormType::single && type != Catalog::FormType::masterdetail) {
            add(kind, where + QStringLiteral("所屬的選單項目「%1」不是單表或主從表單").arg(name));
            return nullptr;
        }
        // The pointer stays valid for the whole check, because m_entries is only filled in run
        // before any check starts.
        return &*it;
    }

    QStringList columnsOf(const QString &table)
    {
        QString name = table.trimmed();
        if (name.startsWith(Catalog::Business::ownerPrefix, Qt::CaseInsensitive))
            name = name.mid(Catalog::Business::ownerPrefix.size());
        const auto it = m_columns.constFind(name.toLower());
        if (it != m_columns.constEnd())
            return *it;
        // An empty list is cached too, so a missing table is looked up only once.
        const QStringList columns = m_connection.dialect().columnNames(m_connection, name);
        m_columns.insert(name.toLower(), columns);
        return columns;
    }

    void checkNumbering()
    {
        QSqlQuery q = m_connection.execute(
            QStringLiteral("select menu_name,field_name,pattern,date_field,next_seq from sys_numbering order by menu_name,field_name"));
        // Read to the end first: the checks below ask the same connection more.
        QList<QVariantList> rows;
        while (q.next())
            rows.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)});
        for (const QVariantList &row : std::as_const(rows)) {
            const QString menu = row[0].toString().trimmed();
            const QString field = row[1].toString().trimmed();
            const QString dateField = row[3].toString().trimmed();
            const QString where = QStringLiteral("編號規則 %1.%2 ").arg(menu, field);
            // A bad pattern is reported, but the row's other checks still run.
            const QString wrong = NumberPattern::refusal(row[2].toString());
            if (!wrong.isEmpty())
                add(Kind::BadNumbering, where + QStringLiteral("的格式不正確：") + wrong);
            // An empty next_seq is allowed; 0 or -3 is reported and 1 passes. A text that is not a
            // number converts to 0 and is reported as well.
            if (!row[4].isNull() && row[4].toLongLong() < 1)
                add(Kind::BadNumbering, where + QStringLiteral("的下一個流水號 next_seq 是 %1，應至少為 1").arg(row[4].toString()));
            const MenuEntry *entry = dataEntry(Kind::BadNumbering, where, menu);
            if (!entry)
                continue;
            const QStringList columns = columnsOf(entry->dataset);
            // An unreadable table gives no finding here.
            if (columns.isEmpty())
                continue; // the menu check reports a missing table
            if (!columns.contains(field, Qt::CaseInsensitive))
                add(Kind::BadNumbering, where + QStringLiteral("的欄位「%1」不在資料表 %2 中").arg(field, entry->dataset));
            // The date field is optional and checked only when given.
            if (!dateField.isEmpty() && !columns.contains(dateField, Qt::CaseInsensitive))
                add(Kind::BadNumbering,
                    where + QStringLiteral("的日期欄位「%1」不在資料表 %2 中").arg(dateField, entry->dataset));
        }
    }

    void checkDefaults()
    {
        QSqlQuery q = m_connection.execute(
            QStringLiteral("select menu_name,page,field_name,default_value from sys_default order by menu_name,page,field_name"));
        // All four values are trimmed, the default value included, so " {today} " still counts as
        // an expression.
        QList<QStringList> rows;
        while (q.next())
            rows.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                         q.value(2).toString().trimmed(), q.value(3).toString().trimmed()});
        for (const QStringList &row : std::as_const(rows)) {
            const QString &menu = row[0];
            const QString &page = row[1];
            const QString &field = row[2];
            const QString &value = row[3];
            const QString where = page.isEmpty() ? QStringLiteral("預設值 %1.%2 ").arg(menu, field)
                                                 : QStringLiteral("預設值 %1「%2」.%3 ").arg(menu, page, field);
            // The expression is checked before the entry, so its finding appears even when the
            // entry is missing.
            checkExpression(where, value, !page.isEmpty());
            const MenuEntry *entry = dataEntry(Kind::BadDefault, where, menu);
            if (!entry)
                continue;
            const QStringList master = columnsOf(entry->dataset);
            // A header default must name a column of the entry's table.
            if (page.isEmpty()) {
                if (!master.isEmpty() && !master.contains(field, Qt::CaseInsensitive))
                    add(Kind::BadDefault, where + QStringLiteral("的欄位「%1」不在資料表 %2 中").arg(field, entry->dataset));
                continue;
            }
            bool found = false;
            // The page is matched by trimmed caption against the entry's detail pages, which are
            // read again for each line row.
            for (const DetailPageRow &p : DetailPagesCatalog(m_connection).pages(menu))
                found = found || p.tabsheetcaption.trimmed() == page;
            if (!found)
                add(Kind::BadDefault, where + QStringLiteral("的明細頁「%1」不存在（page 應為明細頁的標題）").arg(page));
            // mid(8, size-9) cuts off "{master." (8 characters) and the closing brace. For
            // "{master.cust_no}" (16 characters) this gives mid(8, 7), which is "cust_no", checked
            // against the header table's columns.
            if (value.startsWith(QLatin1String("{master."), Qt::CaseInsensitive) && value.endsWith(QLatin1Char('}'))) {
                const QString name = value.mid(8, value.size() - 9).trimmed();
                if (!master.isEmpty() && !master.contains(name, Qt::CaseInsensitive))
                    add(Kind::BadDefault, where + QStringLiteral("取用的表頭欄位「%1」不在資料表 %2 中").arg(name, entry->dataset));
            }
        }
    }

    void checkExpression(const QString &where, const QString &value, bool line)
    {
        // A value not wrapped in braces is taken as a constant and passes.
        if (!value.startsWith(QLatin1Char('{')) || !value.endsWith(QLatin1Char('}')))
            return; // a constant
        const QString inner = value.mid(1, value.size() - 2).trimmed().toLower();
        // The inner text is lowercased, so {Today} or {LOGIN} is accepted.
        if (inner == QLatin1String("today") || inner == QLatin1String("now") || inner == QLatin1String("login"))
            return;
        // {master.…} is allowed only on a detail page; its column is checked afterwards in
        // checkDefaults.
        if (inner.startsWith(QLatin1String("master."))) {
            if (!line)
                add(Kind::BadDefault, where + QStringLiteral("的 %1 只能用在明細頁（page 不可空白）").arg(value));
            return;
        }
        add(Kind::BadDefault, where + QStringLiteral("的 %1 不是可用的運算式；可用 {today}、{now}、{login}、{master.欄位}").arg(value));
    }

    Connection &m_connection;
    QList<CatalogFinding> m_findings;
    QHash<QString, MenuEntry> m_entries;
    QHash<QString, QStringList> m_columns;
};

} // namespace

QList<CatalogFinding> NewRowCheck::run(Connection &connection)
{
    return Checker(connection).run();
}
