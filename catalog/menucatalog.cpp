/*
 * Reads sys_menuitem rows into MenuEntry values: by parent, with one statement or several sent
 * together through executeTogether(); by name; or all at once for the check. The "select *"
 * readers first make sure every column entryOf() reads by name is present. They then drain each
 * result with next() before returning, so a later statement on the same connection cannot cut a
 * streamed result short. allEntries() instead names its columns and reads them by position.
 */
#include "catalog/menucatalog.h"

#include "catalog/catalogerror.h"
#include "catalog/catalognames.h"
#include "sql/connection.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Built on first call and then shared by every checked read in this file.
const QStringList &menuTable()
{
    static const QStringList tables{QString(Catalog::sys_menuitem)};
    return tables;
}

/// Fails when the "select *" of \a q lacks a column that entryOf() reads by name.
void requireEntryColumns(const QSqlQuery &q)
{
    using namespace Catalog;
    // The columns entryOf() asks for by name. Without this check, a missing column would only show
    // up as an empty field, because value() of an unknown name gives an invalid QVariant, whose
    // toString() is empty.
    static const QStringList read{QString(SysMenuitem::menu_name),    QString(SysMenuitem::parent_menu),
                                  QString(SysMenuitem::menu_caption), QString(SysMenuitem::menu_hint),
                                  QString(SysMenuitem::form_type),    QString(SysMenuitem::form_dataset)};
    CatalogError::requireColumns(q.record(), QString(sys_menuitem), read);
}

/// The entry on \a q's current row of a "select *": the columns by name.
MenuEntry entryOf(const QSqlQuery &q)
{
    using namespace Catalog;
    const auto text = [&q](QLatin1StringView column) { return q.value(QString(column)).toString(); };
    MenuEntry entry;
    entry.name = text(SysMenuitem::menu_name);
    entry.parent = text(SysMenuitem::parent_menu);
    entry.caption = text(SysMenuitem::menu_caption);
    entry.hint = text(SysMenuitem::menu_hint);
    entry.formType = text(SysMenuitem::form_type);
    entry.dataset = text(SysMenuitem::form_dataset);
    return entry;
}

} // namespace

MenuCatalog::MenuCatalog(Connection &connection) : m_connection(connection) {}

namespace {

// Shared by children() and childrenOfEach(), so both return the same rows in the same tag order.
const QString childrenSql = QStringLiteral("select * from sys_menuitem where parent_menu=? order by tag");

QList<MenuEntry> entriesOf(QSqlQuery &q)
{
    // Checked once per result, before its first row is read.
    requireEntryColumns(q);
    QList<MenuEntry> entries;
    while (q.next())
        entries.append(entryOf(q));
    return entries;
}

} // namespace

QList<MenuEntry> MenuCatalog::children(const QString &parentName) const
{
    QSqlQuery q = CatalogError::checked(m_connection, menuTable(),
                                        [&] { return m_connection.execute(childrenSql, {parentName}); });
    return entriesOf(q);
}

QList<QList<MenuEntry>> MenuCatalog::childrenOfEach(const QStringList &parentNames) const
{
    QVector<Connection::Statement> statements;
    statements.reserve(parentNames.size());
    for (const QString &parent : parentNames)
        statements.append({childrenSql, {parent}});
    return CatalogError::checked(m_connection, menuTable(), [&] {
        QVector<QSqlQuery> queries = m_connection.executeTogether(statements);
        QList<QList<MenuEntry>> children;
        children.reserve(queries.size());
        for (QSqlQuery &q : queries) {
            // A failed statement of the batch leaves its query inactive. The first such query ends
            // the whole call with its error, so no partial list is returned.
            if (!q.isActive())
                throw m_connection.errorFor(q);
            children.append(entriesOf(q));
        }
        return children;
    });
}

std::optional<MenuEntry> MenuCatalog::entry(const QString &menuName) const
{
    QSqlQuery q = CatalogError::checked(m_connection, menuTable(), [&] {
        return m_connection.execute(QStringLiteral("select * from sys_menuitem where menu_name=?"), {menuName});
    });
    // Checked even when no row matches, so a catalog missing a column fails instead of reporting
    // that there is no such entry.
    requireEntryColumns(q);
    // Only the first row is used; any later row with the same menu_name is ignored.
    if (!q.next())
        return std::nullopt;
    return entryOf(q);
}

QList<MenuEntry> MenuCatalog::allEntries() const
{
    // The positions 0 to 4 below follow this column list. menu_hint is not selected, so hint stays
    // empty.
    QSqlQuery q = m_connection.execute(
        QStringLiteral("SELECT menu_name, parent_menu, menu_caption, form_type, form_dataset FROM sys_menuitem"));
    QList<MenuEntry> entries;
    while (q.next()) {
        MenuEntry entry;
        entry.name = q.value(0).toString();
        entry.parent = q.value(1).toString();
        entry.caption = q.value(2).toString();
        entry.formType = q.value(3).toString();
        entry.dataset = q.value(4).toString();
        entries.append(entry);
    }
    return entries;
}
