#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

/// Colours of generated controls as layout rows store them: a 32-bit value
/// with red in the low byte, or a system colour, whose index has the top bit
/// set (the window colour is 0x80000005, stored as a negative number).
///
/// System colours are Windows' colour indexes; they map onto palette roles
/// both ways, so a row written on Windows loads here with the platform's own
/// shade and a row written here names the same system colour there.
namespace ControlColor {

inline constexpr qint32 systemBit = qint32(0x80000000u);
/// clWindow: the background of edit boxes.
inline constexpr qint32 window = qint32(0x80000005u);
/// clBtnFace: the background of labels and check boxes.
inline constexpr qint32 buttonFace = qint32(0x8000000Fu);

inline constexpr char propertyName[] = "tavrenControlColor";

/// The palette role of Windows system colour \a index; false when it has none.
bool roleForSystemIndex(int index, QPalette::ColorRole *role);
/// The Windows system colour index of palette role \a role, -1 when none.
int systemIndexForRole(QPalette::ColorRole role);

/// \a value as a colour (system colours from the application's palette).
QColor resolve(qint32 value);
/// \a colour as a plain 32-bit value (red in the low byte).
qint32 fromColor(const QColor &colour);

/// The colour of \a widget as it would be stored.
qint32 of(const QWidget *widget);
/// Paints \a widget's background with \a value and remembers the value.
void apply(QWidget *widget, qint32 value);

} // namespace ControlColor
