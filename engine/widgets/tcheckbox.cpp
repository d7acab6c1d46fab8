/*
 * A plain check box that can be locked: while m_readOnly is set, its mouse presses and releases
 * are ignored, as is the Space key, so the user cannot toggle it, yet it keeps the focus and every
 * other key reaches QCheckBox. Each handler runs inside guarded().
 */
#include "widgets/tcheckbox.h"

#include "widgets/controlkind.h"
#include "window/guard.h"

#include <QKeyEvent>
#include <QMouseEvent>

TCheckBox::TCheckBox(QWidget *parent) : QCheckBox(parent)
{
    ControlKind::setClassName(this, ControlKind::checkBox());
}

void TCheckBox::mousePressEvent(QMouseEvent *event)
{
    guarded([&] {
        if (m_readOnly)
            event->ignore();
        else
            QCheckBox::mousePressEvent(event);
    });
}

void TCheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    guarded([&] {
        if (m_readOnly)
            event->ignore();
        else
            QCheckBox::mouseReleaseEvent(event);
    });
}

void TCheckBox::keyPressEvent(QKeyEvent *event)
{
    guarded([&] {
        if (m_readOnly && event->key() == Qt::Key_Space)
            event->ignore();
        else
            QCheckBox::keyPressEvent(event);
    });
}
