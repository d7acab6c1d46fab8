#include "catalog/formulacatalog.h"

#include "catalog/catalogerror.h"
#include "catalog/catalognames.h"
#include "sql/connection.h"

#include <QSqlQuery>

bool FormulaCatalog::available()
{
    if (m_available < 0)
        // Remembered by the connection: a window opened again asks nothing.
        m_available = m_connection.columnNames(QString(Catalog::sys_formula)).isEmpty() ? 0 : 1;
    return m_available == 1;
}

QVector<FormulaRow> FormulaCatalog::formulas(const QString &menuName)
{
    QVector<FormulaRow> result;
    if (!available())
        return result;
    QSqlQuery q = CatalogError::checked(m_connection, {QString(Catalog::sys_formula)}, [&] {
        return m_connection.execute(
            QStringLiteral("select menu_name,page,field_name,expression from sys_formula where menu_name=? "
                           "order by page,field_name"),
            {menuName});
    });
    while (q.next()) {
        // Compared here, exactly: SQL Server's collation would match any case,
        // and an empty page may be stored as NULL.
        if (q.value(0).toString() != menuName)
            continue;
        result.append({q.value(1).toString().trimmed(), q.value(2).toString().trimmed(), q.value(3).toString()});
    }
    return result;
}
