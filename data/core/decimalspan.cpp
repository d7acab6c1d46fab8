/*
 * Reads a decimal number's text as spans that point into the caller's bytes, so the buffer must
 * outlive the span. compare() then orders two such spans digit by digit, with no conversion to a
 * binary number.
 */
#include "core/decimalspan.h"

#include <algorithm>
#include <cstring>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool DecimalSpan::parse(const char *s, qsizetype n, DecimalSpan &out)
{
    qsizetype b = 0, e = n;
    // Any byte up to the blank, which includes control characters, is trimmed from both ends.
    while (b < e && quint8(s[b]) <= ' ')
        ++b;
    while (e > b && quint8(s[e - 1]) <= ' ')
        --e;
    if (b == e)
        return false;
    qsizetype i = b;
    out.negative = false;
    if (s[i] == '-' || s[i] == '+') {
        out.negative = s[i] == '-';
        ++i;
    }
    const qsizetype wholeStart = i;
    while (i < e && isDigit(s[i]))
        ++i;
    const qsizetype wholeEnd = i;
    qsizetype fracStart = i, fracEnd = i;
    if (i < e && s[i] == '.') {
        fracStart = ++i;
        while (i < e && isDigit(s[i]))
            ++i;
        fracEnd = i;
    }
    // Refuses trailing characters and a sign or "." without digits. "5." and ".5" pass.
    if (i != e || (wholeEnd == wholeStart && fracEnd == fracStart))
        return false;
    // Leading whole zeros and trailing fraction zeros are dropped, so "007.50" becomes whole "7"
    // and fraction "5", and the lengths can be compared directly.
    qsizetype ws = wholeStart;
    while (ws < wholeEnd && s[ws] == '0')
        ++ws;
    qsizetype fe = fracEnd;
    while (fe > fracStart && s[fe - 1] == '0')
        --fe;
    out.whole = s + ws;
    out.wholeLen = int(wholeEnd - ws);
    out.fraction = s + fracStart;
    out.fractionLen = int(fe - fracStart);
    return true;
}

int DecimalSpan::compare(const DecimalSpan &a, const DecimalSpan &b)
{
    // A zero marked negative counts as non-negative, so "-0" equals "0".
    const bool aNeg = a.negative && !a.isZero();
    const bool bNeg = b.negative && !b.isZero();
    if (aNeg != bNeg)
        return aNeg ? -1 : 1;
    int magnitude = 0;
    // With the leading zeros gone, the longer whole part is the larger, as in 12 against 9.
    if (a.wholeLen != b.wholeLen) {
        magnitude = a.wholeLen < b.wholeLen ? -1 : 1;
    } else {
        magnitude = std::memcmp(a.whole, b.whole, size_t(a.wholeLen));
        if (magnitude == 0) {
            const int common = std::min(a.fractionLen, b.fractionLen);
            magnitude = std::memcmp(a.fraction, b.fraction, size_t(common));
            if (magnitude == 0 && a.fractionLen != b.fractionLen)
                magnitude = a.fractionLen < b.fractionLen ? -1 : 1; // no trailing zeros: the longer is larger
        }
    }
    magnitude = magnitude < 0 ? -1 : (magnitude > 0 ? 1 : 0);
    // Magnitude order flips for negatives: -12 against -9 has magnitude 1 and returns -1.
    return aNeg ? -magnitude : magnitude;
}
