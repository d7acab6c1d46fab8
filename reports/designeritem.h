#pragma once

#include "reports/reportitem.h"

#include <QGraphicsRectItem>
#include <functional>

/// One report item on the designer's page: drawn roughly as it will print
/// (fields as [name]), moved by dragging, resized by its bottom right corner.
/// Positions snap to the grid when the mouse is let go; the designer then
/// writes the new geometry into the report as one undoable step.
class DesignerItem : public QGraphicsRectItem
{
public:
    /// Scene units per millimetre.
    static constexpr double scale = 4.0;
    /// Grid step in millimetres.
    static constexpr double grid = 1.0;

    /// \a changed is called with the item's new rectangle in mm (within its
    /// band, whose area starts at scene y \a bandTop).
    DesignerItem(const ReportItem &item, int band, int index, double bandTop,
                 std::function<void(DesignerItem *, QRectF)> changed, QGraphicsItem *parent = nullptr);

    int band() const { return m_band; }
    int index() const { return m_index; }
    const ReportItem &item() const { return m_item; }
    /// The text shown for the item in the designer.
    static QString caption(const ReportItem &item);

protected:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    bool nearCorner(const QPointF &pos) const;

    ReportItem m_item;
    int m_band;
    int m_index;
    double m_top;
    std::function<void(DesignerItem *, QRectF)> m_changed;
    bool m_resizing = false;
    QRectF m_startRect;
    QPointF m_startPos;
};
