/*
 * Prepares one positional INSERT for a table and its columns in the constructor, then reuses that
 * query for every insert, binding values by position. A failed prepare or a failed run throws the
 * connection's error for the query.
 */
#include "catalog/tools/rowwriter.h"

#include "sql/connection.h"

RowWriter::RowWriter(Connection &connection, const QString &table, const QStringList &columns)
    : m_connection(connection), m_query(connection.newQuery()), m_columns(int(columns.size()))
{
    QStringList quoted;
    QStringList marks;
    for (const QString &column : columns) {
        quoted << connection.quoteName(column);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(connection.quoteName(table), quoted.join(QStringLiteral(", ")),
                                 marks.join(QStringLiteral(", ")));
    if (!m_query.prepare(sql))
        throw connection.errorFor(m_query);
}

void RowWriter::insert(const QVariantList &values)
{
    Q_ASSERT(values.size() == m_columns);
    for (int i = 0; i < values.size(); ++i)
        m_query.bindValue(i, values.at(i));
    if (!m_connection.run(m_query))
        throw m_connection.errorFor(m_query);
    // The count rises only after the row has run, so a row that throws is not counted.
    ++m_count;
}
