/*
 * Turns a pattern text into segments and segments into numbers. parseInto() scans the text once:
 * it gathers literal characters up to each brace field, checks the field and counts sequence
 * fields. parse() throws the message parseInto() returns, and refusal() returns it, so both apply
 * the same rules. format() writes each segment for a date and running number, and periodKey() uses
 * the finest date field to decide when the running number restarts.
 */
#include "catalog/numberpattern.h"

#include "core/dberror.h"

#include <QDate>

namespace {

/// Parses \a text into \a out; returns what is wrong, empty when nothing is.
QString parseInto(const QString &text, QVector<NumberPattern::Segment> &out)
{
    using Part = NumberPattern::Part;
    // Text made only of whitespace counts as empty.
    if (text.trimmed().isEmpty())
        return QStringLiteral("編號格式是空的。");
    QString literal;
    int sequences = 0;
    // Pending literal characters become a single Literal segment before each field and at the end.
    // For example, "SO-" before a field stays one segment.
    const auto flush = [&] {
        if (!literal.isEmpty())
            out.append({Part::Literal, literal, 0});
        literal.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Any "}" reached here lies outside a field, because the closing brace of each field is
        // skipped by i = close.
        if (c == QLatin1Char('}'))
            return QStringLiteral("編號格式「%1」第 %2 個字元的「}」沒有對應的「{」。").arg(text).arg(i + 1);
        if (c != QLatin1Char('{')) {
            literal += c;
            continue;
        }
        const int close = int(text.indexOf(QLatin1Char('}'), i + 1));
        if (close < 0)
            return QStringLiteral("編號格式「%1」第 %2 個字元的「{」沒有對應的「}」。").arg(text).arg(i + 1);
        const QString name = text.mid(i + 1, close - i - 1);
        // Example: in "{yy{MM}" the first "}" is at index 6, so the name is "yy{MM". It contains
        // "{", so the brace at character 1 is reported as unclosed.
        if (name.contains(QLatin1Char('{')))
            return QStringLiteral("編號格式「%1」第 %2 個字元的「{」沒有對應的「}」。").arg(text).arg(i + 1);
        flush();
        if (name == QLatin1String("yyyy")) {
            out.append({Part::Year4, QString(), 0});
        } else if (name == QLatin1String("yy")) {
            out.append({Part::Year2, QString(), 0});
        } else if (name == QLatin1String("MM")) {
            out.append({Part::Month, QString(), 0});
        } else if (name == QLatin1String("dd")) {
            out.append({Part::Day, QString(), 0});
        } else if (name.startsWith(QLatin1String("seq:"))) {
            bool ok = false;
            const QString digits = name.mid(4);
            const int width = digits.toInt(&ok);
            // Spaces around the digits are refused explicitly, and the width must lie between 1
            // and maxWidth.
            if (!ok || digits.trimmed() != digits || width < 1 || width > NumberPattern::maxWidth)
                return QStringLiteral("編號格式「%1」的 {%2}：流水號位數必須是 1 到 %3 的整數。")
                    .arg(text, name)
                    .arg(NumberPattern::maxWidth);
            // A second {seq:N} is refused even when its width is valid.
            if (++sequences > 1)
                return QStringLiteral("編號格式「%1」有多個 {seq:N}，只能有一個。").arg(text);
            out.append({Part::Sequence, QString(), width});
        } else {
            return QStringLiteral("編號格式「%1」有不認識的欄位 {%2}；可用 {yyyy}、{yy}、{MM}、{dd}、{seq:N}。")
                .arg(text, name);
        }
        // Parsing resumes after the closing brace, because the loop's ++i steps past it.
        i = close;
    }
    flush();
    if (sequences == 0)
        return QStringLiteral("編號格式「%1」沒有流水號 {seq:N}。").arg(text);
    return QString();
}

} // namespace

NumberPattern NumberPattern::parse(const QString &text)
{
    NumberPattern pattern;
    const QString wrong = parseInto(text, pattern.m_segments);
    if (!wrong.isEmpty())
        throw DbError::notAllowed(wrong);
    return pattern;
}

QString NumberPattern::refusal(const QString &text)
{
    QVector<Segment> segments;
    return parseInto(text, segments);
}

QString NumberPattern::format(const QDate &day, qint64 seq) const
{
    QString number;
    for (const Segment &s : m_segments) {
        switch (s.part) {
        case Part::Literal:
            number += s.text;
            break;
        case Part::Year4:
            number += QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0'));
            break;
        case Part::Year2:
            // Year2 keeps the last two digits, padded: 2026 gives "26" and 2005 gives "05".
            number += QStringLiteral("%1").arg(day.year() % 100, 2, 10, QLatin1Char('0'));
            break;
        case Part::Month:
            number += QStringLiteral("%1").arg(day.month(), 2, 10, QLatin1Char('0'));
            break;
        case Part::Day:
            number += QStringLiteral("%1").arg(day.day(), 2, 10, QLatin1Char('0'));
            break;
        case Part::Sequence:
            // The width is a minimum: seq 12345 with width 4 prints all five digits.
            number += QStringLiteral("%1").arg(seq, s.width, 10, QLatin1Char('0'));
            break;
        }
    }
    return number;
}

QString NumberPattern::periodKey(const QDate &day) const
{
    // Each date field raises the level and none lowers it, so the finest field present decides the
    // key.
    int smallest = 0; // 0 none, 1 year, 2 month, 3 day
    for (const Segment &s : m_segments) {
        if (s.part == Part::Year4 || s.part == Part::Year2)
            smallest = qMax(smallest, 1);
        else if (s.part == Part::Month)
            smallest = qMax(smallest, 2);
        else if (s.part == Part::Day)
            smallest = qMax(smallest, 3);
    }
    // Example: "SO{yy}{dd}" has a day field, so its key is the full yyyyMMdd date and the sequence
    // restarts every day.
    switch (smallest) {
    case 1:
        return day.toString(QStringLiteral("yyyy"));
    case 2:
        return day.toString(QStringLiteral("yyyyMM"));
    case 3:
        return day.toString(QStringLiteral("yyyyMMdd"));
    default:
        // Without a date field the key is always empty. take() then finds it equal to the stored
        // period every time, so the sequence never restarts.
        return QString();
    }
}
