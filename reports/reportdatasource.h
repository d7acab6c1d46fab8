#pragma once

#include "core/field.h"

#include <QString>
#include <QStringList>
#include <QVariant>

/// What a report reads from one pipeline: rows of named fields and the row
/// the user is on. The report never queries a database itself; the print
/// dialog hands it sources over the forms' datasets, and tests hand it rows
/// of their own.
class ReportDataSource
{
public:
    virtual ~ReportDataSource();

    /// Makes the rows readable (opens a closed dataset); called once before reading.
    virtual void prepare() = 0;
    virtual int rowCount() const = 0;
    /// The row the user is on, -1 when there is none: other pipelines than
    /// the main one print this row.
    virtual int currentRow() const = 0;
    virtual QStringList fieldNames() const = 0;
    /// Index of field \a name (case-insensitive), -1 when there is none.
    virtual int fieldIndex(const QString &name) const = 0;
    virtual FieldType fieldType(int field) const = 0;
    virtual QVariant value(int row, int field) const = 0;
};
