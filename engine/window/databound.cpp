/*
 * Stores and reads the mark as a boolean dynamic property; both functions ignore a null widget.
 */
#include "window/databound.h"

#include <QVariant>
#include <QWidget>

namespace DataBound {

void mark(QWidget *widget, bool bound)
{
    if (widget)
        widget->setProperty(propertyName, bound);
}

bool isDataBound(const QWidget *widget)
{
    return widget && widget->property(propertyName).toBool();
}

} // namespace DataBound
