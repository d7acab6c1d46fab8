#pragma once

#include "core/field.h"

#include <QString>
#include <QVariant>

/// Turns a field's value into the text a report prints.
///
/// Formats: numbers "#,##0.00" (a "," anywhere groups thousands, the digits
/// after "." give the decimals, text before and after the pattern is kept:
/// "NT$ #,##0"); dates and times in Qt's notation ("yyyy/MM/dd HH:mm");
/// booleans "yes-text;no-text". Without a format a number prints as stored,
/// a date as yyyy/MM/dd, a date and time as yyyy/MM/dd HH:mm, a boolean as
/// 是 or 否, and a null value prints nothing.
class ReportValueFormat
{
public:
    static QString text(const QVariant &value, FieldType type, const QString &format);
    /// \a number in a number format (see above); plain when \a format is empty.
    static QString number(double number, const QString &format);
};
