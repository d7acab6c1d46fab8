/*
 * Turns a filter text into a tree and tests rows against it. parse tokenizes the text, and Parser
 * builds nodes by recursive descent: binary And/Or nodes, Not nodes, Compare nodes and Truth
 * nodes. bind then resolves every field name to a column index through the caller's callback. It
 * must run before matches on any filter that names fields, or sideOf throws. matches pulls each
 * row's values through valueAt, and compareSides decides how two non-null values meet. A blank
 * text leaves no root, and such a filter matches every row.
 */
#include "filterexpression.h"

#include "dberror.h"
#include "fieldvalues.h"

#include <optional>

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

namespace {

// ---------------------------------------------------------------------------
// Text

/// Text without trailing blanks, the way char(n) padding is ignored by the server.
QStringView withoutTrailingBlanks(const QString &s)
{
    // Only the space character is dropped, not tabs or other blanks, so "ab  " becomes the view
    // "ab".
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return QStringView(s).left(n);
}

// The text is trimmed, then "true"/"false" are accepted in any case but "1"/"0" only exactly, so "
// TRUE " is true while "yes" gives nullopt and callers treat it as not meeting.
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
// Expression pieces

enum class Op { Eq, Ne, Lt, Le, Gt, Ge };

/// One side of a comparison. Literals remember what they were written as:
/// the text '5' and the number 5 meet a text column differently.
struct Operand
{
    enum Kind { Field, Null, Number, Text, Bool } kind = Null;
    QString name;      ///< field name as written (without brackets)
    int index = -1;    ///< bound column
    QVariant value;    ///< literal value: qlonglong, double, decimal text, QString or bool
    std::optional<Stamp> stamp; ///< a text literal that reads as a date
};

/// A value during evaluation with where it came from.
struct Side
{
    QVariant value;
    Operand::Kind kind;
    // Points into the tree the value came from, so a text literal's date, parsed once at parse
    // time, can be reused; a Side must not outlive its tree.
    const Operand *operand;
};

QString errorText(const QString &text, const QString &reason)
{
    return QStringLiteral("無法解析篩選條件「%1」：%2").arg(text, reason);
}

[[noreturn]] void fail(const QString &text, const QString &reason)
{
    // Marked noreturn so the parsing paths that call it need no value after it; callers catch the
    // DbError of kind Filter.
    throw DbError(errorText(text, reason), QString(), QString(), DbError::Kind::Filter);
}

/// Compares two non-null sides; nullopt when they do not meet.
std::optional<int> compareSides(const Side &a, const Side &b)
{
    // The checks run in a fixed order (dates, bools, text, numbers, byte arrays) and the first
    // that applies decides; reordering them would change results, for example text holding "1"
    // would compare as a number before it could meet a bool.
    const int ta = a.value.metaType().id();
    const int tb = b.value.metaType().id();
    const bool aText = ta == QMetaType::QString;
    const bool bText = tb == QMetaType::QString;

    // Dates against dates, or against text that reads as a date.
    if (isDateType(ta) || isDateType(tb)) {
        // Two date values compare by stamp alone; a date against anything but text does not meet.
        if (isDateType(ta) && isDateType(tb))
            return compareStamp(stampOf(a.value), stampOf(b.value));
        const Side &date = isDateType(ta) ? a : b;
        const Side &other = isDateType(ta) ? b : a;
        if (other.value.metaType().id() != QMetaType::QString)
            return std::nullopt;
        // A text literal reuses the stamp parsed when the filter was read; text from a field, or a
        // number literal kept as decimal text, is parsed here on each row.
        std::optional<Stamp> st = other.kind == Operand::Text && other.operand ? other.operand->stamp
                                                                               : parseStamp(other.value.toString());
        if (!st)
            return std::nullopt;
        const int c = compareStamp(stampOf(date.value), *st);
        // The sign is flipped when the date is on the right, so the result always orders a against
        // b: for '2024-01-01' < [d] with a later d, compareStamp gives 1 and this returns -1,
        // which makes Lt true.
        return isDateType(ta) ? c : -c;
    }

    // Bools against 'true'/'false' text.
    if ((ta == QMetaType::Bool && bText) || (tb == QMetaType::Bool && aText)) {
        // A number literal too long for qlonglong is held as text; it must not be read as
        // 'true'/'false' text, so it falls through to the number comparison.
        const bool textIsNumberLiteral = (aText && a.kind == Operand::Number) || (bText && b.kind == Operand::Number);
        if (!textIsNumberLiteral) {
            const std::optional<bool> fromText = boolFromText(aText ? textOf(a.value) : textOf(b.value));
            if (!fromText)
                return std::nullopt;
            // Both x and y come from the real bool side and the parsed text: [done] = 'false' with
            // done true gives 1 - 0 = 1, so Eq is false.
            const bool x = ta == QMetaType::Bool ? a.value.toBool() : *fromText;
            const bool y = tb == QMetaType::Bool ? b.value.toBool() : *fromText;
            return int(x) - int(y);
        }
    }

    // Text against text: by text, except two fields that both hold decimal
    // numbers (Decimal columns), which compare by value.
    if (aText && bText && a.kind != Operand::Number && b.kind != Operand::Number) {
        // Two fields holding text compare by value only when both convert through toNum; otherwise
        // they fall back to text.
        if (a.kind == Operand::Field && b.kind == Operand::Field) {
            Num na, nb;
            if (toNum(a.value, true, na) && toNum(b.value, true, nb))
                return compareNum(na, nb);
        }
        // Case and trailing spaces are ignored, so 'abc ' equals 'ABC'; QString's raw result is
        // narrowed to -1, 0 or 1.
        const int c = withoutTrailingBlanks(textOf(a.value)).compare(withoutTrailingBlanks(textOf(b.value)), Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

    // Numbers: decimal text counts when it meets a number.
    Num na, nb;
    // This branch handles number literals against decimal text from a field: "price = 12.5"
    // against "12.5000" converts both and compares equal.
    if (toNum(a.value, true, na) && toNum(b.value, true, nb))
        return compareNum(na, nb);

    // Two byte arrays compare byte by byte.
    if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray) {
        const QByteArray x = a.value.toByteArray(), y = b.value.toByteArray();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // No meeting: evaluate makes Ne true and every other operator false.
    return std::nullopt;
}

/// A value standing alone as a condition ("not done").
bool truthOf(const QVariant &v)
{
    if (isNullValue(v))
        return false;
    Num n;
    // Numeric values are true when not zero, checked in whichever form toNum produced (double,
    // integer or decimal).
    if (toNum(v, true, n))
        return n.type == Num::Double ? n.d != 0 : (n.type == Num::Int ? n.i != 0 : !n.dec.isZero());
    // A string is true only when it reads as 'true' or '1'; any other text, including unreadable
    // text, is false.
    if (v.metaType().id() == QMetaType::QString)
        return boolFromText(v.toString()).value_or(false);
    // Any other non-null value, such as a date, counts as true.
    return true;
}

// ---------------------------------------------------------------------------
// Tokens

struct Token
{
    // End is the sentinel that tokenize always appends last.
    enum Type { End, Word, Field, Number, Text, LParen, RParen, Oper, Minus } type = End;
    QString text;
    Op op = Op::Eq;
};

QList<Token> tokenize(const QString &text)
{
    QList<Token> tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // isLetterOrNumber accepts letters and digits of any script, so non-Latin field names form one
    // Word.
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            t.type = c == QLatin1Char('(') ? Token::LParen : Token::RParen;
            t.text = c;
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            // 'text' with '' for a quote; #date# as in the classic filters.
            const QChar quote = c;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text.at(i) == quote) {
                    if (quote == QLatin1Char('\'') && i + 1 < n && text.at(i + 1) == quote) {
                        t.text += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                t.text += text.at(i++);
            }
            if (!closed)
                fail(text, quote == QLatin1Char('\'') ? QStringLiteral("字串缺少結尾的單引號。")
                                                       : QStringLiteral("日期缺少結尾的「#」。"));
            // Both quoted forms become Text tokens; whether one is a date is decided later by
            // parseStamp.
            t.type = Token::Text;
        } else if (c == QLatin1Char('[')) {
            // A bracketed name runs to the first ']', so it may contain spaces and operators; it
            // is trimmed, and an empty name fails.
            const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                fail(text, QStringLiteral("欄位名稱缺少結尾的「]」。"));
            t.type = Token::Field;
            t.text = text.mid(i + 1, close - i - 1).trimmed();
            if (t.text.isEmpty())
                fail(text, QStringLiteral("「[]」中缺少欄位名稱。"));
            i = close + 1;
        } else if (isDigit(c) || (c == QLatin1Char('.') && i + 1 < n && isDigit(text.at(i + 1)))) {
            const qsizetype start = i;
            while (i < n && isDigit(text.at(i)))
                ++i;
            if (i < n && text.at(i) == QLatin1Char('.')) {
                ++i;
                while (i < n && isDigit(text.at(i)))
                    ++i;
            }
            // The exponent is consumed only when digits follow, optionally after a sign; in "1e"
            // the 'e' stays and the check below fails.
            if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
                qsizetype j = i + 1;
                if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
                    ++j;
                if (j < n && isDigit(text.at(j))) {
                    i = j;
                    while (i < n && isDigit(text.at(i)))
                        ++i;
                }
            }
            // A number directly followed by a word character fails instead of splitting; the
            // message quotes the text through that character, e.g. "12a" for "12abc".
            if (i < n && isWordChar(text.at(i)))
                fail(text, QStringLiteral("「%1」不是數字也不是欄位名稱。")
                               .arg(text.mid(start, i - start + 1)));
            t.type = Token::Number;
            t.text = text.mid(start, i - start);
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(text.at(i)))
                ++i;
            t.type = Token::Word;
            t.text = text.mid(start, i - start);
        } else if (c == QLatin1Char('-')) {
            t.type = Token::Minus;
            t.text = c;
            ++i;
        } else {
            // Accepted operators are =, ==, !=, <>, <, <=, > and >=; a '!' without '=' falls to
            // the unknown-character error.
            const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
            t.type = Token::Oper;
            if (c == QLatin1Char('=')) {
                t.op = Op::Eq;
                i += next == QLatin1Char('=') ? 2 : 1;
            } else if (c == QLatin1Char('!') && next == QLatin1Char('=')) {
                t.op = Op::Ne;
                i += 2;
            } else if (c == QLatin1Char('<')) {
                t.op = next == QLatin1Char('>') ? Op::Ne : (next == QLatin1Char('=') ? Op::Le : Op::Lt);
                i += (next == QLatin1Char('>') || next == QLatin1Char('=')) ? 2 : 1;
            } else if (c == QLatin1Char('>')) {
                t.op = next == QLatin1Char('=') ? Op::Ge : Op::Gt;
                i += next == QLatin1Char('=') ? 2 : 1;
            } else {
                fail(text, QStringLiteral("無法辨識的字元「%1」。").arg(c));
            }
        }
        tokens.append(t);
    }
    // The End sentinel lets peek, and the look-ahead after a Minus, read one token past any real
    // token without leaving the list.
    tokens.append(Token{});
    return tokens;
}

