/*
 * Builds a plain framed line edit, tagged with the edit control kind.
 */
#include "widgets/tedit.h"

#include "widgets/controlkind.h"

TEdit::TEdit(QWidget *parent) : QLineEdit(parent)
{
    ControlKind::setClassName(this, ControlKind::edit());
    setFrame(true);
}
