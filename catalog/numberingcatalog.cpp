/*
 * Finds the numbering series of a menu entry in sys_numbering and hands out their running numbers.
 * available() asks once whether the table has columns and keeps the answer, and series() reads the
 * rows of one entry. take() locks a series row, reads its stored period and next number, writes
 * the following number back and formats the one taken. numberSeries() packs a row with a closure
 * over take() for the data layer.
 */
#include "catalog/numberingcatalog.h"

#include "catalog/catalogerror.h"
#include "catalog/catalognames.h"
#include "catalog/numberpattern.h"
#include "core/dberror.h"
#include "sql/connection.h"

#include <QDate>
#include <QSqlQuery>

bool NumberingCatalog::available()
{
    // -1 means not yet asked, 0 or 1 afterwards, so the column lookup runs at most once per
    // object.
    if (m_available < 0)
        // Remembered by the connection: a window opened again asks nothing.
        m_available = m_connection.columnNames(QString(Catalog::sys_numbering)).isEmpty() ? 0 : 1;
    return m_available == 1;
}

QList<NumberingRow> NumberingCatalog::series(const QString &menuName)
{
    QList<NumberingRow> result;
    if (!available())
        return result;
    QSqlQuery q = CatalogError::checked(m_connection, {QString(Catalog::sys_numbering)}, [&] {
        return m_connection.execute(
            QStringLiteral("select menu_name,field_name,pattern,date_field from sys_numbering where menu_name=?"),
            {menuName});
    });
    while (q.next()) {
        NumberingRow row;
        row.menuName = q.value(0).toString();
        // SQL Server's collation matches without regard to case; entry names do not.
        if (row.menuName != menuName)
            continue;
        // Field names are trimmed. The pattern is kept as stored, because spaces in it are literal
        // text of the number.
        row.fieldName = q.value(1).toString().trimmed();
        row.pattern = q.value(2).toString();
        row.dateField = q.value(3).toString().trimmed();
        result.append(row);
    }
    return result;
}

QString NumberingCatalog::take(Connection &connection, const NumberingRow &row, const QDate &day)
{
    // A malformed pattern throws here, before any statement runs.
    const NumberPattern pattern = NumberPattern::parse(row.pattern);
    const QString period = pattern.periodKey(day);
    const SqlDialect &dialect = connection.dialect();
    const QVariantList key{row.menuName, row.fieldName};
    const QString table = dialect.quoteIdentifier(QString(Catalog::sys_numbering));
    // The row is held first, so the read below sees the last committed number
    // and nobody takes the same one before this transaction ends.
    QSqlQuery lock = connection.execute(
        dialect.lockRows(table, {dialect.quoteIdentifier(QString(Catalog::SysNumbering::menu_name)),
                                 dialect.quoteIdentifier(QString(Catalog::SysNumbering::field_name))}),
        key);
    // The lock returned no row, so the series row for this entry and field no longer exists.
    if (!lock.next())
        throw DbError::notAllowed(QStringLiteral("找不到「%1」欄位「%2」的編號規則（sys_numbering）。")
                                      .arg(row.menuName, row.fieldName));
    QSqlQuery q = connection.execute(
        QStringLiteral("select period,next_seq from sys_numbering where menu_name=? and field_name=?"), key);
    if (!q.next())
        throw DbError::notAllowed(QStringLiteral("找不到「%1」欄位「%2」的編號規則（sys_numbering）。")
                                      .arg(row.menuName, row.fieldName));
    const QString last = q.value(0).toString();
    const qint64 stored = q.value(1).toLongLong();
    // A new period starts again at 1.
    const qint64 seq = (last == period && stored >= 1) ? stored : 1;
    connection.execute(
        QStringLiteral("update sys_numbering set period=?,next_seq=? where menu_name=? and field_name=?"),
        {period, seq + 1, row.menuName, row.fieldName});
    return pattern.format(day, seq);
}

NumberSeries NumberingCatalog::numberSeries(const NumberingRow &row)
{
    NumberSeries series;
    series.field = row.fieldName;
    series.dateField = row.dateField;
    // The row is captured by value, so the closure stays usable after the caller's NumberingRow is
    // gone.
    series.take = [row](Connection &connection, const QDate &day) { return QVariant(take(connection, row, day)); };
    return series;
}
