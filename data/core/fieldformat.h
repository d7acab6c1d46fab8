#pragma once

#include <QString>
#include <QVariant>

struct Field;

/// The one place where a field's value becomes text for a person to read.
///
/// Each use has its own mode because each reader wants something different
/// of the same value: a grid cell is read at a glance, an edit box's text is
/// written back and must give the same value again, and a copied or exported
/// cell goes to a spreadsheet. Every mode shows NULL as no text, dates as
/// yyyy-MM-dd (a date and time at midnight as its date), times of day to the
/// second on the 24-hour clock and floating-point numbers with up to fifteen
/// significant digits and never an exponent, so the grid, the edit box and the
/// clipboard agree where they can. A change to what a mode shows is made here,
/// for every window at once.
class FieldFormat
{
public:
    enum class Mode {
        /// A grid cell. Booleans have no text (the cell shows a check box);
        /// binary values show their size; decimals show their column's scale.
        Grid,
        /// An edit box. As the grid, but milliseconds are kept, so that writing
        /// the text back gives the value again, and booleans read True/False.
        Edit,
        /// A copied or exported cell: TRUE/FALSE as spreadsheets write them,
        /// no milliseconds, nothing for binary values, decimals as stored.
        Clipboard,
    };

    /// \a value of \a field as text in \a mode; NULL gives an empty text.
    static QString text(const Field &field, const QVariant &value, Mode mode);

    /// Decimal text \a decimal with at least \a scale digits after the point
    /// ("350000", 2 → "350000.00"). Digits beyond the scale are kept, never
    /// rounded away: a value that does not fit its column shows as it is
    /// stored. A \a scale of 0 or less (none, or unknown) or a text that is
    /// not plain decimal returns \a decimal unchanged.
    static QString padToScale(const QString &decimal, int scale);
    /// padToScale() on ASCII bytes, for the quick search that builds no
    /// QString per cell: writes the padded text of \a decimal (\a length
    /// bytes) into \a out and returns its length, or 0 when nothing is to be
    /// added or \a room is too small; \a out is then untouched.
    static int padToScale(const char *decimal, qsizetype length, int scale, char *out, qsizetype room);
};
