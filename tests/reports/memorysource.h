/*
 * Serves a fixed table of in-memory rows through ReportDataSource so report tests run without a
 * database. Names, types and rows come from the constructor and never change. prepare only counts
 * its calls in prepared, for tests to read. Field look-up ignores case, a missing type reads as
 * String, and out-of-range rows or fields give an invalid QVariant.
 */
#pragma once

#include "reports/reportdatasource.h"

#include <QList>

/// Rows held in memory, for report tests that need no database.
class MemorySource : public ReportDataSource
{
public:
    MemorySource(const QStringList &fields, const QList<FieldType> &types, const QList<QVariantList> &rows,
                 int current = 0)
        : m_fields(fields), m_types(types), m_rows(rows), m_current(current) {}

    void prepare() override { ++prepared; }
    int rowCount() const override { return int(m_rows.size()); }
    // With no rows this is -1, whatever current was given.
    int currentRow() const override { return m_rows.isEmpty() ? -1 : m_current; }
    QStringList fieldNames() const override { return m_fields; }
    int fieldIndex(const QString &name) const override
    {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    FieldType fieldType(int field) const override { return m_types.value(field, FieldType::String); }
    QVariant value(int row, int field) const override { return m_rows.value(row).value(field); }

    int prepared = 0;

private:
    QStringList m_fields;
    QList<FieldType> m_types;
    QList<QVariantList> m_rows;
    int m_current;
};
