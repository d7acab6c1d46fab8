#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Connection;

/// Inserts many rows into one table with a statement prepared once; every
/// value is bound, none is pasted into the SQL text.
class RowWriter
{
public:
    /// Prepares "INSERT INTO \a table (\a columns) VALUES (?, ...)"; \a table may carry "dbo.".
    RowWriter(Connection &connection, const QString &table, const QStringList &columns);

    /// Inserts one row; \a values in the order of the columns. Throws DbError.
    void insert(const QVariantList &values);

    /// Rows inserted so far.
    int count() const { return m_count; }

private:
    Connection &m_connection;
    QSqlQuery m_query;
    int m_columns = 0;
    int m_count = 0;
};
