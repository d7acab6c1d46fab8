/*
 * Builds the keys that group detail rows by their link values, and keeps each group's row ids in
 * table order or in the current sort. keyOf makes keys from values. add, remove and touch follow
 * row changes. rows sorts groups lazily: a change of sort keys re-sorts every group at once, while
 * a group marked in m_unsorted is sorted again on its own when it is next asked for.
 */
#include "rows/linkindex.h"

#include <QDateTime>
#include <algorithm>

namespace {

/// A whole double is written as the integer column would write it, so 5 and 5.0
/// are one key. Doubles past the integer range, infinities and NaN (which
/// PostgreSQL counts equal to itself) keep their own exact text.
QString numberKey(double d)
{
    // Converting to qint64 is only defined inside this range, so the range is checked before the
    // round trip. For example, 5.0 gives "5", while 5.5 fails the comparison and is written with
    // 17 significant digits, so distinct doubles keep distinct text.
    constexpr double Limit = 9223372036854775808.0; // 2^63, exact as a double
    if (d >= -Limit && d < Limit && d == double(qint64(d)))
        return QString::number(qint64(d));
    return QString::number(d, 'g', 17);
}

QString decimalKey(QString text)
{
    text = text.trimmed();
    // Only text with a point loses trailing zeros, so "500" stays whole, "5.00" becomes "5." and
    // then "5", and "5.10" becomes "5.1".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A negative zero such as "-0.00" reduces to "-0" and is made "0" so that it meets a plain
    // zero.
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
        // Dates and date-times share one text form with milliseconds, so a date equals a date-time
        // at midnight.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00.000"));
    default:
        break;
    }
    // Other values key by their text. Decimals are normalised; other text only loses trailing
    // spaces, so leading spaces still count.
    QString text = v.toString();
    if (type == FieldType::Decimal)
        return decimalKey(text);
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

} // namespace

QString LinkIndex::keyOf(const QVariantList &values, const QVector<FieldType> &types)
{
    QString key;
    for (int i = 0; i < values.size(); ++i) {
        // One null part makes the whole key empty, which add skips, so such rows join no group.
        if (values[i].isNull() || !values[i].isValid())
            return QString();
        key += partOf(values[i], i < types.size() ? types[i] : FieldType::String);
        // A unit separator ends each part, so ("ab","c") and ("a","bc") give different keys.
        key += QChar(0x1F);
    }
    return key;
}

void LinkIndex::clear()
{
    m_rows.clear();
    m_sortKeys.clear();
    m_unsorted.clear();
    m_valid = false;
}

void LinkIndex::add(const QString &key, int rowId, const QVector<qint64> *order)
{
    if (key.isEmpty())
        return;
    QVector<int> &rows = m_rows[key];
    // Under a sort the row goes to the end and its group is marked, to be sorted again when next
    // shown, since its place under the sort is not worked out here.
    if (!m_sortKeys.isEmpty()) {
        rows.append(rowId);
        m_unsorted.insert(key);
        return;
    }
    // A row whose table position follows the group's last row is appended at once; otherwise
    // upper_bound finds its place after every row that comes earlier in table order.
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
    // Taking a row out leaves the rest as a fresh sort would order them.
    it->removeOne(rowId);
    // An emptied group is dropped, along with any pending mark to sort it again.
    if (it->isEmpty()) {
        m_rows.erase(it);
        m_unsorted.remove(key);
    }
}

void LinkIndex::touch(const QString &key)
{
    if (!m_sortKeys.isEmpty() && m_rows.contains(key))
        m_unsorted.insert(key);
}

QVector<int> LinkIndex::rows(const QString &key, const QVector<RowSorter::Key> &keys, const RowStore &store,
                             const QVector<qint64> &order)
{
    // A change of sort, including a change to none, reorders every group now and clears all marks,
    // since each group is then in the new order.
    if (keys != m_sortKeys) {
        m_sortKeys = keys;
        m_unsorted.clear();
        for (QVector<int> &group : m_rows)
            sortGroup(group, store, order);
    }
    auto it = m_rows.find(key);
    if (it == m_rows.end())
        return {};
    // QSet::remove reports whether the key was marked, so a marked group is sorted once and then
    // unmarked.
    if (!m_unsorted.isEmpty() && m_unsorted.remove(key))
        sortGroup(*it, store, order);
    return *it;
}

void LinkIndex::sortGroup(QVector<int> &rows, const RowStore &store, const QVector<qint64> &order) const
{
    // Table order first: the sort keeps rows with equal keys in the order it finds them.
    if (!std::is_sorted(rows.cbegin(), rows.cend(), [&order](int a, int b) { return order[a] < order[b]; }))
        std::sort(rows.begin(), rows.end(), [&order](int a, int b) { return order[a] < order[b]; });
    RowSorter::sort(rows, store, m_sortKeys);
}
