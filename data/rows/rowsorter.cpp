#include "rows/rowsorter.h"

#include "core/decimalspan.h"
#include "rows/rowstore.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr qint64 powersOfTen[] = {1LL,
                                  10LL,
                                  100LL,
                                  1000LL,
                                  10000LL,
                                  100000LL,
                                  1000000LL,
                                  10000000LL,
                                  100000000LL,
                                  1000000000LL,
                                  10000000000LL,
                                  100000000000LL,
                                  1000000000000LL,
                                  10000000000000LL,
                                  100000000000000LL,
                                  1000000000000000LL,
                                  10000000000000000LL,
                                  100000000000000000LL,
                                  1000000000000000000LL};
constexpr int maxDigits = 18; // every 18-digit number fits in 63 bits

/// One sort key column read out of the store, by position in the rows being sorted.
struct KeyColumn
{
    enum Kind { Integer, Double, Text, Bytes, Decimal };
    /// Classes order before values: nulls, then values; in a decimal column
    /// text that is no number comes after the numbers, as it does in the filter's order.
    enum Class : quint8 { Null, Value, NotANumber };

    Kind kind = Integer;
    bool descending = false;
    bool anyNotANumber = false;
    std::vector<quint8> classes;
    std::vector<qint64> integers;
    std::vector<double> doubles;
    std::vector<QByteArrayView> texts;
    std::unique_ptr<char[]> textBytes; ///< what texts point into, once compactTexts() has run
    std::vector<DecimalSpan> decimals;

    int compare(int a, int b) const
    {
        int c;
        if (classes[size_t(a)] != classes[size_t(b)]) {
            c = classes[size_t(a)] < classes[size_t(b)] ? -1 : 1;
        } else if (classes[size_t(a)] == Null) {
            return 0;
        } else if (classes[size_t(a)] == NotANumber) {
            const QByteArrayView x = texts[size_t(a)], y = texts[size_t(b)];
            c = RowSorter::compareUtf8(x.data(), x.size(), y.data(), y.size());
        } else if (kind == Integer) {
            const qint64 x = integers[size_t(a)], y = integers[size_t(b)];
            c = x < y ? -1 : (x > y ? 1 : 0);
        } else if (kind == Double) {
            const double x = doubles[size_t(a)], y = doubles[size_t(b)];
            c = x < y ? -1 : (x > y ? 1 : 0);
        } else if (kind == Decimal) {
            c = DecimalSpan::compare(decimals[size_t(a)], decimals[size_t(b)]);
        } else if (kind == Text) {
            const QByteArrayView x = texts[size_t(a)], y = texts[size_t(b)];
            c = RowSorter::compareUtf8(x.data(), x.size(), y.data(), y.size());
        } else {
            const QByteArrayView x = texts[size_t(a)], y = texts[size_t(b)];
            c = std::memcmp(x.data(), y.data(), size_t(std::min(x.size(), y.size())));
            if (c == 0)
                c = x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
            c = c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return descending ? -c : c;
    }
};

void readDecimals(KeyColumn &k, const std::vector<int> &ids, const RowStore &store, int column)
{
    const size_t n = ids.size();
    k.decimals.resize(n);
    k.texts.resize(n);
    int scale = 0;
    bool fits = true;
    for (size_t i = 0; i < n; ++i) {
        if (k.classes[i] == KeyColumn::Null)
            continue;
        const QByteArrayView bytes = store.bytesAt(ids[i], column);
        if (!DecimalSpan::parse(bytes.data(), bytes.size(), k.decimals[i])) {
            k.classes[i] = KeyColumn::NotANumber;
            k.anyNotANumber = true;
            k.texts[i] = bytes;
            continue;
        }
        scale = std::max(scale, k.decimals[i].fractionLen);
        fits = fits && k.decimals[i].wholeLen + k.decimals[i].fractionLen <= maxDigits;
    }
    for (size_t i = 0; fits && i < n; ++i)
        fits = k.classes[i] != KeyColumn::Value || k.decimals[i].wholeLen + scale <= maxDigits;
    if (!fits)
        return; // compared digit by digit
    // Every number fits as an integer count of 10^-scale: compare those.
    k.kind = KeyColumn::Integer;
    k.integers.resize(n);
    for (size_t i = 0; i < n; ++i) {
        if (k.classes[i] != KeyColumn::Value)
            continue;
        const DecimalSpan &d = k.decimals[i];
        qint64 v = 0;
        for (int j = 0; j < d.wholeLen; ++j)
            v = v * 10 + (d.whole[j] - '0');
        for (int j = 0; j < d.fractionLen; ++j)
            v = v * 10 + (d.fraction[j] - '0');
        v *= powersOfTen[scale - d.fractionLen];
        k.integers[i] = d.negative ? -v : v;
    }
    std::vector<DecimalSpan>().swap(k.decimals);
}

/// Copies the key's text side by side in the order of the rows being sorted:
/// the arena holds every text column of a row together, and a comparison
/// that has to reach past the arena's caches costs more than the copy.
void compactTexts(KeyColumn &k)
{
    size_t total = 0;
    for (const QByteArrayView &t : k.texts)
        total += size_t(t.size());
    k.textBytes.reset(new char[total ? total : 1]);
    char *out = k.textBytes.get();
    for (QByteArrayView &t : k.texts) {
        if (t.isEmpty())
            continue;
        std::memcpy(out, t.data(), size_t(t.size()));
        t = QByteArrayView(out, t.size());
        out += t.size();
    }
}

KeyColumn readKey(const RowSorter::Key &key, const std::vector<int> &ids, const RowStore &store)
{
    KeyColumn k;
    k.descending = key.descending;
    const size_t n = ids.size();
    k.classes.resize(n);
    for (size_t i = 0; i < n; ++i)
        k.classes[i] = store.isNull(ids[i], key.column) ? KeyColumn::Null : KeyColumn::Value;
    switch (store.columnType(key.column)) {
    case FieldType::Integer:
    case FieldType::Boolean:
    case FieldType::Date:
    case FieldType::DateTime:
        k.kind = KeyColumn::Integer;
        k.integers.resize(n);
        for (size_t i = 0; i < n; ++i) {
            if (k.classes[i] != KeyColumn::Null)
                k.integers[i] = store.integerKey(ids[i], key.column);
        }
        break;
    case FieldType::Float:
        k.kind = KeyColumn::Double;
        k.doubles.resize(n);
        for (size_t i = 0; i < n; ++i) {
            if (k.classes[i] != KeyColumn::Null)
                k.doubles[i] = store.doubleAt(ids[i], key.column);
        }
        break;
    case FieldType::Decimal:
        k.kind = KeyColumn::Decimal;
        readDecimals(k, ids, store, key.column);
        break;
    case FieldType::String:
    case FieldType::Binary:
        k.kind = store.columnType(key.column) == FieldType::String ? KeyColumn::Text : KeyColumn::Bytes;
        k.texts.resize(n);
        for (size_t i = 0; i < n; ++i) {
            if (k.classes[i] != KeyColumn::Null)
                k.texts[i] = store.bytesAt(ids[i], key.column);
        }
        compactTexts(k);
        break;
    }
    return k;
}

} // namespace

