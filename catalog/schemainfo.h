#pragma once

#include <QString>
#include <QStringList>

class Connection;

/// What tables and columns a database holds, asked the way each backend
/// answers it. Names are given without owner; on PostgreSQL they are looked up
/// along the connection's search path (dbo first), on SQL Server in dbo.
class SchemaInfo
{
public:
    /// True when table \a name exists (letter case as the backend folds it).
    static bool tableExists(Connection &connection, const QString &name);
    /// The columns of table \a name in table order; empty when the table does not exist.
    static QStringList columns(Connection &connection, const QString &name);
    /// True when a stored procedure or function \a name exists (always false on SQLite).
    static bool procedureExists(Connection &connection, const QString &name);
};
