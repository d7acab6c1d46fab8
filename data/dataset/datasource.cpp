/*
 * Forwards a dataset's state, record and field signals through this source's own signals and
 * registers the source with the dataset, so bound controls follow only the source even when the
 * dataset is swapped. edit() decides whether a control may put a value in, and a list of pending
 * edits lets the dataset find controls still holding typed text.
 */
#include "dataset/datasource.h"

#include "dataset/dataset.h"

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::DataSource(Dataset *dataset, QObject *parent) : QObject(parent)
{
    setDataset(dataset);
}

DataSource::~DataSource()
{
    if (m_dataset)
        m_dataset->removeSource(this);
}

void DataSource::setDataset(Dataset *dataset)
{
    // Setting the same dataset again does nothing: no duplicate connections and no datasetChanged.
    if (m_dataset == dataset)
        return;
    // Cut the old dataset's links first so its signals stop reaching the controls.
    for (auto &link : m_links)
        QObject::disconnect(link);
    if (m_dataset)
        m_dataset->removeSource(this);
    m_dataset = dataset;
    if (dataset) {
        dataset->addSource(this);
        m_links[0] = connect(dataset, &Dataset::stateChanged, this, &DataSource::stateChanged);
        m_links[1] = connect(dataset, &Dataset::recordChanged, this, &DataSource::recordChanged);
        m_links[2] = connect(dataset, &Dataset::fieldChanged, this, &DataSource::fieldChanged);
        // Losing the dataset leaves the controls with nothing to show.
        m_links[3] = connect(dataset, &QObject::destroyed, this, [this] { emit datasetChanged(); });
    }
    // Emitted also when the dataset is cleared to null.
    emit datasetChanged();
}

bool DataSource::edit()
{
    if (!m_dataset || !m_dataset->isActive())
        return false;
    if (m_dataset->isEditing())
        return true;
    // A browsing dataset is switched into editing only with auto-edit on and a dataset that can be
    // modified.
    if (!m_autoEdit || !m_dataset->canModify())
        return false;
    m_dataset->edit(); // an empty dataset starts a new row
    return m_dataset->isEditing();
}

void DataSource::addPendingEdit(PendingEdit *edit)
{
    if (edit && !m_pendingEdits.contains(edit))
        m_pendingEdits.append(edit);
}

void DataSource::removePendingEdit(PendingEdit *edit)
{
    m_pendingEdits.removeAll(edit);
}
