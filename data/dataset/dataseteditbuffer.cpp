/*
 * Holds the row being edited or inserted: its values, a per-field changed flag and a modified
 * flag. start and startNew open it with all flags cleared. setValue and setLinkValue convert each
 * value to its field's type before storing it. checkRequired runs before a write, and clear sets
 * the row to -1 so isOpen() is false.
 */
#include "dataset/dataseteditbuffer.h"

#include "core/dberror.h"
#include "core/fieldlimit.h"

void DatasetEditBuffer::start(int rowId, QVector<QVariant> values)
{
    m_row = rowId;
    m_changed = QVector<bool>(values.size(), false);
    m_values = std::move(values);
    m_modified = false;
}

void DatasetEditBuffer::startNew(int rowId, int fieldCount)
{
    start(rowId, QVector<QVariant>(fieldCount));
}

void DatasetEditBuffer::setValue(int index, const QVariant &value, const Field &field)
{
    // Conversion and the limit check both run before anything is stored, so a throw leaves the old
    // value and flags as they were.
    QVariant converted = coerceToFieldType(value, field.type, field.name);
    FieldLimit::check(converted, field, value);
    m_values[index] = std::move(converted);
    m_changed[index] = true;
    m_modified = true;
}

void DatasetEditBuffer::setLinkValue(int index, const QVariant &value, const Field &field)
{
    m_values[index] = coerceToFieldType(value, field.type, field.name);
    // A null link value is not marked changed, and m_modified stays as it was.
    m_changed[index] = !m_values[index].isNull();
}

void DatasetEditBuffer::checkRequired(const QVector<Field> &fields, const QVector<bool> &writable,
                                      bool inserting) const
{
    // Say which field is missing in the user's words rather than the server's.
    for (int f = 0; f < fields.size(); ++f) {
        const Field &fd = fields[f];
        // writable.value(f) is false past the end of writable; when editing, only changed fields
        // are checked.
        if (fd.required && !fd.autoValue && writable.value(f) && m_values[f].isNull() && (inserting || m_changed[f]))
            throw DbError::refused(QStringLiteral("欄位「%1」必須有值。").arg(fd.label()));
    }
}

void DatasetEditBuffer::clear()
{
    m_values.clear();
    m_changed.clear();
    m_modified = false;
    m_row = -1;
}
