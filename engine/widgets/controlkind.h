#pragma once

#include <QString>

class QObject;
class QWidget;

/// The five kinds of generated control, known by the class names that saved
/// layout rows store. A control carries its kind in a property of its own
/// (not Qt's class name), so a subclass or a renamed C++ class still saves
/// and loads under the stored name.
namespace ControlKind {

inline constexpr char propertyName[] = "tavrenClassName";

inline QString label() { return QStringLiteral("TLabel"); }
inline QString dbEdit() { return QStringLiteral("TDBEdit"); }
inline QString edit() { return QStringLiteral("TEdit"); }
inline QString dbCheckBox() { return QStringLiteral("TDBCheckBox"); }
inline QString checkBox() { return QStringLiteral("TCheckBox"); }

/// The stored class name of \a object, empty when it is no generated control.
QString className(const QObject *object);
void setClassName(QObject *object, const QString &name);
/// \a name is one of the five (exact, case-sensitive).
bool isKnown(const QString &name);
/// \a widget is a generated control of one of the five kinds.
bool isGenerated(const QWidget *widget);
/// Edit boxes and check boxes take the focus and have a place in the tab
/// sequence; labels do not.
bool isWindowed(const QString &name);

/// Read-only switching of any of the five kinds (labels ignore it).
void setReadOnly(QWidget *widget, bool readOnly);
bool isReadOnly(const QWidget *widget);

/// The field a data-bound control shows, empty for the other kinds.
QString dataField(const QWidget *widget);

/// Font size in points of \a widget, also when its font was given in pixels.
int fontPoints(const QWidget *widget);
/// Sets the font size of \a widget to \a points.
void setFontPoints(QWidget *widget, int points);

} // namespace ControlKind
