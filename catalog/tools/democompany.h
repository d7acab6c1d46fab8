#pragma once

#include <QStringList>

class Connection;

/// The demo trading company: the catalog tables, the business tables and
/// procedures, and their rows, created in one go in an empty database.
class DemoCompany
{
public:
    /// Catalog and business tables of the demo that already exist in the database.
    static QStringList existingTables(Connection &connection);

    /// Creates everything. When some of the tables exist this throws DbError,
    /// unless \a force is set: then they are dropped first. On SQLite and
    /// PostgreSQL all of it happens in one transaction, so a failure leaves the
    /// database as it was.
    static void create(Connection &connection, bool force);

    /// Login names and passwords of the demo users, in the order admin, clerk, viewer.
    static QList<QPair<QString, QString>> users();
};
