/*
 * Turns link-field values into hash keys and keeps, per key, the row ids in table order. It also
 * keeps a cache of the same groups in the current sort order. add and touch drop that group's
 * cached order. remove takes the row out of the cached list in place. rows() with sort keys
 * re-sorts every group when the keys change, and otherwise sorts only groups missing from the
 * cache.
 */
#include "linkindex.h"

#include <QDateTime>
#include <algorithm>

namespace {

/// A whole double is written as the integer column would write it, so 5 and 5.0
/// are one key. Doubles past the integer range, infinities and NaN (which
/// PostgreSQL counts equal to itself) keep their own exact text.
QString numberKey(double d)
{
    constexpr double Limit = 9223372036854775808.0; // 2^63, exact as a double
    // The range test comes before the cast, which is undefined outside qint64. 5.0 gives "5", -0.0
    // gives "0", and 0.1 gives "0.10000000000000001".
    if (d >= -Limit && d < Limit && d == double(qint64(d)))
        return QString::number(qint64(d));
    return QString::number(d, 'g', 17);
}

// "5.00" becomes "5", and "-0.0" becomes "-0." then "-0" then "0". Text without a dot keeps its
// zeros, so "100" stays "100".
QString decimalKey(QString text)
{
    text = text.trimmed();
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString partOf(const QVariant &v, FieldType type)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return numberKey(v.toDouble());
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate:
        // Uses the same layout as QDateTime, so a date and a midnight datetime give one key.
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00.000"));
    default:
        break;
    }
    QString text = v.toString();
    if (type == FieldType::Decimal)
        return decimalKey(text);
    // Only trailing spaces are dropped, and only for non-decimal text.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

} // namespace

QString LinkIndex::keyOf(const QVariantList &values, const QVector<FieldType> &types)
{
    QString key;
    for (int i = 0; i < values.size(); ++i) {
        // Any null value makes the whole key empty, which is the null key that add ignores.
        if (values[i].isNull() || !values[i].isValid())
            return QString();
        key += partOf(values[i], i < types.size() ? types[i] : FieldType::String);
        // The separator after each part keeps ("a","bc") and ("ab","c") apart.
        key += QChar(0x1F);
    }
    return key;
}

void LinkIndex::clear()
{
    m_rows.clear();
    m_sorted.clear();
    m_sortKeys.clear();
    m_valid = false;
}

void LinkIndex::add(const QString &key, int rowId, const QVector<qint64> *order)
{
    if (key.isEmpty())
        return;
    m_sorted.remove(key);
    QVector<int> &rows = m_rows[key];
    // When the new row follows the group's last row in order, it is appended. Otherwise
    // upper_bound places it after rows of equal order. This assumes the group is already in order.
    if (!order || rows.isEmpty() || (*order)[rows.last()] < (*order)[rowId]) {
        rows.append(rowId);
        return;
    }
    const auto at = std::upper_bound(rows.begin(), rows.end(), rowId,
                                     [order](int a, int b) { return (*order)[a] < (*order)[b]; });
    rows.insert(at, rowId);
}

void LinkIndex::remove(const QString &key, int rowId)
{
    auto it = m_rows.find(key);
    if (it == m_rows.end())
        return;
    it->removeOne(rowId);
    if (it->isEmpty())
        m_rows.erase(it);
    // Taking a row out of a sorted list leaves the rest as a fresh sort would order them.
    auto sorted = m_sorted.find(key);
    // The cached entry is dropped if the row was not in it or if it became empty.
    if (sorted != m_sorted.end() && (!sorted->removeOne(rowId) || sorted->isEmpty()))
        m_sorted.erase(sorted);
}

void LinkIndex::touch(const QString &key)
{
    m_sorted.remove(key);
}

QVector<int> LinkIndex::rows(const QString &key) const
{
    return m_rows.value(key);
}

QVector<int> LinkIndex::rows(const QString &key, const QVector<RowSorter::Key> &keys, const RowStore &store)
{
    // A change of sort keys discards every cached order and sorts all groups at once.
    if (keys != m_sortKeys) {
        m_sortKeys = keys;
        m_sorted.clear();
        if (!keys.isEmpty())
            sortAll(store);
    }
    if (keys.isEmpty())
        return rows(key);
    auto it = m_sorted.constFind(key);
    if (it != m_sorted.cend())
        return *it;
    // An unknown key returns empty without being cached. A known group that was dropped is sorted
    // alone and cached.
    QVector<int> sorted = m_rows.value(key);
    if (sorted.isEmpty())
        return sorted;
    RowSorter::sort(sorted, store, keys);
    m_sorted.insert(key, sorted);
    return sorted;
}

void LinkIndex::sortAll(const RowStore &store)
{
    m_sorted.reserve(m_rows.size());
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        QVector<int> sorted = it.value();
        RowSorter::sort(sorted, store, m_sortKeys);
        m_sorted.insert(it.key(), sorted);
    }
}
