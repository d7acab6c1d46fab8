/*
 * Keeps the rows a dataset shows and a cursor over them. m_rows holds store row ids that passed
 * filter, search and sort, and m_cur is a position in m_rows with bof and eof flags. rebuild()
 * narrows a candidate list through the filter, which is bound to field indexes only when needed,
 * and through the search, then sorts it unless it is already sorted; a narrowing search only
 * prunes the rows already shown. parseSort() turns a spec into field indexes, and find() scans the
 * shown rows for values converted to each field's type.
 */
#include "dataset/datasetview.h"

#include "dataset/datasettable.h"
#include "filter/fieldvalues.h"

#include <algorithm>

void DatasetView::moveTo(int position, bool bof, bool eof)
{
    m_cur = position;
    m_bof = bof;
    m_eof = eof;
}

// When the last row goes, the cursor moves to the new last row; with no rows left it becomes -1.
void DatasetView::removeAt(int position)
{
    m_rows.remove(position);
    if (m_cur >= m_rows.size())
        m_cur = int(m_rows.size()) - 1;
}

void DatasetView::returnTo(int rowId)
{
    // The remembered row is preferred while it is still shown; otherwise the cursor is clamped to
    // the end, then moved to the first row if it is still below zero.
    const int back = rowId >= 0 ? indexOf(rowId) : -1;
    if (back >= 0)
        m_cur = back;
    else if (m_cur >= m_rows.size())
        m_cur = int(m_rows.size()) - 1;
    if (m_cur < 0 && !m_rows.isEmpty())
        m_cur = 0;
    // Back on a row the user can see, or on nothing at all: both flags say which.
    m_bof = m_eof = m_rows.isEmpty();
}

void DatasetView::clear()
{
    m_rows.clear();
    moveTo(-1, true, true);
}

void DatasetView::setFilter(const QString &text, FilterExpression expr, bool bound)
{
    m_filterText = text;
    m_filter = std::move(expr);
    m_filterBound = bound;
}

void DatasetView::bindFilter(const DatasetTable &table)
{
    // The bound flag is cleared first, so a parse or bind that throws leaves the filter to be
    // bound again at the next rebuild.
    m_filterBound = false;
    m_filter = FilterExpression::parse(m_filterText);
    m_filter.bind([&table](const QString &name) { return table.fieldIndex(name); });
    m_filterBound = true;
}

// Example: 'Name desc, [Qty]' gives Name descending and Qty ascending. A direction word counts
// only when there are two or more words, and square brackets are dropped. Without a table the
// index is -1; with a table an unknown field throws.
QVector<DatasetView::SortKey> DatasetView::parseSort(const QString &spec, const DatasetTable *table)
{
    QVector<SortKey> keys;
    const QStringList parts = spec.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QStringList words = part.simplified().split(QLatin1Char(' '));
        if (words.isEmpty() || words.first().isEmpty())
            continue;
        bool desc = false;
        if (words.size() > 1) {
            const QString dir = words.last().toUpper();
            if (dir == QLatin1String("DESC") || dir == QLatin1String("ASC")) {
                desc = dir == QLatin1String("DESC");
                words.removeLast();
            }
        }
        // The remaining words are joined again with single spaces, so names with spaces survive;
        // simplified() has already collapsed runs of white space.
        QString name = words.join(QLatin1Char(' '));
        name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        keys.append({table ? table->requireField(name) : -1, desc});
    }
    return keys;
}

void DatasetView::setSort(const QString &spec, QVector<SortKey> keys)
{
    m_sortSpec = spec;
    m_sortKeys = std::move(keys);
}

void DatasetView::setSearch(RowSearch search, bool narrowOnly)
{
    m_search = std::move(search);
    m_searchNarrows = narrowOnly;
}

void DatasetView::rebuild(QVector<int> candidates, const DatasetTable &table, bool sorted)
{
    const RowStore &store = table.store;
    auto unmatched = [&](int id) { return !m_search.matches(store, id); };
    if (m_searchNarrows) {
        // The rows shown passed the filter and are sorted already: only the longer text is new.
        m_searchNarrows = false;
        // The narrowing flag counts for one rebuild only: it is cleared before pruning, so the
        // next rebuild filters from the candidates again.
        m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), unmatched), m_rows.end());
        return;
    }
    if (filtering()) {
        // A filter that was set unbound, or unbound by a new shape, is bound to this table's field
        // indexes before matching.
        if (!m_filterBound)
            bindFilter(table);
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](int id) {
                                            return !m_filter.matches(store, id);
                                        }),
                         candidates.end());
    }
    if (!m_search.isEmpty())
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(), unmatched), candidates.end());
    // Filtering keeps the order of what is left, so sorted candidates stay sorted.
    if (!m_sortKeys.isEmpty() && !sorted)
        RowSorter::sort(candidates, table.store, m_sortKeys);
    m_rows = std::move(candidates);
}

// Returns the position in the shown rows, not a row id, of the first match, or -1 when the lists
// differ in size or are empty.
int DatasetView::find(const QVector<int> &fieldIdx, const QVariantList &values, Dataset::LocateOptions options,
                      const DatasetTable &table, const std::function<QVariant(int, int)> &valueAt) const
{
    if (fieldIdx.size() != values.size() || fieldIdx.isEmpty())
        return -1;
    const bool partial = options & Dataset::PartialKey;
    QVariantList wanted;
    for (int k = 0; k < fieldIdx.size(); ++k) {
        const Field &f = table.fields[fieldIdx[k]];
        // String fields, and the last field of a partial key, are compared as text; other values
        // are converted to the field's type first.
        const bool asText = f.type == FieldType::String || (partial && k == fieldIdx.size() - 1);
        if (asText) {
            wanted << (values[k].isNull() ? QVariant() : QVariant(values[k].toString()));
            continue;
        }
        try {
            wanted << coerceToFieldType(values[k], f.type, f.name);
        } catch (const DbError &) {
            return -1; // a value of the wrong kind matches no row
        }
    }
    const Qt::CaseSensitivity cs = options & Dataset::CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int row = 0; row < m_rows.size(); ++row) {
        bool match = true;
        for (int k = 0; match && k < fieldIdx.size(); ++k) {
            const QVariant v = valueAt(row, fieldIdx[k]);
            const QVariant &w = wanted[k];
            // Null matches only null.
            if (w.isNull() || v.isNull()) {
                match = w.isNull() && v.isNull();
            } else if (w.metaType().id() == QMetaType::QString && table.fields[fieldIdx[k]].type != FieldType::Decimal) {
                const QString s = v.toString();
                const QString t = w.toString();
                match = (partial && k == fieldIdx.size() - 1) ? s.startsWith(t, cs) : s.compare(t, cs) == 0;
            } else {
                match = compareFieldValues(v, w) == 0;
            }
        }
        if (match)
            return row;
    }
    return -1;
}
