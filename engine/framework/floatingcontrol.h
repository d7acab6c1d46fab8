#pragma once

#include <QPointer>
#include <QWidget>

/// A small window holding one control taken out of its container, so that
/// the user can resize it and put it back.
///
/// It draws its own drag strip along the top and a size grip in the corner,
/// so floating, resizing and docking need no window manager (tests and a
/// bare X server have none). Releasing the strip over a container in design
/// mode docks the control there with its new size, as the container's newest
/// child, last in its tab sequence, and closes the window.
class FloatingControlWindow : public QWidget
{
    Q_OBJECT
public:
    /// Takes \a control out of its container into a new floating window, the
    /// control's top-left corner staying at \a globalTopLeft.
    static FloatingControlWindow *detach(QWidget *control, const QPoint &globalTopLeft);

    QWidget *control() const { return m_control; }
    /// Docks the control into the container in design mode under \a globalPos.
    /// False when there is none; the window then stays where it was dropped.
    bool dockAt(const QPoint &globalPos);

    /// Height of the drag strip in pixels.
    static constexpr int stripHeight = 16;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    FloatingControlWindow(QWidget *control, QWidget *owner);

    QPointer<QWidget> m_control;
    QWidget *m_strip;
    QWidget *m_grip;
};
