// Tf_single: building the window's components (tool bar, pages, grid, scroll box).

#include "forms/sing.h"

#include "framework/captiondictionary.h"
#include "widgets/datasetactions.h"
#include "dataset/datamodule.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "forms/formshortcuts.h"
#include "widgets/gridquicksearch.h"
#include "window/guard.h"
#include "window/look.h"
#include "forms/formparts.h"
#include "framework/scrollbox.h"
#include "widgets/singicons.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using SingIcons::toolButton;

Tf_single::Tf_single(QWidget *parent) : Tf_baseform(parent)
{
    setObjectName(QStringLiteral("f_single"));
    setWindowTitle(QStringLiteral("f_single"));
    ADOTable1 = new Dataset(DataModule1 ? DataModule1->data_con : nullptr, this);
    ADOTable1->setObjectName(QStringLiteral("ADOTable1"));
    DataSource1 = new DataSource(ADOTable1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    ActionList1 = new DatasetActions(DataSource1, this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();
    layout->addWidget(sing_tool);
    buildPages();
    layout->addWidget(PageControl1, 1);
    connectTable();
}

void Tf_single::buildToolBar()
{
    sing_tool = SingIcons::toolBand(this, &ToolBar1);
    FormParts::takeMoves(ToolBar1, ActionList1, firstrecord, lastrecord, nextrecord, endrecord);

    using A = DatasetActions;
    using I = SingIcons::Role;
    newadd = toolButton(ToolBar1, QStringLiteral("newadd"), QStringLiteral("&新增\u3000"), QStringLiteral("Insert"),
                        I::Insert);
    del = toolButton(ToolBar1, QStringLiteral("del"), QStringLiteral("刪除"), QStringLiteral("Delete"), I::Delete,
                     ActionList1->action(A::Delete));
    modify = toolButton(ToolBar1, QStringLiteral("modify"), QStringLiteral("修改"), QStringLiteral("Edit"), I::Edit);
    save = toolButton(ToolBar1, QStringLiteral("save"), QStringLiteral("保存"), QStringLiteral("Post"), I::Post,
                      ActionList1->action(A::Post));
    ToolButton5 = toolButton(ToolBar1, QStringLiteral("ToolButton5"), QStringLiteral("放棄"), QStringLiteral("Cancel"),
                             I::Cancel, ActionList1->action(A::Cancel));
    ToolButton4 = toolButton(ToolBar1, QStringLiteral("ToolButton4"), QStringLiteral("更新"),
                             QStringLiteral("Refresh"), I::Refresh, ActionList1->action(A::Refresh));
    Tool_print = toolButton(ToolBar1, QStringLiteral("Tool_print"), QStringLiteral("打印"), QString(), I::Print);
    ToolBar1->addSeparator()->setObjectName(QStringLiteral("ToolButton3"));
    help = toolButton(ToolBar1, QStringLiteral("help"), QStringLiteral("幫助"), QString(), I::Help);
    exit = toolButton(ToolBar1, QStringLiteral("exit"), QStringLiteral("退出"), QString(), I::Exit);
    ToolBar1->addSeparator()->setObjectName(QStringLiteral("ToolButton2"));

    FormParts::onClicks(this, {{newadd, [this] { newaddClick(); }},
                               {modify, [this] { modifyClick(); }},
                               {Tool_print, [this] { Tool_printClick(); }},
                               {help, [this] { helpClick(); }},
                               {exit, [this] { exitClick(); }}});
    FormShortcuts::bindToolBar(this, {firstrecord, lastrecord, nextrecord, endrecord, newadd, modify, save,
                                      ToolButton4, Tool_print});
}

void Tf_single::buildPages()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::East);
    QFont tabFont = PageControl1->font();
    tabFont.setFamily(QStringLiteral("MS Sans Serif"));
    tabFont.setPointSize(10);
    PageControl1->setFont(tabFont);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto *browse = new QVBoxLayout(TabSheet1);
    browse->setContentsMargins(0, 0, 0, 0);
    DBGrid1 = new DBGrid(TabSheet1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("瀏覽"));
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setReadOnly(true);
    // The quick search (Ctrl+F) stays in view above the list.
    browse->addWidget(DBGrid1->quickSearchBar());
    DBGrid1->quickSearchBar()->show();
    browse->addWidget(DBGrid1);
    PageControl1->addTab(TabSheet1, QStringLiteral("瀏覽"));

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto *detail = new QVBoxLayout(TabSheet2);
    detail->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new ScrollBox(TabSheet2);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setColour(Look::moneyGreen());
    detail->addWidget(ScrollBox1);
    PageControl1->addTab(TabSheet2, QStringLiteral("明細"));
    PageControl1->setCurrentWidget(TabSheet1);

    // The designer's menu on the scroll box; resizing starts disabled here.
    FormParts::connectDesignMenu(this, ScrollBox1->container(), PopupMenu1, N1, N2, N3, [this] { N1Click(); },
                                 [this] { N2Click(); }, [this] { N3Click(); });
    N2->setEnabled(false);

    connect(DBGrid1, &DBGrid::titleClicked, this, guard([this](const QString &field) { DBGrid1TitleClick(field); }));
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, guard([this] { DBGrid1DblClick(); }));
}
