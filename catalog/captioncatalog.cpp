#include "catalog/captioncatalog.h"

#include "catalog/catalogerror.h"
#include "sql/connection.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {
const QString allCaptions = QStringLiteral("select ecaption,procaption from sys_langle");
} // namespace

void CaptionCatalog::readAheadRows()
{
    m_connection.readAhead({{allCaptions, {}}});
}

QList<CaptionRow> CaptionCatalog::rows()
{
    QSqlQuery q = CatalogError::checked(m_connection, {QStringLiteral("sys_langle")},
                                        [&] { return m_connection.execute(allCaptions); });
    QList<CaptionRow> result;
    while (q.next())
        result.append({q.value(0).toString(), q.value(1)});
    return result;
}

void CaptionCatalog::registerName(const QString &name)
{
    // Names go into the first column whatever it is called: catalogs made by
    // other tools keep the dictionary's key there under another name.
    QSqlQuery shape = m_connection.execute(QStringLiteral("select * from sys_langle where 1=0"));
    const QString firstColumn = shape.record().fieldName(0);
    m_connection.execute(QStringLiteral("insert into sys_langle (%1) values (?)")
                             .arg(m_connection.quoteName(firstColumn)),
                         {name});
}