bool isKeyword(const Token &t, const char *word)
{
    return t.type == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// These words never name a field; a column with such a name must be written in brackets.
bool isReserved(const Token &t)
{
    return isKeyword(t, "and") || isKeyword(t, "or") || isKeyword(t, "not") || isKeyword(t, "true")
        || isKeyword(t, "false") || isKeyword(t, "null");
}

// ---------------------------------------------------------------------------
// The tree

/// One node: and/or/not over children, a comparison of two operands, or one
/// operand standing alone as a condition.
struct Expr
{
    // And/Or use both left and right, Not only left, and Compare and Truth use the operands a and
    // b instead of children.
    enum Type { And, Or, Not, Compare, Truth } type = Truth;
    Op op = Op::Eq;
    std::unique_ptr<Expr> left, right;
    Operand a, b;
};

using NodePtr = std::unique_ptr<Expr>;

} // namespace

// Wraps the tree so the header needs only a forward declaration of Node.
struct FilterExpression::Node
{
    NodePtr expr;
};

namespace {

/// Recursive descent over the tokens; each level of the grammar is one method.
class Parser
{
public:
    // The text is kept only to put into error messages.
    Parser(const QString &text, QList<Token> tokens) : m_text(text), m_tokens(std::move(tokens)) {}

    NodePtr parseAll()
    {
        // Anything left after a complete or-expression is an error; a stray ')' gets its own
        // message.
        NodePtr root = orExpr();
        if (peek().type != Token::End) {
            if (peek().type == Token::RParen)
                fail(m_text, QStringLiteral("多了右括號「)」。"));
            fail(m_text, QStringLiteral("「%1」出現在不該出現的位置。").arg(describe(peek())));
        }
        return root;
    }

private:
    const Token &peek() const { return m_tokens.at(m_pos); }
    const Token &take() { return m_tokens.at(m_pos++); }

