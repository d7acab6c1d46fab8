// Tf_approvedview: building the window (tool bar with the page moves, the
// search row, the documents' grid over the detail pages).

#include "forms/approvedview.h"

#include "catalog/detailpagescatalog.h"
#include "dataset/approvedpages.h"
#include "dataset/datamodule.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "forms/formparts.h"
#include "forms/formshortcuts.h"
#include "framework/captiondictionary.h"
#include "framework/savesetform.h"
#include "widgets/dbgrid.h"
#include "widgets/singicons.h"
#include "window/application.h"
#include "window/errorreport.h"
#include "window/guard.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using SingIcons::toolButton;

// Builds the read-only header dataset, its data source and the paging object before any widget,
// because buildPages hands DataSource1 to the documents' grid.
Tf_approvedview::Tf_approvedview(QWidget *parent) : Tf_baseform(parent)
{
    setObjectName(QStringLiteral("f_approvedview"));
    setWindowTitle(QStringLiteral("f_approvedview"));
    // DataModule1 may be absent, and then the dataset is given a null connection.
    ADOTable1 = new Dataset(DataModule1 ? DataModule1->data_con : nullptr, this);
    ADOTable1->setObjectName(QStringLiteral("ADOTable1"));
    // The refusal to edit sits on the dataset itself, so it holds whatever control is bound to it,
    // not only the grids.
    ADOTable1->setReadOnly(true);
    DataSource1 = new DataSource(ADOTable1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    // The paging drives ADOTable1; buildControls hands it the detail datasets later, once the tabs
    // exist.
    m_pages = std::make_unique<ApprovedPages>(ADOTable1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();
    layout->addWidget(sing_tool);
    auto *searchRow = new QWidget(this);
    searchRow->setObjectName(QStringLiteral("searchRow"));
    buildSearchBar(searchRow);
    layout->addWidget(searchRow);
    buildPages();
    // The stretch of 1 gives all spare height to the splitter; the tool bar and search row keep
    // their natural height.
    layout->addWidget(Splitter1, 1);
}

Tf_approvedview::~Tf_approvedview() = default;

void Tf_approvedview::buildToolBar()
{
    // toolBand fills ToolBar1 through the out-pointer, and it must run first because every
    // toolButton call below adds to ToolBar1.
    sing_tool = SingIcons::toolBand(this, &ToolBar1);
    using I = SingIcons::Role;
    firstpage = toolButton(ToolBar1, QStringLiteral("firstpage"), QStringLiteral("首頁"), QStringLiteral("第一頁"), I::First);
    priorpage = toolButton(ToolBar1, QStringLiteral("priorpage"), QStringLiteral("上一頁"), QStringLiteral("上一頁"), I::Prior);
    nextpage = toolButton(ToolBar1, QStringLiteral("nextpage"), QStringLiteral("下一頁"), QStringLiteral("下一頁"), I::Next);
    lastpage = toolButton(ToolBar1, QStringLiteral("lastpage"), QStringLiteral("末頁"), QStringLiteral("最後一頁"), I::Last);
    ToolBar1->addSeparator();
    Tool_print = toolButton(ToolBar1, QStringLiteral("Tool_print"), QStringLiteral("打印"), QString(), I::Print);
    ToolBar1->addSeparator();
    exit = toolButton(ToolBar1, QStringLiteral("exit"), QStringLiteral("退出"), QString(), I::Exit);
    ToolBar1->addSeparator();
    pageLabel = new QLabel(ToolBar1);
    pageLabel->setObjectName(QStringLiteral("pageLabel"));
    pageLabel->setAccessibleName(QStringLiteral("頁次"));
    pageLabel->setContentsMargins(8, 0, 8, 0);
    ToolBar1->addWidget(pageLabel);

    // The handlers run through guard, via onClicks. In bindToolBar the four nulls fill the newadd,
    // modify, save and refresh slots, which bind skips, so only the page moves and print get keys.
    FormParts::onClicks(this, {{firstpage, [this] { firstPageClick(); }},
                               {priorpage, [this] { priorPageClick(); }},
                               {nextpage, [this] { nextPageClick(); }},
                               {lastpage, [this] { lastPageClick(); }},
                               {Tool_print, [this] { Tool_printClick(); }},
                               {exit, [this] { exitClick(); }}});
    // Ctrl+Home/PgUp/PgDn/End move by pages here, Ctrl+P prints.
    FormShortcuts::bindToolBar(this, {firstpage, priorpage, nextpage, lastpage, nullptr, nullptr, nullptr, nullptr,
                                      Tool_print});
}

void Tf_approvedview::buildSearchBar(QWidget *row)
{
    auto *bar = new QHBoxLayout(row);
    bar->setContentsMargins(6, 4, 6, 4);
    auto *label = new QLabel(QStringLiteral("單號或文字："), row);
    searchEdit = new QLineEdit(row);
    searchEdit->setObjectName(QStringLiteral("searchEdit"));
    searchEdit->setAccessibleName(QStringLiteral("單號或文字"));
    searchEdit->setPlaceholderText(QStringLiteral("單號、客戶、備註…的任何一段"));
    searchEdit->setClearButtonEnabled(true);
    searchEdit->setMinimumWidth(220);
    label->setBuddy(searchEdit);
    dateBox = new QCheckBox(QStringLiteral("日期從"), row);
    dateBox->setObjectName(QStringLiteral("dateBox"));
    dateBox->setAccessibleName(QStringLiteral("依日期查詢"));
    // Searching starts from a one-month span ending today; both date boxes stay disabled until the
    // check box is ticked.
    fromDate = new QDateEdit(QDate::currentDate().addMonths(-1), row);
    fromDate->setObjectName(QStringLiteral("fromDate"));
    fromDate->setAccessibleName(QStringLiteral("開始日期"));
    auto *to = new QLabel(QStringLiteral("到"), row);
    toDate = new QDateEdit(QDate::currentDate(), row);
    toDate->setObjectName(QStringLiteral("toDate"));
    toDate->setAccessibleName(QStringLiteral("結束日期"));
    to->setBuddy(toDate);
    for (QDateEdit *edit : {fromDate, toDate}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setEnabled(false);
    }
    searchButton = new QPushButton(QStringLiteral("查詢"), row);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setAccessibleName(QStringLiteral("查詢"));
    searchButton->setDefault(true);
    clearButton = new QPushButton(QStringLiteral("清除"), row);
    clearButton->setObjectName(QStringLiteral("clearButton"));
    clearButton->setAccessibleName(QStringLiteral("清除查詢條件"));
    bar->addWidget(label);
    bar->addWidget(searchEdit, 1);
    bar->addSpacing(12);
    bar->addWidget(dateBox);
    bar->addWidget(fromDate);
    bar->addWidget(to);
    bar->addWidget(toDate);
    bar->addSpacing(12);
    bar->addWidget(searchButton);
    bar->addWidget(clearButton);

    // When buildControls disables the box for an entry without a date field, the box cannot be
    // ticked, so the date edits never become usable.
    connect(dateBox, &QCheckBox::toggled, this, [this](bool on) {
        fromDate->setEnabled(on);
        toDate->setEnabled(on);
    });
    // Return in the text box and the 查詢 button take the same path, so both run under the error
    // boundary.
    connect(searchEdit, &QLineEdit::returnPressed, this, guard([this] { searchClick(); }));
    connect(searchButton, &QPushButton::clicked, this, guard([this] { searchClick(); }));
    connect(clearButton, &QPushButton::clicked, this, guard([this] { clearClick(); }));
}

void Tf_approvedview::buildPages()
{
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    wwDBGrid1 = new DBGrid(Splitter1);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    wwDBGrid1->setAccessibleName(QStringLiteral("已審核單據"));
    wwDBGrid1->setDataSource(DataSource1);
    wwDBGrid1->setReadOnly(true);
    wwDBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PageControl2 = new QTabWidget(Splitter1);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->setAccessibleName(QStringLiteral("明細頁"));
    Splitter1->addWidget(wwDBGrid1);
    Splitter1->addWidget(PageControl2);
    // On resize, the extra height is split 3 to 2 between the documents and the lines;
    // buildControls sets the first sizes.
    Splitter1->setStretchFactor(0, 3);
    Splitter1->setStretchFactor(1, 2);
    connect(wwDBGrid1, &DBGrid::titleClicked, this,
            guard([this](const QString &field) { wwDBGrid1TitleButtonClick(field); }));
}

// ---- Construction steps run by the dispatcher ---------------------------------------

void Tf_approvedview::buildControls(bool)
{
    // Grids only, titled as the document window titles them; no edit boxes,
    // so no layout to load or save.
    m_captions = std::make_unique<CaptionDictionary>(catalogConnection());
    // Titles only the fields ADOTable1 has when this runs, using the same dictionary that
    // createdetailform reuses. m_captions must therefore be built before that call.
    for (int i = 0; i < ADOTable1->fieldCount(); ++i) {
        const QString name = ADOTable1->field(i).name;
        ADOTable1->setDisplayLabel(name, m_captions->gridTitle(name).trimmed());
    }
    // An entry whose pages have no date field cannot search by date, so the tick box is greyed out
    // and the reason goes in its tool tip.
    const bool dates = !m_pages->dateField().isEmpty();
    dateBox->setEnabled(dates);
    if (!dates)
        dateBox->setToolTip(QStringLiteral("這種單據沒有日期欄位"));
    createdetailform();
    // The detail datasets are gathered in tab order; a page that createdetailform skipped has no
    // source and is simply absent.
    QVector<Dataset *> details;
    for (DataSource *source : std::as_const(detailsources))
        details << source->dataset();
    m_pages->setDetails(details);
    // The first tab is selected only when at least one detail page survived; with none, the tab
    // widget stays empty.
    if (detailcount > 0)
        PageControl2->setCurrentIndex(0);
    // The window is in place and laid out: the lines get a good part of it.
    const int height = qMax(Splitter1->height(), 400);
    Splitter1->setSizes({height * 55 / 100, height * 45 / 100});
    // Runs last, so the label, the buttons and the count reflect the paging after the details were
    // handed over.
    showPosition();
}

void Tf_approvedview::createdetailform()
{
    // The index i comes from the catalog list, so names keep gaps: if the second page fails, the
    // tabs are named tab0 and tab2.
    const QList<DetailPageRow> pages = DetailPagesCatalog(catalogConnection()).pages(m_documentEntry);
    for (int i = 0; i < pages.size(); ++i) {
        const DetailPageRow &row = pages[i];
        // The tab has no parent until addTab, so on a failure the explicit delete also removes the
        // lines dataset created under it.
        auto *tab = new QWidget;
        tab->setObjectName(objectName() + QStringLiteral("tab") + QString::number(i));
        auto *layout = new QVBoxLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *lines = new Dataset(ADOTable1->connection(), tab);
        lines->setObjectName(tab->objectName() + QStringLiteral("set"));
        try {
            lines->setCatalogSql(row.detaildataset);
            // A page of documents' lines in one statement, whatever the
            // connection's "Load On Demand": years of lines are never read whole.
            lines->setReadOnDemand(true);
            // Lines follow the current header row through DataSource1, linked on the catalog's
            // link fields.
            lines->setMasterSource(DataSource1);
            lines->setMasterFields(row.contactFiled);
            lines->setReadOnly(true);
            lines->open();
        } catch (const DbError &error) {
            // A connection failure leaves the whole window and goes to the caller; any other error
            // costs only this page.
            if (error.kind() == DbError::Kind::Connection)
                throw;
            delete tab;
            skipPage(row.tabsheetcaption, error);
            continue;
        }
        auto *source = new DataSource(lines, tab);
        source->setObjectName(tab->objectName() + QStringLiteral("source"));
        auto *grid = new DBGrid(tab);
        grid->setObjectName(tab->objectName() + QStringLiteral("grid"));
        grid->setAccessibleName(row.tabsheetcaption);
        grid->setDataSource(source);
        grid->setReadOnly(true);
        // Detail headers are centred, while the documents' grid above aligns its headers left.
        grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        layout->addWidget(grid);
        for (int f = 0; f < lines->fieldCount(); ++f) {
            const QString name = lines->field(f).name;
            lines->setDisplayLabel(name, m_captions->gridTitle(name).trimmed());
        }
        PageControl2->addTab(tab, row.tabsheetcaption);
        // Counts only the tabs actually added, so detailcount always equals the size of
        // detailgrids and of detailsources.
        ++detailcount;
        detailgrids.append(grid);
        detailsources.append(source);
    }
}

void Tf_approvedview::skipPage(const QString &caption, const DbError &error)
{
    // The message names the page by its caption and appends the full error text; the SQL and the
    // native code go into the report separately.
    const QString text =
        QStringLiteral("明細頁「%1」無法開啟，已略過；其他明細頁照常顯示。"
                       "請通知系統管理員檢查 sys_detailform 中這一頁的明細查詢（detaildataset）和連結欄位"
                       "（contact_filed）（tavren-admin check 會列出它）。\n")
            .arg(caption)
        + error.fullText();
    TavrenApplication::showReport(ErrorReport(text, error.sql(), error.nativeCode()));
}
