/*
 * Runs a dataset statement and copies its result rows into a DatasetTable. The constructor runs
 * the query, refuses a Query-kind statement that returns no result set, and describes the result
 * fields. endReadOnly closes any read-only state the run opened, whether the constructor fails,
 * append finishes or the fetcher is destroyed. fill appends the rows, then numbers them.
 */
#include "dataset/datasetfetcher.h"

#include "sql/connection.h"
#include "dataset/datasetstatement.h"
#include "dataset/datasettable.h"
#include "sql/resultmapper.h"
#include "sql/sqldialect.h"

#include <QSqlError>

DatasetFetcher::DatasetFetcher(Connection &connection, DatasetStatement &statement) : m_connection(connection)
{
    m_query = statement.run(connection, &m_hasRow, &m_readOnlyOpen);
    try {
        if (!m_query.isSelect() && statement.kind == Dataset::Kind::Query)
            throw DbError::notAllowed(QStringLiteral("這個查詢不傳回資料，不能開啟；請改用執行。"),
                                      m_query.lastQuery());
        m_fields = ResultMapper::describe(connection, m_query);
    } catch (...) {
        endReadOnly();
        throw;
    }
}

DatasetFetcher::~DatasetFetcher()
{
    endReadOnly();
}

void DatasetFetcher::endReadOnly()
{
    if (!m_readOnlyOpen)
        return;
    // Cleared first, so the later call from append or the destructor does nothing.
    m_readOnlyOpen = false;
    m_query.finish();
    m_connection.dialect().endReadOnly(m_connection);
}

void DatasetFetcher::fill(DatasetTable &table)
{
    append(table);
    table.numberRows();
}

void DatasetFetcher::append(DatasetTable &table)
{
    RowStore &store = table.store;
    const int columns = int(m_fields.size());
    // When the dialect's readRows does not take the rows, they are copied here one by one; the
    // do-while starts at the row the query already stands on.
    if (m_hasRow && !m_connection.dialect().readRows(m_connection, m_query, store)) {
        do {
            const int id = store.addRow();
            for (int c = 0; c < columns; ++c)
                store.setValue(id, c, m_query.value(c));
        } while (m_query.next());
        if (m_query.lastError().isValid())
            throw m_connection.errorFor(m_query);
    }
    endReadOnly();
}
