/*
 * Turns formula text into a tree of FormulaTree nodes in two passes. The constructor first splits
 * the whole text into tokens, always ending with an End token. A recursive-descent parser then
 * reads them, one method per precedence level: expression (+ −) calls term (× ÷), which calls
 * unary (sign), which calls primary (number, field, parentheses, function). Any error throws
 * DbError::refused with a message naming the 1-based character position and the text found there.
 * The parser keeps only its cursor and nesting depth, and parse builds a new one for each call.
 */
#include "formula/formulaparser.h"

#include "core/dberror.h"

using namespace FormulaTree;

namespace {

struct Token
{
    enum Type { End, Number, Name, LParen, RParen, Comma, Dot, Plus, Minus, Times, Divide, Compare } type = End;
    // Only meaningful for a Compare token; every other type leaves the default.
    QString text;   ///< as written (a bracketed name without its brackets)
    qsizetype position = 0;
    FormulaTree::Compare compare = FormulaTree::Compare::Eq;
};

class Parser
{
public:
    // Tokenizing happens up front, so an unknown character anywhere is reported before any grammar
    // error earlier in the text.
    explicit Parser(const QString &text) : m_text(text) { tokenize(); }

    NodePtr formula()
    {
        // Text that is empty or only blanks tokenizes to the End token alone.
        if (peek().type == Token::End)
            throw DbError::refused(QStringLiteral("計算公式是空的。"));
        NodePtr root = expression();
        // Catches leftovers the grammar cannot join, e.g. "2x" reads as Number "2" then Name "x"
        // and fails at the x.
        if (peek().type != Token::End)
            fail(peek(), QStringLiteral("這裡應為運算子（+ − × ÷）或公式的結尾。"));
        return root;
    }

private:
    // ---- Errors --------------------------------------------------------------

    [[noreturn]] void fail(const Token &at, const QString &reason) const
    {
        constexpr int Shown = 120;
        // The formula is cut to 120 characters, and the found text below to 40, so a pasted wall
        // of text keeps the message readable.
        const QString shown = m_text.size() > Shown ? m_text.left(Shown) + QStringLiteral("…") : m_text;
        // The End token sits one past the last character, so a position would point at nothing;
        // the message says "at the end" instead.
        if (at.type == Token::End)
            throw DbError::refused(QStringLiteral("計算公式「%1」在結尾處有誤：%2").arg(shown, reason));
        const QString found = at.text.size() > 40 ? at.text.left(40) + QStringLiteral("…") : at.text;
        // Positions count UTF-16 units from one: in "a + $" the $ has index 4 and is reported as
        // character 5.
        throw DbError::refused(QStringLiteral("計算公式「%1」第 %2 個字元「%3」有誤：%4")
                                   .arg(shown, QString::number(at.position + 1), found, reason));
    }

    [[noreturn]] void failAt(qsizetype position, qsizetype length, const QString &reason) const
    {
        // A Name token is built only so that fail quotes the text at the position; at least one
        // character is taken so the quote is never empty.
        Token t;
        t.type = Token::Name;
        t.position = position;
        t.text = m_text.mid(position, qMax<qsizetype>(1, length));
        fail(t, reason);
    }

    // ---- Tokens ----------------------------------------------------------------

