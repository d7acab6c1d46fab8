/*
 * Splits SQL text into code, quoted text, quoted names, comments, dollar-quoted bodies and ":name"
 * parameters in one left-to-right pass, and builds every other operation here on that token list:
 * rewriting placeholders, blanking text and comments, checking for blank input, and splitting at
 * ";" or at "GO" lines. Because each helper reads tokens(), a ";", ":x" or "GO" inside quotes or a
 * comment is never taken for code. Tokens hold offsets into the scanned text, so they must be
 * applied to that same text.
 */
#include "sql/sqlscanner.h"

#include <QRegularExpression>
#include <QSet>

namespace {

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

/// End (one past) of a quoted piece opened at \a i with \a close as its closing
/// character; a doubled closing character stays inside.
int quotedEnd(QStringView s, int i, QChar close)
{
    // Scanning starts after the opener; a doubled closer such as the '' in 'it''s' is stepped over
    // as a pair, and text that is never closed ends at the end of the input.
    int j = i + 1;
    while (j < s.size()) {
        if (s[j] == close) {
            if (j + 1 < s.size() && s[j + 1] == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return int(s.size());
}

/// Length of a "$tag$" opening at \a i (tag of letters and "_", possibly empty), 0 if none.
int dollarTagLength(QStringView s, int i)
{
    if (i > 0 && (isIdentChar(s[i - 1]) || s[i - 1] == QLatin1Char('$')))
        return 0; // part of a name such as a$b
    int j = i + 1;
    while (j < s.size() && (s[j].isLetter() || s[j] == QLatin1Char('_')))
        ++j;
    // The length counts both dollars: "$ab$" at 0 stops j at 3 and gives 4, "$$" gives 2, and a
    // tag with no closing "$" gives 0.
    return j < s.size() && s[j] == QLatin1Char('$') ? j - i + 1 : 0;
}

} // namespace

QVector<SqlScanner::Token> SqlScanner::tokens(QStringView s)
{
    QVector<Token> out;
    const int n = int(s.size());
    // Drops empty pieces and merges consecutive Code pieces, so each run of plain code becomes one
    // token even though it is pushed one character at a time.
    auto push = [&out](Kind kind, int start, int end) {
        if (end <= start)
            return;
        if (kind == Kind::Code && !out.isEmpty() && out.last().kind == Kind::Code) {
            out.last().length += end - start;
            return;
        }
        out.append({kind, start, end - start});
    };
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        // Past the end, next is a null QChar, so the two-character checks below fail on the last
        // character.
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (c == QLatin1Char('\'')) {
            const int end = quotedEnd(s, i, c);
            push(Kind::Text, i, end);
            i = end;
        } else if (c == QLatin1Char('"')) {
            const int end = quotedEnd(s, i, c);
            push(Kind::Name, i, end);
            i = end;
        } else if (c == QLatin1Char('[')) {
            const int end = quotedEnd(s, i, QLatin1Char(']'));
            push(Kind::Name, i, end);
            i = end;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            int end = int(s.indexOf(QLatin1Char('\n'), i));
            if (end < 0)
                end = n;
            push(Kind::Comment, i, end);
            i = end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int close = int(s.indexOf(QLatin1String("*/"), i + 2));
            const int end = close < 0 ? n : close + 2;
            push(Kind::Comment, i, end);
            i = end;
        } else if (c == QLatin1Char('$') && dollarTagLength(s, i) > 0) {
            const int tagLength = dollarTagLength(s, i);
            const QStringView tag = s.mid(i, tagLength);
            // The body ends just after the next occurrence of the same tag: in "$f$ x $f$" the tag
            // has length 3, the close is found at 6 and the end is 9.
            const int close = int(s.indexOf(tag, i + tagLength));
            const int end = close < 0 ? n : close + tagLength;
            push(Kind::DollarBody, i, end);
            i = end;
        } else if (c == QLatin1Char(':') && next == QLatin1Char(':')) {
            // Taking "::" as a pair keeps its second ":" from starting a parameter in "x::int".
            push(Kind::Code, i, i + 2); // a PostgreSQL cast
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isIdentChar(next) && (i == 0 || !isIdentChar(s[i - 1]))) {
            int end = i + 1;
            while (end < n && isIdentChar(s[end]))
                ++end;
            push(Kind::Parameter, i, end);
            i = end;
        } else {
            push(Kind::Code, i, i + 1);
            ++i;
        }
    }
    return out;
}

QString SqlScanner::toPositional(const QString &sql, QStringList *names, bool dropOwner)
{
    QString out;
    out.reserve(sql.size());
    const QStringView s(sql);
    const QVector<Token> pieces = tokens(s);
    for (const Token &t : pieces) {
        if (t.kind == Kind::Parameter) {
            if (names)
                names->append(sql.mid(t.start + 1, t.length - 1));
            out += QLatin1Char('?');
            continue;
        }
        if (t.kind != Kind::Code || !dropOwner) {
            out += s.mid(t.start, t.length);
            continue;
        }
        const int end = t.start + t.length;
        for (int i = t.start; i < end; ++i) {
            // "dbo." is dropped only at the start of a word and only when a name, "\"" or "["
            // follows; "i += 3" plus the loop's "++i" skips all four characters, so "dbo.[t]"
            // becomes "[t]".
            const bool owner = (s[i] == QLatin1Char('d') || s[i] == QLatin1Char('D'))
                && (i == 0 || !isIdentChar(s[i - 1])) && i + 4 < s.size()
                && s.mid(i, 4).compare(QLatin1String("dbo."), Qt::CaseInsensitive) == 0
                && (isIdentChar(s[i + 4]) || s[i + 4] == QLatin1Char('"') || s[i + 4] == QLatin1Char('['));
            if (owner)
                i += 3;
            else
                out += s[i];
        }
    }
    return out;
}

QStringList SqlScanner::parameterNames(const QString &sql)
{
    QStringList all;
    toPositional(sql, &all);
    QStringList out;
    QSet<QString> seen;
    for (const QString &name : std::as_const(all)) {
        // Names are compared in lower case, so ":Id" and ":id" count once and the spelling seen
        // first is kept.
        if (!seen.contains(name.toLower())) {
            seen.insert(name.toLower());
            out << name;
        }
    }
    return out;
}

QString SqlScanner::withoutTextAndComments(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    const QStringView s(sql);
    const QVector<Token> pieces = tokens(s);
    for (const Token &t : pieces) {
        // The output's offsets no longer match the input, since text of any length shrinks to ''.
        if (t.kind == Kind::Text)
            out += QLatin1String("''");
        else if (t.kind == Kind::Comment)
            out += QLatin1Char(' ');
        else
            out += s.mid(t.start, t.length);
    }
    return out;
}

bool SqlScanner::isBlank(QStringView sql)
{
    const QVector<Token> pieces = tokens(sql);
    for (const Token &t : pieces) {
        // Code made only of whitespace counts as blank, and so does a comment that is never
        // closed.
        if (t.kind != Kind::Comment && !sql.mid(t.start, t.length).trimmed().isEmpty())
            return false;
    }
    return true;
}

QStringList SqlScanner::statements(const QString &sql)
{
    QStringList out;
    const QStringView s(sql);
    const auto add = [&](int from, int to) {
        const QStringView piece = s.mid(from, to - from);
        if (!isBlank(piece))
            out << piece.trimmed().toString();
    };
    int from = 0;
    const QVector<Token> pieces = tokens(s);
    for (const Token &t : pieces) {
        // Only a ";" in a Code token splits; a ";" inside text, names or a dollar body is skipped
        // with its token.
        if (t.kind != Kind::Code)
            continue;
        for (int i = t.start; i < t.start + t.length; ++i) {
            if (s[i] == QLatin1Char(';')) {
                add(from, i);
                from = i + 1;
            }
        }
    }
    add(from, int(s.size()));
    return out;
}

QStringList SqlScanner::batches(const QString &sql)
{
    static const QRegularExpression go(QStringLiteral("^[ \\t\\r]*GO[ \\t\\r]*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QStringView s(sql);
    // Lines that start inside a comment, quoted text or a body cannot split.
    QVector<bool> inCode(s.size() + 1, true);
    const QVector<Token> pieces = tokens(s);
    for (const Token &t : pieces) {
        if (t.kind != Kind::Code && t.kind != Kind::Parameter) {
            // Starting one past the token's first character leaves the opener's own position in
            // code, so a line starting at an opening quote is still read as code.
            for (int i = t.start + 1; i < t.start + t.length; ++i)
                inCode[i] = false;
        }
    }
    QStringList out;
    const auto add = [&](int from, int to) {
        const QStringView piece = s.mid(from, qMax(0, to - from));
        if (!isBlank(piece))
            out << piece.trimmed().toString();
    };
    int from = 0;
    int line = 0;
    // Running to "line <= size" also checks the line after a final newline; "from = end + 1" may
    // then pass the end, and qMax in add keeps the piece length from going negative.
    while (line <= s.size()) {
        int end = int(s.indexOf(QLatin1Char('\n'), line));
        if (end < 0)
            end = int(s.size());
        if (inCode[line] && go.match(s.mid(line, end - line).toString()).hasMatch()) {
            add(from, line);
            from = end + 1;
        }
        line = end + 1;
    }
    add(from, int(s.size()));
    return out;
}
