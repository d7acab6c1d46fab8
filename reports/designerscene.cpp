/*
 * Builds the designer's page from a Report and turns presses and field drops into signals that
 * carry band and item indices and millimetre positions. show() stacks the bands top to bottom,
 * each as a caption strip followed by an area band.height × DesignerItem::scale high, and records
 * every area in m_bandRects. bandAt() maps scene points back to bands through those rectangles, so
 * it follows the layout of the latest show().
 */
#include "reports/designerscene.h"

#include "reports/designeritem.h"
#include "window/guard.h"

#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMimeData>
#include <QPainter>

namespace {

// Scene units, not millimetres: the caption strip is not scaled and takes no height from the band
// it names.
constexpr double captionHeight = 18;

// Group headers and footers show their group's field after the caption; a kind outside the switch
// gets an empty caption.
QString bandCaption(const ReportBand &band, const QString &groupField)
{
    switch (band.kind) {
    case ReportBand::Kind::Title: return QStringLiteral("標題");
    case ReportBand::Kind::PageHeader: return QStringLiteral("頁首");
    case ReportBand::Kind::GroupHeader: return QStringLiteral("群組表頭：%1").arg(groupField);
    case ReportBand::Kind::Detail: return QStringLiteral("明細");
    case ReportBand::Kind::GroupFooter: return QStringLiteral("群組表尾：%1").arg(groupField);
    case ReportBand::Kind::Summary: return QStringLiteral("總計");
    case ReportBand::Kind::PageFooter: return QStringLiteral("頁尾");
    }
    return QString();
}

/// A dotted grid every 5 mm, drawn once per band size.
QBrush gridBrush()
{
    // One tile is 5 mm square at DesignerItem::scale with a single grey point in its corner, and
    // the brush repeats it over the band area.
    QPixmap tile(int(5 * DesignerItem::scale), int(5 * DesignerItem::scale));
    tile.fill(Qt::white);
    QPainter p(&tile);
    p.setPen(QColor(190, 190, 190));
    p.drawPoint(0, 0);
    return QBrush(tile);
}

} // namespace

DesignerScene::DesignerScene(QObject *parent) : QGraphicsScene(parent) {}

void DesignerScene::show(const Report &report, int selectedBand, int selectedItem)
{
    // Everything is rebuilt, so old DesignerItems are gone and the band rectangles are recollected
    // from zero.
    clear();
    m_bandRects.clear();
    const double width = report.bodyWidth() * DesignerItem::scale;
    const QList<const ReportBand *> bands = report.bands();
    // Group bands name their group's field: headers outer to inner, footers inner to outer.
    QStringList groupOf;
    // Band pointers are compared with the addresses of each group's header and footer, which works
    // because Report::bands() points into the same report; bands of no group get an empty field.
    for (const ReportBand *band : bands) {
        QString field;
        for (int g = 0; g < report.groups.size(); ++g) {
            if (&report.groups.at(g).header == band || &report.groups.at(g).footer == band)
                field = report.groups.at(g).field;
        }
        groupOf.append(field);
    }
    double y = 0;
    const QBrush grid = gridBrush();
    for (int b = 0; b < bands.size(); ++b) {
        const ReportBand &band = *bands.at(b);
        auto *caption = addRect(0, y, width, captionHeight, QPen(QColor(150, 150, 170)), QColor(225, 228, 240));
        auto *label = addSimpleText(QStringLiteral("%1（%2 mm）").arg(bandCaption(band, groupOf.at(b))).arg(band.height));
        label->setPos(4, y + 2);
        label->setParentItem(caption);
        // For heights h0 and h1, band 0's caption spans 0–18, its area 18 to 18+h0·scale, and band
        // 1's caption starts where that area ends.
        y += captionHeight;
        const QRectF area(0, y, width, band.height * DesignerItem::scale);
        m_bandRects.append(area);
        auto *back = addRect(area, QPen(QColor(200, 200, 200)), grid);
        // The background rectangle carries its band index in data slot 0.
        back->setData(0, b);
        for (int i = 0; i < band.items.size(); ++i) {
            // The move callback reads band and index back from the item, so the signal names the
            // item's place in the report when it was shown.
            auto *item = new DesignerItem(band.items.at(i), b, i, y,
                                          [this](DesignerItem *it, QRectF mm) { emit itemMoved(it->band(), it->index(), mm); });
            addItem(item);
            // Items are recreated on every show, so selection is restored by band and item index.
            if (b == selectedBand && i == selectedItem)
                item->setSelected(true);
        }
        y += area.height();
    }
    // A 10-unit margin on every side lets the page edges be scrolled into view.
    setSceneRect(QRectF(-10, -10, width + 20, y + 20));
}

DesignerItem *DesignerScene::itemFor(int band, int index) const
{
    // Linear scan over every scene item; the first DesignerItem with matching band and index wins.
    for (QGraphicsItem *item : items()) {
        auto *designer = dynamic_cast<DesignerItem *>(item);
        if (designer && designer->band() == band && designer->index() == index)
            return designer;
    }
    return nullptr;
}

int DesignerScene::bandAt(const QPointF &point, QPointF *mm) const
{
    for (int b = 0; b < m_bandRects.size(); ++b) {
        const QRectF r = m_bandRects.at(b);
        // A band's hit range includes its caption strip above it, so a press on a caption belongs
        // to the band below. A point exactly on one area's bottom edge matches that band first,
        // since bands are tested in order.
        if (point.y() >= r.top() - captionHeight && point.y() <= r.bottom()) {
            // Both coordinates are clamped at 0, so a point on the caption strip gives y = 0 mm in
            // the band.
            if (mm)
                *mm = QPointF(std::max(0.0, point.x() / DesignerItem::scale),
                              std::max(0.0, (point.y() - r.top()) / DesignerItem::scale));
            return b;
        }
    }
    return -1;
}

void DesignerScene::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    // Only field drags from the field list are taken; other payloads are refused at entry.
    event->setAccepted(event->mimeData()->hasFormat(fieldMimeType()));
}

void DesignerScene::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    // Unlike entry, a move also needs a band under the cursor, so the pointer shows no drop over
    // the margins.
    event->setAccepted(event->mimeData()->hasFormat(fieldMimeType()) && bandAt(event->scenePos()) >= 0);
}

void DesignerScene::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    TavrenApplication::guarded([&] {
        const QStringList parts = QString::fromUtf8(event->mimeData()->data(fieldMimeType())).split(QLatin1Char('\n'));
        QPointF mm;
        const int band = bandAt(event->scenePos(), &mm);
        // The payload must split into exactly pipeline and field; anything else, or a drop outside
        // every band, is ignored without accepting.
        if (band < 0 || parts.size() != 2)
            return;
        event->acceptProposedAction();
        emit fieldDropped(band, parts.at(0), parts.at(1), mm);
    });
}

void DesignerScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The base handler runs first so presses on items still select and start moving them.
    QGraphicsScene::mousePressEvent(event);
    TavrenApplication::guarded([&] {
        const int band = bandAt(event->scenePos());
        // Captions, labels and grid backgrounds are not DesignerItems, so pressing them selects
        // the band.
        if (band >= 0 && !dynamic_cast<DesignerItem *>(itemAt(event->scenePos(), QTransform())))
            emit bandClicked(band);
    });
}