int RowSorter::compareUtf8(const char *a, qsizetype aLen, const char *b, qsizetype bLen)
{
    const qsizetype n = std::min(aLen, bLen);
    qsizetype i = 0;
    // Eight bytes at a time to the first difference: most keys share a prefix.
    while (i + 8 <= n) {
        quint64 x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            break;
        i += 8;
    }
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n)
        return aLen < bLen ? -1 : (aLen > bLen ? 1 : 0);
    const quint8 x = quint8(a[i]), y = quint8(b[i]);
    // UTF-8 bytes order as code points. UTF-16 differs in one place: a
    // character above U+FFFF is a surrogate pair (0xD800..) and so comes
    // before U+E000..U+FFFF. Only a difference in the lead byte can meet that
    // case; bytes after a shared lead belong to characters of one length.
    const bool aAstral = x >= 0xF0, bAstral = y >= 0xF0;
    if (aAstral != bAstral && (aAstral ? (y == 0xEE || y == 0xEF) : (x == 0xEE || x == 0xEF)))
        return aAstral ? -1 : 1;
    return x < y ? -1 : 1;
}

void RowSorter::sort(QVector<int> &rows, const RowStore &store, const QVector<Key> &keys)
{
    if (keys.isEmpty() || rows.size() < 2)
        return;
    const std::vector<int> ids(rows.cbegin(), rows.cend());
    std::vector<KeyColumn> columns;
    columns.reserve(size_t(keys.size()));
    for (const Key &key : keys)
        columns.push_back(readKey(key, ids, store));

    std::vector<int> order(ids.size());
    std::iota(order.begin(), order.end(), 0);
    const KeyColumn &first = columns.front();
    if (columns.size() == 1 && first.kind == KeyColumn::Integer && !first.anyNotANumber) {
        // One integer key: sort (key, position) pairs, which keeps equal keys in
        // their order without a stable sort and compares without indirection.
        std::vector<std::pair<qint64, int>> values;
        std::vector<int> nulls;
        values.reserve(ids.size());
        for (int i = 0; i < int(ids.size()); ++i) {
            if (first.classes[size_t(i)] == KeyColumn::Null)
                nulls.push_back(i);
            else
                values.emplace_back(first.integers[size_t(i)], i);
        }
        if (first.descending)
            std::sort(values.begin(), values.end(), [](const auto &x, const auto &y) {
                return x.first > y.first || (x.first == y.first && x.second < y.second);
            });
        else
            std::sort(values.begin(), values.end());
        // Nulls first ascending, last descending, each in their order.
        auto out = order.begin();
        if (!first.descending)
            out = std::copy(nulls.cbegin(), nulls.cend(), out);
        for (const auto &v : values)
            *out++ = v.second;
        if (first.descending)
            std::copy(nulls.cbegin(), nulls.cend(), out);
    } else {
        std::stable_sort(order.begin(), order.end(), [&columns](int a, int b) {
            for (const KeyColumn &k : columns) {
                const int c = k.compare(a, b);
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
    }
    for (size_t i = 0; i < order.size(); ++i)
        rows[qsizetype(i)] = ids[size_t(order[i])];
}
