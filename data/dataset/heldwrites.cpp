#include "dataset/heldwrites.h"

#include "dataset/dataset.h"
#include "dataset/datasetlink.h"
#include "dataset/datasettable.h"
#include "core/field.h"
#include "filter/filterexpression.h"
#include "sql/sqlwriter.h"

#include <QSet>
#include <algorithm>

HeldWrites::HeldWrites(DatasetTable &table, DatasetLink &link) : m_table(table), m_link(link) {}

int HeldWrites::indexOf(int rowId) const
{
    return m_index.value(rowId, -1);
}

void HeldWrites::drop(int i)
{
    m_index.remove(m_changes[i].row);
    m_changes[i] = Change(); // row -1: a gap every loop below passes over
    ++m_dropped;
    if (m_dropped < 64 || m_dropped * 2 < m_changes.size())
        return;
    QVector<Change> kept;
    kept.reserve(m_changes.size() - m_dropped);
    for (Change &c : m_changes) {
        if (c.row >= 0)
            kept.append(std::move(c));
    }
    m_changes = std::move(kept);
    m_dropped = 0;
    m_index.clear();
    for (int k = 0; k < m_changes.size(); ++k)
        m_index.insert(m_changes[k].row, k);
}

bool HeldWrites::kindOf(int rowId, Kind *kind) const
{
    const int i = indexOf(rowId);
    if (i < 0)
        return false;
    *kind = m_changes[i].kind;
    return true;
}

const QVector<QVariant> *HeldWrites::storedValues(int rowId) const
{
    const int i = indexOf(rowId);
    return i >= 0 && m_changes[i].kind != Kind::Insert ? &m_changes[i].original : nullptr;
}

void HeldWrites::holdInsert(int rowId)
{
    if (indexOf(rowId) >= 0)
        return;
    Change c;
    c.row = rowId;
    c.kind = Kind::Insert;
    m_index.insert(rowId, int(m_changes.size()));
    m_changes.append(c);
}

void HeldWrites::holdUpdate(int rowId, const QVector<QVariant> &original, const QVector<bool> &changed)
{
    const int i = indexOf(rowId);
    if (i >= 0) {
        // A held new row is written whole; a held change keeps the values first read.
        Change &c = m_changes[i];
        if (c.kind == Kind::Update) {
            for (int f = 0; f < changed.size() && f < c.changed.size(); ++f)
                c.changed[f] = c.changed[f] || changed[f];
        }
        return;
    }
    Change c;
    c.row = rowId;
    c.kind = Kind::Update;
    c.original = original;
    c.changed = changed;
    m_index.insert(rowId, int(m_changes.size()));
    m_changes.append(c);
}

void HeldWrites::holdDelete(int rowId, const QVector<QVariant> &original)
{
    const int i = indexOf(rowId);
    if (i >= 0 && m_changes[i].kind == Kind::Insert) {
        drop(i); // never stored: nothing to delete on the server
        return;
    }
    if (i >= 0) {
        m_changes[i].kind = Kind::Delete; // the server still holds the values first read
        return;
    }
    Change c;
    c.row = rowId;
    c.kind = Kind::Delete;
    c.original = original;
    m_index.insert(rowId, int(m_changes.size()));
    m_changes.append(c);
}

void HeldWrites::apply(Connection &connection, const QVector<int> &linkFields, const QVariantList &linkValues)
{
    // Every change's write is prepared first, then written: together in one
    // round trip where the server takes that, else one by one. Either way
    // each row is marked written, with what the server stored, as its write
    // succeeds, so restore() knows what to put back after a failure.
    QVector<Change *> pending;
    QVector<SqlWriter::Write> writes;
    for (Change &c : m_changes) {
        if (c.written || c.row < 0)
            continue;
        SqlWriter::Write w;
        if (c.kind == Kind::Delete) {
            w.kind = SqlWriter::Write::Kind::Delete;
            w.original = c.original;
        } else {
            QVector<QVariant> values = m_table.rowValues(c.row);
            c.beforeWrite = values;
            QVector<bool> mask = c.kind == Kind::Update ? c.changed : QVector<bool>(values.size(), false);
            for (int k = 0; k < linkFields.size() && k < linkValues.size(); ++k) {
                const int f = linkFields[k];
                const QVariant v = coerceToFieldType(linkValues[k], m_table.fields[f].type, m_table.fields[f].name);
                const bool same = values[f].isNull() || v.isNull() ? values[f].isNull() == v.isNull()
                                                                   : compareFieldValues(values[f], v) == 0;
                if (c.kind == Kind::Update && same)
                    continue;
                values[f] = v;
                mask[f] = true;
            }
            if (c.kind == Kind::Insert) {
                for (int f = 0; f < values.size(); ++f)
                    mask[f] = !values[f].isNull();
                // Numbers are taken in the save's transaction before the rows go out.
                m_table.numberRow(connection, values, mask);
            }
            w.kind = c.kind == Kind::Insert ? SqlWriter::Write::Kind::Insert : SqlWriter::Write::Kind::Update;
            w.original = c.original;
            w.values = values;
            w.changed = mask;
        }
        pending << &c;
        writes << w;
    }
    const auto written = [&](int i, const QVector<QVariant> &stored) {
        Change &c = *pending[i];
        c.written = true;
        if (c.kind == Kind::Delete)
            return;
        QVector<QVariant> values = writes[i].values;
        for (int f = 0; f < values.size() && f < stored.size(); ++f) {
            if (stored[f].isValid())
                values[f] = stored[f];
        }
        setRow(c.row, values);
    };
    SqlWriter &writer = *m_table.writer;
    if (writes.size() > 1 && writer.writesTogether()) {
        writer.writeTogether(writes, written);
        return;
    }
    for (int i = 0; i < writes.size(); ++i) {
        const SqlWriter::Write &w = writes[i];
        if (w.kind == SqlWriter::Write::Kind::Delete) {
            writer.deleteRow(w.original);
            written(i, {});
        } else if (w.kind == SqlWriter::Write::Kind::Insert) {
            written(i, writer.insertRow(w.values, w.changed));
        } else {
            writer.updateRow(w.original, w.values, w.changed);
            written(i, {});
        }
    }
}

