/*
 * Reads an entry's detail pages from sys_detailform and writes back their edit box names. Whether
 * the table has the page_id key is asked once per object and cached in m_hasKey (-1 unknown, 0 no,
 * 1 yes). The key decides both the select (ordered by page_id or not) and how writeScrollBoxName()
 * finds its row. readAheadPages() hands the connection the column-name read and the pages read
 * before pages() runs them.
 */
#include "catalog/detailpagescatalog.h"

#include "catalog/catalogerror.h"
#include "sql/connection.h"
#include "core/dberror.h"

#include <QSqlQuery>

QString DetailPagesCatalog::pageKeyColumn()
{
    return QStringLiteral("page_id");
}

bool DetailPagesCatalog::hasPageKey()
{
    // The column name is matched without regard to case, so a key column stored as PAGE_ID counts.
    if (m_hasKey < 0)
        m_hasKey = m_connection.columnNames(QStringLiteral("sys_detailform"))
                       .contains(pageKeyColumn(), Qt::CaseInsensitive);
    return m_hasKey == 1;
}

namespace {
SqlStatement pagesRead(const QString &menuName, bool keyed)
{
    QString sql = QStringLiteral("select menu_name,tabsheetcaption,detaildataset,contact_filed,fetchdaset,"
                                 "scrollboxname,printname");
    sql += keyed ? QStringLiteral(",page_id from sys_detailform where menu_name=? order by page_id")
                 : QStringLiteral(" from sys_detailform where menu_name=?");
    return {sql, {menuName}};
}
} // namespace

void DetailPagesCatalog::readAheadPages(const QString &menuName)
{
    // Catalogs made by our admin tool have the key; one without it reads again unkeyed.
    m_connection.readAheadColumnNames(QStringLiteral("sys_detailform"));
    // While the key's presence is still unknown (-1), the keyed read is the one queued.
    m_connection.readAhead({pagesRead(menuName, m_hasKey != 0)});
}

QList<DetailPageRow> DetailPagesCatalog::pages(const QString &menuName)
{
    const bool keyed = hasPageKey();
    // Built by the same helper as the read-ahead, so the keyed and unkeyed SQL exist in one place.
    const SqlStatement read = pagesRead(menuName, keyed);
    QList<DetailPageRow> result;
    QSqlQuery q = CatalogError::checked(m_connection, {QStringLiteral("sys_detailform")},
                                        [&] { return m_connection.execute(read.sql, read.values); });
    while (q.next()) {
        DetailPageRow row;
        row.menuName = q.value(0).toString();
        if (row.menuName != menuName)
            continue;
        row.tabsheetcaption = q.value(1).toString();
        row.detaildataset = q.value(2).toString();
        row.contactFiled = q.value(3).toString();
        row.fetchdaset = q.value(4).toString();
        row.scrollboxname = q.value(5).toString();
        row.printname = q.value(6).toString();
        // Column 7 exists only in the keyed select; otherwise pageId stays a null QVariant, which
        // writeScrollBoxName() uses to pick the unkeyed update.
        if (keyed)
            row.pageId = q.value(7);
        result.append(row);
    }
    return result;
}

bool DetailPagesCatalog::writeScrollBoxName(const DetailPageRow &page, const QString &name)
{
    // An unchanged name costs no statement: a page read with "sb1" and written "sb1" returns true
    // at once.
    if (page.scrollboxname == name)
        return true;
    try {
        if (!page.pageId.isNull()) {
            m_connection.execute(QStringLiteral("update sys_detailform set scrollboxname=? where page_id=?"),
                                 {name, page.pageId});
        } else {
            // Without the key the row is found by what the client read of it.
            QString sql = QStringLiteral("update sys_detailform set scrollboxname=? where menu_name=?"
                                         " and tabsheetcaption=? and contact_filed=?");
            QVariantList values{name, page.menuName, page.tabsheetcaption, page.contactFiled};
            // A name read as empty may be stored as NULL or as an empty string, so both are
            // matched.
            if (page.scrollboxname.isEmpty()) {
                sql += QStringLiteral(" and (scrollboxname is null or scrollboxname=?)");
                values << QString();
            } else {
                sql += QStringLiteral(" and scrollboxname=?");
                values << page.scrollboxname;
            }
            m_connection.execute(sql, values);
        }
    } catch (const DbError &error) {
        // A lost connection still propagates; any other server refusal becomes false, leaving the
        // row as it was.
        if (error.kind() == DbError::Kind::Connection)
            throw;
        return false;
    }
    return true;
}
