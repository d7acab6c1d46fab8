/*
 * Adapts the dataset behind a data source to the ReportDataSource interface used for printing.
 * Every reader gets the dataset through dataset(), which gives null when the source is gone, holds
 * no dataset, or holds a closed one. In that case each reader returns an empty answer: 0 rows, row
 * -1, no fields, index -1, String type, or a null value. Only prepare() opens a closed dataset.
 */
#include "reports/datasetreportsource.h"

#include "dataset/dataset.h"
#include "dataset/datasource.h"

DatasetReportSource::DatasetReportSource(DataSource *source) : m_source(source) {}

Dataset *DatasetReportSource::dataset() const
{
    Dataset *set = m_source ? m_source->dataset() : nullptr;
    return set && set->isActive() ? set : nullptr;
}

void DatasetReportSource::prepare()
{
    Dataset *set = m_source ? m_source->dataset() : nullptr;
    if (set && !set->isActive())
        set->open();
}

int DatasetReportSource::rowCount() const
{
    Dataset *set = dataset();
    return set ? set->recordCount() : 0;
}

int DatasetReportSource::currentRow() const
{
    Dataset *set = dataset();
    return set ? set->recNo() : -1;
}

QStringList DatasetReportSource::fieldNames() const
{
    Dataset *set = dataset();
    return set ? set->fieldNames() : QStringList();
}

int DatasetReportSource::fieldIndex(const QString &name) const
{
    Dataset *set = dataset();
    return set ? set->fieldIndex(name) : -1;
}

FieldType DatasetReportSource::fieldType(int field) const
{
    Dataset *set = dataset();
    // A field index outside 0..fieldCount()-1 reports String rather than reading past the fields.
    return set && field >= 0 && field < set->fieldCount() ? set->field(field).type : FieldType::String;
}

QVariant DatasetReportSource::value(int row, int field) const
{
    Dataset *set = dataset();
    return set ? set->valueAt(row, field) : QVariant();
}