    // Names a token for error messages: text and fields in their quoted forms, and any operator by
    // a generic phrase.
    static QString describe(const Token &t)
    {
        switch (t.type) {
        case Token::Text: return QLatin1Char('\'') + t.text + QLatin1Char('\'');
        case Token::Field: return QLatin1Char('[') + t.text + QLatin1Char(']');
        case Token::Oper: return QStringLiteral("比較符號");
        default: return t.text;
        }
    }

    NodePtr binary(Expr::Type type, NodePtr l, NodePtr r)
    {
        auto node = std::make_unique<Expr>();
        node->type = type;
        node->left = std::move(l);
        node->right = std::move(r);
        return node;
    }

    // Loops build left-leaning nodes: "a or b or c" becomes Or(Or(a,b),c); because its operands
    // come from andExpr, "and" binds tighter than "or".
    NodePtr orExpr()
    {
        NodePtr left = andExpr();
        while (isKeyword(peek(), "or")) {
            take();
            left = binary(Expr::Or, std::move(left), operandAfter(QStringLiteral("or"), [this] { return andExpr(); }));
        }
        return left;
    }

    NodePtr andExpr()
    {
        NodePtr left = notExpr();
        while (isKeyword(peek(), "and")) {
            take();
            left = binary(Expr::And, std::move(left), operandAfter(QStringLiteral("and"), [this] { return notExpr(); }));
        }
        return left;
    }

