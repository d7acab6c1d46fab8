/*
 * Keeps a control's kind in a string property and dispatches read-only state and bound field to
 * the concrete widget class by qobject_cast. Kinds are matched by exact string comparison against
 * the five names, and the font helpers convert between pixel and point sizes.
 */
#include "widgets/controlkind.h"

#include "widgets/tdbcheckbox.h"
#include "widgets/tcheckbox.h"
#include "widgets/tdbedit.h"

#include <QLineEdit>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace ControlKind {

QString className(const QObject *object)
{
    // A null object or one without the property gives an empty string, which isKnown() rejects.
    return object ? object->property(propertyName).toString() : QString();
}

void setClassName(QObject *object, const QString &name)
{
    object->setProperty(propertyName, name);
}

bool isKnown(const QString &name)
{
    return name == label() || name == dbEdit() || name == edit() || name == dbCheckBox() || name == checkBox();
}

bool isGenerated(const QWidget *widget)
{
    return widget && isKnown(className(widget));
}

bool isWindowed(const QString &name)
{
    return isKnown(name) && name != label();
}

void setReadOnly(QWidget *widget, bool readOnly)
{
    // A widget matching none of the casts, a label for one, is left unchanged.
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setReadOnly(readOnly);
    else if (auto *box = qobject_cast<TDBCheckBox *>(widget))
        box->setReadOnly(readOnly);
    else if (auto *plain = qobject_cast<TCheckBox *>(widget))
        plain->setReadOnly(readOnly);
}

bool isReadOnly(const QWidget *widget)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->isReadOnly();
    if (auto *box = qobject_cast<const TDBCheckBox *>(widget))
        return box->isReadOnly();
    if (auto *plain = qobject_cast<const TCheckBox *>(widget))
        return plain->isReadOnly();
    // A widget of no editable class, labels included, counts as read-only.
    return true;
}

QString dataField(const QWidget *widget)
{
    if (auto *edit = qobject_cast<const TDBEdit *>(widget))
        return edit->dataField();
    if (auto *box = qobject_cast<const TDBCheckBox *>(widget))
        return box->dataField();
    return QString();
}

int fontPoints(const QWidget *widget)
{
    const QFont font = widget->font();
    if (font.pointSize() > 0)
        return font.pointSize();
    // A font given in pixels: points at the screen's logical resolution.
    return int(std::lround(font.pixelSize() * 72.0 / widget->logicalDpiY()));
}

void setFontPoints(QWidget *widget, int points)
{
    // Zero or negative sizes are ignored, leaving the font unchanged.
    if (points <= 0)
        return;
    QFont font = widget->font();
    font.setPointSize(points);
    widget->setFont(font);
}

} // namespace ControlKind
