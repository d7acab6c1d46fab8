#pragma once

#include "core/field.h"

#include <QString>
#include <QVector>
#include <string>

class RowStore;

/// A grid's quick search: a row matches when the text one of the chosen
/// fields shows contains the search text, with case and the full-width and
/// half-width forms of letters, digits and signs not told apart ("ＡＢＣ１"
/// finds "abc1", and the other way round).
///
/// It is asked once per row per keystroke, over every row of a large table, so
/// it reads the row store directly and builds no QString per cell: text is
/// decoded from the store's UTF-8 and folded character by character into a
/// buffer on the stack; numbers, money and dates are written the way the grid
/// shows them (FieldFormat's grid mode: money to its column's scale, dates
/// "yyyy-MM-dd", date-times with a time of day "yyyy-MM-dd hh:mm:ss"). Check
/// boxes and binary columns show no text and never match.
class RowSearch
{
public:
    RowSearch() = default;
    /// Searches for \a text in \a fields (indexes into \a columns, the
    /// store's fields in order, whose types and scales say how each shows).
    RowSearch(const QString &text, const QVector<int> &fields, const QVector<Field> &columns);

    /// No text: every row matches.
    bool isEmpty() const { return m_needle.empty(); }
    QString text() const { return m_text; }
    QVector<int> fields() const { return m_fields; }
    bool matches(const RowStore &store, int rowId) const;
    /// Every row this search matches also matches \a wider (same fields, its
    /// text found inside this one's): narrowing needs to look only at the rows
    /// \a wider left.
    bool narrows(const RowSearch &wider) const;

    /// The folded form of \a c that searching compares.
    static char32_t fold(char32_t c);

private:
    bool containsUtf8(const char *bytes, qsizetype length) const;
    bool containsLatin1(const char *bytes, qsizetype length) const;

    QString m_text;
    std::u32string m_needle; ///< folded
    QVector<int> m_fields;
    QVector<FieldType> m_types; ///< of m_fields, same order
    QVector<int> m_scales;      ///< of m_fields: the decimals money shows
};
