/*
 * Draws the pages of a rendered document, each a list of ops giving an item, a rectangle in
 * millimetres and its text. A ReportPainter scales millimetres to device units by dpi / 25.4 and
 * draws lines, rectangles, images and text items with their background, borders and words.
 * pageImage() renders one page to a bitmap, writePdf() writes every page to a PDF at 600 dpi, and
 * print() sends the printer's chosen range; the PDF and printer paths share one page layout
 * without margins.
 */
#include "reports/reportpainter.h"

#include "reports/reporterror.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace {

// The sheet takes the document's exact size in millimetres, with no margins, because the ops'
// rectangles already include the report's margins.
QPageLayout pageLayoutOf(const RenderedDocument &document)
{
    // The layout carries the margins itself, so the device's page is the whole sheet.
    const QPageSize size(document.pageSize, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
}

} // namespace

// Device units per millimetre, e.g. 600 dpi gives about 23.62.
ReportPainter::ReportPainter(double dpiX, double dpiY) : m_scaleX(dpiX / 25.4), m_scaleY(dpiY / 25.4) {}

QRectF ReportPainter::device(const QRectF &mm) const
{
    return QRectF(mm.x() * m_scaleX, mm.y() * m_scaleY, mm.width() * m_scaleX, mm.height() * m_scaleY);
}

// Fonts are cached by the item's address, so an item must stay where it is for as long as this
// painter draws it.
const QFont &ReportPainter::fontOf(const ReportItem &item)
{
    auto it = m_fonts.find(&item);
    if (it == m_fonts.end()) {
        QFont font(item.fontFamily);
        font.setPointSizeF(item.fontSize);
        font.setBold(item.bold);
        font.setItalic(item.italic);
        font.setUnderline(item.underline);
        it = m_fonts.insert(&item, font);
    }
    return *it;
}

void ReportPainter::paintPage(QPainter &painter, const RenderedDocument &document, int page)
{
    // A page outside the document draws nothing.
    if (page < 0 || page >= document.pages.size())
        return;
    painter.save();
    for (const RenderedDocument::Op &op : document.pages.at(page).ops) {
        const ReportItem &item = *op.item;
        const QRectF rect = device(op.rect);
        // At least half a device unit so thin lines stay visible; 0.2 mm is about 0.76 units at 96
        // dpi and 4.72 at 600 dpi.
        const double pen = std::max(item.lineWidth * m_scaleX, 0.5);
        switch (item.kind) {
        case ReportItem::Kind::Line:
            painter.setPen(QPen(item.color, pen));
            // Drawn corner to corner, so a zero-height box such as the palette's 50 by 0 mm line
            // gives a horizontal rule.
            painter.drawLine(rect.topLeft(), rect.bottomRight());
            continue;
        case ReportItem::Kind::Rect:
            // A line width of 0 leaves a rectangle without an outline; the brush is cleared
            // afterwards so later shapes are not filled.
            painter.setPen(item.lineWidth > 0 ? QPen(item.color, pen) : QPen(Qt::NoPen));
            painter.setBrush(item.background.isValid() ? QBrush(item.background) : QBrush(Qt::NoBrush));
            painter.drawRect(rect);
            painter.setBrush(Qt::NoBrush);
            continue;
        case ReportItem::Kind::Image: {
            QImage image;
            // Bytes that do not decode as an image draw nothing.
            if (image.loadFromData(item.image))
                painter.drawImage(rect, image);
            continue;
        }
        default:
            break;
        }
        // Text items paint background, then borders, then words; an empty text still gets its
        // background and borders.
        if (item.background.isValid())
            painter.fillRect(rect, item.background);
        if (item.borders) {
            painter.setPen(QPen(item.color, pen));
            if (item.borders & ReportItem::Left)
                painter.drawLine(rect.topLeft(), rect.bottomLeft());
            if (item.borders & ReportItem::Top)
                painter.drawLine(rect.topLeft(), rect.topRight());
            if (item.borders & ReportItem::Right)
                painter.drawLine(rect.topRight(), rect.bottomRight());
            if (item.borders & ReportItem::Bottom)
                painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        }
        if (op.text.isEmpty())
            continue;
        painter.setFont(fontOf(item));
        painter.setPen(item.color);
        // A little air between a border and the words.
        const double pad = 0.5 * m_scaleX;
        const QRectF box = rect.adjusted(pad, 0, -pad, 0);
        painter.drawText(box, int(item.alignment) | (item.wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine), op.text);
    }
    painter.restore();
}

QImage ReportPainter::pageImage(const RenderedDocument &document, int page, double dpi)
{
    // Page size in pixels: A4, 210 by 297 mm, at 96 dpi gives 794 by 1123.
    const QSize size(qRound(document.pageSize.width() / 25.4 * dpi), qRound(document.pageSize.height() / 25.4 * dpi));
    QImage image(size, QImage::Format_RGB32);
    // Stores the resolution in the image, e.g. 96 dpi gives about 3780 dots per metre.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    // Format_RGB32 images start uninitialised, so the sheet is filled white first.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    ReportPainter(dpi, dpi).paintPage(painter, document, page);
    return image;
}

void ReportPainter::writePdf(const RenderedDocument &document, const QString &fileName, const QString &title)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("PDF 檔案「%1」無法寫入：%2").arg(fileName, file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("企業管理"));
        writer.setResolution(600);
        writer.setPageLayout(pageLayoutOf(document));
        QPainter painter;
        if (!painter.begin(&writer))
            throw ReportError(QStringLiteral("PDF 檔案「%1」無法寫入。").arg(fileName));
        ReportPainter drawer(writer.resolution(), writer.resolution());
        for (int page = 0; page < document.pageCount(); ++page) {
            // New pages go between pages, never before the first.
            if (page > 0)
                writer.newPage();
            drawer.paintPage(painter, document, page);
        }
        painter.end();
    }
    if (file.error() != QFileDevice::NoError)
        throw ReportError(QStringLiteral("PDF 檔案「%1」無法寫入：%2").arg(fileName, file.errorString()));
}

void ReportPainter::print(const RenderedDocument &document, QPrinter &printer)
{
    // Full-page mode puts the painter's origin at the sheet's corner, matching the margin-free
    // layout.
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(document));
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("無法開始列印：印表機「%1」沒有回應。").arg(printer.printerName()));
    int from = 1;
    int to = document.pageCount();
    // The user's range counts from 1 and is clamped to the document: pages 3 to 10 of a five-page
    // document print 3 to 5.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(printer.fromPage(), 1);
        to = std::min(printer.toPage(), to);
    }
    ReportPainter drawer(printer.resolution(), printer.resolution());
    for (int page = from; page <= to; ++page) {
        if (page > from)
            printer.newPage();
        // Page numbers count from 1, the document's pages from 0.
        drawer.paintPage(painter, document, page - 1);
    }
    painter.end();
}