    static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    void tokenize()
    {
        const QString &s = m_text;
        const qsizetype n = s.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = s.at(i);
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.position = i;
            const ushort u = c.unicode();
            auto single = [&](Token::Type type) {
                t.type = type;
                t.text = c;
                ++i;
            };
            // Full-width forms as a Chinese input method types them count as their ASCII forms.
            if (c.digitValue() >= 0 || (c == QLatin1Char('.') && i + 1 < n && s.at(i + 1).digitValue() >= 0)) {
                qsizetype j = i;
                bool point = false;
                // Only the first point joins the number: "1.2.3" gives "1.2" and then ".3", and
                // formula() then fails at the second number.
                while (j < n && (s.at(j).digitValue() >= 0 || (s.at(j) == QLatin1Char('.') && !point))) {
                    point = point || s.at(j) == QLatin1Char('.');
                    ++j;
                }
                t.type = Token::Number;
                t.text = s.mid(i, j - i);
                i = j;
            } else if (c == QLatin1Char('[')) {
                // Brackets do not nest; the name runs to the first ']' and may hold blanks and
                // operators, with the blanks at its ends trimmed.
                const qsizetype close = s.indexOf(QLatin1Char(']'), i + 1);
                if (close < 0)
                    failAt(i, 1, QStringLiteral("名稱缺少結尾的「]」。"));
                t.type = Token::Name;
                t.text = s.mid(i + 1, close - i - 1).trimmed();
                if (t.text.isEmpty())
                    failAt(i, close - i + 1, QStringLiteral("「[]」中缺少名稱。"));
                i = close + 1;
            } else if (isNameChar(c)) {
                qsizetype j = i;
                while (j < n && isNameChar(s.at(j)))
                    ++j;
                t.type = Token::Name;
                t.text = s.mid(i, j - i);
                i = j;
            } else if (c == QLatin1Char('(') || u == 0xFF08) {
                single(Token::LParen);
            } else if (c == QLatin1Char(')') || u == 0xFF09) {
                single(Token::RParen);
            } else if (c == QLatin1Char(',') || u == 0xFF0C) {
                single(Token::Comma);
            } else if (c == QLatin1Char('.')) {
                single(Token::Dot);
            } else if (c == QLatin1Char('+') || u == 0xFF0B) {
                single(Token::Plus);
            } else if (c == QLatin1Char('-') || u == 0x2212 || u == 0xFF0D) {
                single(Token::Minus);
            } else if (c == QLatin1Char('*') || u == 0x00D7 || u == 0xFF0A) {
                single(Token::Times);
            } else if (c == QLatin1Char('/') || u == 0x00F7 || u == 0xFF0F) {
                single(Token::Divide);
            } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!')
                       || u == 0xFF1D || u == 0xFF1C || u == 0xFF1E) {
                // Full-width =, < and > are mapped to ASCII before the two-character forms are
                // matched against the next character.
                const QChar a = u == 0xFF1D ? QLatin1Char('=') : u == 0xFF1C ? QLatin1Char('<') : u == 0xFF1E ? QLatin1Char('>') : c;
                const QChar b = i + 1 < n ? s.at(i + 1) : QChar();
                t.type = Token::Compare;
                qsizetype length = 1;
                if (a == QLatin1Char('<') && b == QLatin1Char('>')) {
                    t.compare = Compare::Ne;
                    length = 2;
                } else if (a == QLatin1Char('!') && b == QLatin1Char('=')) {
                    t.compare = Compare::Ne;
                    length = 2;
                } else if ((a == QLatin1Char('<') || a == QLatin1Char('>')) && b == QLatin1Char('=')) {
                    t.compare = a == QLatin1Char('<') ? Compare::Le : Compare::Ge;
                    length = 2;
                } else if (a == QLatin1Char('<')) {
                    t.compare = Compare::Lt;
                } else if (a == QLatin1Char('>')) {
                    t.compare = Compare::Gt;
                } else if (a == QLatin1Char('=')) {
                    t.compare = Compare::Eq;
                    // Both "=" and "==" mean equality; "!" without "=" is refused with a hint to
                    // write "<>".
                    if (b == QLatin1Char('='))
                        length = 2; // "==" as many people write it
                } else {
                    failAt(i, 1, QStringLiteral("不認識的符號；不等於請寫「<>」。"));
                }
                t.text = s.mid(i, length);
                i += length;
            } else {
                failAt(i, 1, QStringLiteral("不認識的符號；可用數字、欄位名稱、+ − × ÷、括號、比較與 round、if、sum。"));
            }
            m_tokens.append(t);
        }
        Token end;
        end.position = n;
        m_tokens.append(end);
    }

    const Token &peek() const { return m_tokens.at(m_pos); }
    // The cursor never moves past the End token, so peek stays valid however many times the
    // grammar takes at the end.
    Token take() { return m_tokens.at(m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos); }
    Token expect(Token::Type type, const QString &what)
    {
        if (peek().type != type)
            fail(peek(), what);
        return take();
    }

    // ---- Grammar ----------------------------------------------------------------

    void enter()
    {
        // Each parenthesis, sign and function call adds a level; refusing past MaxNesting bounds
        // the recursion. No leave is needed after a throw because the parser is then discarded.
        if (++m_depth > MaxNesting)
            fail(peek(), QStringLiteral("公式的巢狀層次太深（括號、正負號與函數最多 %1 層）。").arg(MaxNesting));
    }
    void leave() { --m_depth; }

    NodePtr expression()
    {
        // A single term is returned as it is, so a chain node only appears when there are at least
        // two operands.
        NodePtr first = term();
        if (peek().type != Token::Plus && peek().type != Token::Minus)
            return first;
        auto chain = std::make_unique<Node>();
        chain->kind = Node::Kind::Terms;
        chain->operands.push_back(std::move(first));
        // minus[i] is the sign in front of operands[i + 1]: "a - b + c" gives operands [a, b, c]
        // and minus [true, false].
        while (peek().type == Token::Plus || peek().type == Token::Minus) {
            chain->minus.push_back(take().type == Token::Minus);
            chain->operands.push_back(term());
        }
        return chain;
    }

    NodePtr term()
    {
        NodePtr first = unary();
        if (peek().type != Token::Times && peek().type != Token::Divide)
            return first;
        auto chain = std::make_unique<Node>();
        chain->kind = Node::Kind::Factors;
        chain->operands.push_back(std::move(first));
        // Like Terms: divide[i] marks the operator before operands[i + 1], and evaluation runs
        // left to right.
        while (peek().type == Token::Times || peek().type == Token::Divide) {
            chain->divide.push_back(take().type == Token::Divide);
            chain->operands.push_back(unary());
        }
        return chain;
    }

    NodePtr unary()
    {
        if (peek().type != Token::Plus && peek().type != Token::Minus)
            return primary();
        // "+x" returns x itself, while "--x" nests two Negate nodes.
        const bool negate = take().type == Token::Minus;
        enter();
        NodePtr operand = unary();
        leave();
        if (!negate)
            return operand;
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Negate;
        node->operands.push_back(std::move(operand));
        return node;
    }

    NodePtr primary()
    {
        const Token &t = peek();
        switch (t.type) {
        case Token::Number: {
            const std::optional<FormulaDecimal> value = FormulaDecimal::fromText(t.text);
            // fromText refuses more than 36 digits, or a value that still needs more than eighteen
            // digits after its fraction digits are dropped.
            if (!value)
                fail(t, QStringLiteral("數字太長（最多 18 位有效數字）。"));
            // The token is consumed only after it is checked, so the error points at the number
            // itself.
            take();
            auto node = std::make_unique<Node>();
            node->kind = Node::Kind::Number;
            node->number = *value;
            return node;
        }
        case Token::LParen: {
            take();
            enter();
            NodePtr inner = expression();
            expect(Token::RParen, QStringLiteral("這裡應為「)」。"));
            leave();
            // Parentheses leave no node of their own; the grouping lives on only in the shape of
            // the tree.
            return inner;
        }
        case Token::Name: {
            const Token name = take();
            if (peek().type == Token::LParen)
                return function(name);
            // A Dot after a plain name is refused here because page.field is only read inside sum.
            if (peek().type == Token::Dot)
                fail(peek(), QStringLiteral("「明細頁.欄位」只能寫在 sum( ) 中。"));
            auto node = std::make_unique<Node>();
            node->kind = Node::Kind::Field;
            node->name = name.text;
            return node;
        }
        case Token::End:
            fail(t, QStringLiteral("公式不完整，這裡還缺少數字、欄位名稱或括號。"));
        default:
            fail(t, QStringLiteral("這裡應為數字、欄位名稱、函數或「(」。"));
        }
    }

    NodePtr function(const Token &name)
    {
        // Function names match in any case, and an unknown name fails at the name before its "("
        // is consumed.
        const QString f = name.text.toLower();
        if (f != QLatin1String("round") && f != QLatin1String("if") && f != QLatin1String("sum"))
            fail(name, QStringLiteral("不認識的函數；可用 round(數值, 位數)、if(條件, 值, 值)、sum(明細頁.欄位)。"));
        take(); // (
        enter();
        auto node = std::make_unique<Node>();
        if (f == QLatin1String("round")) {
            node->kind = Node::Kind::Round;
            node->operands.push_back(expression());
            expect(Token::Comma, QStringLiteral("round 需要兩個參數：round(數值, 位數)，這裡應為「,」。"));
            const Token digits = peek();
            // The digit count must be a literal, not an expression: "2.0" is refused because its
            // scale is 1, and a minus sign would arrive as its own token.
            const std::optional<FormulaDecimal> n =
                digits.type == Token::Number ? FormulaDecimal::fromText(digits.text) : std::nullopt;
            if (!n || n->scale() != 0 || n->mantissa() > FormulaDecimal::MaxScale)
                fail(digits, QStringLiteral("round 的位數應為 0 到 %1 的整數。").arg(FormulaDecimal::MaxScale));
            take();
            node->digits = int(n->mantissa());
        } else if (f == QLatin1String("if")) {
            node->kind = Node::Kind::If;
            auto condition = std::make_unique<Node>();
            condition->kind = Node::Kind::Condition;
            // expression() stops at a Compare token, since no level consumes one, so the
            // comparison can only stand at the top of if's first argument.
            condition->operands.push_back(expression());
            if (peek().type != Token::Compare)
                fail(peek(), QStringLiteral("if 的第一個參數應為比較（= <> < <= > >=）。"));
            condition->compare = take().compare;
            condition->operands.push_back(expression());
            node->operands.push_back(std::move(condition));
            expect(Token::Comma, QStringLiteral("if 需要三個參數：if(條件, 成立時的值, 不成立時的值)，這裡應為「,」。"));
            node->operands.push_back(expression());
            expect(Token::Comma, QStringLiteral("if 需要三個參數：if(條件, 成立時的值, 不成立時的值)，這裡應為「,」。"));
            node->operands.push_back(expression());
        } else {
            node->kind = Node::Kind::Sum;
            // Page and field are plain or bracketed names, e.g. sum([order lines].qty).
            node->page = expect(Token::Name, QStringLiteral("sum 的參數應為「明細頁.欄位」。")).text;
            expect(Token::Dot, QStringLiteral("sum 的參數應為「明細頁.欄位」，這裡應為「.」。"));
            node->name = expect(Token::Name, QStringLiteral("sum 的參數應為「明細頁.欄位」，這裡應為欄位名稱。")).text;
        }
        // All three functions share this closing parenthesis and the matching leave.
        expect(Token::RParen, QStringLiteral("這裡應為「)」。"));
        leave();
        return node;
    }

    QString m_text;
    QList<Token> m_tokens;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

} // namespace

NodePtr FormulaParser::parse(const QString &text)
{
    // The Parser is a temporary, so nothing carries over from one parse to the next.
    return Parser(text).formula();
}
