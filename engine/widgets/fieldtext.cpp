/*
 * Turns a field's stored value into the text an edit box shows, chosen by field type. Null or
 * invalid values give empty text, floats keep fifteen significant digits, check boxes read True or
 * False, and binary values give only their byte count.
 */
#include "widgets/fieldtext.h"

#include "core/field.h"

#include <QDateTime>

namespace FieldText {

QString display(const Field &field, const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    switch (field.type) {
    case FieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        // A time of exactly 00:00:00.000 is dropped and only yyyy-MM-dd shows. Milliseconds appear
        // only when they are nonzero.
        if (dt.time().msecsSinceStartOfDay() == 0)
            return dt.toString(QStringLiteral("yyyy-MM-dd"));
        if (dt.time().msec() != 0)
            return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case FieldType::Date:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Binary:
        return QStringLiteral("(%1 位元組)").arg(value.toByteArray().size());
    default:
        return value.toString();
    }
}

} // namespace FieldText
