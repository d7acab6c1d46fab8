#include "catalog/layoutcatalog.h"

#include "catalog/catalogerror.h"
#include "sql/connection.h"
#include "sql/sqldialect.h"

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace {

const QString selectColumns = QStringLiteral(
    "select formcaption,control_name,parent,class_name,datafield,datasource,control_top,"
    "control_left,control_width,control_heigh,controlcolor,font_size,tag from sys_formcontrol");

// A null integer column reads as 0, like the original field conversion.
int intAt(const QSqlQuery &q, int column)
{
    return q.value(column).isNull() ? 0 : q.value(column).toInt();
}

QVariantList columnValues(const LayoutRow &row)
{
    return {row.parent, row.datasource, row.datafield, row.className, row.top, row.left,
            row.width,  row.height,     row.color,     row.fontSize,  row.tag};
}

const QStringList &layoutTable()
{
    static const QStringList tables{QStringLiteral("sys_formcontrol")};
    return tables;
}

} // namespace

namespace {
SqlStatement layoutRead(const QString &formcaption)
{
    return {selectColumns + QStringLiteral(" where formcaption=?"), {formcaption}};
}
} // namespace

void LayoutCatalog::readAheadLayout(const QString &formcaption)
{
    m_connection.readAhead({layoutRead(formcaption)});
}

bool LayoutCatalog::hasLayout(const QString &formcaption)
{
    // Every column the loader reads, so that a layout table it could not load
    // is found here, where the form can still fall back to generated controls.
    QSqlQuery q = CatalogError::checked(m_connection, layoutTable(), [&] {
        const SqlStatement read = layoutRead(formcaption);
        return m_connection.execute(read.sql, read.values);
    });
    while (q.next()) {
        if (q.value(0).toString() == formcaption)
            return true;
    }
    return false;
}

QList<LayoutRow> LayoutCatalog::rows(const QString &formcaption, const QString &parent)
{
    QSqlQuery q = CatalogError::checked(m_connection, layoutTable(), [&] {
        return m_connection.execute(selectColumns + QStringLiteral(" where formcaption=? and parent=? order by tag"),
                                    {formcaption, parent});
    });
    QList<LayoutRow> result;
    while (q.next()) {
        LayoutRow row;
        row.formcaption = q.value(0).toString();
        row.parent = q.value(2).toString();
        if (row.formcaption != formcaption || row.parent != parent)
            continue;
        row.controlName = q.value(1).toString();
        row.className = q.value(3).toString();
        row.datafield = q.value(4).toString();
        row.datasource = q.value(5).toString();
        row.top = intAt(q, 6);
        row.left = intAt(q, 7);
        row.width = intAt(q, 8);
        row.height = intAt(q, 9);
        row.color = qint32(q.value(10).toLongLong());
        row.fontSize = intAt(q, 11);
        row.tag = intAt(q, 12);
        result.append(row);
    }
    // The server sorts a null tag first on some backends and last on others.
    std::stable_sort(result.begin(), result.end(), [](const LayoutRow &a, const LayoutRow &b) { return a.tag < b.tag; });
    return result;
}

void LayoutCatalog::save(const QString &formcaption, const QList<LayoutRow> &rows)
{
    if (rows.isEmpty())
        return;
    // Two workstations saving one form at the same moment would both find no row
    // for a control and both insert one: the unique key then fails the second
    // save, and a catalog without that key would keep two rows of one name. So a
    // save first takes the layout table for itself until it commits; saves of
    // other forms wait a moment too, which is cheap, and readers are not held up
    // on PostgreSQL. Once the lock is granted, the waiting save's statements see
    // the rows the first one committed (read committed) and update them. SQLite
    // needs nothing: its first UPDATE takes the database's write lock, which
    // another writer waits for (the busy timeout).
    const QString lock = m_connection.dialect().lockForWrites(QStringLiteral("sys_formcontrol"));
    // The explanation is asked for after the rollback: PostgreSQL answers nothing
    // more inside a failed transaction.
    CatalogError::checked(m_connection, layoutTable(), [&] {
        m_connection.runInTransaction([&] {
            if (!lock.isEmpty())
                m_connection.execute(lock);
            for (const LayoutRow &row : rows) {
                QVariantList values = columnValues(row);
                values << formcaption << row.controlName;
                QSqlQuery update = m_connection.execute(
                    QStringLiteral("update sys_formcontrol set parent=?,datasource=?,datafield=?,class_name=?,"
                                   "control_top=?,control_left=?,control_width=?,control_heigh=?,controlcolor=?,"
                                   "font_size=?,tag=? where formcaption=? and control_name=?"),
                    values);
                if (update.numRowsAffected() > 0)
                    continue;
                QVariantList insertValues{formcaption, row.controlName};
                insertValues << columnValues(row);
                m_connection.execute(
                    QStringLiteral("insert into sys_formcontrol (formcaption,control_name,parent,datasource,datafield,"
                                   "class_name,control_top,control_left,control_width,control_heigh,controlcolor,"
                                   "font_size,tag) values (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                    insertValues);
            }
        });
    });
}
