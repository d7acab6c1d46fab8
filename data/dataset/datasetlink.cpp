/*
 * Resolves a detail's link fields against its table, builds link keys from stored or edited row
 * values, and keeps the link index in step with the rows. detailFields() fills the cached column
 * list that rowKey() and valuesKey() read, so after invalidate() either ensureIndex() or
 * detailFields() must run before those two.
 */
#include "dataset/datasetlink.h"

#include "dataset/dataset.h"
#include "dataset/datasetstatement.h"
#include "dataset/datasettable.h"

namespace {

// Splits on ';', trims each part and drops empty ones: "a; b ;;c" gives a, b and c.
QStringList splitFields(const QString &text)
{
    QStringList out;
    const QStringList parts = text.split(QLatin1Char(';'));
    for (const QString &p : parts) {
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    }
    return out;
}

} // namespace

QStringList DatasetLink::masterFieldNames() const
{
    return splitFields(masterFieldsText);
}

QVariantList DatasetLink::masterValues() const
{
    QVariantList values;
    // No master, or a closed one, gives an empty list, which currentMasterKey() turns into an
    // empty key.
    if (!master || !master->isActive())
        return values;
    const QStringList names = masterFieldNames();
    for (const QString &n : names)
        values << master->value(n);
    return values;
}

QString DatasetLink::currentMasterKey() const
{
    const QVariantList values = masterValues();
    if (values.isEmpty())
        return QString();
    QVector<FieldType> masterTypes;
    const QStringList names = masterFieldNames();
    for (const QString &n : names)
        masterTypes << master->field(master->requireField(n)).type;
    return LinkIndex::keyOf(values, masterTypes);
}

void DatasetLink::decideMode(const DatasetStatement &statement)
{
    // Parameter linking needs a query whose parameters include a master link field name; otherwise
    // rows are found through the index.
    byParameters = statement.kind == Dataset::Kind::Query && linked() && statement.hasAnyOf(masterFieldNames());
}

const QVector<int> &DatasetLink::detailFields(const DatasetTable &table)
{
    // Resolved once and cached. An empty detail field text means the detail uses the master's
    // field names.
    if (m_detailIdx.isEmpty()) {
        const QStringList names =
            detailFieldsText.trimmed().isEmpty() ? masterFieldNames() : splitFields(detailFieldsText);
        for (const QString &n : names)
            m_detailIdx << table.requireField(n);
    }
    return m_detailIdx;
}

void DatasetLink::invalidate()
{
    index.clear();
    m_detailIdx.clear();
}

// Reads the cached columns without resolving them; values and types are paired column by column.
QString DatasetLink::rowKey(const DatasetTable &table, int rowId) const
{
    QVariantList values;
    QVector<FieldType> types;
    for (int f : m_detailIdx) {
        values << table.store.value(rowId, f);
        types << table.types[f];
    }
    return LinkIndex::keyOf(values, types);
}

QString DatasetLink::valuesKey(const DatasetTable &table, const QVector<QVariant> &rowValues) const
{
    QVariantList values;
    QVector<FieldType> types;
    for (int f : m_detailIdx) {
        values << rowValues[f];
        types << table.types[f];
    }
    return LinkIndex::keyOf(values, types);
}

void DatasetLink::ensureIndex(const DatasetTable &table)
{
    if (index.isValid())
        return;
    m_detailIdx.clear(); // the fields may have moved since the index was last built
    detailFields(table);
    for (int id : std::as_const(table.order))
        index.add(rowKey(table, id), id);
    index.setValid();
}

QVector<int> DatasetLink::candidateRows(const DatasetTable &table, const QVector<RowSorter::Key> &sort, bool *sorted)
{
    if (sorted)
        *sorted = false;
    if (!linked() || byParameters)
        return table.order;
    ensureIndex(table);
    if (sorted)
        *sorted = true;
    // Returns only the group stored under the last applied master key, already in the order given
    // by sort.
    return index.rows(key, sort, table.store, table.seq);
}

void DatasetLink::reindex(const DatasetTable &table, int rowId, const QString &oldKey)
{
    const QString newKey = rowKey(table, rowId);
    if (newKey == oldKey) {
        index.touch(newKey); // a sort key may be among the values that changed
        return;
    }
    // The row leaves its old group and joins the new one.
    index.remove(oldKey, rowId);
    index.add(newKey, rowId, &table.seq);
}
