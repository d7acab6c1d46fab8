/*
 * Edits a private copy of a Report in a window of a page view, a field tree, a palette and a
 * property editor. Every edit copies m_report, changes the copy and passes it to change(), which
 * pushes a DesignerChange holding the old and new report and apply() as the way to install one, so
 * undo, redo and edits all go through apply() and refresh(). The selection is an index into
 * bands() order plus an item index in that band, -1 for none, and it is set before change() so the
 * following refresh shows it. Signals raised inside scene or editor handlers are deferred with
 * zero-delay timers. File dialogs go through chooseFile(), which a static test hook can answer
 * instead.
 */
#include "reports/reportdesigner.h"

#include "reports/designerchange.h"
#include "reports/designeritem.h"
#include "reports/designerproperties.h"
#include "reports/designerscene.h"
#include "window/guard.h"
#include "reports/reportxml.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsView>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoStack>

namespace {

// A function-local static, so a single hook is shared by every designer and starts empty, meaning
// the real dialogs are shown.
ReportDesigner::FileChooser &fileChooser()
{
    static ReportDesigner::FileChooser chooser;
    return chooser;
}

/// The field list: dragging a field carries "pipeline\nfield".
class FieldTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Only a child item, a field under its pipeline, starts a drag; a top-level pipeline item
    // returns nullptr, so nothing is dragged. Only the first selected item counts, and its payload
    // reads like "DBPipeline1\nName" in UTF-8.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        if (items.isEmpty() || !items.first()->parent())
            return nullptr;
        auto *data = new QMimeData;
        data->setData(DesignerScene::fieldMimeType(),
                      (items.first()->parent()->text(0) + QLatin1Char('\n') + items.first()->text(0)).toUtf8());
        return data;
    }
};

} // namespace

