#pragma once

#include <QDate>
#include <QString>

/// The one reading of a date as users in Taiwan type it, shared by the edit
/// box, the grid's cell editor and everything else that turns typed text into
/// a date field's value (coerceToFieldType()).
///
/// Taken: "2026-12-13" and "2026/12/13" (also with one-digit month or day),
/// "20261213", and the Republic-of-China year "115/12/13" or "115-12-13"
/// (year 115 is 2026: the ROC year plus 1911). A day that does not exist
/// ("2026-02-30") is refused rather than moved to the next month, so a slip of
/// the finger never becomes another date without a word.
class DateText
{
public:
    /// The date \a text names, or an invalid QDate when it names none.
    static QDate parse(const QString &text);
    /// 「日期請用 2026-12-13 或 2026/12/13」: what a refused date is told.
    static QString refusal();
};
