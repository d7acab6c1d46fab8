#include "forms/formshortcuts.h"

#include <QAction>
#include <QShortcut>
#include <QToolButton>

namespace FormShortcuts {

void bind(QWidget *form, QToolButton *button, const QKeySequence &keys)
{
    if (!form || !button)
        return;
    // Bound to the form and its children: several forms of the same kind are
    // open in the frame at once, and each key belongs to the one with the focus.
    auto *shortcut = new QShortcut(keys, form);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    shortcut->setObjectName(button->objectName() + QStringLiteral("Shortcut"));
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        // A greyed button stays greyed for the keyboard too.
        if (button->isEnabled())
            button->click();
    });
    const QString keyText = keys.toString(QKeySequence::NativeText);
    // A button running an action shows the action's tool tip.
    if (QAction *action = button->defaultAction()) {
        const QString hint = action->toolTip().isEmpty() ? button->accessibleName() : action->toolTip();
        action->setToolTip(hint + QStringLiteral(" (") + keyText + QLatin1Char(')'));
    } else {
        const QString hint = button->toolTip().isEmpty() ? button->accessibleName() : button->toolTip();
        button->setToolTip(hint + QStringLiteral(" (") + keyText + QLatin1Char(')'));
    }
}

void bindToolBar(QWidget *form, const ToolButtons &b)
{
    bind(form, b.newadd, QKeySequence(Qt::CTRL | Qt::Key_N));
    bind(form, b.modify, QKeySequence(Qt::CTRL | Qt::Key_E));
    bind(form, b.save, QKeySequence(Qt::CTRL | Qt::Key_S));
    bind(form, b.refresh, QKeySequence(Qt::Key_F5));
    bind(form, b.print, QKeySequence(Qt::CTRL | Qt::Key_P));
    bind(form, b.first, QKeySequence(Qt::CTRL | Qt::Key_Home));
    bind(form, b.prior, QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    bind(form, b.next, QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    bind(form, b.last, QKeySequence(Qt::CTRL | Qt::Key_End));
}

} // namespace FormShortcuts