ReportDesigner::ReportDesigner(const Report &report, const QString &fileName, const QMap<QString, QStringList> &fields,
                               QWidget *parent)
    : QMainWindow(parent, Qt::Window), m_report(report), m_fileName(fileName), m_scene(new DesignerScene(this)),
      m_undo(new QUndoStack(this))
{
    setObjectName(QStringLiteral("ppDesigner1"));
    // The window survives closing, so report() and fileName() can still be read after exec()
    // returns.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    resize(1000, 700);

    m_view = new QGraphicsView(m_scene, this);
    m_view->setObjectName(QStringLiteral("designerView"));
    m_view->setAccessibleName(QStringLiteral("報表版面"));
    m_view->setAcceptDrops(true);
    m_view->setDragMode(QGraphicsView::RubberBandDrag);
    m_view->setBackgroundBrush(QColor(160, 160, 170));
    m_view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setCentralWidget(m_view);

    m_fields = new FieldTree(this);
    m_fields->setObjectName(QStringLiteral("fieldTree"));
    m_fields->setAccessibleName(QStringLiteral("資料欄位"));
    m_fields->setHeaderLabel(QStringLiteral("資料欄位（拖到區段上）"));
    m_fields->setDragEnabled(true);
    // One top-level item per pipeline with its fields as children; of the pipelines, only
    // DBPipeline1 starts expanded.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        auto *pipe = new QTreeWidgetItem(m_fields, {it.key()});
        for (const QString &field : it.value())
            new QTreeWidgetItem(pipe, {field});
        pipe->setExpanded(it.key() == QLatin1String("DBPipeline1"));
    }
    auto *fieldDock = new QDockWidget(QStringLiteral("資料欄位"), this);
    fieldDock->setObjectName(QStringLiteral("fieldDock"));
    fieldDock->setWidget(m_fields);
    addDockWidget(Qt::LeftDockWidgetArea, fieldDock);

    m_properties = new DesignerProperties(this);
    auto *propertyDock = new QDockWidget(QStringLiteral("屬性"), this);
    propertyDock->setObjectName(QStringLiteral("propertyDock"));
    propertyDock->setWidget(m_properties);
    addDockWidget(Qt::RightDockWidgetArea, propertyDock);

    QMenu *file = menuBar()->addMenu(QStringLiteral("檔案"));
    file->addAction(QStringLiteral("開啟…"), QKeySequence::Open, this, guard([this] { openClick(); }));
    file->addAction(QStringLiteral("儲存"), QKeySequence::Save, this, guard([this] { saveClick(); }));
    file->addAction(QStringLiteral("另存新檔…"), QKeySequence::SaveAs, this, guard([this] { saveAsClick(); }));
    file->addSeparator();
    file->addAction(QStringLiteral("關閉"), QKeySequence::Close, this, guard([this] { close(); }));
    QMenu *edit = menuBar()->addMenu(QStringLiteral("編輯"));
    // Actions made by the undo stack enable, disable and relabel themselves as the stack changes,
    // so they need no handlers here.
    QAction *undoAction = m_undo->createUndoAction(this, QStringLiteral("復原"));
    undoAction->setShortcut(QKeySequence::Undo);
    QAction *redoAction = m_undo->createRedoAction(this, QStringLiteral("重做"));
    redoAction->setShortcut(QKeySequence::Redo);
    edit->addAction(undoAction);
    edit->addAction(redoAction);
    edit->addAction(QStringLiteral("刪除"), QKeySequence::Delete, this, guard([this] { deleteSelected(); }));

    QToolBar *palette = addToolBar(QStringLiteral("元件"));
    palette->setObjectName(QStringLiteral("palette"));
    // Each palette button adds a new item at (2, 1) mm with the given size to the selected band
    // through addItem(). Text gets its caption as words, Expression a page-number line, and Field
    // and Aggregate a placeholder pipeline and field to be set in the property editor.
    const auto tool = [this, palette](const QString &caption, ReportItem::Kind kind, const QSizeF &size) {
        QAction *action = palette->addAction(caption, this, guard([this, kind, size, caption] {
                                                 ReportItem item;
                                                 item.kind = kind;
                                                 item.rect = QRectF(QPointF(2, 1), size);
                                                 if (kind == ReportItem::Kind::Text)
                                                     item.text = caption;
                                                 if (kind == ReportItem::Kind::Expression)
                                                     item.text = QStringLiteral("第 [Page] 頁，共 [PageCount] 頁");
                                                 if (kind == ReportItem::Kind::Field || kind == ReportItem::Kind::Aggregate) {
                                                     item.pipeline = QStringLiteral("DBPipeline1");
                                                     item.field = QStringLiteral("field");
                                                 }
                                                 if (kind == ReportItem::Kind::Image) {
                                                     const QString path = QFileDialog::getOpenFileName(
                                                         this, QStringLiteral("選擇圖片"), QString(),
                                                         QStringLiteral("圖片 (*.png *.jpg *.jpeg)"));
                                                     QFile file(path);
                                                     // A cancelled dialog or an unreadable file returns
                                                     // before addItem(), so no item and no undo step are
                                                     // added.
                                                     if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
                                                         return;
                                                     item.image = file.readAll();
                                                 }
                                                 addItem(item);
                                             }));
        // Names follow the enum's integer value, e.g. Text gives "add0" and Image gives "add6".
        action->setObjectName(QStringLiteral("add") + QString::number(int(kind)));
    };
    tool(QStringLiteral("文字"), ReportItem::Kind::Text, QSizeF(30, 6));
    tool(QStringLiteral("欄位"), ReportItem::Kind::Field, QSizeF(30, 6));
    tool(QStringLiteral("運算式"), ReportItem::Kind::Expression, QSizeF(50, 6));
    tool(QStringLiteral("統計"), ReportItem::Kind::Aggregate, QSizeF(30, 6));
    tool(QStringLiteral("線"), ReportItem::Kind::Line, QSizeF(50, 0));
    tool(QStringLiteral("方框"), ReportItem::Kind::Rect, QSizeF(30, 10));
    tool(QStringLiteral("圖片"), ReportItem::Kind::Image, QSizeF(20, 20));
    palette->addSeparator();
    palette->addAction(undoAction);
    palette->addAction(redoAction);

    // Item geometry arrives from inside the item's own mouse handler: the
    // scene is rebuilt once that handler has returned.
    connect(m_scene, &DesignerScene::itemMoved, this, [this](int band, int index, const QRectF &mm) {
        // The indexes are checked against a fresh copy because the scene may have been rebuilt
        // meanwhile; a stale index drops the move. The moved item becomes the selection.
        QTimer::singleShot(0, this, guard([this, band, index, mm] {
                               Report next = m_report;
                               QList<ReportBand *> bands = next.bands();
                               if (band < bands.size() && index < bands.at(band)->items.size()) {
                                   bands.at(band)->items[index].rect = mm;
                                   m_band = band;
                                   m_item = index;
                                   change(next);
                               }
                           }));
    });
    connect(m_scene, &DesignerScene::fieldDropped, this,
            guard([this](int band, const QString &pipeline, const QString &field, const QPointF &mm) {
                addField(band, pipeline, field, mm);
            }));
    connect(m_scene, &DesignerScene::bandClicked, this, guard([this](int band) { select(band, -1); }));
    // Only a single selected DesignerItem changes the selection and the editor; an empty or
    // multiple selection leaves m_band and m_item as they were.
    connect(m_scene, &QGraphicsScene::selectionChanged, this, guard([this] {
                const QList<QGraphicsItem *> items = m_scene->selectedItems();
                if (items.size() == 1) {
                    if (auto *item = dynamic_cast<DesignerItem *>(items.first())) {
                        m_band = item->band();
                        m_item = item->index();
                        m_properties->showItem(item->item());
                    }
                }
            }));
    connect(m_properties, &DesignerProperties::itemEdited, this, [this](const ReportItem &item) {
        // The edited copy replaces the selected item as a whole, and only while a valid item is
        // selected when the timer fires.
        QTimer::singleShot(0, this, guard([this, item] {
                               if (ReportItem *current = selected()) {
                                   Report next = m_report;
                                   next.bands().at(m_band)->items[m_item] = item;
                                   change(next);
                                   Q_UNUSED(current);
                               }
                           }));
    });
    // A height edit with no band selected is ignored.
    connect(m_properties, &DesignerProperties::bandHeightEdited, this, guard([this](double height) {
                if (m_band < 0)
                    return;
                Report next = m_report;
                next.bands().at(m_band)->height = height;
                change(next);
            }));
    // A double-clicked field goes to the selected band, otherwise to the detail band at index
    // groups + 2 (title and page header come first), at (2, 0) mm; double-clicking a pipeline does
    // nothing.
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, guard([this](QTreeWidgetItem *item, int) {
                if (item->parent())
                    addField(m_band >= 0 ? m_band : int(m_report.groups.size()) + 2, item->parent()->text(0),
                             item->text(0), QPointF(2, 0));
            }));
    // Draws the report as given, with nothing selected.
    refresh();
}

