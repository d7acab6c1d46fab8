// TF_queryform: building the window's components (input panel, buttons, grid).

#include "forms/queryform.h"

#include "forms/formparts.h"
#include "framework/captiondictionary.h"
#include "dataset/datamodule.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "window/guard.h"
#include "window/look.h"
#include "forms/queryrunner.h"
#include "framework/scrollbox.h"
#include "widgets/singicons.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Makes one button of the right-hand column, with the shared font, blue text, 16-pixel icons and a
// fixed geometry. The object name lets layout rows and tests find the button, and the accessible
// name gives it the caption.
QPushButton *bitButton(QWidget *panel, const QString &name, const QString &caption, const QIcon &icon,
                       const QRect &geometry)
{
    auto *button = new QPushButton(icon, caption, panel);
    button->setObjectName(name);
    button->setAccessibleName(caption);
    button->setFont(Look::font(QStringLiteral("MS Sans Serif"), 16));
    Look::setTextColour(button, Look::blue());
    button->setIconSize(QSize(16, 16));
    button->setGeometry(geometry);
    // Enter on a button moves on like in every form; it must not press 查詢 by default.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TF_queryform::TF_queryform(QWidget *parent) : Tf_baseform(parent)
{
    setObjectName(QStringLiteral("F_queryform"));
    setWindowTitle(QStringLiteral("查詢窗體"));
    // When there is no DataModule1, the dataset is created with a null connection.
    ADOStoredProc1 = new Dataset(DataModule1 ? DataModule1->data_con : nullptr, this);
    ADOStoredProc1->setObjectName(QStringLiteral("ADOStoredProc1"));
    DataSource1 = new DataSource(ADOStoredProc1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    // The runner keeps a reference to ADOStoredProc1. The runner is a member, so it is destroyed
    // before the QObject base deletes the dataset, which is a child of this form.
    m_runner = std::make_unique<QueryRunner>(*ADOStoredProc1);

    // Zero margins and spacing let the input panel and the grid fill the window edge to edge.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Creates Panel1, so it has to run before the panel is added to the layout.
    buildPanels();
    layout->addWidget(Panel1);

    wwDBGrid1 = new DBGrid(this);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    wwDBGrid1->setAccessibleName(QStringLiteral("查詢結果"));
    wwDBGrid1->setDataSource(DataSource1);
    // Read-only, because a result row is never edited or written back.
    wwDBGrid1->setReadOnly(true);
    wwDBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    wwDBGrid1->horizontalHeader()->setSectionsClickable(true);
    wwDBGrid1->verticalHeader()->hide();
    wwDBGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Stretch 1 gives the grid all the height left below the fixed-height input panel.
    layout->addWidget(wwDBGrid1, 1);

    connect(wwDBGrid1, &DBGrid::titleClicked, this,
            guard([this](const QString &field) { wwDBGrid1TitleButtonClick(field); }));
}

// Defined here, where QueryRunner and CaptionDictionary are complete types, as the destructor of
// std::unique_ptr needs.
TF_queryform::~TF_queryform() = default;

void TF_queryform::buildPanels()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Fixed height, so running queries or resizing the window never moves the boundary between the
    // inputs and the grid.
    Panel1->setFixedHeight(145);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    ScrollBox1 = new ScrollBox(Panel1);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setAccessibleName(QStringLiteral("查詢條件"));
    ScrollBox1->setColour(Look::skyBlue());
    ScrollBox1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ScrollBox1->setLineWidth(2);
    // Stretch 1 gives the scroll box the width left beside the 107-pixel button column; generate()
    // reads that width to place the controls.
    row->addWidget(ScrollBox1, 1);

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(107);
    row->addWidget(Panel2);
    // The theme's search icon when the theme has one, else a standard style icon.
    const QIcon find = QIcon::fromTheme(QStringLiteral("edit-find"), style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // The three buttons stack with no gaps: tops 8, 40 and 73, each starting where the one above
    // ends (8 + 32 = 40, 40 + 33 = 73).
    BitBtn1 = bitButton(Panel2, QStringLiteral("BitBtn1"), QStringLiteral("查詢"), find, QRect(0, 8, 105, 32));
    BitBtn3 = bitButton(Panel2, QStringLiteral("BitBtn3"), QStringLiteral("打印"), SingIcons::icon(SingIcons::Print),
                        QRect(0, 40, 106, 33));
    BitBtn4 = bitButton(Panel2, QStringLiteral("BitBtn4"), QStringLiteral("離開"), SingIcons::icon(SingIcons::Exit),
                        QRect(0, 73, 106, 32));
    connect(BitBtn1, &QPushButton::clicked, this, guard([this] { BitBtn1Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guard([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, guard([this] { BitBtn4Click(); }));

    // The designer's menu on the input panel; all three items usable from the start.
    FormParts::connectDesignMenu(this, ScrollBox1->container(), PopupMenu1, N1, N2, N3, [this] { N1Click(); },
                                 [this] { N2Click(); }, [this] { N3Click(); });
}
