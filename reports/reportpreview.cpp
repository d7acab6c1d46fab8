/*
 * Shows a rendered document one page at a time as an image in a scroll area, with a toolbar for
 * moving between pages, zooming, printing, saving as PDF and closing. Every page or zoom change
 * goes through redraw(), which updates the label and button states and repaints the page through
 * ReportPainter at the resolution pageDpi() gives.
 */
#include "reports/reportpreview.h"

#include "window/guard.h"
#include "reports/reportpainter.h"
#include "widgets/singicons.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPrintDialog>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

ReportPreview::ReportPreview(const RenderedDocument &document, const QString &title, QWidget *parent)
    : QDialog(parent), m_document(document), m_title(title)
{
    setObjectName(QStringLiteral("f_reportpreview"));
    setWindowTitle(QStringLiteral("預覽：%1").arg(title));
    fitScreen(parent);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const auto button = [this, bar](const QString &name, const QString &caption, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(caption);
        b->setAccessibleName(caption);
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->addWidget(b);
        return b;
    };
    firstButton = button(QStringLiteral("firstButton"), QStringLiteral("第一頁"), QStyle::SP_MediaSkipBackward);
    priorButton = button(QStringLiteral("priorButton"), QStringLiteral("上一頁"), QStyle::SP_MediaSeekBackward);
    pageLabel = new QLabel(bar);
    pageLabel->setObjectName(QStringLiteral("pageLabel"));
    pageLabel->setMinimumWidth(110);
    pageLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(pageLabel);
    nextButton = button(QStringLiteral("nextButton"), QStringLiteral("下一頁"), QStyle::SP_MediaSeekForward);
    lastButton = button(QStringLiteral("lastButton"), QStringLiteral("最後一頁"), QStyle::SP_MediaSkipForward);
    bar->addSeparator();
    auto *zoomLabel = new QLabel(QStringLiteral("縮放"), bar);
    bar->addWidget(zoomLabel);
    zoomBox = new QComboBox(bar);
    zoomBox->setObjectName(QStringLiteral("zoomBox"));
    zoomBox->setAccessibleName(QStringLiteral("縮放"));
    zoomLabel->setBuddy(zoomBox);
    // Each entry keeps its percentage as item data for the activated handler; index 2 is the 100%
    // entry, matching m_zoom's starting value.
    for (int percent : {50, 75, 100, 125, 150, 200})
        zoomBox->addItem(QStringLiteral("%1%").arg(percent), percent);
    zoomBox->setCurrentIndex(2);
    bar->addWidget(zoomBox);
    bar->addSeparator();
    printButton = button(QStringLiteral("printButton"), QStringLiteral("打印"), QStyle::SP_DialogSaveButton);
    printButton->setIcon(SingIcons::icon(SingIcons::Print));
    pdfButton = button(QStringLiteral("pdfButton"), QStringLiteral("PDF"), QStyle::SP_FileIcon);
    closeButton = button(QStringLiteral("closeButton"), QStringLiteral("關閉"), QStyle::SP_DialogCloseButton);

    m_area = new QScrollArea(this);
    m_area->setAlignment(Qt::AlignCenter);
    m_area->setBackgroundRole(QPalette::Dark);
    m_paper = new QLabel(m_area);
    m_paper->setObjectName(QStringLiteral("paper"));
    m_paper->setAccessibleName(QStringLiteral("頁面"));
    m_area->setWidget(m_paper);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_area, 1);

    connect(firstButton, &QToolButton::clicked, this, guard([this] { showPage(0); }));
    connect(priorButton, &QToolButton::clicked, this, guard([this] { showPage(m_page - 1); }));
    connect(nextButton, &QToolButton::clicked, this, guard([this] { showPage(m_page + 1); }));
    connect(lastButton, &QToolButton::clicked, this, guard([this] { showPage(m_document.pageCount() - 1); }));
    // activated fires only on a user's choice, so a call to setZoom() from code does not re-enter
    // here.
    connect(zoomBox, &QComboBox::activated, this, guard([this](int index) { setZoom(zoomBox->itemData(index).toInt()); }));
    connect(printButton, &QToolButton::clicked, this, guard([this] { printClick(); }));
    connect(pdfButton, &QToolButton::clicked, this, guard([this] { pdfClick(); }));
    connect(closeButton, &QToolButton::clicked, this, guard([this] { accept(); }));
    // The first page is drawn only now, once the label and buttons that redraw() touches all
    // exist.
    redraw();
}

