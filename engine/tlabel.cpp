/*
 * A left-aligned, vertically centred label carrying the label kind's class name that can caption
 * another control.
 */
#include "tlabel.h"

#include "controlkind.h"

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    ControlKind::setClassName(this, ControlKind::label());
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAutoFillBackground(false);
}

void TLabel::caption(QWidget *control)
{
    setBuddy(control);
    if (control)
        control->setAccessibleName(text());
}
