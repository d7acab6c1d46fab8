#pragma once

#include <QVector>

class RowStore;

/// Sorts row ids by columns of a RowStore.
///
/// A sort reads each key column once into a plain array of its own type
/// (64-bit integers for integers, booleans, dates and date-times, doubles,
/// byte ranges into the text arena for text) and then sorts a permutation of
/// positions against those arrays, so a comparison never builds a QVariant,
/// never decodes text and never asks the time zone. Decimal text is parsed once
/// per sort: values that fit become scaled 64-bit integers, the rest compare
/// digit by digit.
///
/// The order is the one the dataset documents: text by character code, case
/// sensitive (UTF-16 code units, as QString compares); everything else by
/// value; dates and date-times by their wall-clock value; nulls first when
/// ascending (last when descending); rows with equal keys keep their order.
class RowSorter
{
public:
    struct Key
    {
        int column;
        bool descending;

        friend bool operator==(const Key &a, const Key &b)
        {
            return a.column == b.column && a.descending == b.descending;
        }
        friend bool operator!=(const Key &a, const Key &b) { return !(a == b); }
    };

    /// Puts \a rows (row ids of \a store) in the order of \a keys.
    static void sort(QVector<int> &rows, const RowStore &store, const QVector<Key> &keys);

    /// Compares UTF-8 texts as QString::compare(Qt::CaseSensitive) compares the same texts in UTF-16.
    static int compareUtf8(const char *a, qsizetype aLen, const char *b, qsizetype bLen);
};
