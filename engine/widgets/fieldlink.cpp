#include "widgets/fieldlink.h"

#include "dataset/dataset.h"
#include "dataset/datasource.h"

FieldLink::FieldLink(QObject *parent) : QObject(parent) {}

void FieldLink::setDataSource(DataSource *source)
{
    for (auto &link : m_links)
        QObject::disconnect(link);
    m_source = source;
    if (source) {
        m_links[0] = connect(source, &DataSource::datasetChanged, this, &FieldLink::changed);
        m_links[1] = connect(source, &DataSource::recordChanged, this, &FieldLink::changed);
        m_links[2] = connect(source, &DataSource::fieldChanged, this, [this](int field) {
            if (field == fieldIndex())
                emit changed();
        });
        // No value is read on a state change: while a new row is dropped the
        // state changes before the rows do; the record change follows.
        m_links[3] = connect(source, &DataSource::stateChanged, this, &FieldLink::stateChanged);
    }
    emit changed();
}

void FieldLink::setFieldName(const QString &name)
{
    m_fieldName = name;
    emit changed();
}

Dataset *FieldLink::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

int FieldLink::fieldIndex() const
{
    Dataset *ds = dataset();
    if (!ds || !ds->isActive() || m_fieldName.isEmpty())
        return -1;
    return ds->fieldIndex(m_fieldName);
}

QVariant FieldLink::value() const
{
    const int index = fieldIndex();
    Dataset *ds = dataset();
    if (index < 0)
        return QVariant();
    // While a new row is being dropped the state says Browse before the row
    // has gone: there is no current row to read then.
    if (!ds->isEditing() && (ds->recNo() < 0 || ds->recNo() >= ds->recordCount()))
        return QVariant();
    return ds->value(index);
}

const Field &FieldLink::field() const
{
    return dataset()->field(fieldIndex());
}

bool FieldLink::editing() const
{
    Dataset *ds = dataset();
    return ds && ds->isActive() && ds->isEditing();
}
