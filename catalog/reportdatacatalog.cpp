/*
 * Reads print template names from sys_menuitem and sys_detailform, and builds a read-only dataset
 * over sys_data. Each name lookup binds the entry name and returns the first column of the first
 * row, or nothing.
 */
#include "catalog/reportdatacatalog.h"

#include "catalog/catalogerror.h"
#include "catalog/catalognames.h"
#include "sql/connection.h"
#include "dataset/dataset.h"
#include "sql/tableinfo.h"

#include <QSqlQuery>

namespace {

std::optional<QString> firstValue(QSqlQuery &q)
{
    // A null value counts the same as no row; an empty string is returned as it is.
    if (!q.next() || q.value(0).isNull())
        return std::nullopt;
    return q.value(0).toString();
}

} // namespace

ReportDataCatalog::ReportDataCatalog(Connection &connection) : m_connection(connection) {}

std::optional<QString> ReportDataCatalog::menuPrintName(const QString &menuName) const
{
    QSqlQuery q = CatalogError::checked(m_connection, {QString(Catalog::sys_menuitem)}, [&] {
        return m_connection.execute(QStringLiteral("select print_name from sys_menuitem where menu_name=?"), {menuName});
    });
    return firstValue(q);
}

std::optional<QString> ReportDataCatalog::detailPrintName(const QString &menuName) const
{
    // The pages' order is the order their rows were added; a catalog that
    // keeps it has a generated key on sys_detailform.
    QString orderBy;
    // Uses the first primary-key column that the server fills in. Without one, orderBy stays empty
    // and the server decides the row order.
    for (const ColumnInfo &column : TableInfo::load(m_connection, QString(Catalog::sys_detailform))) {
        if (column.primaryKey && column.autoValue) {
            orderBy = QStringLiteral(" order by ") + m_connection.quoteName(column.name);
            break;
        }
    }
    QSqlQuery q = CatalogError::checked(m_connection, {QString(Catalog::sys_detailform)}, [&] {
        return m_connection.execute(QStringLiteral("select printname from sys_detailform where menu_name=?") + orderBy,
                                    {menuName});
    });
    return firstValue(q);
}

Dataset *ReportDataCatalog::companyData(QObject *parent) const
{
    // The dataset is only configured here, not opened.
    auto *data = new Dataset(&m_connection, parent);
    data->setTableName(QString(Catalog::sys_data));
    data->setReadOnly(true);
    return data;
}
