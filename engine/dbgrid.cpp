#include "dbgrid.h"

#include "dataset.h"
#include "datasetmodel.h"
#include "datasource.h"
#include "guard.h"

#include <QHeaderView>
#include <QTimer>

DBGrid::DBGrid(QWidget *parent) : QTableView(parent), m_model(new DatasetModel(nullptr, this))
{
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Fixed row heights keep scrolling through a large table cheap.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setMinimumWidth(12);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, guard([this](int section) {
        Dataset *ds = m_model->dataset();
        if (ds && ds->isActive() && section >= 0 && section < ds->fieldCount())
            emit titleClicked(ds->field(section).name);
    }));
    // While the dataset adds or drops a row the view moves its current cell
    // by itself; that must not move the dataset in the middle of the change.
    // Afterwards the grid shows the dataset's current row again.
    auto changing = [this] { ++m_modelChanging; };
    auto changed = [this] {
        --m_modelChanging;
        QTimer::singleShot(0, this, guard([this] { followDataset(); }));
    };
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, changing);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, changing);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, changing);
    connect(m_model, &QAbstractItemModel::modelReset, this, changed);
}

void DBGrid::setDataSource(DataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_model->setDataset(source ? source->dataset() : nullptr);
    if (source) {
        connect(source, &DataSource::recordChanged, this, guard([this] { followDataset(); }));
        connect(source, &DataSource::datasetChanged, this,
                guard([this] { m_model->setDataset(m_source ? m_source->dataset() : nullptr); }));
    }
    followDataset();
}

DataSource *DBGrid::dataSource() const { return m_source; }

void DBGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_model->setEditable(!readOnly);
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed);
}

void DBGrid::setMultiSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void DBGrid::setRowSelect(bool on)
{
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

int DBGrid::selectedIndex() const
{
    return qMax(0, currentIndex().column());
}

void DBGrid::setSelectedIndex(int column)
{
    Dataset *ds = m_model->dataset();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return;
    setCurrentIndex(m_model->index(qMax(0, ds->recNo()), column));
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Only the user moves the dataset from the grid; the view moving its own
    // current cell (rows appearing or going) follows the dataset instead.
    if (m_following || m_modelChanging > 0 || !current.isValid() || !hasFocus())
        return;
    Dataset *ds = m_model->dataset();
    if (!ds || !ds->isActive() || current.row() == ds->recNo())
        return;
    // Leaving a changed record posts it; a refused post keeps the grid on it.
    const bool moved = TavrenApplication::guarded([&] { ds->moveTo(current.row()); });
    if (!moved)
        QTimer::singleShot(0, this, guard([this] { followDataset(); }));
}

void DBGrid::followDataset()
{
    Dataset *ds = m_model->dataset();
    if (!ds || !ds->isActive() || ds->recNo() < 0 || ds->recNo() >= m_model->rowCount())
        return;
    const int column = qMax(0, currentIndex().column());
    if (currentIndex().row() == ds->recNo() && currentIndex().isValid())
        return;
    m_following = true;
    setCurrentIndex(m_model->index(ds->recNo(), qMin(column, m_model->columnCount() - 1)));
    m_following = false;
}
