#include "widgets/dbgrid.h"

#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "widgets/dbgriddelegate.h"
#include "dataset/datasource.h"
#include "window/baseformbehaviour.h"
#include "widgets/gridclipboard.h"
#include "widgets/gridmenu.h"
#include "widgets/gridquicksearch.h"
#include "widgets/gridsettings.h"
#include "window/guard.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent), m_model(new DatasetModel(nullptr, this)), m_saveTimer(new QTimer(this))
{
    setModel(m_model);
    setItemDelegate(new DBGridDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Blocks of cells and whole rows are selected to be copied (drag,
    // Shift+click, Shift+arrows, Ctrl+A; the row titles select rows).
    setSelectionMode(QAbstractItemView::ExtendedSelection);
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
        // The header turns its arrow round on every click; the arrow shows
        // the order the rows are in, whatever the click made of it.
        showSortColumn();
    }));
    // While the dataset adds or drops a row the view moves its current cell
    // by itself; that must not move the dataset in the middle of the change.
    // Afterwards the grid shows the dataset's current row again.
    auto changing = [this] { ++m_modelChanging; };
    auto changed = [this] {
        --m_modelChanging;
        if (!m_followPaused)
            QTimer::singleShot(0, this, guard([this] { followDataset(); }));
    };
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, changing);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, changing);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, changing);
    connect(m_model, &QAbstractItemModel::modelReset, this, changed);

    // Widths and order the user gives the columns are remembered; a drag
    // resizes many times, so the file is written once it has stopped.
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(300);
    connect(m_saveTimer, &QTimer::timeout, this, guard([this] { GridSettings::save(this); }));
    auto columnsChanged = [this] {
        if (!m_restoring && !m_restoredFields.isEmpty())
            m_saveTimer->start();
    };
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, columnsChanged);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, columnsChanged);
    horizontalHeader()->setSectionsMovable(true);
    connect(m_model, &QAbstractItemModel::modelReset, this, guard([this] {
        columnsReset();
        showSortColumn();
    }));
}

DBGrid::~DBGrid()
{
    guarded([this] { flushSettings(); });
}

void DBGrid::setDataSource(DataSource *source)
{
    if (m_search)
        m_search->clear(); // the search belongs to the dataset shown so far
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

void DBGrid::setFollowPaused(bool paused)
{
    m_followPaused = paused;
    if (!paused)
        followDataset();
}

void DBGrid::followDataset()
{
    Dataset *ds = m_model->dataset();
    if (m_followPaused)
        return;
    if (!ds || !ds->isActive() || ds->recNo() < 0 || ds->recNo() >= m_model->rowCount())
        return;
    const int column = qMax(0, currentIndex().column());
    if (currentIndex().row() == ds->recNo() && currentIndex().isValid())
        return;
    m_following = true;
    setCurrentIndex(m_model->index(ds->recNo(), qMin(column, m_model->columnCount() - 1)));
    m_following = false;
}

GridQuickSearch *DBGrid::quickSearchBar()
{
    if (!m_search) {
        m_search = new GridQuickSearch(this, this);
        m_search->hide();
    }
    return m_search;
}

void DBGrid::startQuickSearch()
{
    GridQuickSearch *bar = quickSearchBar();
    if (bar->parentWidget() == this) {
        // Nobody placed it: it shows over the grid's top right corner.
        bar->adjustSize();
        bar->move(qMax(0, width() - bar->width() - 2), 2);
        bar->raise();
    }
    bar->show();
    bar->focusField();
}

void DBGrid::setPasteAllowed(bool allowed)
{
    m_pasteAllowed = allowed;
}

QString DBGrid::settingsKey() const
{
    if (!m_settingsKey.isEmpty())
        return m_settingsKey;
    // The form that holds the grid, told apart by its title (one form class
    // serves many menu entries), and the grid within it.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (dynamic_cast<BaseFormBehaviour *>(w))
            return w->objectName() + QLatin1Char(':') + w->windowTitle() + QLatin1Char('.') + objectName();
    }
    return objectName().isEmpty() ? QString() : window()->objectName() + QLatin1Char('.') + objectName();
}

void DBGrid::setSettingsKey(const QString &key)
{
    m_settingsKey = key;
}

void DBGrid::resetColumns()
{
    m_saveTimer->stop();
    GridSettings::forget(this);
    QHeaderView *header = horizontalHeader();
    m_restoring = true;
    for (int logical = 0; logical < header->count(); ++logical)
        header->moveSection(header->visualIndex(logical), logical);
    m_restoring = false;
    fitColumns();
}

