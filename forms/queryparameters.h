#pragma once

#include "core/field.h"

#include <QList>
#include <QRect>
#include <QString>

/// How the query form turns a procedure's parameters into input controls and
/// the controls' contents back into parameter values, without any widget.
///
/// Every parameter except the return value gets a caption label named form
/// name + container suffix + short name (the container suffix being the last
/// three characters of the container's name, "ox1" for ScrollBox1) and an
/// input control: a check box "c" + form name + suffix + short name for a
/// boolean parameter, else an edit box "E" + form name + suffix + short name.
/// The short name is the parameter's name less its first character (the
/// "@"), trimmed and cut to 30 characters.
///
/// Matching a control to a parameter compares its whole name with the
/// parameter's generated name, built by the same functions as when the
/// control was made: so the controls of "@groupname" never feed "@name"
/// (a comparison of name endings would), and a parameter whose name is longer
/// than 30 characters still finds its control. A saved layout keeps the names
/// under which its controls were generated, so its controls match the same way.
class QueryParameters
{
public:
    /// A control to generate for a parameter.
    struct Control
    {
        QString className; ///< "TLabel", "TEdit" or "TCheckBox"
        QString name;
        QRect geometry;
        QString parameter; ///< the parameter's name as reported
        QString caption;   ///< labels: the short name, to look up in the caption dictionary
    };

    /// What an input control holds when the query runs.
    struct ControlState
    {
        QString className; ///< "TLabel", "TEdit", "TCheckBox" or anything else
        QString name;
        QString text;      ///< an edit box's text
        bool checked = false;
    };

    static constexpr int shortNameLength = 30;

    /// \a parameterName less its first character, trimmed, at most 30 characters.
    static QString shortName(const QString &parameterName);
    /// The last three characters of \a containerName ("ScrollBox1" -> "ox1").
    static QString containerSuffix(const QString &containerName);
    static QString labelName(const QString &formName, const QString &containerName, const Parameter &parameter);
    /// "c..." for a boolean parameter, "E..." for any other.
    static QString inputName(const QString &formName, const QString &containerName, const Parameter &parameter);
    /// Whether the parameter gets controls and a value (everything but the return value).
    static bool takesInput(const Parameter &parameter);

    /// The label and input of every parameter that takes input, in slot
    /// order, in a container \a width pixels wide.
    static QList<Control> plan(const QString &formName, const QString &containerName, int width,
                               const QList<Parameter> &parameters);

    /// The value an edit box holding \a text gives \a parameter: the text
    /// itself for a text parameter (an empty box gives the empty string); for
    /// any other type the trimmed text, or NULL when nothing is typed, since a
    /// server refuses an empty string as a number, a date or an amount.
    static QVariant valueFromText(const Parameter &parameter, const QString &text);

    /// Fills the values of \a parameters from \a controls, in the controls'
    /// order: an edit box gives valueFromText(), a check box whether it is
    /// ticked (false when not); labels and other kinds are passed over; the
    /// last control of a parameter wins. A parameter that no control belongs
    /// to keeps its value.
    static void applyValues(QList<Parameter> &parameters, const QList<ControlState> &controls,
                            const QString &formName, const QString &containerName);
};
