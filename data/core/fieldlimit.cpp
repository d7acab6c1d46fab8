#include "core/fieldlimit.h"

#include "core/dberror.h"

namespace {

/// Code pages in which every character outside ASCII takes two bytes:
/// Japanese, Simplified Chinese, Korean and Big5.
bool isDoubleByte(int codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

} // namespace

int FieldLimit::length(const QString &text, const Field &field)
{
    if (field.codePage == 65001)
        return int(text.toUtf8().size());
    int n = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pair of surrogates is one character, which an 8-bit code page cannot hold but as one "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        n += isDoubleByte(field.codePage) && c.unicode() >= 0x80 ? 2 : 1;
    }
    return n;
}

int FieldLimit::maxCharacters(const Field &field)
{
    return field.type == FieldType::String && field.size > 0 ? field.size : 0;
}

int FieldLimit::decimals(const QString &decimalText)
{
    const int point = int(decimalText.indexOf(QLatin1Char('.')));
    if (point < 0)
        return 0;
    int end = int(decimalText.size());
    while (end > point + 1 && decimalText.at(end - 1) == QLatin1Char('0'))
        --end;
    return end - point - 1;
}

void FieldLimit::check(const QVariant &value, const Field &field, const QVariant &given)
{
    if (value.isNull() || !value.isValid())
        return;
    if (field.type == FieldType::String && field.size > 0) {
        const QString text = value.toString();
        // A text whose every UTF-16 unit took the most bytes would still fit needs no count.
        const int widest = field.codePage == 65001 ? 3 : isDoubleByte(field.codePage) ? 2 : 1;
        if (qint64(text.size()) * widest > field.size && length(text, field) > field.size)
            throw DbError::refused(tooLong(field));
    } else if (field.type == FieldType::Decimal && field.scale >= 0
               && (given.metaType().id() == QMetaType::QString || given.metaType().id() == QMetaType::QByteArray)) {
        if (decimals(value.toString()) > field.scale)
            throw DbError::refused(tooManyDecimals(field));
    }
}

QString FieldLimit::tooLong(const Field &field)
{
    return QStringLiteral("%1最多 %2 個字").arg(field.label()).arg(field.size);
}

QString FieldLimit::tooManyDecimals(const Field &field)
{
    return QStringLiteral("%1最多 %2 位小數").arg(field.label()).arg(field.scale);
}
