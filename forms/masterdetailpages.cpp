// Tf_masterdetail: building the master edits and the detail pages, following
// the active page, and the detail grids' double-click and keys.

#include "forms/masterdetail.h"

#include "forms/addform.h"
#include "forms/formularules.h"
#include "forms/lookuprules.h"
#include "forms/newrowrules.h"
#include "window/baseform.h"
#include "framework/captiondictionary.h"
#include "dataset/dataset.h"
#include "widgets/datasetactions.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "widgets/dbnavigator.h"
#include "catalog/detailpagescatalog.h"
#include "sql/connection.h"
#include "sql/connectionstring.h"
#include "window/errorreport.h"
#include "window/guard.h"
#include "window/mainframe.h"
#include "window/messagebox.h"
#include "framework/savesetform.h"
#include "framework/scrollbox.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

/// The record picker, owned by no window: it stays open when the document
/// window closes, and its import then finds its target gone.
void openRecordPicker(const QString &sql, Dataset *target)
{
    Tf_addform *picker = createForm<Tf_addform>();
    picker->opendataset(sql, target);
    // Beside the page's edit controls it fills, not over them: they are the
    // box on the page that owns the lines.
    if (auto *page = qobject_cast<QWidget *>(target ? target->parent() : nullptr))
        picker->placeBeside(page->findChild<ScrollBox *>(QString(), Qt::FindDirectChildrenOnly));
}

Tf_masterdetail::PickerOpener &pickerOpener()
{
    static Tf_masterdetail::PickerOpener opener = openRecordPicker;
    return opener;
}

/// Height that shows every control of \a box: the box follows its controls,
/// and what lies under it moves with it.
int contentHeight(ScrollBox *box)
{
    const QRect used = box->container()->childrenRect();
    const int frame = 2 * box->frameWidth();
    if (used.isNull())
        return frame;
    // Controls reaching past the right edge bring a scroll bar, which takes height too.
    const bool wide = used.right() + 11 > box->viewport()->width()
        && box->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    return used.bottom() + 11 + frame + (wide ? box->horizontalScrollBar()->sizeHint().height() : 0);
}

} // namespace

void Tf_masterdetail::setPickerOpener(PickerOpener opener)
{
    pickerOpener() = opener ? std::move(opener) : PickerOpener(openRecordPicker);
}

// ---- Construction steps run by the dispatcher ---------------------------------------

void Tf_masterdetail::buildControls(bool savedLayout)
{
    createformcontrol(savedLayout);
}

void Tf_masterdetail::createformcontrol(bool savedLayout)
{
    m_captions = std::make_unique<CaptionDictionary>(catalogConnection());
    for (int i = 0; i < ADOTable1->fieldCount(); ++i) {
        const QString name = ADOTable1->field(i).name;
        ADOTable1->setDisplayLabel(name, m_captions->gridTitle(name).trimmed());
    }
    // The generators lay out in a box's real width, which a page hidden
    // behind another does not have yet: the boxes are filled while their
    // pages are shown, and the browse page comes back afterwards.
    QWidget *shown = PageControl1->currentWidget();
    PageControl1->setCurrentWidget(TabSheet2);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (savedLayout) {
        const QStringList stale = loadformcontrol(windowTitle(), ScrollBox1, DataSource1);
        if (!stale.isEmpty())
            MessageBox::show(this, QStringLiteral("下列控件所連接的欄位在資料表中已不存在，已略過；"
                                                  "重新設計並保存窗体即可更新：\n")
                                       + stale.join(QLatin1Char('\n')));
    } else {
        createfieldedit(ScrollBox1, DataSource1, objectName(), *m_captions);
    }
    ScrollBox1->fitContent();
    const int height = contentHeight(ScrollBox1);
    Splitter1->setSizes({height, qMax(Splitter1->height() - height, 100)});
    createdetailform(objectName(), savedLayout);
    // Numbers and defaults of new documents and lines, as the catalog declares them.
    const NewRowRules rules(objectName(), mainFrame() ? mainFrame()->usercode() : m_login);
    rules.installEntry(*ADOTable1, ScrollBox1);
    for (int i = 0; i < detailcount; ++i)
        rules.installPage(*detailsources[i]->dataset(), PageControl2->tabText(i));
    // Amounts and totals computed as the catalog declares them.
    QHash<QString, Dataset *> pages;
    for (int i = 0; i < detailcount; ++i)
        pages.insert(PageControl2->tabText(i), detailsources[i]->dataset());
    m_formulas = std::make_unique<FormulaRules>(objectName());
    m_formulas->install(*ADOTable1, pages, this);
    // Codes typed fill the names and prices their rows hold.
    LookupRules(objectName()).install(*ADOTable1, pages, this);
    PageControl2->setCurrentIndex(0);
    PageControl1->setCurrentWidget(shown);
    activedatasource();
    setUnlocked(false);
}

