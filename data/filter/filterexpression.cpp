#include "filter/filterexpression.h"

#include "core/dberror.h"
#include "core/decimalspan.h"
#include "filter/fieldvalues.h"
#include "filter/filterparser.h"
#include "rows/rowstore.h"

#include <QStringView>
#include <iterator>
#include <optional>
#include <utility>

// How values meet in a filter.
//
// A dataset hands the filter its values as they are stored: integers, doubles,
// bools, dates, and Decimal columns as exact decimal text. The filter cannot see
// the field types, so it decides by what each side is:
//   - numbers (number literals, integers, doubles, bools as 1/0, and text that is
//     a plain decimal number when compared with a number) compare by value,
//     exactly when neither side is a double, so "price = 12.5" finds "12.5000";
//   - text compares with text without regard to case and to trailing blanks,
//     the way the server's default collation and its padded char columns do;
//   - dates compare with 'yyyy-MM-dd' or 'yyyy-MM-dd hh:mm:ss' text by date and
//     time of day;
//   - bools compare with 'true'/'false' (and '1'/'0') text.
// Two values that do not meet at all (a date and a number) are unequal, and the
// ordering operators are false for them, as they are for NULL.

using namespace FieldValues;
using namespace FilterTree;

namespace {

// ---------------------------------------------------------------------------
// Text

/// Text without trailing blanks, the way char(n) padding is ignored by the server.
QStringView withoutTrailingBlanks(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return QStringView(s).left(n);
}

std::optional<bool> boolFromText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Comparing

/// A value during evaluation with where it came from.
struct Side
{
    QVariant value;
    Operand::Kind kind;
    const Operand *operand;
};

/// Compares two non-null sides; nullopt when they do not meet.
std::optional<int> compareSides(const Side &a, const Side &b)
{
    const int ta = a.value.metaType().id();
    const int tb = b.value.metaType().id();
    const bool aText = ta == QMetaType::QString;
    const bool bText = tb == QMetaType::QString;

    // Dates against dates, or against text that reads as a date.
    if (isDateType(ta) || isDateType(tb)) {
        if (isDateType(ta) && isDateType(tb))
            return compareStamp(stampOf(a.value), stampOf(b.value));
        const Side &date = isDateType(ta) ? a : b;
        const Side &other = isDateType(ta) ? b : a;
        if (other.value.metaType().id() != QMetaType::QString)
            return std::nullopt;
        std::optional<Stamp> st = other.kind == Operand::Text && other.operand ? other.operand->stamp
                                                                               : parseStamp(other.value.toString());
        if (!st)
            return std::nullopt;
        const int c = compareStamp(stampOf(date.value), *st);
        return isDateType(ta) ? c : -c;
    }

    // Bools against 'true'/'false' text.
    if ((ta == QMetaType::Bool && bText) || (tb == QMetaType::Bool && aText)) {
        const bool textIsNumberLiteral = (aText && a.kind == Operand::Number) || (bText && b.kind == Operand::Number);
        if (!textIsNumberLiteral) {
            const std::optional<bool> fromText = boolFromText(aText ? textOf(a.value) : textOf(b.value));
            if (!fromText)
                return std::nullopt;
            const bool x = ta == QMetaType::Bool ? a.value.toBool() : *fromText;
            const bool y = tb == QMetaType::Bool ? b.value.toBool() : *fromText;
            return int(x) - int(y);
        }
    }

    // Text against text: by text, except two fields that both hold decimal
    // numbers (Decimal columns), which compare by value.
    if (aText && bText && a.kind != Operand::Number && b.kind != Operand::Number) {
        if (a.kind == Operand::Field && b.kind == Operand::Field) {
            Num na, nb;
            if (toNum(a.value, true, na) && toNum(b.value, true, nb))
                return compareNum(na, nb);
        }
        const int c = withoutTrailingBlanks(textOf(a.value)).compare(withoutTrailingBlanks(textOf(b.value)), Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

    // Numbers: decimal text counts when it meets a number.
    Num na, nb;
    if (toNum(a.value, true, na) && toNum(b.value, true, nb))
        return compareNum(na, nb);

    if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray) {
        const QByteArray x = a.value.toByteArray(), y = b.value.toByteArray();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return std::nullopt;
}

/// A value standing alone as a condition ("not done").
bool truthOf(const QVariant &v)
{
    if (isNullValue(v))
        return false;
    Num n;
    if (toNum(v, true, n))
        return n.type == Num::Double ? n.d != 0 : (n.type == Num::Int ? n.i != 0 : !n.dec.isZero());
    if (v.metaType().id() == QMetaType::QString)
        return boolFromText(v.toString()).value_or(false);
    return true;
}

} // namespace

struct FilterExpression::Node
{
    NodePtr expr;
};

namespace {

void collectFields(const Expr *node, QStringList &names)
{
    if (!node)
        return;
    for (const Operand *o : {&node->a, &node->b}) {
        if (o->kind == Operand::Field && !names.contains(o->name, Qt::CaseInsensitive))
            names << o->name;
    }
    for (const NodePtr &child : node->children)
        collectFields(child.get(), names);
}

void bindNode(Expr *node, const std::function<int(const QString &)> &indexOf, const QString &text)
{
    if (!node)
        return;
    for (Operand *o : {&node->a, &node->b}) {
        if (o->kind != Operand::Field)
            continue;
        o->index = indexOf(o->name);
        if (o->index < 0)
            throw DbError::badFilter(QStringLiteral("篩選條件「%1」中的欄位「%2」不存在。").arg(text, o->name));
    }
    for (const NodePtr &child : node->children)
        bindNode(child.get(), indexOf, text);
}

/// Where a row's values come from: a function, or a row of a RowStore, which
/// also gives dates and date-times as the integers it keeps.
struct Reader
{
    const std::function<QVariant(int)> *valueAt = nullptr;
    const RowStore *store = nullptr;
    int row = -1;

    QVariant value(int column) const { return store ? store->value(row, column) : (*valueAt)(column); }
    /// The store's type of the column \a o names; nullopt for a literal or without a store.
    std::optional<FieldType> columnType(const Operand &o) const
    {
        if (!store || o.kind != Operand::Field || o.index < 0)
            return std::nullopt;
        return store->columnType(o.index);
    }
    bool isDateColumn(const Operand &o) const
    {
        const std::optional<FieldType> t = columnType(o);
        return t == FieldType::Date || t == FieldType::DateTime;
    }
};

Side sideOf(const Operand &o, const Reader &reader, const QString &text)
{
    if (o.kind == Operand::Field) {
        if (o.index < 0)
            throw DbError::badFilter(QStringLiteral("篩選條件「%1」的欄位「%2」尚未對應到資料欄。").arg(text, o.name));
        return Side{reader.value(o.index), o.kind, &o};
    }
    return Side{o.value, o.kind, &o};
}

bool holds(Op op, std::optional<int> c)
{
    switch (op) {
    case Op::Eq: return c && *c == 0;
    case Op::Ne: return !c || *c != 0;
    case Op::Lt: return c && *c < 0;
    case Op::Le: return c && *c <= 0;
    case Op::Gt: return c && *c > 0;
    case Op::Ge: return c && *c >= 0;
    }
    return false;
}

/// NULL equals only NULL; ordering with NULL is never true.
bool holdsWithNull(Op op, bool bothNull)
{
    if (op == Op::Eq)
        return bothNull;
    if (op == Op::Ne)
        return !bothNull;
    return false;
}

qint64 stampKey(const Stamp &s)
{
    return s.date.toJulianDay() * 86400000 + (s.time.isValid() ? s.time.msecsSinceStartOfDay() : 0);
}

/// A date or date-time column against another or against a date literal,
/// compared on the integers the store keeps: the same order as their dates and
/// times of day, without building a QDateTime (and asking the time zone) per
/// row. False when the comparison is not one of those.
bool compareDateKeys(const Expr *node, const Reader &reader, bool *result)
{
    const Operand &a = node->a, &b = node->b;
    const bool aDate = reader.isDateColumn(a), bDate = reader.isDateColumn(b);
    const bool aStamp = a.kind == Operand::Text && a.stamp, bStamp = b.kind == Operand::Text && b.stamp;
    if (!((aDate && (bDate || bStamp)) || (bDate && aStamp)))
        return false;
    const bool aNull = aDate && reader.store->isNull(reader.row, a.index);
    const bool bNull = bDate && reader.store->isNull(reader.row, b.index);
    if (aNull || bNull) {
        *result = holdsWithNull(node->op, aNull && bNull);
        return true;
    }
    const qint64 x = aDate ? reader.store->integerKey(reader.row, a.index) : stampKey(*a.stamp);
    const qint64 y = bDate ? reader.store->integerKey(reader.row, b.index) : stampKey(*b.stamp);
    *result = holds(node->op, x < y ? -1 : (x > y ? 1 : 0));
    return true;
}

/// Cells at most this long take the slower of the text comparisons below, decoded on the stack.
constexpr qsizetype MaxStackCell = 256;

/// Compares UTF-8 \a cell with \a literal as QStringView::compare(Qt::CaseInsensitive)
/// compares their UTF-16, character by character to the first difference, so
/// that most rows are decided by their first character or two. No answer when
/// a character outside the Basic Multilingual Plane comes first: UTF-16 folds
/// those as surrogate pairs, which the caller leaves to Qt.
std::optional<int> compareFolded(QByteArrayView cell, QStringView literal)
{
    const auto *p = reinterpret_cast<const uchar *>(cell.data());
    const qsizetype n = cell.size();
    qsizetype i = 0, j = 0;
    while (i < n && j < literal.size()) {
        const char16_t unit = literal[j].unicode();
        char32_t code = p[i];
        int length = 1;
        if (code >= 0x80) {
            if (code >= 0xF0 || (code >= 0xE0 ? i + 2 >= n : i + 1 >= n))
                return std::nullopt;
            if (code >= 0xE0) {
                code = (code & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
                length = 3;
            } else {
                code = (code & 0x1F) << 6 | (p[i + 1] & 0x3F);
                length = 2;
            }
        }
        if (QChar::isSurrogate(unit) || QChar::isSurrogate(code))
            return std::nullopt;
        if (code != unit) {
            const auto fold = [](char32_t c) {
                return c < 0x80 ? (c >= 'A' && c <= 'Z' ? c + 32 : c) : QChar::toCaseFolded(c);
            };
            const int diff = int(fold(code)) - int(fold(char32_t(unit)));
            if (diff != 0)
                return diff < 0 ? -1 : 1;
        }
        i += length;
        ++j;
    }
    const bool cellLeft = i < n, literalLeft = j < literal.size();
    return cellLeft == literalLeft ? 0 : (cellLeft ? 1 : -1);
}

/// Text as compareSides() compares it with a text literal: case and trailing blanks ignored.
std::optional<int> compareText(QByteArrayView cell, const Operand &literal)
{
    if (literal.kind != Operand::Text || literal.value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    while (!cell.isEmpty() && cell.back() == ' ')
        cell.chop(1);
    const QStringView text = withoutTrailingBlanks(textOf(literal.value));
    if (const std::optional<int> c = compareFolded(cell, text))
        return c;
    if (cell.size() > MaxStackCell)
        return std::nullopt;
    QChar units[MaxStackCell];
    const QChar *end = RowStore::decodeText(cell, units);
    const int c = QStringView(units, end - units).compare(text, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

/// Money as compareNum() compares it with a number literal: exactly, unless the literal is a double.
std::optional<int> compareMoney(QByteArrayView cell, const Operand &literal)
{
    DecimalSpan number;
    if (literal.kind != Operand::Number || !DecimalSpan::parse(cell.data(), cell.size(), number))
        return std::nullopt;
    if (literal.value.metaType().id() == QMetaType::Double) {
        // The cell read as a double the way Num::toDouble() reads decimal text.
        char16_t wide[64];
        if (cell.size() > qsizetype(std::size(wide)))
            return std::nullopt;
        for (qsizetype i = 0; i < cell.size(); ++i)
            wide[i] = char16_t(quint8(cell[i])); // parse() let only ASCII through
        const double d = QStringView(wide, cell.size()).trimmed().toDouble() - literal.value.toDouble();
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
    DecimalSpan other;
    if (!DecimalSpan::parse(literal.decimalText.constData(), literal.decimalText.size(), other))
        return std::nullopt;
    return DecimalSpan::compare(number, other);
}

/// An integer, or a boolean as 1 or 0, as compareNum() compares it with an integer or double literal.
std::optional<int> compareWhole(qint64 cell, const Operand &literal)
{
    if (literal.kind != Operand::Number)
        return std::nullopt;
    switch (literal.value.metaType().id()) {
    case QMetaType::LongLong: {
        const qint64 n = literal.value.toLongLong();
        return cell < n ? -1 : (cell > n ? 1 : 0);
    }
    case QMetaType::Double: {
        const double d = double(cell) - literal.value.toDouble();
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
    default:
        return std::nullopt;
    }
}

/// A text, money, integer or boolean column against a literal, compared as
/// compareSides() compares them, on what the store keeps instead of a QVariant
/// (and a QString for text and money) per row. False when the comparison is
/// not one of those. Kept out of evaluate(), which recurses: inlined there it
/// made every comparison's frame larger, and the filters a third slower.
Q_NEVER_INLINE bool compareStoredCell(const Expr *node, const Reader &reader, bool *result)
{
    const Operand *column = &node->a, *literal = &node->b;
    int orientation = 1; // the comparison below is column against literal
    if (!reader.columnType(*column)) {
        std::swap(column, literal);
        orientation = -1;
    }
    const std::optional<FieldType> type = reader.columnType(*column);
    if (!type || literal->kind == Operand::Field || isNullValue(literal->value))
        return false;
    const bool text = *type == FieldType::String, money = *type == FieldType::Decimal;
    if (!text && !money && *type != FieldType::Integer && *type != FieldType::Boolean)
        return false;
    const RowStore &store = *reader.store;
    const int row = reader.row, index = column->index;
    if (store.isNull(row, index)) {
        // NULL against any value, as the QVariant path has it.
        *result = holdsWithNull(node->op, false);
        return true;
    }
    const std::optional<int> c = text    ? compareText(store.bytesAt(row, index), *literal)
                                 : money ? compareMoney(store.bytesAt(row, index), *literal)
                                         : compareWhole(store.integerKey(row, index), *literal);
    if (!c)
        return false;
    *result = holds(node->op, orientation * *c);
    return true;
}

bool evaluate(const Expr *node, const Reader &valueAt, const QString &text)
{
    using Node = Expr;
    switch (node->type) {
    case Node::And:
        for (const NodePtr &child : node->children) {
            if (!evaluate(child.get(), valueAt, text))
                return false;
        }
        return true;
    case Node::Or:
        for (const NodePtr &child : node->children) {
            if (evaluate(child.get(), valueAt, text))
                return true;
        }
        return false;
    case Node::Not:
        return !evaluate(node->children.front().get(), valueAt, text);
    case Node::Truth:
        return truthOf(sideOf(node->a, valueAt, text).value);
    case Node::Compare:
        break;
    }
    bool fast = false;
    if (compareDateKeys(node, valueAt, &fast) || compareStoredCell(node, valueAt, &fast))
        return fast;
    const Side a = sideOf(node->a, valueAt, text);
    const Side b = sideOf(node->b, valueAt, text);
    const bool aNull = isNullValue(a.value);
    const bool bNull = isNullValue(b.value);
    if (aNull || bNull)
        return holdsWithNull(node->op, aNull && bNull);
    return holds(node->op, compareSides(a, b));
}

} // namespace

FilterExpression::FilterExpression() = default;
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression &&) noexcept = default;
FilterExpression &FilterExpression::operator=(FilterExpression &&) noexcept = default;

FilterExpression FilterExpression::parse(const QString &text)
{
    FilterExpression result;
    result.m_text = text;
    if (text.trimmed().isEmpty())
        return result;
    result.m_root = std::make_unique<Node>();
    result.m_root->expr = FilterParser::parse(text);
    return result;
}

bool FilterExpression::isEmpty() const
{
    return !m_root;
}

QStringList FilterExpression::fieldNames() const
{
    QStringList names;
    if (m_root)
        collectFields(m_root->expr.get(), names);
    return names;
}

void FilterExpression::bind(const std::function<int(const QString &)> &indexOf)
{
    if (m_root)
        bindNode(m_root->expr.get(), indexOf, m_text);
}

bool FilterExpression::matches(const std::function<QVariant(int)> &valueAt) const
{
    Reader reader;
    reader.valueAt = &valueAt;
    return !m_root || evaluate(m_root->expr.get(), reader, m_text);
}

bool FilterExpression::matches(const RowStore &store, int row) const
{
    Reader reader;
    reader.store = &store;
    reader.row = row;
    return !m_root || evaluate(m_root->expr.get(), reader, m_text);
}