void ReportPreview::fitScreen(QWidget *parent)
{
    // 900 by 760 where the screen has room; on a smaller one (768 pixels
    // high is common) the window keeps inside it, title bar included.
    QScreen *screen = parent ? parent->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(900, 760);
        return;
    }
    const QRect room = screen->availableGeometry();
    // On an available area of 1366 by 728 this gives min(900, 1350) = 900 by min(760, 728 - 40) =
    // 688.
    const QSize size(std::min(900, room.width() - 2 * frameAllowance),
                     std::min(760, room.height() - titleAllowance - frameAllowance));
    resize(size);
    // Vertically the title bar and frame count into the height: max(0, (728 - 688 - 40) / 2) = 0
    // in that example, so the window never starts above the area's top.
    move(room.x() + (room.width() - size.width()) / 2,
         room.y() + std::max(0, (room.height() - size.height() - titleAllowance - frameAllowance) / 2));
}

void ReportPreview::showPage(int page)
{
    // On an empty document the upper bound is 0 rather than -1, so std::clamp always gets a valid
    // range.
    m_page = std::clamp(page, 0, std::max(0, m_document.pageCount() - 1));
    redraw();
}

void ReportPreview::setZoom(int percent)
{
    m_zoom = std::clamp(percent, 10, 800);
    redraw();
}

void ReportPreview::redraw()
{
    const int pages = m_document.pageCount();
    // An empty document shows page 0 of 0, and every navigation button disables, since m_page is
    // then 0.
    pageLabel->setText(QStringLiteral("第 %1 頁，共 %2 頁").arg(pages ? m_page + 1 : 0).arg(pages));
    firstButton->setEnabled(m_page > 0);
    priorButton->setEnabled(m_page > 0);
    nextButton->setEnabled(m_page + 1 < pages);
    lastButton->setEnabled(m_page + 1 < pages);
    // On a high-density screen the image is drawn at ratio times the resolution and tagged with
    // the ratio, so it keeps its logical size but gets full sharpness.
    const double ratio = devicePixelRatioF();
    QImage image = ReportPainter::pageImage(m_document, m_page, pageDpi(m_document.pageSize, m_zoom, ratio));
    image.setDevicePixelRatio(ratio);
    m_paper->setPixmap(QPixmap::fromImage(image));
    // Resizing the label to the new pixmap lets the scroll area's range follow zoom changes.
    m_paper->resize(m_paper->sizeHint());
}

double ReportPreview::pageDpi(const QSizeF &pageMm, int zoom, double ratio)
{
    // A4 (210 by 297 mm) at 100% and ratio 1: 96 dpi, about 794 by 1123 pixels. At 800% and ratio
    // 2 the 1536 dpi would give about 228 million pixels, so it is scaled by sqrt(40 / 228) ≈
    // 0.419 to about 643 dpi; the 0.999 leaves a margin under maxPagePixels.
    const double dpi = 96.0 * zoom / 100.0 * ratio;
    const double pixels = (pageMm.width() / 25.4 * dpi) * (pageMm.height() / 25.4 * dpi);
    // A large page at a high zoom is shown smaller rather than drawn into gigabytes.
    return pixels > maxPagePixels ? dpi * std::sqrt(maxPagePixels / pixels) * 0.999 : dpi;
}

void ReportPreview::printClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_title);
    QPrintDialog dialog(&printer, this);
    // The selectable range covers the document's pages, with at least 1 so that an empty document
    // still gets a valid range.
    dialog.setMinMax(1, std::max(1, m_document.pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    ReportPainter::print(m_document, printer);
}

void ReportPreview::pdfClick()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("存成 PDF"), m_title + QStringLiteral(".pdf"),
                                                      QStringLiteral("PDF 檔案 (*.pdf)"));
    // An empty name means the dialog was cancelled.
    if (!file.isEmpty())
        savePdf(file);
}

void ReportPreview::savePdf(const QString &fileName)
{
    // A ReportError from writePdf() is not caught here and reaches the caller.
    ReportPainter::writePdf(m_document, fileName, m_title);
}
