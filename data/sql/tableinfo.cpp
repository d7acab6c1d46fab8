#include "sql/tableinfo.h"

#include "sql/connection.h"
#include "sql/sqlscanner.h"

#include <QRegularExpression>

QVector<ColumnInfo> TableInfo::load(Connection &connection, const QString &table)
{
    return connection.tableColumns(table);
}

QString TableInfo::singleTableOf(const QString &sql)
{
    // Empty quoted literals and comments so that words inside them do not count.
    const QString simplified = SqlScanner::withoutTextAndComments(sql).simplified();
    static const QRegularExpression forbidden(
        QStringLiteral("\\b(join|union|intersect|except|group\\s+by|distinct|having)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (forbidden.match(simplified).hasMatch())
        return QString();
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
    table.remove(QLatin1Char('"')).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return table;
}