ReportDesigner::~ReportDesigner() = default;

// Runs a local event loop until closeEvent() sets m_closed or the window is hidden; resetting the
// flag first lets exec() be called again after a close.
void ReportDesigner::exec()
{
    m_closed = false;
    show();
    QEventLoop loop;
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    while (!m_closed && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void ReportDesigner::closeEvent(QCloseEvent *event)
{
    m_closed = true;
    QMainWindow::closeEvent(event);
}

// The title shows the file name or an unsaved marker; the editor shows the selected item, else the
// selected band's height, else nothing.
void ReportDesigner::refresh()
{
    const QString name = m_fileName.isEmpty() ? QStringLiteral("（未儲存）") : m_fileName;
    setWindowTitle(QStringLiteral("報表設計 - %1").arg(name));
    m_scene->show(m_report, m_band, m_item);
    if (ReportItem *item = selected())
        m_properties->showItem(*item);
    else if (m_band >= 0 && m_band < m_report.bands().size())
        m_properties->showBand(QStringLiteral("區段"), m_report.bands().at(m_band)->height);
    else
        m_properties->showNothing();
}

// Returns a pointer into m_report itself, valid only until m_report is next replaced, or nullptr
// when either index is out of range.
ReportItem *ReportDesigner::selected()
{
    const QList<ReportBand *> bands = m_report.bands();
    if (m_band < 0 || m_band >= bands.size() || m_item < 0 || m_item >= bands.at(m_band)->items.size())
        return nullptr;
    return &bands.at(m_band)->items[m_item];
}

// Called by the undo command to install a report, both for the first change and on undo and redo.
void ReportDesigner::apply(const Report &report)
{
    m_report = report;
    refresh();
}

// An equal report pushes nothing, so a drag ending where it began or an edit that changes no value
// leaves no undo step.
void ReportDesigner::change(const Report &report)
{
    if (report == m_report)
        return;
    m_undo->push(new DesignerChange(m_report, report, [this](const Report &r) { apply(r); }));
}

void ReportDesigner::undo()
{
    m_undo->undo();
}

void ReportDesigner::redo()
{
    m_undo->redo();
}

void ReportDesigner::select(int band, int index)
{
    m_band = band;
    m_item = index;
    refresh();
}

// With no band selected this uses the detail band; bands() lists title, page header, then one
// header per group, so with two groups detail is index 4.
void ReportDesigner::addItem(ReportItem item)
{
    // The detail band when no band is chosen.
    const int detail = int(m_report.groups.size()) + 2;
    const int band = m_band >= 0 ? m_band : detail;
    Report next = m_report;
    ReportBand *target = next.bands().at(band);
    // The band grows to hold the item: a 10 mm high box at y 1 has bottom 11, so a 6 mm band
    // becomes ceil(11) + 1 = 12 mm.
    if (target->height < item.rect.bottom())
        target->height = std::ceil(item.rect.bottom()) + 1;
    target->items.append(item);
    m_band = band;
    // The new item is the band's last, and it becomes the selection.
    m_item = int(target->items.size() - 1);
    change(next);
}

// The drop point is rounded to whole millimetres, e.g. (12.6, 3.4) becomes (13, 3), and the field
// gets a 30 by 6 mm box; setting m_band makes addItem() target the band it was dropped on.
void ReportDesigner::addField(int band, const QString &pipeline, const QString &field, const QPointF &mm)
{
    ReportItem item;
    item.kind = ReportItem::Kind::Field;
    item.pipeline = pipeline;
    item.field = field;
    item.rect = QRectF(std::round(mm.x()), std::round(mm.y()), 30, 6);
    m_band = band;
    addItem(item);
}

// Does nothing without a selected item; afterwards the band stays selected and the item selection
// is cleared.
void ReportDesigner::deleteSelected()
{
    if (!selected())
        return;
    Report next = m_report;
    next.bands().at(m_band)->items.removeAt(m_item);
    m_item = -1;
    change(next);
}

// The test hook answers first when one is set; an empty result, from either path, means the user
// cancelled.
QString ReportDesigner::chooseFile(bool save, const QString &suggested)
{
    if (fileChooser())
        return fileChooser()(save, suggested);
    const QString filter = QStringLiteral("報表範本 (*.Rtm)");
    return save ? QFileDialog::getSaveFileName(this, QStringLiteral("儲存報表範本"), suggested, filter)
                : QFileDialog::getOpenFileName(this, QStringLiteral("開啟報表範本"), suggested, filter);
}

// Loading is one undoable change; the selection is cleared since the old indexes may not exist in
// the loaded report.
void ReportDesigner::openClick()
{
    const QString file = chooseFile(false, m_fileName.isEmpty() ? m_suggested : m_fileName);
    if (file.isEmpty())
        return;
    const Report loaded = ReportXml::load(file);
    m_fileName = file;
    m_band = m_item = -1;
    change(loaded);
    // Needed even when the loaded report equals the current one, when change() does nothing, so
    // that the title shows the new file name.
    refresh();
}

// Without a file name Save behaves as Save As and passes on its result.
bool ReportDesigner::saveClick()
{
    if (m_fileName.isEmpty())
        return saveAsClick();
    saveTo(m_fileName);
    return true;
}

bool ReportDesigner::saveAsClick()
{
    const QString file = chooseFile(true, m_fileName.isEmpty() ? m_suggested : m_fileName);
    if (file.isEmpty())
        return false;
    saveTo(file);
    return true;
}

void ReportDesigner::saveTo(const QString &fileName)
{
    ReportXml::save(m_report, fileName);
    m_fileName = fileName;
    // Marks the current undo position as the saved state.
    m_undo->setClean();
    refresh();
}

// Applies to every designer; an empty function brings the real dialogs back.
void ReportDesigner::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}
