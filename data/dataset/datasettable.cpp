/*
 * Keeps a dataset's columns and rows and sets up writing them back. adoptFields() takes a new
 * column list only when the names differ, and reapplies the labels, alignments and computed marks
 * it keeps by lower-case name. Rows live in store by id; order lists the shown ones, and seq gives
 * each id a table-order number spaced by SeqStep, which numberRows(), adoptFetched(), addRow() and
 * seqBefore() keep up. prepareWriting() loads the table's columns and makes a SqlWriter only when
 * every key column is present and some field can be written. insertRow() numbers empty series
 * fields before the writer inserts the row.
 */
#include "dataset/datasettable.h"

#include "sql/connection.h"
#include "sql/sqlwriter.h"
#include "sql/tableinfo.h"

#include <algorithm>

namespace {
// Gap between neighbouring table-order numbers. Rows get multiples of it, so midpoint inserts can
// halve a gap about twenty times before a renumbering is needed.
constexpr qint64 SeqStep = qint64(1) << 20;
}

DatasetTable::DatasetTable() = default;
DatasetTable::~DatasetTable() = default;

int DatasetTable::fieldIndex(const QString &name) const
{
    const QString n = name.trimmed();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int DatasetTable::requireField(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError::refused(QStringLiteral("找不到欄位「%1」。").arg(name.trimmed()));
    return i;
}

// The label is remembered by lower-case name even when no field has that name yet, so
// adoptFields() applies it after a later open; the writer also gets it when one exists.
int DatasetTable::setDisplayLabel(const QString &name, const QString &label)
{
    m_labels.insert(name.trimmed().toLower(), label);
    const int i = fieldIndex(name);
    if (i >= 0)
        fields[i].displayLabel = label;
    if (i >= 0 && writer)
        writer->setLabel(i, label);
    return i;
}

int DatasetTable::setAlignment(const QString &name, Qt::Alignment alignment)
{
    m_alignments.insert(name.trimmed().toLower(), alignment);
    const int i = fieldIndex(name);
    if (i >= 0)
        fields[i].alignment = alignment;
    return i;
}

// Unsetting removes the remembered mark, so the next new shape leaves the field not computed.
int DatasetTable::setComputed(const QString &name, bool computed)
{
    if (computed)
        m_computed.insert(name.trimmed().toLower());
    else
        m_computed.remove(name.trimmed().toLower());
    const int i = fieldIndex(name);
    if (i >= 0)
        fields[i].computed = computed;
    return i;
}

// Fields are compared by name only, case-insensitively, so the same names with other types keep
// the old fields and return false. A new shape drops baseTable and the writer, so prepareWriting()
// has to run again.
bool DatasetTable::adoptFields(QVector<Field> described)
{
    bool same = described.size() == fields.size();
    for (int i = 0; same && i < fields.size(); ++i)
        same = described[i].name.compare(fields[i].name, Qt::CaseInsensitive) == 0;
    if (same)
        return false;
    for (Field &f : described) {
        const QString key = f.name.toLower();
        if (m_labels.contains(key))
            f.displayLabel = m_labels.value(key);
        if (m_alignments.contains(key))
            f.alignment = m_alignments.value(key);
        // computed always comes from the remembered set, while a label or alignment keeps the
        // described value when none is remembered.
        f.computed = m_computed.contains(key);
    }
    fields = std::move(described);
    types.clear();
    for (const Field &f : std::as_const(fields))
        types << f.type;
    baseTable.clear();
    writer.reset();
    return true;
}

void DatasetTable::clearRows()
{
    // store.reset() takes the current types, so clearRows() after adoptFields() gives a store of
    // the new shape.
    store.reset(types);
    order.clear();
    seq.clear();
}

// Example: three fetched rows give order 0, 1, 2 and seq 0, SeqStep, 2*SeqStep.
void DatasetTable::numberRows()
{
    const int rows = store.rowCount();
    order.resize(rows);
    seq.resize(rows);
    for (int i = 0; i < rows; ++i) {
        order[i] = i;
        seq[i] = i * SeqStep;
    }
}

void DatasetTable::adoptFetched(const QVector<int> &rowIds)
{
    // Every row of the store has its number, kept or not: addRow() numbers the next one by its id.
    seq.resize(store.rowCount());
    for (int id : rowIds) {
        // Each kept id goes one SeqStep after the current last row, and the first row gets 0 when
        // order is empty. Example: with the last row at 2*SeqStep, kept ids 7 and 9 get 3*SeqStep
        // and 4*SeqStep.
        seq[id] = order.isEmpty() ? 0 : seq[order.last()] + SeqStep;
        order.append(id);
    }
}

// seq is appended so its index matches the new id, which holds only while seq has one entry per
// store row. seqBefore() runs before the id enters order, so it sees the neighbours at position.
int DatasetTable::addRow(int position)
{
    const int id = store.addRow();
    seq.append(seqBefore(position));
    order.insert(position, id);
    return id;
}

QVector<QVariant> DatasetTable::rowValues(int rowId) const
{
    QVector<QVariant> values(fields.size());
    for (int f = 0; f < fields.size(); ++f)
        values[f] = store.value(rowId, f);
    return values;
}

// after is the number now at position, or two steps past the last row when appending; before is
// the previous row's number, or two steps below after at the start. Example: neighbours 0 and
// SeqStep give SeqStep/2, and appending after 3*SeqStep gives 4*SeqStep.
qint64 DatasetTable::seqBefore(int position)
{
    const qint64 after = position < order.size() ? seq[order[position]]
                                                 : (order.isEmpty() ? 0 : seq[order.last()] + 2 * SeqStep);
    const qint64 before = position > 0 ? seq[order[position - 1]] : after - 2 * SeqStep;
    if (after - before >= 2)
        return before + (after - before) / 2;
    // No room left between the neighbours: number the whole order afresh.
    for (int i = 0; i < order.size(); ++i)
        seq[order[i]] = i * SeqStep;
    // After the renumbering, the rows at position-1 and position hold (position-1)*SeqStep and
    // position*SeqStep, so their midpoint is returned directly.
    return position * SeqStep - SeqStep / 2;
}

void DatasetTable::prepareWriting(Connection &connection, const QString &name)
{
    // Starts with no writer and no writable column, so every early return leaves the rows
    // read-only.
    writable = QVector<bool>(fields.size(), false);
    writer.reset();
    baseTable.clear();
    if (name.isEmpty())
        return;
    const QString table = connection.resolveTableName(name);
    QVector<ColumnInfo> columns;
    try {
        columns = TableInfo::load(connection, table);
    } catch (const DbError &) {
        return; // not a table we can describe: the rows stay read-only
    }
    if (columns.isEmpty())
        return;
    // Rows are found again by the table's key: without every key column among
    // the fields, matching the other values could change several rows.
    for (const ColumnInfo &ci : std::as_const(columns)) {
        if (ci.primaryKey && fieldIndex(ci.name) < 0)
            return;
    }
    bool any = false;
    for (int i = 0; i < fields.size(); ++i) {
        Field &f = fields[i];
        auto it = std::find_if(columns.cbegin(), columns.cend(), [&](const ColumnInfo &c) {
            return c.name.compare(f.name, Qt::CaseInsensitive) == 0;
        });
        // A field the table lacks is made read-only, and so is a computed column, whose writable
        // entry stays false.
        if (it == columns.cend()) {
            f.readOnly = true;
            continue;
        }
        f.primaryKey = it->primaryKey;
        f.autoValue = it->autoValue;
        f.required = it->required;
        f.readOnly = it->computed;
        writable[i] = !it->computed;
        any = any || writable[i];
    }
    // With no writable field, no writer is made and baseTable stays empty.
    if (!any)
        return;
    baseTable = table;
    writer = std::make_unique<SqlWriter>(connection, table, fields, writable);
}

QVector<QVariant> DatasetTable::insertRow(Connection &connection, QVector<QVariant> values, QVector<bool> mask)
{
    numberRow(connection, values, mask);
    // Needs the writer from prepareWriting(). Stored values replace sent ones only where they are
    // valid, so fields not read back keep what was sent, series numbers included.
    const QVector<QVariant> stored = writer->insertRow(values, mask);
    for (int f = 0; f < values.size() && f < stored.size(); ++f) {
        if (stored[f].isValid())
            values[f] = stored[f];
    }
    return values;
}

void DatasetTable::numberRow(Connection &connection, QVector<QVariant> &values, QVector<bool> &mask)
{
    // A series whose field is missing, or that has no take function, is skipped.
    for (const NumberSeries &s : std::as_const(series)) {
        const int f = fieldIndex(s.field);
        if (f < 0 || !s.take)
            continue;
        // A number typed by the user wins over the series.
        const QVariant &typed = values[f];
        if (!typed.isNull() && !(typed.typeId() == QMetaType::QString && typed.toString().trimmed().isEmpty()))
            continue;
        QDate day;
        // The day comes from the series' date field when that holds a valid date; otherwise it is
        // today's date.
        const int d = s.dateField.isEmpty() ? -1 : fieldIndex(s.dateField);
        if (d >= 0 && !values[d].isNull())
            day = values[d].toDate();
        if (!day.isValid())
            day = QDate::currentDate();
        // The number is converted to the field's type and marked in mask, so the insert sends it.
        values[f] = coerceToFieldType(s.take(connection, day), fields[f].type, fields[f].name);
        mask[f] = true;
    }
}
