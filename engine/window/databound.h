#pragma once

#include <QString>

class QWidget;

/// Marks edit boxes that are bound to a dataset field.
///
/// The base form's Enter/Down navigation treats a data-bound edit box apart
/// from a plain one (a data-bound QLineEdit is not a "plain edit box"). The
/// generators of input controls call mark() on every edit box they bind to a
/// field (a QLineEdit, or a spin/date edit standing in for one; data-bound
/// check boxes need no mark). The mark is per widget, a dynamic property, so
/// any widget class can carry it and no engine base class is needed.
namespace DataBound {

/// Name of the boolean dynamic property that carries the mark.
inline constexpr char propertyName[] = "tavrenDataBound";

/// Marks (or unmarks) \a widget as bound to a dataset field.
void mark(QWidget *widget, bool bound = true);
/// True when \a widget carries the mark.
bool isDataBound(const QWidget *widget);

} // namespace DataBound
