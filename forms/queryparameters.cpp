/*
 * Names, places and fills the query form's parameter controls without any widget. plan() skips the
 * return value and gives each other parameter a label and an input. applyValues() rebuilds the
 * same names to find those inputs again. Slots count only the parameters that are kept, so the
 * positions stay contiguous.
 */
#include "forms/queryparameters.h"

#include "forms/queryformgeometry.h"

namespace {

// The same strings are written by plan() and compared in applyValues(), so a planned control and a
// read-back one agree on their kind.
const QString labelClass = QStringLiteral("TLabel");
const QString editClass = QStringLiteral("TEdit");
const QString checkClass = QStringLiteral("TCheckBox");

} // namespace

QString QueryParameters::shortName(const QString &parameterName)
{
    // "@ OrderNo " gives " OrderNo " after mid(1), then "OrderNo"; an empty name gives an empty
    // short name.
    return parameterName.mid(1).trimmed().left(shortNameLength);
}

QString QueryParameters::containerSuffix(const QString &containerName)
{
    // A name shorter than three characters comes back whole.
    return containerName.right(3);
}

QString QueryParameters::labelName(const QString &formName, const QString &containerName, const Parameter &parameter)
{
    // Only this name trims the form name; inputName and the matching in applyValues use it as
    // given.
    return formName.trimmed() + containerSuffix(containerName) + shortName(parameter.name);
}

QString QueryParameters::inputName(const QString &formName, const QString &containerName, const Parameter &parameter)
{
    const QString prefix = parameter.type == FieldType::Boolean ? QStringLiteral("c") : QStringLiteral("E");
    return prefix + formName + containerSuffix(containerName) + shortName(parameter.name);
}

bool QueryParameters::takesInput(const Parameter &parameter)
{
    return parameter.direction != Parameter::Direction::ReturnValue;
}

QList<QueryParameters::Control> QueryParameters::plan(const QString &formName, const QString &containerName,
                                                      int width, const QList<Parameter> &parameters)
{
    QList<Control> controls;
    // The slot advances only for parameters that take input, so a return value listed first leaves
    // no gap: the first input parameter gets slot 0.
    int slot = 0;
    for (const Parameter &p : parameters) {
        if (!takesInput(p))
            continue;
        const bool check = p.type == FieldType::Boolean;
        controls.append({labelClass, labelName(formName, containerName, p), QueryFormGeometry::label(width, slot),
                         p.name, shortName(p.name)});
        controls.append({check ? checkClass : editClass, inputName(formName, containerName, p),
                         QueryFormGeometry::input(width, slot, check), p.name, QString()});
        ++slot;
    }
    return controls;
}

QVariant QueryParameters::valueFromText(const Parameter &parameter, const QString &text)
{
    // Text parameters keep leading and trailing spaces exactly as typed.
    if (parameter.type == FieldType::String)
        return text;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QVariant();
    // Still text; converting it to the parameter's type is left to whatever receives the value.
    return trimmed;
}

void QueryParameters::applyValues(QList<Parameter> &parameters, const QList<ControlState> &controls,
                                  const QString &formName, const QString &containerName)
{
    for (Parameter &p : parameters) {
        if (!takesInput(p))
            continue;
        // Either prefix: a saved layout may hold an edit box for a parameter
        // whose type has since become boolean, or the other way round.
        const QString tail = formName + containerSuffix(containerName) + shortName(p.name);
        for (const ControlState &c : controls) {
            // The control's name is trimmed before the comparison; the tail built from the
            // parameter is not.
            const QString name = c.name.trimmed();
            if (name != QLatin1Char('E') + tail && name != QLatin1Char('c') + tail)
                continue;
            // A control of another class that matches the name leaves the value as it was.
            if (c.className == editClass)
                p.value = valueFromText(p, c.text);
            else if (c.className == checkClass)
                p.value = c.checked;
        }
    }
}
