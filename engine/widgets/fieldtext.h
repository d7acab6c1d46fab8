#pragma once

#include <QString>
#include <QVariant>

struct Field;

/// How a field's value reads in an edit box: the same text the grids show
/// (dates as yyyy-MM-dd, times to the second, numbers without exponent), so
/// that writing the text back gives the value again.
namespace FieldText {

QString display(const Field &field, const QVariant &value);

} // namespace FieldText
