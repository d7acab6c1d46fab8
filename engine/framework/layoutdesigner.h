#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QRubberBand;
class QWidget;
class ScrollBox;

/// Moves generated controls with the mouse while their container is in
/// design mode.
///
/// One filter watches every draggable control: a press picks the control up
/// (and gives it the focus, so that N2 can detach it), moving shows the drop
/// outline in the container under the mouse, and the release drops it there
/// at the outline's place, keeping its size. Released over no container in
/// design mode, the control floats in a FloatingControlWindow of its own.
/// Controls already floating are not picked up: their window's strip moves
/// them. All of it is plain mouse handling, so it works with and without a
/// window manager.
class LayoutDesigner : public QObject
{
    Q_OBJECT
public:
    /// Design mode for \a box: it becomes a dock site and its controls draggable.
    static void enter(ScrollBox *box);
    /// Normal mode for \a box: no dock site, controls stay where they are.
    static void leave(ScrollBox *box);
    /// Makes \a control follow the mouse (dock kind, automatic mode) or not.
    static void setDraggable(QWidget *control, bool on);
    static bool isDraggable(const QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LayoutDesigner(QObject *parent = nullptr);
    static LayoutDesigner *instance();
    void showOutline(QWidget *control, const QPoint &globalPos);
    void drop(QWidget *control, const QPoint &globalPos);
    void reset();

    QPointer<QWidget> m_control;
    QPoint m_pressGlobal;
    QPoint m_pressOffset;
    bool m_dragging = false;
    QPointer<QRubberBand> m_outline;
};
