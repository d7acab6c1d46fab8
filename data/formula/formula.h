#pragma once

#include "core/field.h"
#include "formula/formuladecimal.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace FormulaTree {
struct Node;
}

/// A calculation formula of the catalog (sys_formula): the value of a field
/// computed from the other fields of its row, or a document's total from its
/// lines. Parsed once into a tree; evaluated as often as the values change.
///
/// The language:
/// - numbers ("12", "0.05") and field names of the row ("qty", or "[unit price]"
///   for a name with blanks; names are matched without regard to case);
/// - + − × ÷ (also * and /, and the full-width forms), parentheses, a sign;
///   × and ÷ bind before + and −, operators of one level go left to right;
/// - round(x, n): x rounded to n (0 to 18) fraction digits, half away from zero;
/// - if(a op b, x, y), op one of = <> < <= > >=: x when the comparison holds, else y;
/// - sum(page.field): the sum of field over the lines of the detail page
///   captioned page (for a document's header), NULL lines left out, 0 without lines.
///
/// Arithmetic is exact (FormulaDecimal). NULL in gives NULL out: a field that
/// is NULL or not a number, a division by zero, a result too large, and an
/// if whose comparison meets NULL all make the formula's value NULL.
class Formula
{
public:
    Formula();
    ~Formula();
    Formula(const Formula &);
    Formula &operator=(const Formula &);

    /// The formula of \a text. Throws DbError(Field) naming the position and
    /// the text found there when it cannot be read.
    static Formula parse(const QString &text);
    /// Why \a text cannot be read, in the user's words; empty when it can.
    static QString refusal(const QString &text);

    bool isNull() const { return !m_root; }
    QString text() const { return m_text; }

    /// The row's fields the formula reads, as written, each once (any case).
    QStringList fieldNames() const;
    /// One sum(page.field) of the formula.
    struct SumRef
    {
        QString page;
        QString field;
    };
    /// The sums the formula reads, each once.
    QVector<SumRef> sums() const;

    /// The value of the row's field \a name (NULL for none).
    using FieldReader = std::function<QVariant(const QString &name)>;
    /// The values of \a field over the lines of page \a page.
    using LinesReader = std::function<QVariantList(const QString &page, const QString &field)>;

    /// The formula's value; nothing for NULL.
    std::optional<FormulaDecimal> evaluate(const FieldReader &field, const LinesReader &lines = {}) const;

    /// The sum of \a values, NULLs left out; nothing when it overflows or a
    /// value is not a number.
    static std::optional<FormulaDecimal> sum(const QVariantList &values);

    /// \a value as a field of \a type keeps it, rounded to \a scale fraction
    /// digits for a Decimal (-1: as computed) and to a whole number for an
    /// Integer: decimal text, qlonglong or double; NULL stays NULL.
    static QVariant toFieldValue(const std::optional<FormulaDecimal> &value, FieldType type, int scale);

private:
    std::shared_ptr<const FormulaTree::Node> m_root;
    QString m_text;
};
