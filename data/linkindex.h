#pragma once

#include "field.h"
#include "rowsorter.h"

#include <QHash>
#include <QVariant>
#include <QVector>

/// The rows of a detail dataset grouped by the values of its link fields.
///
/// Built once when the rows are fetched, so that following the master to
/// another row is a hash look-up plus the rows of that one document, however
/// large the detail table is. Posting, inserting and deleting rows keep it
/// up to date.
///
/// A detail that is sorted keeps its order here too: each group also has its
/// rows in the order of the dataset's sort (equal keys in table order, as a
/// stable sort of the group gives them), made for every group when the sort
/// changes. Following the master to a document then shows a list that is
/// ready, instead of reading the sort columns of rows scattered through the
/// whole table. A group whose rows or values change is sorted again, alone,
/// the next time it is shown; a removed row leaves the others in order.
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
    /// order) the row goes to its place, else to the end of its group. Groups stay
    /// in table order, so following the master never sorts.
    void add(const QString &key, int rowId, const QVector<qint64> *order = nullptr);
    void remove(const QString &key, int rowId);
    /// The values of a row under \a key changed: the group is sorted again when next shown.
    void touch(const QString &key);
    /// Row ids with \a key, in table order.
    QVector<int> rows(const QString &key) const;
    /// Row ids with \a key in the order of \a keys over \a store (table order
    /// when \a keys is empty). New keys sort every group once and keep them.
    QVector<int> rows(const QString &key, const QVector<RowSorter::Key> &keys, const RowStore &store);

private:
    void sortAll(const RowStore &store);

    QHash<QString, QVector<int>> m_rows;
    QHash<QString, QVector<int>> m_sorted; ///< groups in the order of m_sortKeys; a missing group is out of date
    QVector<RowSorter::Key> m_sortKeys;
    bool m_valid = false;
};
