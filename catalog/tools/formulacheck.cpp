/*
 * Checks the computed-field rows of sys_formula and the look-up rows of sys_lookup against the
 * menu entries, the detail pages and the real columns in the database. It collects findings
 * instead of stopping at the first fault. Each run uses one Checker, which loads every menu entry
 * by trimmed name, checks the look-ups, then reads all formula rows, checks each one, and finally
 * looks for fields computed from themselves. Column lists of tables and of page selects, and the
 * pages of each menu, are cached in the checker so that each is read from the database once.
 * Either table may be absent; when both are, the result is empty.
 */
#include "catalog/tools/formulacheck.h"

#include "catalog/catalognames.h"
#include "catalog/detailpagescatalog.h"
#include "catalog/lookupcatalog.h"
#include "catalog/menucatalog.h"
#include "core/dberror.h"
#include "dataset/dataset.h"
#include "formula/formula.h"
#include "sql/connection.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace {

using Kind = CatalogFinding::Kind;

// One sys_formula row. Every text is trimmed except the expression, and the formula is filled in
// later by check.
struct Row
{
    QString menu;
    QString page;
    QString field;
    QString expression;
    Formula formula; ///< null when it cannot be read
};

class Checker
{
public:
    explicit Checker(Connection &connection) : m_connection(connection) {}

    QList<CatalogFinding> run()
    {
        const bool formulas = m_connection.dialect().tableExists(m_connection, QString(Catalog::sys_formula));
        const bool lookups = m_connection.dialect().tableExists(m_connection, QString(Catalog::sys_lookup));
        // With neither table present, the menu entries are not even loaded.
        if (!formulas && !lookups)
            return m_findings;
        // Entries are keyed by trimmed name; a later entry with the same trimmed name replaces an
        // earlier one.
        for (const MenuEntry &entry : MenuCatalog(m_connection).allEntries())
            m_entries.insert(entry.name.trimmed(), entry);
        // Look-ups are checked first, so their findings come before those of the formulas.
        if (lookups)
            checkLookups();
        if (!formulas)
            return m_findings;
        QSqlQuery q = m_connection.execute(
            QStringLiteral("select menu_name,page,field_name,expression from sys_formula order by menu_name,page,field_name"));
        // Read to the end first: the checks below ask the same connection more.
        QList<Row> rows;
        while (q.next())
            rows.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                         q.value(2).toString().trimmed(), q.value(3).toString(), Formula()});
        // check stores the parsed formula in the row, so the rows are taken by reference and the
        // circle check must come after it.
        for (Row &row : rows)
            check(row);
        checkCircles(rows);
        return m_findings;
    }