void HeldWrites::accept()
{
    m_changes.clear();
    m_index.clear();
    m_dropped = 0;
}

void HeldWrites::restore()
{
    for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it) {
        if (!it->written || it->row < 0)
            continue;
        if (it->kind != Kind::Delete)
            setRow(it->row, it->beforeWrite);
        it->written = false;
        it->beforeWrite.clear();
    }
}

void HeldWrites::discard()
{
    // New rows leave the table order in one pass at the end: one removal
    // each would move the rest of the order every time.
    QSet<int> removed;
    for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it) {
        if (it->row < 0)
            continue;
        switch (it->kind) {
        case Kind::Insert:
            if (m_link.indexed())
                m_link.index.remove(m_link.rowKey(m_table, it->row), it->row);
            removed.insert(it->row);
            break;
        case Kind::Update:
            setRow(it->row, it->original);
            break;
        case Kind::Delete:
            // A row changed and then deleted shows what is stored, not the change.
            reinstate(it->row, it->original);
            break;
        }
    }
    if (!removed.isEmpty())
        m_table.order.erase(std::remove_if(m_table.order.begin(), m_table.order.end(),
                                           [&removed](int rowId) { return removed.contains(rowId); }),
                            m_table.order.end());
    accept();
}

QVector<int> HeldWrites::unlinkedInserts() const
{
    QVector<int> rows;
    for (const Change &c : m_changes) {
        if (c.row >= 0 && c.kind == Kind::Insert && m_link.rowKey(m_table, c.row).isEmpty())
            rows.append(c.row);
    }
    return rows;
}

void HeldWrites::carryLink(const QString &oldKey, const QVariantList &masterValues)
{
    // Only new rows follow: a stored line of the document keeps its link until
    // the user changes it, as it would if the rows were written at once.
    for (const Change &c : std::as_const(m_changes)) {
        if (c.row < 0 || c.kind != Kind::Insert || m_link.rowKey(m_table, c.row) != oldKey)
            continue;
        QVector<QVariant> values = m_table.rowValues(c.row);
        const QVector<int> &linkFields = m_link.detailFields(m_table);
        for (int k = 0; k < linkFields.size() && k < masterValues.size(); ++k) {
            const int f = linkFields[k];
            values[f] = coerceToFieldType(masterValues[k], m_table.fields[f].type, m_table.fields[f].name);
        }
        setRow(c.row, values);
    }
}

void HeldWrites::setRow(int rowId, const QVector<QVariant> &values, bool inOrder)
{
    const bool indexed = inOrder && m_link.indexed();
    const QString oldKey = indexed ? m_link.rowKey(m_table, rowId) : QString();
    for (int f = 0; f < values.size(); ++f)
        m_table.store.setValue(rowId, f, values[f]);
    if (indexed)
        m_link.reindex(m_table, rowId, oldKey);
}

void HeldWrites::reinstate(int rowId, const QVector<QVariant> &values)
{
    setRow(rowId, values, false); // not in the order yet: the link index is not touched
    const QVector<qint64> &seq = m_table.seq;
    int pos = 0;
    while (pos < m_table.order.size() && seq[m_table.order[pos]] < seq[rowId])
        ++pos;
    m_table.order.insert(pos, rowId);
    if (m_link.indexed())
        m_link.index.add(m_link.rowKey(m_table, rowId), rowId, &m_table.seq);
}
