/*
 * Reads a base table's column metadata from the catalog of the connection's backend, with one
 * loader per backend, each returning ColumnInfo entries and leaving defaultText empty. load()
 * picks the loader from connection.backend(). singleTableOf() does not touch a connection and only
 * parses SQL text. Each loader binds the table name as a parameter.
 */
#include "tableinfo.h"

#include "connection.h"
#include "sqlscanner.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

QVector<ColumnInfo> loadSqlite(Connection &c, const QString &table)
{
    QVector<ColumnInfo> cols;
    // notnull is quoted because NOTNULL is an SQLite keyword; pk is 0 for a non-key column and the
    // column's 1-based position in the key otherwise.
    QSqlQuery q = c.execute(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"),
                            {c.qualify(table)});
    int keyCount = 0;
    int integerKey = -1;
    while (q.next()) {
        ColumnInfo ci;
        ci.name = q.value(0).toString();
        ci.primaryKey = q.value(4).toInt() > 0;
        // A null dflt_value means the column has no default.
        ci.required = q.value(2).toInt() != 0 && q.value(3).isNull();
        if (ci.primaryKey) {
            ++keyCount;
            // Only the declared type "integer" (any case, trimmed) counts: "id INTEGER PRIMARY
            // KEY" becomes the rowid, "id INT PRIMARY KEY" does not.
            if (q.value(1).toString().trimmed().compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0)
                integerKey = int(cols.size());
        }
        cols.append(ci);
    }
    // A single INTEGER PRIMARY KEY is the rowid: SQLite fills it.
    if (keyCount == 1 && integerKey >= 0) {
        cols[integerKey].autoValue = true;
        cols[integerKey].required = false;
    }
    return cols;
}

QVector<ColumnInfo> loadPostgres(Connection &c, const QString &table)
{
    QVector<ColumnInfo> cols;
    // to_regclass gives null for an unknown name instead of raising, so the query returns no rows.
    // attnum > 0 skips system columns. The ::text casts let an empty identity or generated marker
    // read as an empty string.
    QSqlQuery q = c.execute(
        QStringLiteral("SELECT a.attname, a.attnotnull, pg_get_expr(d.adbin, d.adrelid), a.attidentity::text,"
                       " a.attgenerated::text,"
                       " EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary"
                       "         AND a.attnum = ANY (i.indkey))"
                       " FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum"
                       " WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped"
                       " ORDER BY a.attnum"),
        {c.quoteName(c.resolveTableName(table))});
    while (q.next()) {
        ColumnInfo ci;
        ci.name = q.value(0).toString();
        const QString def = q.value(2).toString();
        // A serial column shows up as a nextval(...) default, and an identity column as a
        // non-empty attidentity; both count as filled by the server.
        ci.autoValue = def.startsWith(QLatin1String("nextval(")) || !q.value(3).toString().trimmed().isEmpty();
        ci.computed = !q.value(4).toString().trimmed().isEmpty();
        ci.required = q.value(1).toBool() && q.value(2).isNull() && !ci.autoValue && !ci.computed;
        ci.primaryKey = q.value(5).toBool();
        cols.append(ci);
    }
    return cols;
}

QVector<ColumnInfo> loadSqlServer(Connection &c, const QString &table)
{
    QVector<ColumnInfo> cols;
    // OBJECT_ID gives null for an unknown name, so no rows come back. default_object_id 0 means
    // the column has no default constraint.
    QSqlQuery q = c.execute(
        QStringLiteral("SELECT c.name, c.is_nullable, c.is_identity, c.is_computed,"
                       " CASE WHEN c.default_object_id = 0 THEN 0 ELSE 1 END,"
                       " CASE WHEN EXISTS (SELECT 1 FROM sys.indexes i JOIN sys.index_columns ic"
                       "   ON ic.object_id = i.object_id AND ic.index_id = i.index_id"
                       "   WHERE i.object_id = c.object_id AND i.is_primary_key = 1 AND ic.column_id = c.column_id)"
                       " THEN 1 ELSE 0 END"
                       " FROM sys.columns c WHERE c.object_id = OBJECT_ID(?) ORDER BY c.column_id"),
        {c.qualify(table)});
    while (q.next()) {
        ColumnInfo ci;
        ci.name = q.value(0).toString();
        ci.autoValue = q.value(2).toInt() != 0;
        ci.computed = q.value(3).toInt() != 0;
        // Required means NOT NULL, with no default, and neither identity nor computed.
        ci.required = q.value(1).toInt() == 0 && q.value(4).toInt() == 0 && !ci.autoValue && !ci.computed;
        ci.primaryKey = q.value(5).toInt() != 0;
        cols.append(ci);
    }
    return cols;
}

} // namespace

QVector<ColumnInfo> TableInfo::load(Connection &connection, const QString &table)
{
    switch (connection.backend()) {
    case Backend::SQLite:
        return loadSqlite(connection, table);
    case Backend::PostgreSQL:
        return loadPostgres(connection, table);
    case Backend::SqlServer:
        return loadSqlServer(connection, table);
    }
    // Reached only for a Backend value outside the three cases above.
    return {};
}

QString TableInfo::singleTableOf(const QString &sql)
{
    // Empty quoted literals and comments so that words inside them do not count.
    const QString simplified = SqlScanner::withoutTextAndComments(sql).simplified();
    static const QRegularExpression forbidden(
        QStringLiteral("\\b(join|union|intersect|except|group\\s+by|distinct|having)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // The check covers the whole text, so "SELECT a FROM t WHERE b IN (SELECT DISTINCT b FROM u)"
    // gives an empty result.
    if (forbidden.match(simplified).hasMatch())
        return QString();
    // Capture 2 is the table name: a bare dotted name, "s"."t", or [s].[t]. An optional alias must
    // not be WHERE or ORDER, and only a WHERE or ORDER BY clause may follow. For example, "select
    // * from dbo.orders o where x = 1" gives "dbo.orders".
    static const QRegularExpression shape(
        QStringLiteral("^select\\s+(.+?)\\s+from\\s+([A-Za-z_][\\w.]*|\"[^\"]+\"(?:\\.\"[^\"]+\")?|\\[[^\\]]+\\](?:\\.\\[[^\\]]+\\])?)"
                       "(?:\\s+(?:as\\s+)?(?!where\\b|order\\b)[A-Za-z_]\\w*)?"
                       "\\s*(?:(?:where|order\\s+by)\\b.*)?;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = shape.match(simplified);
    if (!m.hasMatch())
        return QString();
    // A sub-select in the column list or the WHERE clause is fine; one in FROM is not matched above.
    QString table = m.captured(2);
    // Removing the quote characters turns [dbo].[Orders] into dbo.Orders and "s"."t" into s.t.
    table.remove(QLatin1Char('"')).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return table;
}
