/*
 * Lets the user rearrange generated controls with the mouse while a scroll box is in design mode.
 * enter() turns each generated direct child of the box's container into a draggable control and
 * makes the box a dock site. leave() undoes both. One shared designer, parented to the
 * application, filters the mouse events of all draggable controls, with state kept in m_control,
 * m_dragging and m_outline. A press arms a drag, a move past the drag distance shows an outline,
 * and a release drops the control into the dock site under the pointer. A release outside any dock
 * site detaches the control into a FloatingControlWindow.
 */
#include "framework/layoutdesigner.h"

#include "widgets/controlkind.h"
#include "framework/floatingcontrol.h"
#include "window/guard.h"
#include "framework/scrollbox.h"
#include "framework/taborder.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRubberBand>
#include <QVariant>

namespace {
// A dynamic property marks a control whose events the designer already filters. This keeps
// setDraggable() from installing or removing the filter twice.
constexpr char draggableProperty[] = "tavrenDraggable";
}

LayoutDesigner::LayoutDesigner(QObject *parent) : QObject(parent) {}

LayoutDesigner *LayoutDesigner::instance()
{
    // If the designer object has been deleted, the next call creates a new one instead of
    // returning a dangling pointer.
    static QPointer<LayoutDesigner> designer;
    if (!designer)
        designer = new LayoutDesigner(qApp);
    return designer;
}

void LayoutDesigner::enter(ScrollBox *box)
{
    // children() lists direct children only, so widgets nested inside a control are never made
    // draggable.
    const auto children = box->container()->children();
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && ControlKind::isGenerated(w))
            setDraggable(w, true);
    }
    box->setDockSite(true);
}

void LayoutDesigner::leave(ScrollBox *box)
{
    box->setDockSite(false);
    const auto children = box->container()->children();
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && ControlKind::isGenerated(w))
            setDraggable(w, false);
    }
}

void LayoutDesigner::setDraggable(QWidget *control, bool on)
{
    if (on == isDraggable(control))
        return;
    control->setProperty(draggableProperty, on);
    if (on)
        control->installEventFilter(instance());
    else
        control->removeEventFilter(instance());
}

bool LayoutDesigner::isDraggable(const QWidget *control)
{
    return control && control->property(draggableProperty).toBool();
}

bool LayoutDesigner::eventFilter(QObject *watched, QEvent *event)
{
    auto *control = qobject_cast<QWidget *>(watched);
    // A control in its floating window is moved by the window's strip.
    if (!control || !isDraggable(control) || !ScrollBox::ofContainer(control->parentWidget()))
        return false;
    // This stays false when the handler returns early or throws. The event then reaches the
    // control as usual.
    bool eaten = false;
    TavrenApplication::guarded([&] {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton)
                return;
            reset();
            m_control = control;
            m_pressGlobal = mouse->globalPosition().toPoint();
            // This is the press point inside the control. A press at (10,5) and a release at
            // global (400,300) put the control's top-left at (390,295).
            m_pressOffset = mouse->position().toPoint();
            if (control->focusPolicy() != Qt::NoFocus)
                control->setFocus(Qt::MouseFocusReason);
            eaten = true;
            break;
        }
        case QEvent::MouseMove: {
            if (m_control != control)
                return;
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            // Until the pointer has moved the start-drag distance, a press and release only focus
            // the control and do not move it.
            if (!m_dragging && (global - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance())
                m_dragging = true;
            if (m_dragging)
                showOutline(control, global);
            eaten = true;
            break;
        }
        case QEvent::MouseButtonRelease: {
            if (m_control != control)
                return;
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            // Read before reset(), which clears m_dragging.
            const bool dragged = m_dragging;
            reset();
            if (dragged)
                drop(control, global);
            eaten = true;
            break;
        }
        // Double clicks are consumed so that a draggable control never receives them in design
        // mode.
        case QEvent::MouseButtonDblClick:
            eaten = true;
            break;
        default:
            break;
        }
    });
    return eaten;
}

void LayoutDesigner::showOutline(QWidget *control, const QPoint &globalPos)
{
    const QPoint topLeft = globalPos - m_pressOffset;
    ScrollBox *site = ScrollBox::dockSiteAt(globalPos);
    QWidget *parent = site ? site->container() : nullptr;
    // The outline is a child of the container under the pointer, or a top-level band when there is
    // none. It is rebuilt whenever that parent changes.
    if (!m_outline || m_outline->parentWidget() != parent) {
        delete m_outline;
        m_outline = new QRubberBand(QRubberBand::Rectangle, parent);
        m_outline->setObjectName(QStringLiteral("dropOutline"));
    }
    const QPoint at = parent ? parent->mapFromGlobal(topLeft) : topLeft;
    m_outline->setGeometry(QRect(at, control->size()));
    m_outline->show();
    m_outline->raise();
}

void LayoutDesigner::drop(QWidget *control, const QPoint &globalPos)
{
    const QPoint topLeft = globalPos - m_pressOffset;
    ScrollBox *site = ScrollBox::dockSiteAt(globalPos);
    if (!site) {
        FloatingControlWindow::detach(control, topLeft);
        return;
    }
    QWidget *container = site->container();
    // A control moved within its own container keeps its tab position. Only one arriving from
    // elsewhere goes last.
    if (control->parentWidget() != container) {
        control->setParent(container);
        TabOrder::place(container, control, INT_MAX);
    }
    control->move(container->mapFromGlobal(topLeft));
    control->show();
    site->fitContent();
}

void LayoutDesigner::reset()
{
    m_control = nullptr;
    m_dragging = false;
    if (m_outline) {
        m_outline->hide();
        // Deferred deletion, because reset() runs inside this designer's event filter during mouse
        // handling.
        m_outline->deleteLater();
        m_outline = nullptr;
    }
}