void Tf_masterdetail::createdetailform(const QString &menuName, bool savedLayout)
{
    DetailPagesCatalog catalog(catalogConnection());
    const QList<DetailPageRow> pages = catalog.pages(menuName);
    for (int i = 0; i < pages.size(); ++i) {
        const DetailPageRow &row = pages[i];
        auto *tab = new QWidget;
        tab->setObjectName(menuName + QStringLiteral("tab") + QString::number(i));
        auto *layout = new QVBoxLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *lines = new Dataset(ADOTable1->connection(), tab);
        lines->setObjectName(tab->objectName() + QStringLiteral("set"));
        try {
            lines->setCatalogSql(row.detaildataset);
            // "Load On Demand=Yes": each document's lines when it is first visited.
            lines->setReadOnDemand(ConnectionString::loadsOnDemand(lines->connection()->connectionString()));
            lines->setMasterSource(DataSource1);
            lines->setMasterFields(row.contactFiled);
            lines->open();
        } catch (const DbError &error) {
            // A page whose select or link fields do not fit is left out; the
            // document's other pages work. Its lines cannot be seen, so the
            // document cannot be deleted either (applyFormRights).
            if (error.kind() == DbError::Kind::Connection)
                throw;
            delete tab;
            skipPage(row.tabsheetcaption, error);
            continue;
        }
        auto *source = new DataSource(lines, tab);
        source->setObjectName(tab->objectName() + QStringLiteral("source"));
        auto *box = new ScrollBox(tab);
        box->setObjectName(tab->objectName() + QStringLiteral("scroll") + QString::number(i));
        box->setColour(QColor(166, 202, 240));
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        catalog.writeScrollBoxName(row, box->objectName());
        layout->addWidget(box);
        auto *grid = new DBGrid(tab);
        grid->setObjectName(tab->objectName() + QStringLiteral("grid"));
        grid->setAccessibleName(row.tabsheetcaption);
        grid->setDataSource(source);
        grid->setReadOnly(true);
        grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        grid->installEventFilter(this);
        layout->addWidget(grid, 1);
        PageControl2->addTab(tab, row.tabsheetcaption);
        PageControl2->setCurrentWidget(tab);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (savedLayout)
            loadformcontrol(windowTitle(), box, source);
        else
            createfieldedit(box, source, objectName(), *m_captions);
        box->fitContent();
        box->setFixedHeight(contentHeight(box));
        for (int f = 0; f < lines->fieldCount(); ++f) {
            const QString name = lines->field(f).name;
            lines->setDisplayLabel(name, m_captions->gridTitle(name).trimmed());
        }
        const int page = detailcount; // pages left out take no place in the lists
        connect(grid, &QAbstractItemView::doubleClicked, this, guard([this, page] { wwdbgriddbclick(page); }));
        // A page without lines opens the picker too: its first pick starts one.
        connect(grid, &DBGrid::blankDoubleClicked, this, guard([this, page] { wwdbgriddbclick(page); }));
        ++detailcount;
        detailboxes.append(box);
        detailgrids.append(grid);
        detailsources.append(source);
        fetchdasets.append(row.fetchdaset);
    }
}

void Tf_masterdetail::skipPage(const QString &caption, const DbError &error)
{
    m_skippedPages << caption;
    const QString text =
        QStringLiteral("明細頁「%1」無法開啟，已略過；其他明細頁照常使用，但這張單據不能刪除。"
                       "請通知系統管理員檢查 sys_detailform 中這一頁的明細查詢（detaildataset）和連結欄位"
                       "（contact_filed）（tavren-admin check 會列出它）。\n")
            .arg(caption)
        + error.fullText();
    TavrenApplication::showReport(ErrorReport(text, error.sql(), error.nativeCode()));
}

void Tf_masterdetail::activedatasource()
{
    // By index: two pages may share a caption.
    const int index = PageControl2->currentIndex();
    DataSource2->setDataset(index >= 0 && index < detailsources.size() ? detailsources[index]->dataset() : nullptr);
    updateNavigatorRights();
}

void Tf_masterdetail::updateNavigatorRights()
{
    DatasetActions *actions = DBNavigator1->actions();
    const bool change = m_unlocked && (m_canAdd || m_canEdit);
    actions->setPermitted(DatasetActions::Insert, change);
    actions->setPermitted(DatasetActions::Edit, change);
    actions->setPermitted(DatasetActions::Post, change);
    actions->setPermitted(DatasetActions::Cancel, change);
    actions->setPermitted(DatasetActions::Delete, m_unlocked && m_canDelete);
    // Re-reading the lines would drop what the document holds unsaved.
    actions->setPermitted(DatasetActions::Refresh, !m_unlocked);
    actions->update();
}

// ---- The detail grids ----------------------------------------------------------------------

void Tf_masterdetail::wwdbgriddbclick(int page)
{
    if (page < 0 || page >= detailcount)
        return;
    // Every double-click opens another picker, each with its own target.
    pickerOpener()(fetchdasets[page], detailsources[page]->dataset());
}

bool Tf_masterdetail::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *grid = qobject_cast<DBGrid *>(watched);
        if (grid && detailgrids.contains(grid)) {
            auto *key = static_cast<QKeyEvent *>(event);
            bool taken = false;
            TavrenApplication::guarded([&] { taken = detailGridKey(grid, key->key(), key->modifiers()); });
            if (taken)
                return true;
        }
    }
    return Tf_baseform::eventFilter(watched, event);
}

bool Tf_masterdetail::detailGridKey(DBGrid *grid, int key, Qt::KeyboardModifiers modifiers)
{
    // Keys typed into a cell's editor go to the editor, not here.
    if (grid->isReadOnly())
        return false;
    Dataset *lines = grid->dataSource()->dataset();
    const bool insert = key == Qt::Key_Insert && !(modifiers & (Qt::ControlModifier | Qt::ShiftModifier));
    if (insert || (key == Qt::Key_Down && !(modifiers & Qt::ControlModifier))) {
        // Down on the last line starts a new one after it; Insert on any line does.
        if (!(m_canAdd || m_canEdit))
            return false;
        if (!insert && !lines->isEmpty() && lines->recNo() < lines->recordCount() - 1)
            return false;
        if (lines->state() == Dataset::State::Insert && !lines->modified())
            return true;
        lines->append();
        return true;
    }
    if (key == Qt::Key_Delete && (modifiers & Qt::ControlModifier)) {
        if (!m_canDelete || lines->isEmpty())
            return true;
        if (DatasetActions::confirmDelete(this))
            lines->remove();
        return true;
    }
    return false;
}
