/*
 * Reads and rewrites the tab sequence of one container's direct children by walking Qt's focus
 * chain once round from the container; place() takes the current sequence, moves the widget to its
 * new index, then relinks each neighbouring pair with QWidget::setTabOrder.
 */
#include "framework/taborder.h"

#include <QWidget>

namespace TabOrder {

QList<QWidget *> sequence(QWidget *container)
{
    QList<QWidget *> result;
    if (!container)
        return result;
    // Walk the window's focus chain once round, starting at the container.
    QWidget *w = container->nextInFocusChain();
    while (w && w != container) {
        if (w->parentWidget() == container && (w->focusPolicy() & Qt::TabFocus) && !result.contains(w))
            result.append(w);
        w = w->nextInFocusChain();
    }
    return result;
}

void place(QWidget *container, QWidget *widget, int position)
{
    QList<QWidget *> order = sequence(container);
    order.removeAll(widget);
    // The position is clamped: -3 gives 0, and 10 in a list of 4 gives 4, that is last.
    order.insert(qBound(0, position, int(order.size())), widget);
    for (int i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order.at(i), order.at(i + 1));
}

int position(QWidget *container, QWidget *widget)
{
    return int(sequence(container).indexOf(widget));
}

} // namespace TabOrder
