/*
 * Tags a line edit with the edit kind's stored class name and gives it a frame.
 */
#include "tedit.h"

#include "controlkind.h"

TEdit::TEdit(QWidget *parent) : QLineEdit(parent)
{
    ControlKind::setClassName(this, ControlKind::edit());
    setFrame(true);
}
