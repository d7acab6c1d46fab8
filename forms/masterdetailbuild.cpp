// Tf_masterdetail: building the window's components (tool bar, browse page,
// detail page with the master box, splitter, page control and navigator).

#include "forms/masterdetail.h"
#include "forms/formularules.h"

#include "forms/formparts.h"
#include "dataset/approvalrule.h"
#include "framework/captiondictionary.h"
#include "dataset/datamodule.h"
#include "widgets/datasetactions.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "forms/formshortcuts.h"
#include "widgets/gridquicksearch.h"
#include "widgets/dbnavigator.h"
#include "window/guard.h"
#include "framework/scrollbox.h"
#include "widgets/singicons.h"

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using SingIcons::toolButton;

// The data objects are created before any widget because the tool bar's actions and the browse
// grid bind to them. DataSource2 starts with no dataset; activedatasource later points it at the
// lines of the current detail page, and the navigator and printing follow it.
Tf_masterdetail::Tf_masterdetail(QWidget *parent) : Tf_baseform(parent)
{
    setObjectName(QStringLiteral("f_masterdetail"));
    setWindowTitle(QStringLiteral("f_masterdetail"));
    // When DataModule1 is null, the master table is still created, but with no connection.
    ADOTable1 = new Dataset(DataModule1 ? DataModule1->data_con : nullptr, this);
    ADOTable1->setObjectName(QStringLiteral("ADOTable1"));
    DataSource1 = new DataSource(ADOTable1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource2 = new DataSource(this);
    DataSource2->setObjectName(QStringLiteral("DataSource2"));
    // ActionList1 works on DataSource1, so its Refresh action and the record-move buttons act on
    // the master table, not on the lines.
    ActionList1 = new DatasetActions(DataSource1, this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Each builder must run before its widget is added to the layout, since it is what creates
    // sing_tool or PageControl1. connectTable runs last, once every widget exists.
    buildToolBar();
    layout->addWidget(sing_tool);
    buildPages();
    // A stretch of 1 gives the pages all the height below the tool bar.
    layout->addWidget(PageControl1, 1);
    connectTable();
}

Tf_masterdetail::~Tf_masterdetail() = default;

void Tf_masterdetail::buildToolBar()
{
    // toolBand assigns ToolBar1 through the pointer, so every toolButton call below depends on it
    // having run first.
    sing_tool = SingIcons::toolBand(this, &ToolBar1);
    // The record-move buttons take the first places on the bar, ahead of the editing buttons.
    FormParts::takeMoves(ToolBar1, ActionList1, firstrecord, lastrecord, nextrecord, endrecord);

    using A = DatasetActions;
    using I = SingIcons::Role;
    newadd = toolButton(ToolBar1, QStringLiteral("newadd"), QStringLiteral("&新增\u3000"), QStringLiteral("Insert"),
                        I::Insert);
    del = toolButton(ToolBar1, QStringLiteral("del"), QStringLiteral("刪除"), QString(), I::Delete);
    modify = toolButton(ToolBar1, QStringLiteral("modify"), QStringLiteral("修改"), QStringLiteral("Edit"), I::Edit);
    save = toolButton(ToolBar1, QStringLiteral("save"), QStringLiteral("保存"), QString(), I::Post);
    ToolButton5 = toolButton(ToolBar1, QStringLiteral("ToolButton5"), QStringLiteral("放棄"), QString(), I::Cancel);
    // Refresh is the only button driven by an ActionList1 action, so it is left out of the click
    // table below.
    ToolButton4 = toolButton(ToolBar1, QStringLiteral("ToolButton4"), QStringLiteral("更新"), QStringLiteral("Refresh"),
                             I::Refresh, ActionList1->action(A::Refresh));
    ToolBar1->addSeparator()->setObjectName(QStringLiteral("ToolButton2"));
    auditingb = toolButton(ToolBar1, QStringLiteral("auditingb"), QStringLiteral("審核"), QString(), I::Approve);
    Tool_print = toolButton(ToolBar1, QStringLiteral("Tool_print"), QStringLiteral("打印"), QString(), I::Print);
    ToolBar1->addSeparator()->setObjectName(QStringLiteral("ToolButton3"));
    help = toolButton(ToolBar1, QStringLiteral("help"), QStringLiteral("幫助"), QString(), I::Help);
    exit = toolButton(ToolBar1, QStringLiteral("exit"), QStringLiteral("退出"), QString(), I::Exit);

    // Each pair wires one button's click to its handler.
    FormParts::onClicks(this, {{newadd, [this] { newaddClick(); }},
                               {del, [this] { delClick(); }},
                               {modify, [this] { modifyClick(); }},
                               {save, [this] { saveClick(); }},
                               {ToolButton5, [this] { ToolButton5Click(); }},
                               {auditingb, [this] { auditingbClick(); }},
                               {Tool_print, [this] { Tool_printClick(); }},
                               {help, [this] { helpClick(); }},
                               {exit, [this] { exitClick(); }}});
    // Shortcuts are bound only to these nine buttons; del, ToolButton5, auditingb, help and exit
    // get none here.
    FormShortcuts::bindToolBar(this, {firstrecord, lastrecord, nextrecord, endrecord, newadd, modify, save,
                                      ToolButton4, Tool_print});
}

void Tf_masterdetail::buildPages()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true); // flat button tabs

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto *browse = new QVBoxLayout(TabSheet1);
    browse->setContentsMargins(0, 0, 0, 0);
    wwDBGrid1 = new DBGrid(TabSheet1);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    wwDBGrid1->setAccessibleName(QStringLiteral("資料瀏覽"));
    wwDBGrid1->setDataSource(DataSource1);
    // The list is for browsing only; records are changed on the detail page.
    wwDBGrid1->setReadOnly(true);
    wwDBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    wwDBGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The quick search (Ctrl+F) stays in view above the list.
    browse->addWidget(wwDBGrid1->quickSearchBar());
    wwDBGrid1->quickSearchBar()->show();
    browse->addWidget(wwDBGrid1);
    PageControl1->addTab(TabSheet1, QStringLiteral("資料瀏覽"));

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto *detail = new QVBoxLayout(TabSheet2);
    detail->setContentsMargins(0, 0, 0, 0);
    // The master edit box sits above the detail tabs. Collapsing is turned off so neither pane can
    // be dragged down to nothing.
    Splitter1 = new QSplitter(Qt::Vertical, TabSheet2);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    ScrollBox1 = new ScrollBox(Splitter1);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setColour(QColor(0, 128, 128)); // teal
    // Only the horizontal scroll bar can appear, so the box's height has to fit its controls.
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setFrameShadow(QFrame::Sunken);
    ScrollBox2 = new QWidget(Splitter1);
    ScrollBox2->setObjectName(QStringLiteral("ScrollBox2"));
    auto *lower = new QVBoxLayout(ScrollBox2);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);
    PageControl2 = new QTabWidget(ScrollBox2);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    QFont tabFont = PageControl2->font();
    tabFont.setFamily(QStringLiteral("MS Sans Serif"));
    tabFont.setPointSize(10);
    PageControl2->setFont(tabFont);
    // The navigator lies over the right end of the pages' tab row.
    DBNavigator1 = new DBNavigator(DataSource2, PageControl2);
    PageControl2->setCornerWidget(DBNavigator1, Qt::TopRightCorner);
    lower->addWidget(PageControl2);
    Splitter1->addWidget(ScrollBox1);
    Splitter1->addWidget(ScrollBox2);
    // With stretch factors 0 and 1, the master box keeps its height when the window is resized,
    // and all extra height goes to the detail pages.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // These sizes (121 pixels above, 400 below) only last until createformcontrol sets the split
    // from the fitted height of the master box.
    Splitter1->setSizes({121, 400});
    detail->addWidget(Splitter1);
    PageControl1->addTab(TabSheet2, QStringLiteral("詳細內容"));
    // The detail page was added last, so the browse page is selected explicitly to be the one
    // shown on open.
    PageControl1->setCurrentWidget(TabSheet1);

    // The designer's menu over the whole form; resizing is offered from the start.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The lambda reads PopupMenu1 only when a menu is requested. By then the connectDesignMenu
    // call below has run, and N1 is used straight after that call.
    connect(this, &QWidget::customContextMenuRequested, this,
            guard([this](const QPoint &pos) { PopupMenu1->popup(mapToGlobal(pos)); }));
    FormParts::connectDesignMenu(this, ScrollBox1->container(), PopupMenu1, N1, N2, N3, [this] { N1Click(); },
                                 [this] { N2Click(); }, [this] { N3Click(); });
    N1->setText(QStringLiteral("設計按鈕"));
    N2->setEnabled(true);

    // A click on a column title sorts the master table by that field.
    connect(wwDBGrid1, &DBGrid::titleClicked, this,
            guard([this](const QString &field) { wwDBGrid1TitleButtonClick(field); }));
    // A double-click on a row opens the detail page for the current record.
    connect(wwDBGrid1, &QAbstractItemView::doubleClicked, this, guard([this] { wwDBGrid1DblClick(); }));
    // Switching the detail tab points DataSource2 at that page's lines and resets the navigator's
    // permitted actions.
    connect(PageControl2, &QTabWidget::currentChanged, this, guard([this] { activedatasource(); }));
}
