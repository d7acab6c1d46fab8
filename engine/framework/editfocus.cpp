#include "framework/editfocus.h"

#include "framework/scrollbox.h"
#include "framework/taborder.h"
#include "widgets/tdbcheckbox.h"

#include <QLineEdit>

namespace EditFocus {

QWidget *firstEditable(ScrollBox *box)
{
    if (!box)
        return nullptr;
    const QList<QWidget *> controls = TabOrder::sequence(box->container());
    for (QWidget *control : controls) {
        if (!control->isEnabled() || control->isHidden())
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(control); edit && !edit->isReadOnly())
            return edit;
        if (auto *check = qobject_cast<TDBCheckBox *>(control); check && !check->isReadOnly())
            return check;
    }
    return nullptr;
}

bool focusFirstEditable(ScrollBox *box)
{
    QWidget *control = firstEditable(box);
    if (!control)
        return false;
    // The detail page may just have been brought forward: make sure the
    // control can be scrolled to and takes the focus now.
    box->ensureWidgetVisible(control);
    control->setFocus(Qt::OtherFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->selectAll();
    return true;
}

} // namespace EditFocus
