/*
 * Turns filter text into an Expr tree in two passes: tokenize() scans the text once into a token
 * list closed by an End token, then Parser walks that list by recursive descent, one method per
 * grammar level (or, and, not, primary, operand), building Expr nodes whose leaves are Operands.
 * Every error leaves through fail(), which throws, so no partial tree is ever returned. Parser
 * keeps a read position and a nesting depth; each "(" and "not" raises the depth through enter()
 * and lowers it when its node is done, capping it at MaxNesting.
 */
#include "filter/filterparser.h"

#include "core/dberror.h"

using namespace FieldValues;
using namespace FilterTree;

namespace {

QString errorText(const QString &text, const QString &reason)
{
    // A machine-made filter can run to pages; the start is enough to recognise it.
    constexpr int Shown = 120;
    // A 300-character filter is shown as its first 120 characters followed by "…".
    const QString shown = text.size() > Shown ? text.left(Shown) + QStringLiteral("…") : text;
    return QStringLiteral("無法解析篩選條件「%1」：%2").arg(shown, reason);
}

// Callers rely on this never returning: after a fail() call, a branch may leave its token or node
// unfinished.
[[noreturn]] void fail(const QString &text, const QString &reason)
{
    throw DbError::badFilter(errorText(text, reason));
}

// ---------------------------------------------------------------------------
// Tokens

struct Token
{
    // Only Oper tokens use op. Minus is kept apart from Oper because it is a sign that operand()
    // joins to a following number, not a comparison.
    enum Type { End, Word, Field, Number, Text, LParen, RParen, Oper, Minus } type = End;
    QString text;
    Op op = Op::Eq;
};

QList<Token> tokenize(const QString &text)
{
    QList<Token> tokens;
    // Blanks are skipped between tokens. The list always ends with an End token, so peek() and the
    // one-token lookahead in operand() can read past the last real token without a bounds check.
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Letters and digits of any script count, so a name such as 金額 or a$b forms one Word.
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
                    // Only single quotes double up as an escape: 'it''s' gives it's. Inside #...#
                    // the next "#" always closes.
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
            // Both quoted forms become plain Text tokens; operand() tries every Text as a date, so
            // #2024-01-01# and '2024-01-01' behave alike.
            t.type = Token::Text;
        } else if (c == QLatin1Char('[')) {
            // The first "]" closes the name, so a bracketed name may hold blanks or operator
            // characters but not "]". The name is trimmed, and an empty one fails.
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
            // An exponent counts only when digits follow the "e", with an optional sign. In "1e"
            // the index stays on the "e", which the word-character check below then rejects.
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
            // A number running straight into a word character, as in "12abc", is rejected rather
            // than split; the message quotes the text up to and including that character.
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
            // At the end of the text, next is a null QChar, which matches no second character.
            const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
            t.type = Token::Oper;
            if (c == QLatin1Char('=')) {
                t.op = Op::Eq;
                // "==" is read as "=".
                i += next == QLatin1Char('=') ? 2 : 1;
            } else if (c == QLatin1Char('!') && next == QLatin1Char('=')) {
                t.op = Op::Ne;
                i += 2;
            } else if (c == QLatin1Char('<')) {
                // "<>" gives Ne, "<=" Le and a lone "<" Lt. A "!" without "=" falls to the error
                // below.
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
    tokens.append(Token{});
    return tokens;
}

bool isKeyword(const Token &t, const char *word)
{
    return t.type == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// These words can never be bare field names; written in brackets, as [and], they can.
bool isReserved(const Token &t)
{
    return isKeyword(t, "and") || isKeyword(t, "or") || isKeyword(t, "not") || isKeyword(t, "true")
        || isKeyword(t, "false") || isKeyword(t, "null");
}

/// Recursive descent over the tokens; each level of the grammar is one method.
class Parser
{
public:
    Parser(const QString &text, QList<Token> tokens) : m_text(text), m_tokens(std::move(tokens)) {}

    NodePtr parseAll()
    {
        NodePtr root = orExpr();
        // Whatever is left after the full expression is an error; a stray ")", as in "a=1)", gets
        // its own message.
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

    static QString describe(const Token &t)
    {
        switch (t.type) {
        case Token::Text: return QLatin1Char('\'') + t.text + QLatin1Char('\'');
        case Token::Field: return QLatin1Char('[') + t.text + QLatin1Char(']');
        case Token::Oper: return QStringLiteral("比較符號");
        default: return t.text;
        }
    }

    /// "left or right or ...": one node with every operand as a child.
    NodePtr orExpr()
    {
        NodePtr first = andExpr();
        if (!isKeyword(peek(), "or"))
            return first;
        // A single operand is returned as it is. "a or b or c" becomes one Or node with three
        // children, so long chains add no depth and no recursion.
        auto node = std::make_unique<Expr>();
        node->type = Expr::Or;
        node->children.push_back(std::move(first));
        while (isKeyword(peek(), "or")) {
            take();
            // Catches "a or" and "(a or)" with a message naming the word, before andExpr() would
            // report something vaguer.
            expectOperandAfter(QStringLiteral("or"));
            node->children.push_back(andExpr());
        }
        return node;
    }

    NodePtr andExpr()
    {
        NodePtr first = notExpr();
        if (!isKeyword(peek(), "and"))
            return first;
        auto node = std::make_unique<Expr>();
        node->type = Expr::And;
        node->children.push_back(std::move(first));
        while (isKeyword(peek(), "and")) {
            take();
            expectOperandAfter(QStringLiteral("and"));
            node->children.push_back(notExpr());
        }
        return node;
    }

    void expectOperandAfter(const QString &word)
    {
        if (peek().type == Token::End || peek().type == Token::RParen)
            fail(m_text, QStringLiteral("「%1」之後缺少條件。").arg(word));
    }

    /// One level deeper; fails past MaxNesting, before the descent goes on.
    void enter()
    {
        // The depth rises before the descent, so the level past MaxNesting fails before any deeper
        // recursion happens.
        if (++m_depth > MaxNesting)
            fail(m_text, QStringLiteral("條件的巢狀層次太深（括號與 not 最多 %1 層）。").arg(MaxNesting));
    }

    /// "not not x": the nots are counted in a loop and stacked over the operand.
    NodePtr notExpr()
    {
        int nots = 0;
        // The nots are counted in a loop rather than by recursion; each one still takes a level
        // until it is wrapped below.
        while (isKeyword(peek(), "not")) {
            take();
            expectOperandAfter(QStringLiteral("not"));
            enter();
            ++nots;
        }
        NodePtr node = primary();
        for (; nots > 0; --nots) {
            auto wrapped = std::make_unique<Expr>();
            wrapped->type = Expr::Not;
            wrapped->children.push_back(std::move(node));
            node = std::move(wrapped);
            // Each wrapped not gives back the level it took in enter().
            --m_depth;
        }
        return node;
    }

    NodePtr primary()
    {
        if (peek().type == Token::LParen) {
            take();
            // Rejects "()".
            if (peek().type == Token::RParen)
                fail(m_text, QStringLiteral("括號內缺少條件。"));
            enter();
            NodePtr inner = orExpr();
            if (peek().type != Token::RParen)
                fail(m_text, QStringLiteral("缺少右括號「)」。"));
            take();
            --m_depth;
            // Parentheses make no node of their own; they only group and take a level while open.
            return inner;
        }
        auto node = std::make_unique<Expr>();
        if (!operand(node->a)) {
            if (peek().type == Token::End)
                fail(m_text, QStringLiteral("缺少條件。"));
            if (peek().type == Token::Oper)
                fail(m_text, QStringLiteral("比較符號之前缺少欄位或值。"));
            fail(m_text, QStringLiteral("「%1」出現在不該出現的位置。").arg(describe(peek())));
        }
        // An operand with no operator after it becomes a Truth node, as in "not done". Literals
        // count too, so "true" alone is a Truth node.
        if (peek().type != Token::Oper) {
            node->type = Expr::Truth;
            return node;
        }
        node->type = Expr::Compare;
        // Comparisons do not chain: in "a < b < c" the second operator is left over, and
        // parseAll() reports it.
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
            // Each text literal is tried as a date once, here. Evaluation then reuses stamp for
            // every row instead of parsing the text again.
            out.stamp = parseStamp(t.text);
            take();
            return true;
        case Token::Number:
            number(take().text, false, out);
            return true;
        case Token::Minus:
            // The End sentinel guarantees that the token after a Minus exists.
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
        // With an exponent the literal becomes a double and gets no decimalText: "1e3" gives
        // 1000.0.
        if (digits.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
            out.value = text.toDouble();
            return;
        }
        bool ok = false;
        // toLongLong() fails on a fraction or an overflow, and such literals stay exact text:
        // "12.50" stays "12.50". For integers, decimalText is rebuilt from the value, so "007"
        // gives 7 and "7".
        const qlonglong i = text.toLongLong(&ok);
        out.value = ok ? QVariant(i) : QVariant(text);
        out.decimalText = ok ? QByteArray::number(i) : text.toLatin1();
    }

    QString m_text;
    QList<Token> m_tokens;
    int m_pos = 0;
    int m_depth = 0; // open parentheses and nots around the current token
};

} // namespace

NodePtr FilterParser::parse(const QString &text)
{
    // Throws on the first error, from either the tokenizer or the parser.
    Parser parser(text, tokenize(text));
    return parser.parseAll();
}
