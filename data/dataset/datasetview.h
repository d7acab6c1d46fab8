#pragma once

#include "dataset/dataset.h"
#include "filter/filterexpression.h"
#include "rows/rowsearch.h"
#include "rows/rowsorter.h"

#include <QVector>
#include <functional>

class DatasetTable;

/// The rows a dataset shows, in the order it shows them, and the current one.
///
/// The view is a list of row ids taken from the table (or from the detail
/// link's group) after the filter and the sort; positions (recNo) index it.
/// BOF and EOF are kept here with the position because the cursor rules set
/// them apart from it (next() on the last row sets EOF without moving).
class DatasetView
{
public:
    using SortKey = RowSorter::Key;

    // ---- Rows and position --------------------------------------------------
    const QVector<int> &rows() const { return m_rows; }
    int size() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int indexOf(int rowId) const { return int(m_rows.indexOf(rowId)); }
    int rowId(int position) const { return m_rows[position]; }
    /// Current position, -1 when there is none.
    int current() const { return m_cur; }
    int currentRowId() const { return m_cur >= 0 && m_cur < m_rows.size() ? m_rows[m_cur] : -1; }
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void setBof() { m_bof = true; }
    void setEof() { m_eof = true; }
    void moveTo(int position, bool bof, bool eof);
    /// Shows row \a rowId at \a position.
    void insert(int position, int rowId) { m_rows.insert(position, rowId); }
    /// Stops showing the row at \a position; the current position stays on a row when there is one.
    void removeAt(int position);
    /// Back on row \a rowId when it is shown (else on the nearest row), with
    /// both flags saying whether there is a row at all.
    void returnTo(int rowId);
    /// Nothing shown, no current row.
    void clear();

    // ---- Filter and sort ----------------------------------------------------
    QString filterText() const { return m_filterText; }
    bool filtered() const { return m_filtered; }
    /// The filter applies: switched on and not empty.
    bool filtering() const { return m_filtered && !m_filterText.trimmed().isEmpty(); }
    bool filterBound() const { return m_filterBound; }
    /// Takes \a expr (parsed from \a text; \a bound when its fields are resolved).
    void setFilter(const QString &text, FilterExpression expr, bool bound);
    void setFiltered(bool on) { m_filtered = on; }
    /// Parses the filter again and resolves its fields in \a table.
    void bindFilter(const DatasetTable &table);
    /// The fields may have moved: resolve them again before the next use.
    void unbindFilter() { m_filterBound = false; }

    /// The quick search applied after the filter; empty when none.
    const RowSearch &search() const { return m_search; }
    /// Takes \a search; with \a narrowOnly the next rebuild only drops the
    /// rows shown now that \a search does not match (it narrows the last one).
    void setSearch(RowSearch search, bool narrowOnly);

    QString sortSpec() const { return m_sortSpec; }
    /// Sort keys of \a spec; with \a table the field names must exist in it (DbError naming one that does not).
    static QVector<SortKey> parseSort(const QString &spec, const DatasetTable *table);
    void setSort(const QString &spec, QVector<SortKey> keys);
    /// The sort's keys (fields resolved when the dataset is open); empty when unsorted.
    const QVector<SortKey> &sortKeys() const { return m_sortKeys; }
    /// Resolves the sort's field names in \a table.
    void resolveSort(const DatasetTable &table) { m_sortKeys = parseSort(m_sortSpec, &table); }

    /// Shows \a candidates (row ids in table order, or in the sort's order when
    /// \a sorted) through the filter and the sort.
    void rebuild(QVector<int> candidates, const DatasetTable &table, bool sorted = false);
    /// First position whose \a fields equal \a values, -1 when none; \a valueAt
    /// reads the value shown at a position (the row being edited shows its edits).
    int find(const QVector<int> &fields, const QVariantList &values, Dataset::LocateOptions options,
             const DatasetTable &table, const std::function<QVariant(int, int)> &valueAt) const;

private:
    QVector<int> m_rows;
    int m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;

    QString m_filterText;
    bool m_filtered = false;
    FilterExpression m_filter;
    bool m_filterBound = false;
    RowSearch m_search;
    bool m_searchNarrows = false;
    QString m_sortSpec;
    QVector<SortKey> m_sortKeys;
};
