#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class Connection;

/// One entry of the caption dictionary (sys_langle).
struct CaptionRow
{
    QString ecaption;   ///< the field, parameter or column name
    QVariant procaption; ///< the caption shown for it; null when it has none
};

/// Reads the caption dictionary and registers names it does not know yet.
class CaptionCatalog
{
public:
    explicit CaptionCatalog(Connection &connection) : m_connection(connection) {}

    /// Every row of the dictionary, in the server's order.
    QList<CaptionRow> rows();
    /// Names rows()' read to the connection ahead (Connection::readAhead()).
    void readAheadRows();

    /// Adds a row holding \a name in the table's first column (by position;
    /// ecaption in our catalog), the other columns left to their defaults.
    /// Throws DbError when the row cannot be written (for example no right to
    /// write the catalog).
    void registerName(const QString &name);

private:
    Connection &m_connection;
};
