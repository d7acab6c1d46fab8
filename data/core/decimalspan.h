#pragma once

#include <QtGlobal>

/// A decimal number seen in place in UTF-8 or ASCII bytes (the row store's
/// text, a filter's number literal): sign, integer digits without leading
/// zeros, fraction digits without trailing zeros. Sorting and filtering on a
/// Decimal column read and compare money this way without a QString per row;
/// parse() accepts what FieldValues::parseDec() accepts and compare() orders
/// as FieldValues::compareDec() does.
struct DecimalSpan
{
    const char *whole = nullptr;
    const char *fraction = nullptr;
    int wholeLen = 0;
    int fractionLen = 0;
    bool negative = false;

    bool isZero() const { return wholeLen == 0 && fractionLen == 0; }

    /// Reads "[+-]digits[.digits]" with blanks around; false for anything else.
    static bool parse(const char *text, qsizetype length, DecimalSpan &out);
    /// By value: <0, 0 or >0. Zero has no sign.
    static int compare(const DecimalSpan &a, const DecimalSpan &b);
};
