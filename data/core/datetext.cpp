#include "core/datetext.h"

#include <QRegularExpression>

QDate DateText::parse(const QString &text)
{
    const QString t = text.trimmed();
    // Year, month and day with "-", "/" or "." between: four digits are a
    // Western year, one to three a Republic-of-China year.
    static const QRegularExpression separated(QStringLiteral("^(\\d{1,4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    QRegularExpressionMatch m = separated.match(t);
    int year = 0;
    if (m.hasMatch()) {
        year = m.captured(1).toInt();
        if (m.captured(1).size() < 4) {
            if (year < 1)
                return QDate();
            year += 1911;
        }
        return QDate(year, m.captured(3).toInt(), m.captured(4).toInt());
    }
    m = compact.match(t);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return QDate();
}

QString DateText::refusal()
{
    return QStringLiteral("日期請用 2026-12-13 或 2026/12/13");
}
