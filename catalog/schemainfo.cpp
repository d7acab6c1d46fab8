#include "schemainfo.h"

#include "connection.h"

#include <QSqlQuery>

namespace {

QStringList firstColumn(QSqlQuery query)
{
    QStringList result;
    while (query.next())
        result << query.value(0).toString();
    return result;
}

} // namespace

bool SchemaInfo::tableExists(Connection &connection, const QString &name)
{
    switch (connection.backend()) {
    case Backend::SQLite: {
        QSqlQuery q = connection.execute(
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') AND lower(name) = lower(?)"),
            {name});
        return q.next() && q.value(0).toInt() > 0;
    }
    case Backend::PostgreSQL: {
        // to_regclass follows the search path and folds the name like the client's statements do.
        QSqlQuery q = connection.execute(QStringLiteral("SELECT to_regclass(?::text) IS NOT NULL"), {name});
        return q.next() && q.value(0).toBool();
    }
    case Backend::SqlServer: {
        QSqlQuery q = connection.execute(QStringLiteral("SELECT OBJECT_ID(?)"), {QStringLiteral("dbo.") + name});
        return q.next() && !q.value(0).isNull();
    }
    }
    return false;
}

QStringList SchemaInfo::columns(Connection &connection, const QString &name)
{
    switch (connection.backend()) {
    case Backend::SQLite:
        return firstColumn(connection.execute(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {name}));
    case Backend::PostgreSQL:
        return firstColumn(connection.execute(
            QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(?::text)"
                           " AND attnum > 0 AND NOT attisdropped ORDER BY attnum"),
            {name}));
    case Backend::SqlServer:
        return firstColumn(connection.execute(
            QStringLiteral("SELECT name FROM sys.columns WHERE object_id = OBJECT_ID(?) ORDER BY column_id"),
            {QStringLiteral("dbo.") + name}));
    }
    return {};
}

bool SchemaInfo::procedureExists(Connection &connection, const QString &name)
{
    switch (connection.backend()) {
    case Backend::SQLite:
        return false;
    case Backend::PostgreSQL: {
        QSqlQuery q = connection.execute(
            QStringLiteral("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
                           " WHERE n.nspname = 'dbo' AND p.proname = lower(?)"),
            {name});
        return q.next() && q.value(0).toInt() > 0;
    }
    case Backend::SqlServer: {
        QSqlQuery q = connection.execute(QStringLiteral("SELECT OBJECT_ID(?, 'P')"), {QStringLiteral("dbo.") + name});
        return q.next() && !q.value(0).isNull();
    }
    }
    return false;
}
