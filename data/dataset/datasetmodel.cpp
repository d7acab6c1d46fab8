/*
 * Adapts a dataset to Qt's table model. setDataset() wires the dataset's signals to model resets,
 * single-row inserts and removals, and cell updates. data() reads values and field descriptions on
 * each call, and setData() routes edits through a DataSource bound to the same dataset.
 */
#include "dataset/datasetmodel.h"

#include "core/fieldformat.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent)
    : QAbstractTableModel(parent), m_source(new DataSource(this))
{
    setDataset(dataset);
}

void DatasetModel::setDataset(Dataset *dataset)
{
    beginResetModel();
    // Old connections go first, so a replaced dataset's signals no longer reach this model; all
    // nine slots are cleared, whichever of them were set.
    for (auto &link : m_links)
        QObject::disconnect(link);
    m_dataset = dataset;
    m_source->setDataset(dataset);
    if (dataset) {
        m_links[0] = connect(dataset, &Dataset::rowsReset, this, [this] {
            beginResetModel();
            endResetModel();
        });
        // Single rows come and go without a reset, so a grid keeps its current
        // cell, selection and scroll position while rows are entered.
        m_links[5] = connect(dataset, &Dataset::rowAboutToBeInserted, this,
                             [this](int row) { beginInsertRows(QModelIndex(), row, row); });
        m_links[6] = connect(dataset, &Dataset::rowInserted, this, [this] { endInsertRows(); });
        m_links[7] = connect(dataset, &Dataset::rowAboutToBeRemoved, this,
                             [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
        m_links[8] = connect(dataset, &Dataset::rowRemoved, this, [this] { endRemoveRows(); });
        // The row number may already be outside the current row count, so it is checked before
        // indexes are built.
        m_links[1] = connect(dataset, &Dataset::rowChanged, this, [this](int row) {
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
        m_links[2] = connect(dataset, &Dataset::fieldChanged, this, [this](int field) {
            // The signal carries only a column, so the changed cell is taken to be on the
            // dataset's current row.
            const int row = m_dataset ? m_dataset->recNo() : -1;
            if (row >= 0 && row < rowCount() && field >= 0 && field < columnCount())
                emit dataChanged(index(row, field), index(row, field));
        });
        // A grid can outlive its dataset: it becomes empty, and says so.
        m_links[4] = connect(dataset, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_dataset = nullptr;
            endResetModel();
        });
        // A field's label or alignment may have changed: the header section and the alignment role
        // of every cell in that column are refreshed.
        m_links[3] = connect(dataset, &Dataset::fieldDisplayChanged, this, [this](int field) {
            if (field < 0 || field >= columnCount())
                return;
            emit headerDataChanged(Qt::Horizontal, field, field);
            if (rowCount() > 0)
                emit dataChanged(index(0, field), index(rowCount() - 1, field), {Qt::TextAlignmentRole});
        });
    }
    endResetModel();
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    // An inactive or missing dataset shows no rows and no columns; the parent check keeps the
    // model flat.
    if (parent.isValid() || !m_dataset || !m_dataset->isActive())
        return 0;
    return m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataset || !m_dataset->isActive())
        return 0;
    return m_dataset->fieldCount();
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    // Indexes from before the rows changed may point past the end; they get an empty value.
    if (!index.isValid() || !m_dataset || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const Field &field = m_dataset->field(index.column());
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = m_dataset->valueAt(index.row(), index.column());
        // No text for NULL, nor for a boolean: its cell shows a check box.
        if (v.isNull() || field.type == FieldType::Boolean)
            return QVariant();
        return FieldFormat::text(field, v, FieldFormat::Mode::Grid);
    }
    case Qt::EditRole:
        return m_dataset->valueAt(index.row(), index.column());
    case Qt::CheckStateRole:
        if (field.type != FieldType::Boolean)
            return QVariant();
        // Any value that converts to true is checked, so a NULL shows unchecked.
        return m_dataset->valueAt(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(field.alignment);
    default:
        return QVariant();
    }
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Read-only unless setEditable(true) was called; rows past the end are refused.
    if (!m_editable || !index.isValid() || !m_dataset || index.row() >= rowCount())
        return false;
    const Field &field = m_dataset->field(index.column());
    QVariant v = value;
    if (role == Qt::CheckStateRole) {
        if (field.type != FieldType::Boolean)
            return false;
        // A check-box click arrives as a check state; it becomes true only for Qt::Checked, so
        // partially checked gives false.
        v = value.toInt() == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    // The dataset decides: moving may post the row being left, the value may not fit.
    try {
        // Moving first may store the row being left, and that may throw.
        if (m_dataset->recNo() != index.row())
            m_dataset->moveTo(index.row());
        // When the dataset cannot enter edit state, no value is set and the view sees a failed
        // edit.
        if (!m_source->edit())
            return false;
        m_dataset->setValue(index.column(), v);
        return true;
    } catch (const AbortError &) {
        return false; // a handler stopped it and has said why, if anything
    } catch (const DbError &e) {
        emit valueRefused(index, e.fullText());
        return false;
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical || !m_dataset || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_dataset->field(section).label();
    return QVariant();
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    // An index kept from before the rows changed must not reach field(), which throws.
    if (!index.isValid() || !m_dataset || index.row() >= rowCount() || index.column() >= columnCount())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const Field &field = m_dataset->field(index.column());
    // Only an editable model over a modifiable dataset lets a field be changed, and never a
    // read-only, auto-valued or computed one; booleans get a check box instead of an editor.
    const bool writable = m_editable && m_dataset->canModify() && !field.readOnly && !field.autoValue && !field.computed;
    if (field.type == FieldType::Boolean) {
        if (writable)
            f |= Qt::ItemIsUserCheckable;
    } else if (writable) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}
