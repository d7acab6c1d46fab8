/*
 * Shows one ReportItem on the designer scene. Millimetres become scene units through scale (4 per
 * mm), and y is offset by the band's top. A drag moves the item through QGraphicsRectItem, while a
 * left press near the bottom right corner resizes the rectangle instead. On release, position and
 * size are turned back into millimetres and snapped to the grid. They go to the changed callback
 * only when they differ from the stored rectangle; m_item itself is not updated here, so the
 * stored rectangle stays as it was given.
 */
#include "reports/designeritem.h"

#include "window/guard.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {

double snap(double mm)
{
    // Rounds to the nearest grid step; with grid 1.0, 12.4 mm gives 12 and 12.6 mm gives 13.
    return std::round(mm / DesignerItem::grid) * DesignerItem::grid;
}

} // namespace

DesignerItem::DesignerItem(const ReportItem &item, int band, int index, double bandTop,
                           std::function<void(DesignerItem *, QRectF)> changed, QGraphicsItem *parent)
    : QGraphicsRectItem(parent), m_item(item), m_band(band), m_index(index), m_top(bandTop),
      m_changed(std::move(changed))
{
    const QRectF r = item.rect.normalized();
    setPos(r.x() * scale, bandTop + r.y() * scale);
    setRect(0, 0, std::max(r.width(), 1.0) * scale, std::max(r.height(), 1.0) * scale);
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable);
    setAcceptHoverEvents(true);
    setToolTip(caption(item));
}

QString DesignerItem::caption(const ReportItem &item)
{
    switch (item.kind) {
    case ReportItem::Kind::Text: return item.text;
    case ReportItem::Kind::Field: return QStringLiteral("[%1]").arg(item.field);
    case ReportItem::Kind::Expression: return item.text;
    // names is indexed by int(item.aggregate), so its order must follow ReportItem::Aggregate, as
    // functionBox does in the property panel.
    case ReportItem::Kind::Aggregate: {
        static const QString names[] = {QStringLiteral("合計"), QStringLiteral("筆數"), QStringLiteral("平均")};
        return QStringLiteral("%1(%2)").arg(names[int(item.aggregate)], item.field);
    }
    case ReportItem::Kind::Line: return QString();
    case ReportItem::Kind::Rect: return QString();
    case ReportItem::Kind::Image: return QStringLiteral("圖片");
    }
    // Reached only by a kind outside the listed cases.
    return QString();
}

void DesignerItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRectF r = rect();
    painter->save();
    if (m_item.kind == ReportItem::Kind::Line) {
        painter->setPen(QPen(m_item.color, std::max(1.0, m_item.lineWidth * scale)));
        // The line takes its ends from the item's own rectangle, not the widened box, and the pen
        // is at least 1 scene unit wide.
        painter->drawLine(QPointF(0, 0), QPointF(m_item.rect.width() * scale, m_item.rect.height() * scale));
    } else if (m_item.kind == ReportItem::Kind::Rect) {
        painter->setPen(QPen(m_item.color, std::max(1.0, m_item.lineWidth * scale)));
        painter->setBrush(m_item.background.isValid() ? QBrush(m_item.background) : QBrush(Qt::NoBrush));
        painter->drawRect(r);
    } else if (m_item.kind == ReportItem::Kind::Image) {
        QImage image;
        if (image.loadFromData(m_item.image))
            painter->drawImage(r, image);
        else
            painter->drawText(r, Qt::AlignCenter, caption(m_item));
    } else {
        if (m_item.background.isValid())
            painter->fillRect(r, m_item.background);
        QFont font(m_item.fontFamily);
        // Points to scene units: 1 pt = 0.3528 mm.
        font.setPixelSize(std::max(1, qRound(m_item.fontSize * 0.3528 * scale)));
        font.setBold(m_item.bold);
        font.setItalic(m_item.italic);
        painter->setFont(font);
        // Fields, expressions and aggregates are drawn in a fixed blue, apart from literal text,
        // which keeps its own colour.
        painter->setPen(m_item.kind == ReportItem::Kind::Text ? m_item.color : QColor(20, 60, 160));
        painter->drawText(r, int(m_item.alignment) | (m_item.wordWrap ? Qt::TextWordWrap : 0), caption(m_item));
        // A cosmetic dotted outline shows the extent of a textual item even when it has no border.
        painter->setPen(QPen(QColor(160, 160, 200), 0, Qt::DotLine));
        painter->drawRect(r);
    }
    if (option->state & QStyle::State_Selected) {
        painter->setPen(QPen(Qt::blue, 0, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r);
        // The 5 by 5 square marks the handle that nearCorner() detects.
        painter->fillRect(QRectF(r.bottomRight() - QPointF(5, 5), QSizeF(5, 5)), Qt::blue);
    }
    painter->restore();
}

bool DesignerItem::nearCorner(const QPointF &pos) const
{
    // Uses Manhattan distance from the bottom right corner; a point 3 units left of it and 3 above
    // gives 6, which is under 8 and counts as near.
    return (rect().bottomRight() - pos).manhattanLength() < 8;
}

void DesignerItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    setCursor(nearCorner(event->pos()) ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
    QGraphicsRectItem::hoverMoveEvent(event);
}

void DesignerItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The rectangle and press point are kept so that each move measures its delta from the press,
    // not from the previous move.
    m_resizing = event->button() == Qt::LeftButton && nearCorner(event->pos());
    m_startRect = rect();
    m_startPos = event->pos();
    QGraphicsRectItem::mousePressEvent(event);
}

void DesignerItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_resizing) {
        QGraphicsRectItem::mouseMoveEvent(event);
        return;
    }
    const QPointF delta = event->pos() - m_startPos;
    prepareGeometryChange();
    // Width and height keep a floor of one millimetre; starting at 40 units and dragging −60 gives
    // max(4, −20) = 4.
    setRect(0, 0, std::max(scale, m_startRect.width() + delta.x()), std::max(scale, m_startRect.height() + delta.y()));
}

void DesignerItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // The base class runs first to finish any drag, so pos() below is the final position.
    QGraphicsRectItem::mouseReleaseEvent(event);
    m_resizing = false;
    // y is measured from the band's top; a scene y of 260 with the band at 200 gives 60 / 4 = 15
    // mm.
    QRectF mm(snap(pos().x() / scale), snap((pos().y() - m_top) / scale), snap(rect().width() / scale),
              snap(rect().height() / scale));
    if (m_item.kind == ReportItem::Kind::Line) {
        // A line keeps its direction: only a side that was 0 stays 0.
        if (m_item.rect.width() == 0)
            mm.setWidth(0);
        if (m_item.rect.height() == 0)
            mm.setHeight(0);
    }
    // A click that moves nothing sends no change; the callback runs guarded.
    if (mm != m_item.rect && m_changed)
        TavrenApplication::guarded([&] { m_changed(this, mm); });
}
