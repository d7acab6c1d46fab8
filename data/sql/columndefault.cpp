/*
 * Turns a column's default-value SQL text into a ColumnDefault (no value, a constant, today's date
 * or the current date and time), which value() then turns into a QVariant. parse() first peels off
 * parentheses around the whole text and PostgreSQL "::" casts, keeping the type of the last cast.
 * It then matches what is left against the current-date and current-time functions, null,
 * booleans, numbers and string literals. Text that matches none of them leaves the
 * default-constructed ColumnDefault.
 */
#include "sql/columndefault.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace {

/// Whether \a t is one pair of parentheses around the whole text.
bool wrapped(const QString &t)
{
    if (t.size() < 2 || t.front() != QLatin1Char('(') || t.back() != QLatin1Char(')'))
        return false;
    // Quotes toggle the flag, so a doubled quote inside a literal toggles twice and leaves it
    // unchanged.
    int depth = 0;
    bool quoted = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted)
            continue;
        // A ')' that brings depth back to zero before the last character means the first '('
        // closed early: "(a)+(b)" is not wrapped.
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0 && i < t.size() - 1)
            return false;
    }
    return depth == 0;
}

QString unwrapped(QString t)
{
    t = t.trimmed();
    // Repeats, so "((1))" becomes "1".
    while (wrapped(t))
        t = t.mid(1, t.size() - 2).trimmed();
    return t;
}

/// Position of the last "::" outside quotes and parentheses, -1 when none.
int lastCast(const QString &t)
{
    int depth = 0;
    bool quoted = false;
    int found = -1;
    // Stopping one short keeps t.at(i + 1) in range; found = i++ skips the second colon.
    for (int i = 0; i + 1 < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && c == QLatin1Char(':') && t.at(i + 1) == QLatin1Char(':'))
            found = i++;
    }
    return found;
}

/// The text of a whole string literal ('it''s', N'x'), or a null string when \a t is none.
QString literalText(const QString &t)
{
    QString body = t;
    if (body.startsWith(QLatin1Char('N'), Qt::CaseInsensitive) && body.size() > 1 && body.at(1) == QLatin1Char('\''))
        body = body.mid(1);
    if (body.size() < 2 || body.front() != QLatin1Char('\'') || body.back() != QLatin1Char('\''))
        return QString();
    const QString inner = body.mid(1, body.size() - 2);
    QString text(0, QChar()); // empty, not null: '' is a literal
    for (int i = 0; i < inner.size(); ++i) {
        // A single quote that is not doubled means the text is not one literal, for example
        // 'a'||'b'.
        if (inner.at(i) == QLatin1Char('\'')) {
            // Inside the quotes a quote only comes doubled.
            if (i + 1 >= inner.size() || inner.at(i + 1) != QLatin1Char('\''))
                return QString();
            ++i;
        }
        text += inner.at(i);
    }
    return text;
}

} // namespace

ColumnDefault ColumnDefault::parse(const QString &text)
{
    ColumnDefault d;
    QString t = unwrapped(text);
    // PostgreSQL's casts: the last one names the type the value becomes.
    QString castType;
    // The first cast found is the last in the text, so it names the final type. For
    // "'now'::text::date", castType becomes "date", then t becomes "'now'::text" and then "'now'".
    for (int at = lastCast(t); at >= 0; at = lastCast(t)) {
        if (castType.isEmpty())
            castType = t.mid(at + 2).trimmed().toLower();
        t = unwrapped(t.left(at));
    }
    const QString word = t.toLower();
    static const QStringList today{QStringLiteral("current_date")};
    static const QStringList now{QStringLiteral("current_timestamp"), QStringLiteral("now()"),
                                 QStringLiteral("getdate()"),         QStringLiteral("sysdatetime()"),
                                 QStringLiteral("localtimestamp"),    QStringLiteral("transaction_timestamp()"),
                                 QStringLiteral("statement_timestamp()"), QStringLiteral("clock_timestamp()")};
    const bool dateCast = castType == QLatin1String("date");
    if (today.contains(word)) {
        d.kind = Kind::Today;
    } else if (now.contains(word)) {
        // now()::date gives only the date.
        d.kind = dateCast ? Kind::Today : Kind::Now;
    } else if (word == QLatin1String("null") || word.isEmpty()) {
        d.kind = Kind::None;
    } else if (word == QLatin1String("true") || word == QLatin1String("false")) {
        d.kind = Kind::Constant;
        // constant holds a bool here.
        d.constant = word == QLatin1String("true");
    } else if (static const QRegularExpression number(
                   QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
               number.match(t).hasMatch()) {
        d.kind = Kind::Constant;
        // The number keeps its original spelling as text, such as "1.50".
        d.constant = t;
    } else if (const QString literal = literalText(t); !literal.isNull()) {
        const QString lower = literal.trimmed().toLower();
        // PostgreSQL's old spelling of the current date or time: 'now'::date.
        if ((lower == QLatin1String("now") || lower == QLatin1String("today")) && !castType.isEmpty()) {
            if (dateCast)
                d.kind = Kind::Today;
            else if (castType.startsWith(QLatin1String("timestamp")))
                d.kind = Kind::Now;
            else {
                d.kind = Kind::Constant;
                d.constant = literal;
            }
        } else {
            d.kind = Kind::Constant;
            d.constant = literal;
        }
    }
    return d;
}

QVariant ColumnDefault::value() const
{
    switch (kind) {
    case Kind::Constant:
        return constant;
    case Kind::Today:
        return QDate::currentDate();
    case Kind::Now:
        return QDateTime::currentDateTime();
    // Covers Kind::None: a null QVariant.
    default:
        return QVariant();
    }
}
