/*
 * Parses a formula text into a shared, immutable tree of nodes and evaluates it as exact decimals.
 * Copies of a Formula share the tree. Callers learn what a formula needs through fieldNames and
 * sums, then call evaluate with one callback that reads a field and one that returns the values of
 * a field across a page's lines. Any missing reader, unconvertible value or failed operation makes
 * the whole result nullopt. toFieldValue turns that result into a value for a column of a given
 * type.
 */
#include "formula/formula.h"

#include "core/dberror.h"
#include "formula/formulaparser.h"

using FormulaTree::Node;

namespace {

using Value = std::optional<FormulaDecimal>;

// One walk serves both lists; a null pointer skips that list. Fields are kept once without regard
// to case, and sums once per page and field.
void collect(const Node &node, QStringList *fields, QVector<Formula::SumRef> *sums)
{
    if (node.kind == Node::Kind::Field && fields && !fields->contains(node.name, Qt::CaseInsensitive))
        fields->append(node.name);
    if (node.kind == Node::Kind::Sum && sums) {
        bool known = false;
        for (const Formula::SumRef &s : std::as_const(*sums))
            known = known || (s.page == node.page && s.field.compare(node.name, Qt::CaseInsensitive) == 0);
        if (!known)
            sums->append({node.page, node.name});
    }
    for (const auto &operand : node.operands)
        collect(*operand, fields, sums);
}

class Evaluator
{
public:
    // Holds references to the readers, so it lives only for the single evaluate call.
    Evaluator(const Formula::FieldReader &field, const Formula::LinesReader &lines) : m_field(field), m_lines(lines) {}

    Value value(const Node &node) const
    {
        switch (node.kind) {
        case Node::Kind::Number:
            return node.number;
        case Node::Kind::Field:
            return m_field ? FormulaDecimal::fromVariant(m_field(node.name)) : std::nullopt;
        case Node::Kind::Sum:
            return m_lines ? Formula::sum(m_lines(node.page, node.name)) : std::nullopt;
        case Node::Kind::Negate: {
            const Value v = value(*node.operands[0]);
            return v ? Value(v->negated()) : std::nullopt;
        }
        // minus[i - 1] belongs to operand i: for a - b + c, minus is {true, false}. A nullopt
        // result from any operand or step ends the loop with nullopt.
        case Node::Kind::Terms: {
            Value v = value(*node.operands[0]);
            for (size_t i = 1; i < node.operands.size() && v; ++i) {
                const Value next = value(*node.operands[i]);
                if (!next)
                    return std::nullopt;
                v = node.minus[i - 1] ? FormulaDecimal::subtract(*v, *next) : FormulaDecimal::add(*v, *next);
            }
            return v;
        }
        case Node::Kind::Factors: {
            Value v = value(*node.operands[0]);
            for (size_t i = 1; i < node.operands.size() && v; ++i) {
                const Value next = value(*node.operands[i]);
                if (!next)
                    return std::nullopt;
                v = node.divide[i - 1] ? FormulaDecimal::divide(*v, *next) : FormulaDecimal::multiply(*v, *next);
            }
            return v;
        }
        case Node::Kind::Round: {
            const Value v = value(*node.operands[0]);
            // The value is rounded to node.digits and then trimmed.
            return v ? Value(v->rounded(node.digits).trimmed()) : std::nullopt;
        }
        case Node::Kind::If: {
            const std::optional<bool> holds = condition(*node.operands[0]);
            if (!holds)
                return std::nullopt;
            // Operand 0 is the condition, 1 the value when it holds and 2 otherwise; a condition
            // with a missing side gives nullopt.
            return value(*node.operands[*holds ? 1 : 2]);
        }
        // A Condition is only meaningful under If; evaluated on its own it gives nullopt.
        case Node::Kind::Condition:
            break;
        }
        return std::nullopt;
    }

private:
    std::optional<bool> condition(const Node &node) const
    {
        const Value a = value(*node.operands[0]);
        const Value b = value(*node.operands[1]);
        if (!a || !b)
            return std::nullopt;
        const int c = FormulaDecimal::compare(*a, *b);
        switch (node.compare) {
        case FormulaTree::Compare::Eq: return c == 0;
        case FormulaTree::Compare::Ne: return c != 0;
        case FormulaTree::Compare::Lt: return c < 0;
        case FormulaTree::Compare::Le: return c <= 0;
        case FormulaTree::Compare::Gt: return c > 0;
        case FormulaTree::Compare::Ge: return c >= 0;
        }
        return std::nullopt;
    }

    const Formula::FieldReader &m_field;
    const Formula::LinesReader &m_lines;
};

} // namespace

Formula::Formula() = default;
Formula::~Formula() = default;
Formula::Formula(const Formula &) = default;
Formula &Formula::operator=(const Formula &) = default;

Formula Formula::parse(const QString &text)
{
    Formula f;
    // The parser's tree is moved into a shared_ptr so copies of the Formula share it; a bad text
    // throws DbError before any member is set.
    f.m_root = std::shared_ptr<const Node>(FormulaParser::parse(text).release());
    f.m_text = text;
    return f;
}

// Returns an empty string when the text parses, otherwise the message of the DbError thrown by
// parse.
QString Formula::refusal(const QString &text)
{
    try {
        parse(text);
    } catch (const DbError &error) {
        return error.message();
    }
    return QString();
}

QStringList Formula::fieldNames() const
{
    QStringList names;
    if (m_root)
        collect(*m_root, &names, nullptr);
    return names;
}

QVector<Formula::SumRef> Formula::sums() const
{
    QVector<SumRef> refs;
    if (m_root)
        collect(*m_root, nullptr, &refs);
    return refs;
}

std::optional<FormulaDecimal> Formula::evaluate(const FieldReader &field, const LinesReader &lines) const
{
    if (!m_root)
        return std::nullopt;
    return Evaluator(field, lines).value(*m_root);
}

std::optional<FormulaDecimal> Formula::sum(const QVariantList &values)
{
    // Starts from a default FormulaDecimal; null entries are skipped, but any value that does not
    // convert, or an addition that fails, makes the sum nullopt.
    Value total = FormulaDecimal();
    for (const QVariant &v : values) {
        if (v.isNull())
            continue;
        const Value item = FormulaDecimal::fromVariant(v);
        if (!item)
            return std::nullopt;
        total = FormulaDecimal::add(*total, *item);
        if (!total)
            return std::nullopt;
    }
    return total;
}

QVariant Formula::toFieldValue(const std::optional<FormulaDecimal> &value, FieldType type, int scale)
{
    if (!value)
        return QVariant();
    switch (type) {
    case FieldType::Integer:
        // Integer columns get the value rounded to no digits, taken as its mantissa.
        return QVariant(qlonglong(value->rounded(0).mantissa()));
    case FieldType::Float:
        return QVariant(value->toDouble());
    case FieldType::Decimal:
        // A negative scale means no fixed scale, so the trimmed value is stored instead.
        return QVariant(scale >= 0 ? value->rounded(scale).toString() : value->trimmed().toString());
    default:
        return QVariant(value->trimmed().toString());
    }
}
