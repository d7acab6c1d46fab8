#pragma once

#include "core/field.h"

#include <QVariant>
#include <QVector>

/// The row being edited or inserted: a copy of its values, which of them
/// changed, and whether the user changed anything.
///
/// The stored row stays as it was until the server has taken the change, so a
/// refused write loses nothing: the values typed stay here and the user can
/// correct them. Values are converted to the field's type as they come in
/// (coerceToFieldType), so a value that does not fit is refused at once, with
/// the field's name, and the buffer keeps what it had.
class DatasetEditBuffer
{
public:
    bool isOpen() const { return m_row >= 0; }
    /// Row id being edited or inserted, -1 when none.
    int row() const { return m_row; }
    const QVector<QVariant> &values() const { return m_values; }
    QVariant value(int field) const { return m_values.value(field); }
    const QVector<bool> &changed() const { return m_changed; }
    /// The user changed a value since the row was started.
    bool modified() const { return m_modified; }
    /// Values set so far are defaults, not the user's changes.
    void setUnmodified() { m_modified = false; }

    /// Starts editing row \a rowId, whose values are \a values.
    void start(int rowId, QVector<QVariant> values);
    /// Starts a new row \a rowId with \a fieldCount null values.
    void startNew(int rowId, int fieldCount);
    /// Converts \a value to \a field's type and keeps it; throws DbError(Field),
    /// keeping the old value, when it does not convert or does not fit the
    /// column (FieldLimit: its declared length, its scale).
    void setValue(int index, const QVariant &value, const Field &field);
    /// A link value a new detail row takes from its master: written with the
    /// row when it is not null, but not a change of the user's.
    void setLinkValue(int index, const QVariant &value, const Field &field);
    /// Throws DbError(Field) naming the first required field that would be
    /// written empty (a new row, or a changed value).
    void checkRequired(const QVector<Field> &fields, const QVector<bool> &writable, bool inserting) const;
    void clear();

private:
    QVector<QVariant> m_values;
    QVector<bool> m_changed;
    bool m_modified = false;
    int m_row = -1;
};
