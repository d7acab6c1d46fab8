#pragma once

#include <QString>
#include <QVector>

class QDate;

/// The shape of the numbers a series gives ("SO{yyyy}{MM}{seq:4}" gives
/// "SO2026120001"): literal text with fields in braces, {yyyy}, {yy}, {MM} and
/// {dd} for the document's date and exactly one {seq:N}, the running number
/// padded with zeros to N digits (it grows past N rather than wrap).
///
/// The date fields also say how long a period lasts: the running number starts
/// again at 1 when the period key (periodKey()) of the day differs from the
/// one the series last used. A day field makes the period a day, a month field
/// a month, a year field a year; a pattern without a date field never restarts.
/// The key always holds the whole date down to that part, so {MM} alone still
/// restarts every month, not only in another January.
class NumberPattern
{
public:
    enum class Part { Literal, Year4, Year2, Month, Day, Sequence };
    struct Segment
    {
        Part part = Part::Literal;
        QString text; ///< the literal text of a Literal
        int width = 0; ///< the digits of a Sequence
        bool operator==(const Segment &other) const
        {
            return part == other.part && text == other.text && width == other.width;
        }
    };

    /// The longest running number a pattern may ask for.
    static constexpr int maxWidth = 18;

    /// Reads \a text; throws DbError(NotAllowed) naming what is wrong and where.
    static NumberPattern parse(const QString &text);
    /// What is wrong with \a text, in words for the administrator; empty when
    /// it is a pattern.
    static QString refusal(const QString &text);

    const QVector<Segment> &segments() const { return m_segments; }
    /// The number for \a day and running number \a seq.
    QString format(const QDate &day, qint64 seq) const;
    /// The period \a day falls in: "2026", "202612" or "20261213" by the
    /// smallest date field of the pattern; empty without one.
    QString periodKey(const QDate &day) const;

private:
    QVector<Segment> m_segments;
};
