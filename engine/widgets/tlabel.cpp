#include "widgets/tlabel.h"

#include "widgets/controlkind.h"

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    ControlKind::setClassName(this, ControlKind::label());
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Captions come from the catalog: shown as typed, never as markup.
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(false);
}

void TLabel::caption(QWidget *control)
{
    setBuddy(control);
    if (control)
        control->setAccessibleName(text());
}
