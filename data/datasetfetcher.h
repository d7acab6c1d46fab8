#pragma once

#include "field.h"

#include <QSqlQuery>
#include <QVector>

class Connection;
class DatasetStatement;
class DatasetTable;

/// Reads a statement's rows into a dataset's table.
///
/// Two steps, so that the dataset changes nothing until the server has
/// answered: the constructor runs the statement and describes its columns (a
/// failure leaves the rows that were there), fill() then reads every row,
/// forward only, straight into the column store (through the dialect's
/// own reader where it has one).
class DatasetFetcher
{
public:
    /// Runs \a statement; throws DbError when it fails or, for SQL text, returns no rows.
    DatasetFetcher(Connection &connection, DatasetStatement &statement);

    /// The columns of the result.
    const QVector<Field> &fields() const { return m_fields; }
    /// Appends every row to \a table (whose rows were cleared) and numbers them in table order.
    void fill(DatasetTable &table);

private:
    Connection &m_connection;
    QSqlQuery m_query;
    bool m_hasRow = false;
    QVector<Field> m_fields;
};
