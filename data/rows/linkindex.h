#pragma once

#include "core/field.h"
#include "rows/rowsorter.h"

#include <QHash>
#include <QSet>
#include <QVariant>
#include <QVector>

/// The rows of a detail dataset grouped by the values of its link fields.
///
/// Built once when the rows are fetched, so that following the master to
/// another row is a hash look-up plus the rows of that one document, however
/// large the detail table is. Posting, inserting and deleting rows keep it
/// up to date.
///
/// Each group is kept in the order the detail shows it: table order, or the
/// dataset's sort (equal keys in table order, as a stable sort of the group in
/// table order gives them). A new sort orders every group once; following the
/// master to a document then shows a list that is ready, instead of reading
/// the sort columns of rows scattered through the whole table. The groups are
/// sorted in place, so a sorted detail holds no more than an unsorted one and
/// its groups stay where they were built. Under a sort, a group that gains a
/// row or whose row changes values is put in table order and sorted again,
/// alone, the next time it is shown; a removed row leaves the others in order.
class LinkIndex
{
public:
    /// The key of one combination of link values. Numbers compare by value
    /// (5, 5.0 and "5.00" from a decimal column are one key) and trailing blanks
    /// of text are ignored, as SQL Server does for char columns. A null makes a
    /// key that matches nothing, as NULL = NULL is not true in SQL.
    static QString keyOf(const QVariantList &values, const QVector<FieldType> &types);
    static bool isNullKey(const QString &key) { return key.isEmpty(); }

    void clear();
    bool isValid() const { return m_valid; }
    void setValid() { m_valid = true; }
    /// Adds \a rowId under \a key; with \a order (position of each row id in table
    /// order) the row goes to its place, else to the end of its group. Unsorted
    /// groups stay in table order, so following the master never sorts.
    void add(const QString &key, int rowId, const QVector<qint64> *order = nullptr);
    void remove(const QString &key, int rowId);
    /// The values of a row under \a key changed: a sorted group is sorted again when next shown.
    void touch(const QString &key);
    /// Row ids with \a key in the order of \a keys over \a store, table order
    /// (\a order: position of each row id in it) when \a keys is empty.
    QVector<int> rows(const QString &key, const QVector<RowSorter::Key> &keys, const RowStore &store,
                      const QVector<qint64> &order);

private:
    /// Puts \a rows back in table order, then in the order of m_sortKeys.
    void sortGroup(QVector<int> &rows, const RowStore &store, const QVector<qint64> &order) const;

    QHash<QString, QVector<int>> m_rows;
    QVector<RowSorter::Key> m_sortKeys; ///< the order of every group not in m_unsorted
    QSet<QString> m_unsorted;           ///< groups changed since they were sorted
    bool m_valid = false;
};
