#pragma once

#include "field.h"

#include <QHash>
#include <QVariant>
#include <QVector>

/// The rows of a detail dataset grouped by the values of its link fields.
///
/// Built once when the rows are fetched, so that following the master to
/// another row is a hash look-up plus the rows of that one document, however
/// large the detail table is. Posting, inserting and deleting rows keep it
/// up to date.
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
    /// Row ids with \a key, in table order.
    QVector<int> rows(const QString &key) const;

private:
    QHash<QString, QVector<int>> m_rows;
    bool m_valid = false;
};
