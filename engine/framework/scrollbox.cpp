/*
 * Keeps a scroll area's inner widget at least as large as the viewport and large enough to reach
 * every child control, and lets design code find the box under a screen point. The constructor
 * tags the inner widget with a property pointing back at the box, which ofContainer() reads, and
 * records the box in a process-wide list that dockSiteAt() scans. Viewport resizes and child
 * added, removed or layout-request events on the inner widget all lead to fitContent().
 */
#include "framework/scrollbox.h"

#include "window/guard.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QPointer>
#include <QVariant>

namespace {

// Each box is appended here on construction; a QPointer entry turns null when its box is
// destroyed, so readers skip nulls.
QList<QPointer<ScrollBox>> &allBoxes()
{
    static QList<QPointer<ScrollBox>> boxes;
    return boxes;
}

} // namespace

ScrollBox::ScrollBox(QWidget *parent) : QScrollArea(parent), m_container(new QWidget)
{
    setFrameShape(QFrame::NoFrame); // no bevels
    // The inner widget is sized by fitContent(), not by the scroll area, so it can grow past the
    // viewport and scroll.
    setWidgetResizable(false);
    m_container->setProperty("tavrenScrollBox", QVariant::fromValue(static_cast<QObject *>(this)));
    setWidget(m_container);
    m_container->installEventFilter(this);
    // Pruning destroyed boxes here keeps the list from growing with every box ever created.
    allBoxes().removeAll(nullptr);
    allBoxes().append(this);
}

int ScrollBox::containerWidth() const
{
    return viewport()->width();
}

void ScrollBox::setColour(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    viewport()->setAutoFillBackground(true);
    m_container->setAutoFillBackground(true);
    m_container->setPalette(p);
    viewport()->setPalette(p);
}

ScrollBox *ScrollBox::dockSiteAt(const QPoint &globalPos, const QWidget *ignore)
{
    // The list is in creation order, so where visible dock sites overlap the oldest one is
    // returned.
    for (const QPointer<ScrollBox> &box : std::as_const(allBoxes())) {
        // The ignore widget is compared with the box's top-level window, so a caller can skip
        // every box in one window.
        if (!box || !box->m_dockSite || !box->isVisible() || box->window() == ignore)
            continue;
        const QPoint local = box->viewport()->mapFromGlobal(globalPos);
        if (box->viewport()->rect().contains(local))
            return box;
    }
    return nullptr;
}

void ScrollBox::fitContent()
{
    QSize size = viewport()->size();
    const QRect used = m_container->childrenRect();
    // An 11-pixel margin is kept past the lowest and rightmost child: children reaching x 390 and
    // y 250 in a 300x200 viewport give a 401x261 inner widget; with no children the inner widget
    // just matches the viewport.
    if (!used.isNull())
        size = size.expandedTo(QSize(used.right() + 11, used.bottom() + 11));
    m_container->resize(size);
}

ScrollBox *ScrollBox::ofContainer(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    return qobject_cast<ScrollBox *>(widget->property("tavrenScrollBox").value<QObject *>());
}

void ScrollBox::resizeEvent(QResizeEvent *event)
{
    TavrenApplication::guarded([&] {
        // The base class handles the resize first, so fitContent() reads the new viewport size.
        QScrollArea::resizeEvent(event);
        fitContent();
    });
}

bool ScrollBox::eventFilter(QObject *watched, QEvent *event)
{
    // Controls added, moved or taken away change the area to scroll.
    if (watched == m_container && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved
                                   || event->type() == QEvent::LayoutRequest))
        TavrenApplication::guarded([&] { fitContent(); });
    // The event is always passed on; the filter never consumes it.
    return QScrollArea::eventFilter(watched, event);
}
