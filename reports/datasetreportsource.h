#pragma once

#include "reports/reportdatasource.h"

#include <QPointer>

class DataSource;
class Dataset;

/// A pipeline over the dataset behind a data source of the print dialog.
///
/// It follows whatever dataset the data source holds at the time of reading,
/// and the data source forgets a dataset that is destroyed, so a pipeline
/// never reads the data of a form that has closed: it is then empty. Rows are
/// the dataset's visible rows (its filter, sort and master link apply). Like
/// the pipelines the templates were designed for, it opens a closed dataset
/// and leaves it open.
class DatasetReportSource : public ReportDataSource
{
public:
    explicit DatasetReportSource(DataSource *source);

    void prepare() override;
    int rowCount() const override;
    int currentRow() const override;
    QStringList fieldNames() const override;
    int fieldIndex(const QString &name) const override;
    FieldType fieldType(int field) const override;
    QVariant value(int row, int field) const override;

private:
    Dataset *dataset() const;

    QPointer<DataSource> m_source;
};
