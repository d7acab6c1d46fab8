#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class Dataset;
class PendingEdit;

/// Links one dataset to the controls that show it.
///
/// Bound controls listen to its signals and call edit() when the user starts
/// typing: with auto-edit on, that puts a browsing dataset into edit state
/// (or into insert state when it is empty).
///
/// A bound control that keeps typed text until the user leaves it registers
/// itself as a PendingEdit, so that the dataset can collect that text before a
/// post (Dataset::updateRecord()).
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    explicit DataSource(Dataset *dataset, QObject *parent = nullptr);
    ~DataSource() override;

    Dataset *dataset() const { return m_dataset; }
    void setDataset(Dataset *dataset);

    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }

    /// Called by a bound control before it changes a value. Returns true when
    /// the dataset is (now) in edit or insert state and may take the value.
    bool edit();

    /// Registers a control whose typed text the dataset collects before a post;
    /// the control removes itself before it is destroyed.
    void addPendingEdit(PendingEdit *edit);
    void removePendingEdit(PendingEdit *edit);
    /// The controls registered, in the order they were added.
    QList<PendingEdit *> pendingEdits() const { return m_pendingEdits; }

signals:
    void datasetChanged();      ///< another dataset was attached
    void stateChanged();        ///< the dataset's state changed
    void recordChanged();       ///< the current record moved or was reloaded: show all fields again
    void fieldChanged(int field); ///< one value of the current record changed

private:
    QPointer<Dataset> m_dataset;
    bool m_autoEdit = true;
    QMetaObject::Connection m_links[4];
    QList<PendingEdit *> m_pendingEdits;
};