private:
    void add(const QString &text) { m_findings.append({Kind::BadFormula, text}); }

    // Without a page the place reads menu.field, otherwise menu「page」.field. The trailing space
    // lets the message text follow directly.
    static QString where(const Row &row)
    {
        return row.page.isEmpty() ? QStringLiteral("計算欄位 %1.%2 ").arg(row.menu, row.field)
                                  : QStringLiteral("計算欄位 %1「%2」.%3 ").arg(row.menu, row.page, row.field);
    }

    // The owner prefix is stripped case-insensitively and the name lowercased, so "Orders" with or
    // without the prefix shares one cache entry. The "table\n" key prefix keeps these keys apart
    // from the page keys in the same hash.
    QStringList tableColumns(const QString &table)
    {
        QString name = table.trimmed();
        if (name.startsWith(Catalog::Business::ownerPrefix, Qt::CaseInsensitive))
            name = name.mid(Catalog::Business::ownerPrefix.size());
        const QString key = QStringLiteral("table\n") + name.toLower();
        if (!m_columns.contains(key))
            m_columns.insert(key, m_connection.dialect().columnNames(m_connection, name));
        return m_columns.value(key);
    }

    /// The columns of a page's lines, read as the client opens them; empty
    /// when the select does not run (the check of the pages says why).
    QStringList pageColumns(const QString &menu, const QString &select)
    {
        // The key holds the menu and the exact select text, so two menus with the same select are
        // opened separately.
        const QString key = QStringLiteral("page\n") + menu + QLatin1Char('\n') + select;
        if (m_columns.contains(key))
            return m_columns.value(key);
        QStringList columns;
        try {
            Dataset lines(&m_connection);
            lines.setCatalogSql(select);
            lines.open();
            columns = lines.fieldNames();
        } catch (const DbError &e) {
            // A lost connection ends the whole check. Any other DbError leaves the list empty, and
            // that empty list is cached too, so a failing select is opened only once.
            if (e.kind() == DbError::Kind::Connection)
                throw;
        }
        m_columns.insert(key, columns);
        return columns;
    }

    /// The pages of \a menu by caption, with their selects.
    const QHash<QString, QString> &pagesOf(const QString &menu)
    {
        // Pages are keyed by trimmed caption, which is how the page column of the formula and
        // look-up rows names them; a duplicate caption keeps the last select.
        if (!m_pages.contains(menu)) {
            QHash<QString, QString> pages;
            for (const DetailPageRow &p : DetailPagesCatalog(m_connection).pages(menu))
                pages.insert(p.tabsheetcaption.trimmed(), p.detaildataset);
            m_pages.insert(menu, pages);
        }
        return m_pages[menu];
    }

    void check(Row &row)
    {
        // A formula that cannot be parsed is reported, but its field is still checked. Its formula
        // stays null, so the read-field, sum and circle checks skip it.
        const QString refusal = Formula::refusal(row.expression);
        if (!refusal.isEmpty()) {
            add(where(row) + QStringLiteral("的公式無法解析：") + refusal);
        } else {
            row.formula = Formula::parse(row.expression);
        }
        const auto entry = m_entries.constFind(row.menu);
        // Without a known single or master-detail entry there is no table to compare with, so the
        // row ends here.
        if (entry == m_entries.constEnd()) {
            add(where(row) + QStringLiteral("所屬的選單項目「%1」不存在").arg(row.menu));
            return;
        }
        const QString type = entry->formType.trimmed();
        if (type != Catalog::FormType::single && type != Catalog::FormType::masterdetail) {
            add(where(row) + QStringLiteral("所屬的選單項目「%1」不是單表或主從表單").arg(row.menu));
            return;
        }
        QStringList columns;
        QString source;
        if (row.page.isEmpty()) {
            columns = tableColumns(entry->dataset);
            source = QStringLiteral("資料表 %1 ").arg(entry->dataset);
        } else {
            const QHash<QString, QString> &pages = pagesOf(row.menu);
            if (!pages.contains(row.page)) {
                add(where(row) + QStringLiteral("的明細頁「%1」不存在（page 應為明細頁的標題）").arg(row.page));
                return;
            }
            columns = pageColumns(row.menu, pages.value(row.page));
            source = QStringLiteral("明細頁「%1」").arg(row.page);
        }
        // No finding is made here when the columns cannot be read.
        if (columns.isEmpty())
            return; // the menu or page check reports a table or select that cannot be read
        if (!columns.contains(row.field, Qt::CaseInsensitive))
            add(where(row) + QStringLiteral("的欄位「%1」不在%2中").arg(row.field, source));
        if (row.formula.isNull())
            return;
        for (const QString &name : row.formula.fieldNames()) {
            if (!columns.contains(name, Qt::CaseInsensitive))
                add(where(row) + QStringLiteral("的公式取用的欄位「%1」不在%2中").arg(name, source));
        }
        // Sums belong only in header formulas. Each sum's page must be a trimmed caption of the
        // entry's pages, and its field a column of that page's lines, unless those lines could not
        // be read.
        for (const Formula::SumRef &sum : row.formula.sums()) {
            if (!row.page.isEmpty()) {
                add(where(row) + QStringLiteral("的公式中的 sum(%1.%2) 只能用在表頭的公式中（page 空白）").arg(sum.page, sum.field));
                continue;
            }
            const QHash<QString, QString> &pages = pagesOf(row.menu);
            if (!pages.contains(sum.page.trimmed())) {
                add(where(row) + QStringLiteral("的公式加總的明細頁「%1」不存在（應為明細頁的標題）").arg(sum.page));
                continue;
            }
            const QStringList lineColumns = pageColumns(row.menu, pages.value(sum.page.trimmed()));
            if (!lineColumns.isEmpty() && !lineColumns.contains(sum.field, Qt::CaseInsensitive))
                add(where(row) + QStringLiteral("的公式加總的欄位「%1」不在明細頁「%2」中").arg(sum.field, sum.page));
        }
    }

    /// Each look-up: its names, its entry and page, its key and target fields
    /// in the entry's table or the page's lines, its source table with the
    /// key and source columns.
    void checkLookups()
    {
        // Each look-up is checked in turn: the catalog's refusal, the entry and its form type, the
        // target columns, then the source table. The first four stop the look-up when they fail.
        for (const auto &[menu, row] : LookupCatalog(m_connection).all()) {
            const FieldLookups::Declared &l = row.lookup;
            const QString where = row.page.isEmpty() ? QStringLiteral("查詢帶入 %1.%2 ").arg(menu, l.keyField)
                                                     : QStringLiteral("查詢帶入 %1「%2」.%3 ").arg(menu, row.page, l.keyField);
            const auto bad = [&](const QString &text) { m_findings.append({Kind::BadLookup, where + text}); };
            if (!row.refusal.isEmpty()) {
                bad(QStringLiteral("無法使用：") + row.refusal);
                continue;
            }
            const auto entry = m_entries.constFind(menu);
            if (entry == m_entries.constEnd()) {
                bad(QStringLiteral("所屬的選單項目「%1」不存在").arg(menu));
                continue;
            }
            if (entry->formType.trimmed() != Catalog::FormType::single
                && entry->formType.trimmed() != Catalog::FormType::masterdetail) {
                bad(QStringLiteral("所屬的選單項目「%1」不是單表或主從表單").arg(menu));
                continue;
            }
            QStringList columns;
            QString target;
            if (row.page.isEmpty()) {
                columns = tableColumns(entry->dataset);
                target = QStringLiteral("資料表 %1 ").arg(entry->dataset);
            } else if (!pagesOf(menu).contains(row.page)) {
                bad(QStringLiteral("的明細頁「%1」不存在（page 應為明細頁的標題）").arg(row.page));
                continue;
            } else {
                columns = pageColumns(menu, pagesOf(menu).value(row.page));
                target = QStringLiteral("明細頁「%1」").arg(row.page);
            }
            // When the target columns cannot be read, the key and fill targets are not checked,
            // but the source table still is.
            if (!columns.isEmpty()) {
                if (!columns.contains(l.keyField, Qt::CaseInsensitive))
                    bad(QStringLiteral("的鍵欄位「%1」不在%2中").arg(l.keyField, target));
                for (const auto &fill : l.fills) {
                    if (!columns.contains(fill.first, Qt::CaseInsensitive))
                        bad(QStringLiteral("要填入的欄位「%1」不在%2中").arg(fill.first, target));
                }
            }
            // An empty column list is taken to mean that the source table does not exist, and the
            // source columns are then skipped.
            const QStringList source = tableColumns(l.table);
            if (source.isEmpty()) {
                bad(QStringLiteral("的來源資料表「%1」不存在").arg(l.table));
                continue;
            }
            if (!source.contains(l.keyColumn, Qt::CaseInsensitive))
                bad(QStringLiteral("的來源鍵欄位「%1」不在資料表 %2 中").arg(l.keyColumn, l.table));
            for (const auto &fill : l.fills) {
                if (!source.contains(fill.second, Qt::CaseInsensitive))
                    bad(QStringLiteral("的來源欄位「%1」不在資料表 %2 中").arg(fill.second, l.table));
            }
        }
    }

    /// A field computed, through other formulas of its table, from itself.
    void checkCircles(const QList<Row> &rows)
    {
        // The keys hold menu, page and lowercased field, so only formulas of the same entry and
        // page link to each other.
        QHash<QString, QStringList> reads; // "menu\npage\nfield" -> fields its formula reads
        for (const Row &row : rows) {
            if (!row.formula.isNull())
                reads.insert(row.menu + QLatin1Char('\n') + row.page + QLatin1Char('\n') + row.field.toLower(),
                             row.formula.fieldNames());
        }
        // A depth-first walk from each formula's field through the fields that have formulas. For
        // example, if a reads b, b reads c and c reads a, the walk from a pushes b, then c, then
        // meets a and marks a circle. Each field in a circle is a start once, so each gets its own
        // finding. A formula that reads its own field is caught on the first step.
        for (const Row &row : rows) {
            const QString prefix = row.menu + QLatin1Char('\n') + row.page + QLatin1Char('\n');
            const QString start = row.field.toLower();
            QStringList stack{start};
            QSet<QString> seen;
            bool circle = false;
            while (!stack.isEmpty() && !circle) {
                const QString field = stack.takeLast();
                for (const QString &next : reads.value(prefix + field)) {
                    const QString n = next.toLower();
                    if (n == start)
                        circle = true;
                    else if (!seen.contains(n) && reads.contains(prefix + n)) {
                        seen.insert(n);
                        stack << n;
                    }
                }
            }
            if (circle)
                add(where(row) + QStringLiteral("的公式經由其他計算欄位又取用了自己，無法計算"));
        }
    }

    // The connection is used for every query and must outlive the checker.
    Connection &m_connection;
    QList<CatalogFinding> m_findings;
    QHash<QString, MenuEntry> m_entries;
    // Shared cache of table columns and page-line columns, keyed as tableColumns and pageColumns
    // build the keys.
    QHash<QString, QStringList> m_columns;
    // Menu name to its pages (caption to select), filled on first use by pagesOf.
    QHash<QString, QHash<QString, QString>> m_pages;
};

} // namespace

QList<CatalogFinding> FormulaCheck::run(Connection &connection)
{
    return Checker(connection).run();
}
