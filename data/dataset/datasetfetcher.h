#pragma once

#include "core/field.h"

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
/// own reader where it has one). A catalog text's read-only run (see
/// SqlDialect::executeReadOnly()) lasts until the rows are read.
class DatasetFetcher
{
public:
    /// Runs \a statement; throws DbError when it fails or, for SQL text, returns no rows.
    DatasetFetcher(Connection &connection, DatasetStatement &statement);
    /// Ends a catalog text's read-only run that fill() did not get to end.
    ~DatasetFetcher();
    DatasetFetcher(const DatasetFetcher &) = delete;
    DatasetFetcher &operator=(const DatasetFetcher &) = delete;

    /// The columns of the result.
    const QVector<Field> &fields() const { return m_fields; }
    /// Appends every row to \a table (whose rows were cleared) and numbers them in table order.
    void fill(DatasetTable &table);
    /// Appends every row to \a table's store only, after the rows there; the
    /// caller puts the ones it keeps into the table order (DatasetTable::adoptFetched).
    void append(DatasetTable &table);

private:
    void endReadOnly();

    Connection &m_connection;
    QSqlQuery m_query;
    bool m_hasRow = false;
    bool m_readOnlyOpen = false; ///< SqlDialect::endReadOnly() is due once the rows are read
    QVector<Field> m_fields;
};
