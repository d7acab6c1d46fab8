#include "widgets/gridquicksearch.h"

#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "widgets/dbgrid.h"
#include "window/guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

GridQuickSearch::GridQuickSearch(DBGrid *grid, QWidget *parent)
    : QWidget(parent), m_grid(grid), m_edit(new QLineEdit(this)), m_count(new QLabel(this))
{
    setObjectName(QStringLiteral("quickSearch"));
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *label = new QLabel(QStringLiteral("搜尋(&F)："), this);
    label->setBuddy(m_edit);
    m_edit->setObjectName(QStringLiteral("quickSearchText"));
    m_edit->setAccessibleName(QStringLiteral("快速搜尋"));
    m_edit->setPlaceholderText(QStringLiteral("輸入文字篩選，Esc 清除"));
    m_edit->setClearButtonEnabled(true);
    m_edit->setMinimumWidth(160);
    m_edit->installEventFilter(this);
    m_count->setObjectName(QStringLiteral("quickSearchCount"));
    m_count->setAccessibleName(QStringLiteral("符合筆數"));
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(QStringLiteral("符合 0000000 筆")));
    layout->addWidget(label);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_count);

    connect(m_edit, &QLineEdit::textChanged, this, guard([this] { apply(); }));
    // Rows come and go (a filter, a master's move, a new row): the count follows.
    DatasetModel *model = grid->datasetModel();
    auto recount = guard([this] { showCount(); });
    connect(model, &QAbstractItemModel::modelReset, this, recount);
    connect(model, &QAbstractItemModel::rowsInserted, this, recount);
    connect(model, &QAbstractItemModel::rowsRemoved, this, recount);
}

QString GridQuickSearch::text() const
{
    return m_edit->text();
}

void GridQuickSearch::setText(const QString &text)
{
    m_edit->setText(text);
}

void GridQuickSearch::clear()
{
    m_edit->clear();
}

void GridQuickSearch::focusField()
{
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

QString GridQuickSearch::countText() const
{
    return m_count->text();
}

void GridQuickSearch::apply()
{
    Dataset *ds = m_grid->datasetModel()->dataset();
    if (!ds || !ds->isActive()) {
        showCount();
        return;
    }
    QVector<int> fields;
    const QHeaderView *header = m_grid->horizontalHeader();
    for (int f = 0; f < ds->fieldCount(); ++f) {
        if (!header->isSectionHidden(f))
            fields.append(f);
    }
    // A row being edited is stored first; when it cannot be, the search waits
    // with the text typed and the error dialog says why.
    ds->setSearch(m_edit->text(), fields);
    showCount();
}

void GridQuickSearch::showCount()
{
    const Dataset *ds = m_grid->datasetModel()->dataset();
    if (ds && ds->isActive() && ds->search().isEmpty() && !m_edit->text().isEmpty()) {
        // Opened on other columns, the dataset dropped the search: so does the field.
        const QSignalBlocker quiet(m_edit);
        m_edit->clear();
    }
    const bool searching = ds && ds->isActive() && !ds->search().isEmpty();
    m_count->setText(searching ? QStringLiteral("符合 %1 筆").arg(ds->recordCount()) : QString());
}

void GridQuickSearch::escape()
{
    const bool wasEmpty = m_edit->text().isEmpty();
    m_edit->clear();
    // A bar nobody laid out (over the grid, or placed by hand) goes away.
    QWidget *owner = parentWidget();
    const bool floating = owner == m_grid || !owner || !owner->layout() || owner->layout()->indexOf(this) < 0;
    if (floating) {
        hide();
        m_grid->setFocus(Qt::ShortcutFocusReason);
    } else if (wasEmpty) {
        m_grid->setFocus(Qt::ShortcutFocusReason);
    }
}

bool GridQuickSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Esc belongs to the field, not to a window shortcut or the form's own key handling.
        event->accept();
        if (event->type() == QEvent::KeyPress)
            guarded([this] { escape(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