    template<typename F>
    NodePtr operandAfter(const QString &word, F next)
    {
        // Catches a dangling "and"/"or" before the end or a ')'; any other misplaced token is
        // reported by primary.
        if (peek().type == Token::End || peek().type == Token::RParen)
            fail(m_text, QStringLiteral("「%1」之後缺少條件。").arg(word));
        return next();
    }

    // "not" applies to the next not-expression, so "not a = 1 and b" negates only the comparison,
    // and "not not x" nests.
    NodePtr notExpr()
    {
        if (isKeyword(peek(), "not")) {
            take();
            if (peek().type == Token::End || peek().type == Token::RParen)
                fail(m_text, QStringLiteral("「not」之後缺少條件。"));
            auto node = std::make_unique<Expr>();
            node->type = Expr::Not;
            node->left = notExpr();
            return node;
        }
        return primary();
    }

    NodePtr primary()
    {
        // Parentheses recurse back into orExpr, so their depth is limited only by the stack.
        if (peek().type == Token::LParen) {
            take();
            if (peek().type == Token::RParen)
                fail(m_text, QStringLiteral("括號內缺少條件。"));
            NodePtr inner = orExpr();
            if (peek().type != Token::RParen)
                fail(m_text, QStringLiteral("缺少右括號「)」。"));
            take();
            return inner;
        }
        auto node = std::make_unique<Expr>();
        // No operand here: the message depends on what stands in the way (the end, an operator, or
        // another token).
        if (!operand(node->a)) {
            if (peek().type == Token::End)
                fail(m_text, QStringLiteral("缺少條件。"));
            if (peek().type == Token::Oper)
                fail(m_text, QStringLiteral("比較符號之前缺少欄位或值。"));
            fail(m_text, QStringLiteral("「%1」出現在不該出現的位置。").arg(describe(peek())));
        }
        // An operand with no operator after it becomes a Truth node tested by truthOf.
        if (peek().type != Token::Oper) {
            node->type = Expr::Truth;
            return node;
        }
        node->type = Expr::Compare;
        // Only one operator is read, so "a < b < c" leaves an operator behind and parseAll reports
        // it.
        node->op = take().op;
        if (!operand(node->b))
            fail(m_text, QStringLiteral("缺少比較值。"));
        return node;
    }

