/*
 * Reads sys_lookup rows into LookupRow values, for one entry or for all entries. Bad names or
 * malformed fill pairs do not throw: fromColumns() stores the first problem in refusal, while the
 * parsed parts are still kept. Whether the table exists is asked once and cached in m_available.
 * read() is shared by lookups() and all(), which differ only in the menu filter.
 */
#include "catalog/lookupcatalog.h"

#include "catalog/catalogerror.h"
#include "catalog/catalognames.h"
#include "catalog/catalogrules.h"
#include "sql/connection.h"

#include <QSqlQuery>

bool LookupCatalog::available()
{
    if (m_available < 0)
        // Remembered by the connection: a window opened again asks nothing.
        m_available = m_connection.columnNames(QString(Catalog::sys_lookup)).isEmpty() ? 0 : 1;
    return m_available == 1;
}

LookupRow LookupCatalog::fromColumns(const QString &page, const QString &keyField, const QString &table,
                                     const QString &keyColumn, const QString &fillFields)
{
    LookupRow row;
    row.page = page.trimmed();
    row.lookup.keyField = keyField.trimmed();
    row.lookup.table = table.trimmed();
    row.lookup.keyColumn = keyColumn.trimmed();
    QString bare = row.lookup.table;
    // The owner prefix is stripped, without regard to case, only for the name check; lookup.table
    // keeps the text as written.
    if (bare.startsWith(Catalog::Business::ownerPrefix, Qt::CaseInsensitive))
        bare = bare.mid(Catalog::Business::ownerPrefix.size());
    const auto notName = [](const QString &what, const QString &name) {
        return QStringLiteral("%1「%2」不是合格的名稱（英文字母、數字與 _，不以數字開頭）").arg(what, name);
    };
    // An else-if chain, so only the first bad name among key field, table and key column is
    // reported.
    if (!CatalogRules::isIdentifier(row.lookup.keyField))
        row.refusal = notName(QStringLiteral("鍵欄位"), row.lookup.keyField);
    else if (!CatalogRules::isIdentifier(bare))
        row.refusal = notName(QStringLiteral("來源資料表"), row.lookup.table);
    else if (!CatalogRules::isIdentifier(row.lookup.keyColumn))
        row.refusal = notName(QStringLiteral("來源鍵欄位"), row.lookup.keyColumn);
    // For example, "a=b; c = d ; " splits into "a=b", " c = d " and " "; the blank part is skipped
    // below, giving the fills (a,b) and (c,d).
    for (const QString &pair : fillFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (pair.trimmed().isEmpty())
            continue;
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString target = pair.left(eq).trimmed();
        const QString source = eq < 0 ? QString() : pair.mid(eq + 1).trimmed();
        // A pair without "=" or with an empty side is left out of fills, but the remaining pairs
        // are still parsed.
        if (eq < 0 || target.isEmpty() || source.isEmpty()) {
            if (row.refusal.isEmpty())
                row.refusal = QStringLiteral("fill_fields 的「%1」應寫成「目標欄位=來源欄位」").arg(pair.trimmed());
            continue;
        }
        // A pair with a bad name is still appended; refusal records only the first problem found
        // in the row.
        if (row.refusal.isEmpty() && !CatalogRules::isIdentifier(target))
            row.refusal = notName(QStringLiteral("目標欄位"), target);
        if (row.refusal.isEmpty() && !CatalogRules::isIdentifier(source))
            row.refusal = notName(QStringLiteral("來源欄位"), source);
        row.lookup.fills.append({target, source});
    }
    // If every pair was malformed, the earlier refusal stands; the empty-list message appears only
    // when nothing else was refused.
    if (row.refusal.isEmpty() && row.lookup.fills.isEmpty())
        row.refusal = QStringLiteral("fill_fields 沒有列出要填入的欄位");
    return row;
}

QVector<QPair<QString, LookupRow>> LookupCatalog::read(const QString *menuName)
{
    QVector<QPair<QString, LookupRow>> result;
    if (!available())
        return result;
    QSqlQuery q = CatalogError::checked(m_connection, {QString(Catalog::sys_lookup)}, [&] {
        const QString select = QStringLiteral(
            "select menu_name,page,key_field,source_table,source_key,fill_fields from sys_lookup");
        // A null menuName means every entry, ordered by menu name first.
        if (menuName)
            return m_connection.execute(select + QStringLiteral(" where menu_name=? order by page,key_field"), {*menuName});
        return m_connection.execute(select + QStringLiteral(" order by menu_name,page,key_field"));
    });
    while (q.next()) {
        // Compared here, exactly: SQL Server's collation would match any case.
        if (menuName && q.value(0).toString() != *menuName)
            continue;
        // The menu name is returned trimmed, while the filter above compares the untrimmed value.
        result.append({q.value(0).toString().trimmed(),
                       fromColumns(q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                                   q.value(4).toString(), q.value(5).toString())});
    }
    return result;
}

QVector<LookupRow> LookupCatalog::lookups(const QString &menuName)
{
    QVector<LookupRow> rows;
    for (const auto &entry : read(&menuName))
        rows.append(entry.second);
    return rows;
}

QVector<QPair<QString, LookupRow>> LookupCatalog::all()
{
    return read(nullptr);
}
