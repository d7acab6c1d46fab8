#pragma once

#include "dataset/rowdefaults.h"

#include <QHash>
#include <QString>
#include <QVector>

class Connection;

/// Reads the declared defaults of new rows (sys_default, optional: a catalog
/// without it declares none, and new rows take the database's own defaults).
///
/// A row names the entry, the page (empty for the entry's own table: a
/// single-table entry or a document's header; the page's caption,
/// sys_detailform.tabsheetcaption, for a document's lines), the field and the
/// expression (RowDefaults). Names are compared exactly.
class DefaultsCatalog
{
public:
    explicit DefaultsCatalog(Connection &connection) : m_connection(connection) {}

    bool available();
    /// The defaults declared for \a menuName, by page ("" for the entry's own table).
    QHash<QString, QVector<RowDefaults::Declared>> defaults(const QString &menuName);

private:
    Connection &m_connection;
    int m_available = -1;
};
