#pragma once

#include "reports/report.h"

#include <QGraphicsScene>

class DesignerItem;

/// The designer's page: the report's bands one under the other, each with a
/// caption strip and a dotted millimetre grid, and the items on them. It is
/// rebuilt from the report after every change (a report has tens of items,
/// not thousands), which keeps it and the report from drifting apart.
class DesignerScene : public QGraphicsScene
{
    Q_OBJECT
public:
    /// Mime type of a field dragged from the designer's field list: "pipeline\nfield".
    static QString fieldMimeType() { return QStringLiteral("application/x-tavren-report-field"); }

    explicit DesignerScene(QObject *parent = nullptr);

    /// Shows \a report; \a band / \a item is selected afterwards (-1: none).
    void show(const Report &report, int band, int item);
    /// The band under scene point \a point, -1 when none; \a mm gets the point in band millimetres.
    int bandAt(const QPointF &point, QPointF *mm = nullptr) const;
    /// The designer item for \a band / \a index, null when none.
    DesignerItem *itemFor(int band, int index) const;
    /// Scene rectangle of band \a band's area (below its caption).
    QRectF bandRect(int band) const { return m_bandRects.value(band); }

signals:
    void itemMoved(int band, int index, const QRectF &mm);
    void fieldDropped(int band, const QString &pipeline, const QString &field, const QPointF &mm);
    void bandClicked(int band);

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QList<QRectF> m_bandRects;
};