    /// Reads a field or literal into \a out; false (nothing consumed) when the next token is neither.
    bool operand(Operand &out)
    {
        const Token &t = peek();
        switch (t.type) {
        case Token::Field:
            out.kind = Operand::Field;
            out.name = t.text;
            take();
            return true;
        case Token::Word:
            // true/false become Bool literals and null the Null literal; and/or/not return false
            // so they are never taken as field names.
            if (isKeyword(t, "true") || isKeyword(t, "false")) {
                out.kind = Operand::Bool;
                out.value = isKeyword(t, "true");
            } else if (isKeyword(t, "null")) {
                out.kind = Operand::Null;
                out.value = QVariant();
            } else if (isReserved(t)) {
                return false;
            } else {
                out.kind = Operand::Field;
                out.name = t.text;
            }
            take();
            return true;
        case Token::Text:
            out.kind = Operand::Text;
            out.value = t.text;
            // The date reading is stored once here so each row's comparison need not parse the
            // literal again.
            out.stamp = parseStamp(t.text);
            take();
            return true;
        case Token::Number:
            number(take().text, false, out);
            return true;
        case Token::Minus:
            // A minus is an operand only before a number; m_pos + 1 is in range because the End
            // sentinel follows any Minus.
            if (m_tokens.at(m_pos + 1).type != Token::Number)
                return false;
            take();
            number(take().text, true, out);
            return true;
        default:
            return false;
        }
    }

    /// Integers stay integers, decimals stay exact text, exponents become doubles.
    static void number(const QString &digits, bool negative, Operand &out)
    {
        out.kind = Operand::Number;
        const QString text = negative ? QLatin1Char('-') + digits : digits;
        // Exponent forms become doubles; anything else tries qlonglong, and when that fails (a
        // decimal point or overflow) the exact text is kept: "-3" gives -3, "12.5" gives the text
        // "12.5".
        if (digits.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
            out.value = text.toDouble();
            return;
        }
        bool ok = false;
        const qlonglong i = text.toLongLong(&ok);
        out.value = ok ? QVariant(i) : QVariant(text);
    }

