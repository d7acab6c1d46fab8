#include "forms/addform.h"

#include "framework/captiondictionary.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "window/guard.h"
#include "window/messagebox.h"
#include "framework/savesetform.h"

#include "widgets/gridquicksearch.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <algorithm>

namespace {

/// The picker's grid: only the user selects records. The grid follows the
/// picker's cursor by moving its current cell, which in a multi-select view
/// would also select that row; a record the user never chose would then be
/// imported by a press of 導入 right after opening.
class PickerGrid : public DBGrid
{
public:
    using DBGrid::DBGrid;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override
    {
        if (!event)
            return QItemSelectionModel::NoUpdate;
        return DBGrid::selectionCommand(index, event);
    }
};

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int left)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleName(caption);
    b->setGeometry(left, 374, 75, 25);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    b->setFont(font);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, Qt::blue);
    b->setPalette(pal);
    return b;
}

} // namespace

Tf_addform::Tf_addform(QWidget *parent) : Tf_baseform(parent)
{
    setObjectName(QStringLiteral("f_addform"));
    setWindowTitle(QStringLiteral("記錄選取"));
    // A small dialog of fixed size that floats above the document it fills,
    // so the user can go on working in the document while it is open.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowState(Qt::WindowNoState);
    setGeometry(228, 93, 357, 406);
    setFixedSize(357, 406);

    ADODataSet1 = new Dataset(nullptr, this);
    ADODataSet1->setObjectName(QStringLiteral("ADODataSet1"));
    ADODataSet1->setReadOnly(true);
    DataSource1 = new DataSource(ADODataSet1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setAutoEdit(false);

    wwDBGrid1 = new PickerGrid(this);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    wwDBGrid1->setAccessibleName(QStringLiteral("可選取的記錄"));
    wwDBGrid1->setGeometry(0, 0, 357, 369);
    wwDBGrid1->setDataSource(DataSource1);
    wwDBGrid1->setReadOnly(true);
    wwDBGrid1->setMultiSelect(true);
    wwDBGrid1->setRowSelect(true);
    wwDBGrid1->setWordWrap(true);
    wwDBGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Titles are captions only here: a click on one neither sorts nor selects.
    wwDBGrid1->horizontalHeader()->setSectionsClickable(false);
    wwDBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    BitBtn1 = button(this, QStringLiteral("BitBtn1"), QStringLiteral("導入"), 189);
    BitBtn2 = button(this, QStringLiteral("BitBtn2"), QStringLiteral("放棄"), 264);
    connect(BitBtn1, &QPushButton::clicked, this, guard([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guard([this] { BitBtn2Click(); }));
    // 放棄 is the dialog's cancel button: Esc presses it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, guard([this] { BitBtn2->click(); }));
    // A record is picked as in any list: a double-click on it, or Enter.
    connect(wwDBGrid1, &QAbstractItemView::doubleClicked, this, guard([this](const QModelIndex &index) {
        if (index.isValid() && !wwDBGrid1->selectionModel()->isRowSelected(index.row(), QModelIndex()))
            wwDBGrid1->selectRow(index.row());
        importCurrent();
    }));
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *enter = new QShortcut(key, wwDBGrid1);
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, guard([this] { importCurrent(); }));
    }
    // The quick search shows above the grid, never over its column titles.
    GridQuickSearch *search = wwDBGrid1->quickSearchBar();
    search->setParent(this);
    search->hide();
    search->installEventFilter(this);
}

bool Tf_addform::eventFilter(QObject *watched, QEvent *event)
{
    if (wwDBGrid1 && watched == wwDBGrid1->quickSearchBar()
        && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        QWidget *bar = wwDBGrid1->quickSearchBar();
        const int top = event->type() == QEvent::Show ? bar->sizeHint().height() : 0;
        bar->setGeometry(0, 0, width(), top);
        wwDBGrid1->setGeometry(0, top, width(), 369 - top);
    }
    return Tf_baseform::eventFilter(watched, event);
}

void Tf_addform::importCurrent()
{
    const QModelIndex current = wwDBGrid1->currentIndex();
    if (!wwDBGrid1->selectionModel()->hasSelection() && current.isValid())
        wwDBGrid1->selectRow(current.row());
    BitBtn1Click();
}

void Tf_addform::placeBeside(const QWidget *fields)
{
    if (!fields || !fields->isVisible())
        return;
    const QScreen *screen = fields->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QRect avoid(fields->mapToGlobal(QPoint(0, 0)), fields->size());
    const QRect window = fields->window()->frameGeometry();
    // The frame is known once a window manager has framed the picker; until
    // then leave room for a title bar.
    QSize size = frameGeometry().size();
    if (size == this->size())
        size += QSize(8, 32);
    const QList<QPoint> places{
        QPoint(window.right() + 1, avoid.top()),          // right of the document
        QPoint(window.left() - size.width(), avoid.top()), // left of it
        QPoint(avoid.right() - size.width(), avoid.top() - size.height()), // above the fields
        QPoint(avoid.right() - size.width(), avoid.bottom() + 1),          // below them
    };
    for (QPoint place : places) {
        // Slid up or left into the screen where it reaches past it.
        place.setY(qMin(place.y(), room.bottom() + 1 - size.height()));
        place.setX(qMax(place.x(), room.left()));
        const QRect frame(place, size);
        if (room.contains(frame) && !frame.intersects(avoid)) {
            move(place);
            return;
        }
    }
    // No room beside them: the corner of the screen that covers least of them.
    const auto covered = [&avoid](const QRect &frame) {
        const QRect both = frame.intersected(avoid);
        return qint64(both.width()) * both.height();
    };
    QPoint best = pos();
    qint64 least = covered(QRect(best, size));
    for (const QPoint &corner : {room.topLeft(), QPoint(room.right() + 1 - size.width(), room.top()),
                                 QPoint(room.left(), room.bottom() + 1 - size.height()),
                                 QPoint(room.right() + 1 - size.width(), room.bottom() + 1 - size.height())}) {
        if (covered(QRect(corner, size)) < least) {
            least = covered(QRect(corner, size));
            best = corner;
        }
    }
    move(best);
}

Tf_addform::~Tf_addform() = default;

Dataset *Tf_addform::targetdataset() const
{
    return m_target;
}

void Tf_addform::opendataset(const QString &sql, Dataset *target)
{
    try {
        ADODataSet1->setConnection(&catalogConnection());
        ADODataSet1->setCatalogSql(sql);
        try {
            ADODataSet1->open();
        } catch (const DbError &error) {
            if (error.kind() == DbError::Kind::Connection)
                throw;
            throw DbError(QStringLiteral("記錄選取查詢（sys_detailform 的 fetchdaset）無法開啟：") + error.message(),
                          error.serverMessage(), error.sql(), error.kind(), error.nativeCode());
        }
        m_target = target;
        CaptionDictionary captions(catalogConnection());
        for (int i = 0; i < ADODataSet1->fieldCount(); ++i) {
            const QString name = ADODataSet1->field(i).name;
            ADODataSet1->setDisplayLabel(name, captions.gridTitle(name).trimmed());
        }
    } catch (...) {
        // Nobody will ever show or close a picker that could not open. Its
        // error must not be shown in a dialog it owns, which would go with it.
        TavrenApplication::removeErrorHandler(this);
        deleteLater();
        throw;
    }
    wwDBGrid1->resizeColumnsToContents();
    show();
    raise();
    activateWindow();
}

QVector<int> Tf_addform::pairFields() const
{
    // The dataset finds fields regardless of case; the picker pairs them only
    // when the names agree letter for letter, so look for the exact name.
    QVector<int> pairs(ADODataSet1->fieldCount(), -1);
    for (int i = 0; i < pairs.size(); ++i) {
        const QString &name = ADODataSet1->field(i).name;
        for (int j = 0; j < m_target->fieldCount(); ++j) {
            if (m_target->field(j).name == name) {
                pairs[i] = j;
                break;
            }
        }
    }
    return pairs;
}

void Tf_addform::copyRow(int row, const QVector<int> &pairs)
{
    for (int i = 0; i < pairs.size(); ++i) {
        if (pairs.at(i) >= 0)
            m_target->setValue(pairs.at(i), ADODataSet1->valueAt(row, i));
    }
}

void Tf_addform::BitBtn1Click()
{
    if (!m_target) {
        MessageBox::show(this, QStringLiteral("單據視窗已關閉，無法導入。"));
        return;
    }
    const QModelIndexList selected = wwDBGrid1->selectionModel()->selectedRows();
    if (selected.isEmpty() || !ADODataSet1->isActive())
        return;
    const QVector<int> pairs = pairFields();
    if (std::all_of(pairs.cbegin(), pairs.cend(), [](int target) { return target < 0; }))
        return; // no field to copy: appending empty rows would help nobody
    // A document without lines starts its first line from the picker.
    if (m_target->state() == Dataset::State::Browse && m_target->isEmpty())
        m_target->append();
    // The records are read by position, so the grid's current row and the
    // picker's own cursor stay where the user left them. A refused value
    // stops the import with the data layer's error; the selection stays, so
    // the user can put things right and import again.
    for (int k = 0; k < selected.size(); ++k) {
        if (k > 0)
            m_target->append();
        copyRow(selected.at(k).row(), pairs);
    }
    wwDBGrid1->clearSelection();
}

void Tf_addform::BitBtn2Click()
{
    close();
}
