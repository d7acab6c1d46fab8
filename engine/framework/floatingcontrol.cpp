/*
 * Floats one control in a frameless tool window that the user can move, resize and dock again.
 * detach() builds the window around the control, owned by the control's form, and places it so the
 * control stays where it was on screen. A DragStrip along the top moves the window while the left
 * button is held. Releasing the strip calls dockAt(), which puts the control back into the
 * design-mode container under the pointer. A Grip in the corner resizes the window, and the
 * control grows or shrinks with it.
 */
#include "framework/floatingcontrol.h"

#include "window/guard.h"
#include "framework/savesetform.h"
#include "framework/scrollbox.h"
#include "framework/taborder.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

/// The strip by which the window is moved and dropped onto a container.
class DragStrip : public QWidget
{
public:
    DragStrip(FloatingControlWindow *owner, const QString &title) : QWidget(owner), m_owner(owner), m_title(title)
    {
        setObjectName(QStringLiteral("dragStrip"));
        setFixedHeight(FloatingControlWindow::stripHeight);
        setCursor(Qt::SizeAllCursor);
        setAccessibleName(QStringLiteral("拖動"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        TavrenApplication::guarded([&] {
            QPainter p(this);
            p.fillRect(rect(), palette().color(QPalette::Highlight));
            p.setPen(palette().color(QPalette::HighlightedText));
            QFont f = font();
            f.setPixelSize(11);
            p.setFont(f);
            p.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        });
    }
    // The offset is recorded on any button, but only a left-button press starts a move, so other
    // buttons neither move nor dock the window.
    void mousePressEvent(QMouseEvent *event) override
    {
        TavrenApplication::guarded([&] {
            // Keeping the pointer's distance from the window's corner makes the grabbed point stay
            // under the pointer during the move.
            m_offset = event->globalPosition().toPoint() - m_owner->pos();
            m_moving = event->button() == Qt::LeftButton;
        });
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        TavrenApplication::guarded([&] {
            if (m_moving)
                m_owner->move(event->globalPosition().toPoint() - m_offset);
        });
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        TavrenApplication::guarded([&] {
            if (!m_moving)
                return;
            m_moving = false;
            // If no dock site lies under the pointer, dockAt() returns false and the window simply
            // stays where it was dropped.
            m_owner->dockAt(event->globalPosition().toPoint());
        });
    }

private:
    FloatingControlWindow *m_owner;
    QString m_title;
    QPoint m_offset;
    bool m_moving = false;
};

/// The corner by which the window is resized.
class Grip : public QWidget
{
public:
    explicit Grip(QWidget *owner) : QWidget(owner)
    {
        setObjectName(QStringLiteral("sizeGrip"));
        setFixedSize(12, 12);
        setCursor(Qt::SizeFDiagCursor);
        setAccessibleName(QStringLiteral("改變大小"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        TavrenApplication::guarded([&] {
            QPainter p(this);
            p.setPen(palette().color(QPalette::Dark));
            // Draws three diagonal strokes, 3, 6 and 9 pixels in from the bottom-right corner.
            for (int i = 3; i < 12; i += 3)
                p.drawLine(width() - 1, height() - 1 - i, width() - 1 - i, height() - 1);
        });
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        TavrenApplication::guarded([&] {
            m_start = event->globalPosition().toPoint();
            m_size = window()->size();
        });
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        TavrenApplication::guarded([&] {
            if (!(event->buttons() & Qt::LeftButton))
                return;
            const QPoint delta = event->globalPosition().toPoint() - m_start;
            // The size is never less than 24 wide by 28 high (the strip plus the grip), so the
            // strip and grip cannot vanish. For example, dragging 200 pixels up-left from 100x40
            // gives 24x28.
            window()->resize((m_size + QSize(delta.x(), delta.y())).expandedTo(QSize(24, FloatingControlWindow::stripHeight + 12)));
        });
    }

private:
    QPoint m_start;
    QSize m_size;
};

} // namespace

FloatingControlWindow::FloatingControlWindow(QWidget *control, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_control(control)
{
    setObjectName(QStringLiteral("floating_") + control->objectName());
    setWindowTitle(control->objectName());
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    // The one-pixel left, right and bottom margins show the dark background set below as a thin
    // border around the control.
    layout->setContentsMargins(1, 0, 1, 1);
    layout->setSpacing(0);
    m_strip = new DragStrip(this, control->objectName());
    layout->addWidget(m_strip);
    control->setParent(this);
    // Clears any minimum size the control had, so the grip can make it smaller than its generated
    // size.
    control->setMinimumSize(0, 0);
    // The control fills the window in both directions, line edits included.
    control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(control, 1);
    // The grip is kept out of the layout. resizeEvent() pins it to the bottom-right corner over
    // the control.
    m_grip = new Grip(this);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Dark));
    setPalette(p);
}

FloatingControlWindow *FloatingControlWindow::detach(QWidget *control, const QPoint &globalTopLeft)
{
    const QSize size = control->size();
    auto *window = new FloatingControlWindow(control, formOf(control));
    // The window is shifted left by the margin and up by the strip height, and enlarged by both. A
    // 100x20 control at (300,200) gives a window at (299,184) of size 102x37.
    window->setGeometry(QRect(globalTopLeft - QPoint(1, stripHeight), size + QSize(2, stripHeight + 1)));
    control->show();
    window->show();
    window->raise();
    return window;
}

bool FloatingControlWindow::dockAt(const QPoint &globalPos)
{
    ScrollBox *site = ScrollBox::dockSiteAt(globalPos, this);
    if (!site || !m_control)
        return false;
    QWidget *container = site->container();
    // The target rectangle is taken before the control leaves the layout, so it lands in the
    // container exactly where it shows on screen, with its resized size.
    const QRect where(container->mapFromGlobal(m_control->mapToGlobal(QPoint(0, 0))), m_control->size());
    layout()->removeWidget(m_control);
    m_control->setParent(container);
    m_control->setGeometry(where);
    m_control->show();
    // The newest child of the container, last in its tab sequence.
    TabOrder::place(container, m_control, INT_MAX);
    site->fitContent();
    // The control has been reparented before close(). The delete-on-close that frees the window
    // therefore leaves the control alive.
    m_control = nullptr;
    close();
    return true;
}

void FloatingControlWindow::resizeEvent(QResizeEvent *event)
{
    TavrenApplication::guarded([&] {
        QWidget::resizeEvent(event);
        // Raised after each resize so the grip stays above the control that fills the window.
        m_grip->move(width() - m_grip->width(), height() - m_grip->height());
        m_grip->raise();
    });
}