    QString m_text;
    QList<Token> m_tokens;
    int m_pos = 0;
};

// Walks depth-first and keeps the first spelling of each name, compared without regard to case.
void collectFields(const Expr *node, QStringList &names)
{
    if (!node)
        return;
    for (const Operand *o : {&node->a, &node->b}) {
        if (o->kind == Operand::Field && !names.contains(o->name, Qt::CaseInsensitive))
            names << o->name;
    }
    collectFields(node->left.get(), names);
    collectFields(node->right.get(), names);
}

// Throws at the first name the callback reports as negative.
void bindNode(Expr *node, const std::function<int(const QString &)> &indexOf, const QString &text)
{
    if (!node)
        return;
    for (Operand *o : {&node->a, &node->b}) {
        if (o->kind != Operand::Field)
            continue;
        o->index = indexOf(o->name);
        if (o->index < 0)
            throw DbError(QStringLiteral("篩選條件「%1」中的欄位「%2」不存在。").arg(text, o->name), QString(),
                          QString(), DbError::Kind::Filter);
    }
    bindNode(node->left.get(), indexOf, text);
    bindNode(node->right.get(), indexOf, text);
}

// An unbound field (index still -1) throws here, so a filter that names fields must be bound
// before matches.
Side sideOf(const Operand &o, const std::function<QVariant(int)> &valueAt, const QString &text)
{
    if (o.kind == Operand::Field) {
        if (o.index < 0)
            throw DbError(QStringLiteral("篩選條件「%1」的欄位「%2」尚未對應到資料欄。").arg(text, o.name), QString(),
                          QString(), DbError::Kind::Filter);
        return Side{valueAt(o.index), o.kind, &o};
    }
    return Side{o.value, o.kind, &o};
}

// And and Or short-circuit, so the right side is not read when the left decides.
bool evaluate(const Expr *node, const std::function<QVariant(int)> &valueAt, const QString &text)
{
    using Node = Expr;
    switch (node->type) {
    case Node::And:
        return evaluate(node->left.get(), valueAt, text) && evaluate(node->right.get(), valueAt, text);
    case Node::Or:
        return evaluate(node->left.get(), valueAt, text) || evaluate(node->right.get(), valueAt, text);
    case Node::Not:
        return !evaluate(node->left.get(), valueAt, text);
    case Node::Truth:
        return truthOf(sideOf(node->a, valueAt, text).value);
    case Node::Compare:
        break;
    }
    const Side a = sideOf(node->a, valueAt, text);
    const Side b = sideOf(node->b, valueAt, text);
    const bool aNull = isNullValue(a.value);
    const bool bNull = isNullValue(b.value);
    // NULL = NULL is true and NULL <> 5 is true; every ordering with NULL is false.
    if (aNull || bNull) {
        // NULL equals only NULL; ordering with NULL is never true.
        const bool bothNull = aNull && bNull;
        if (node->op == Op::Eq)
            return bothNull;
        if (node->op == Op::Ne)
            return !bothNull;
        return false;
    }
    const std::optional<int> c = compareSides(a, b);
    switch (node->op) {
    case Op::Eq: return c && *c == 0;
    // Values that do not meet count as unequal, so Ne is true for them.
    case Op::Ne: return !c || *c != 0;
    case Op::Lt: return c && *c < 0;
    case Op::Le: return c && *c <= 0;
    case Op::Gt: return c && *c > 0;
    case Op::Ge: return c && *c >= 0;
    }
    return false;
}

} // namespace

// Defined here, where Node is complete, so the unique_ptr to it can be destroyed and moved.
FilterExpression::FilterExpression() = default;
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression &&) noexcept = default;
FilterExpression &FilterExpression::operator=(FilterExpression &&) noexcept = default;

// Blank text returns an expression with no root; otherwise tokenize and parseAll throw DbError of
// kind Filter on bad text. m_text is kept for the messages of bind and matches.
FilterExpression FilterExpression::parse(const QString &text)
{
    FilterExpression result;
    result.m_text = text;
    if (text.trimmed().isEmpty())
        return result;
    Parser parser(text, tokenize(text));
    result.m_root = std::make_unique<Node>();
    result.m_root->expr = parser.parseAll();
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

// Binding does nothing without a root; with one, an unknown field throws DbError.
void FilterExpression::bind(const std::function<int(const QString &)> &indexOf)
{
    if (m_root)
        bindNode(m_root->expr.get(), indexOf, m_text);
}

// An empty filter matches every row.
bool FilterExpression::matches(const std::function<QVariant(int)> &valueAt) const
{
    return !m_root || evaluate(m_root->expr.get(), valueAt, m_text);
}
