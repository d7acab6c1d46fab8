#pragma once

#include <QTableView>

class DataSource;
class DatasetModel;

/// Data grid over a data source: one column per field, titled by the field's
/// display label, boolean columns as check boxes, read-only unless asked.
///
/// The grid's current row and the dataset's current row stay the same both
/// ways. A click on a column title reports the field's name (the forms sort by
/// it). The model reads the dataset's rows directly, so 100,000 rows cost no
/// widget or item per cell.
class DBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;
    DatasetModel *datasetModel() const { return m_model; }

    /// Cells may be changed (detail pages); read-only by default.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    /// Several rows may be selected (with Ctrl and Shift).
    void setMultiSelect(bool on);
    /// A click selects the whole row.
    void setRowSelect(bool on);

    /// The column of the current cell (0 when none).
    int selectedIndex() const;
    /// Makes column \a column of the current row the current cell.
    void setSelectedIndex(int column);

signals:
    /// A column title was clicked: the field shown in that column.
    void titleClicked(const QString &fieldName);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void followDataset();

    DataSource *m_source = nullptr;
    DatasetModel *m_model;
    bool m_readOnly = true;
    bool m_following = false;
    int m_modelChanging = 0; ///< inside a row insertion, removal or reset of the model
};
