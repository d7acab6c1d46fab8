#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class RowStore;

/// A dataset filter: "auditing<>1", "qty >= 5 and (name = 'x' or not done)".
///
/// Grammar (keywords and field names without regard to case):
///   expr       := orExpr
///   orExpr     := andExpr ("or" andExpr)*
///   andExpr    := notExpr ("and" notExpr)*
///   notExpr    := "not" notExpr | primary
///   primary    := "(" expr ")" | comparison | field      (a bare field: true when it is true)
///   comparison := operand op operand,  op one of = <> != < > <= >=
///   operand    := field | [field name] | number | 'string' ('' inside) | true | false | null
///
/// Parentheses and "not" nest at most 200 levels deep; chains of "and"/"or" are
/// not nesting and may be of any length.
///
/// NULL: a NULL value equals only NULL. "x <> literal" is true when x is NULL,
/// so "auditing<>1" keeps rows whose approval column was never set; "=" and the
/// ordering operators are false whenever one side is NULL.
/// Booleans compare with numbers as 1 and 0 and with 'true'/'false' text.
class FilterExpression
{
public:
    FilterExpression();
    ~FilterExpression();
    FilterExpression(FilterExpression &&) noexcept;
    FilterExpression &operator=(FilterExpression &&) noexcept;

    /// Parses \a text; an empty text gives an expression that matches every row.
    /// Throws DbError(Filter) whose message names the text.
    static FilterExpression parse(const QString &text);

    bool isEmpty() const;
    /// Field names used, as written.
    QStringList fieldNames() const;

    /// Resolves field names to column indexes once; \a indexOf returns -1 for an
    /// unknown name, which throws DbError(Filter) naming the field.
    void bind(const std::function<int(const QString &)> &indexOf);
    /// Evaluates against one row; \a valueAt gives the value of a bound column index.
    bool matches(const std::function<QVariant(int)> &valueAt) const;
    /// Evaluates against row \a row of \a store (bound to its column indexes);
    /// dates and date-times compare on the store's integers.
    bool matches(const RowStore &store, int row) const;

private:
    struct Node;
    std::unique_ptr<Node> m_root;
    QString m_text;
};

/// Orders two field values: nulls first, numbers numerically (decimal text
/// included), text by locale-independent comparison, dates by time. Returns <0, 0, >0.
int compareFieldValues(const QVariant &a, const QVariant &b);
