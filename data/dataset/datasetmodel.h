#pragma once

#include <QAbstractTableModel>
#include <QPointer>

class Dataset;
class DataSource;

/// Table model over a dataset's visible rows, for grids.
///
/// It reads values straight from the dataset (no copy per cell), shows boolean
/// fields as check boxes, takes titles and alignment from the fields, and keeps
/// the grid's current row and the dataset's current row the same.
/// Editing a cell moves the dataset to that row and puts it into edit state by
/// the same auto-edit rule as any bound control (DataSource::edit()). A value
/// the dataset refuses never leaves setData() as an exception, as Qt's item
/// views cannot be unwound: valueRefused() says why and setData() returns
/// false, so the view keeps its editor open with the text typed.
/// A row appended, inserted, deleted or dropped is announced as that one row
/// (the dataset's paired about-to/done signals map onto begin/end of Qt's row
/// insertion and removal); only a new set or order of rows resets the model.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DatasetModel(Dataset *dataset, QObject *parent = nullptr);

    Dataset *dataset() const { return m_dataset; }
    void setDataset(Dataset *dataset);
    /// Cells may be changed (grids of detail pages); read-only by default.
    void setEditable(bool on) { m_editable = on; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    /// The dataset refused the value entered at \a index, for \a message's reason.
    void valueRefused(const QModelIndex &index, const QString &message);

private:
    QPointer<Dataset> m_dataset;
    DataSource *m_source;
    bool m_editable = false;
    QMetaObject::Connection m_links[9];
};