void DBGrid::fitColumns()
{
    QHeaderView *header = horizontalHeader();
    const int rows = m_model->rowCount();
    // The first screen of rows: a grid not laid out yet counts a usual one.
    const int rowHeight = qMax(1, verticalHeader()->defaultSectionSize());
    const int screenRows = qMin(rows, qMax(viewport()->height(), 600) / rowHeight + 1);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 4;
    const bool was = m_restoring;
    m_restoring = true;
    for (int column = 0; column < header->count(); ++column) {
        int width = header->sectionSizeHint(column);
        for (int row = 0; row < screenRows && width < fitWidthLimit(); ++row) {
            const QModelIndex index = m_model->index(row, column);
            width = qMax(width, itemDelegateForIndex(index)->sizeHint(option, index).width() + margin);
        }
        header->resizeSection(column, qBound(header->minimumSectionSize(), width, fitWidthLimit()));
    }
    m_restoring = was;
    m_fitWithoutRows = rows == 0;
}

void DBGrid::flushSettings()
{
    if (m_saveTimer->isActive()) {
        m_saveTimer->stop();
        GridSettings::save(this);
    }
}

void DBGrid::hideEvent(QHideEvent *event)
{
    QTableView::hideEvent(event);
    guarded([this] { flushSettings(); });
}

void DBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() != QEvent::FontChange || m_restoredFields.isEmpty())
        return;
    guarded([this] {
        // Columns fitted in the font the grid was built with would cut
        // their values in the font it paints with now.
        flushSettings();
        fitColumns();
        m_restoring = true;
        GridSettings::restore(this);
        m_restoring = false;
    });
}

void DBGrid::columnsReset()
{
    Dataset *ds = m_model->dataset();
    const QStringList fields = ds && ds->isActive() ? ds->fieldNames() : QStringList();
    if (fields == m_restoredFields) {
        // The same columns: a new filter or order keeps the widths, unless
        // they were fitted to the titles alone and rows have come since.
        if (m_fitWithoutRows && m_model->rowCount() > 0) {
            fitColumns();
            m_restoring = true;
            GridSettings::restore(this);
            m_restoring = false;
        }
        return;
    }
    m_saveTimer->stop();
    m_restoredFields = fields;
    if (fields.isEmpty())
        return;
    // Remembered widths win over fitted ones, column by column.
    fitColumns();
    m_restoring = true;
    GridSettings::restore(this);
    m_restoring = false;
}

void DBGrid::showSortColumn()
{
    QHeaderView *header = horizontalHeader();
    const Dataset *ds = m_model->dataset();
    // The first key of the order ("name", "name DESC", "[unit price] ASC, id").
    QStringList words = ds && ds->isActive() ? ds->sort().section(QLatin1Char(','), 0, 0).simplified().split(QLatin1Char(' '))
                                              : QStringList();
    bool descending = false;
    if (words.size() > 1) {
        const QString direction = words.last().toUpper();
        if (direction == QLatin1String("ASC") || direction == QLatin1String("DESC")) {
            descending = direction == QLatin1String("DESC");
            words.removeLast();
        }
    }
    QString name = words.join(QLatin1Char(' '));
    name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const int column = name.isEmpty() ? -1 : ds->fieldIndex(name);
    header->setSortIndicatorShown(column >= 0);
    header->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid())
        emit blankDoubleClicked();
}

bool DBGrid::isGridKey(const QKeyEvent *event)
{
    return event->matches(QKeySequence::Find) || event->matches(QKeySequence::Copy)
        || event->matches(QKeySequence::Paste);
}

bool DBGrid::event(QEvent *event)
{
    // The grid's own keys win over a window's shortcuts while the grid has the focus.
    if (event->type() == QEvent::ShortcutOverride
        && (isGridKey(static_cast<QKeyEvent *>(event))
            || static_cast<QKeyEvent *>(event)->matches(QKeySequence::SelectAll))) {
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    if (!isGridKey(event)) {
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
    guarded([&] {
        if (event->matches(QKeySequence::Find))
            startQuickSearch();
        else if (event->matches(QKeySequence::Copy))
            GridClipboard::copy(this);
        else if (m_pasteAllowed)
            GridClipboard::pasteClipboard(this);
    });
}

void DBGrid::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    guarded([&] { GridMenu::popup(this, event->globalPos()); });
}

void DBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    if (m_search && m_search->parentWidget() == this && m_search->isVisible())
        m_search->move(qMax(0, width() - m_search->width() - 2), 2);
}
