#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

#include "dataset/dataset.h"
#include "dataset/datasource.h"

class Dataset;
struct Field;

/// The link of one data-bound control to a field of a data source.
///
/// It follows the data source (another dataset, a moved or reloaded record, a
/// changed value of its field) and tells the control to show the value again
/// through changed(); the control decides what to do with text being typed.
class FieldLink : public QObject
{
    Q_OBJECT
public:
    explicit FieldLink(QObject *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    void setFieldName(const QString &name);
    QString fieldName() const { return m_fieldName; }

    /// The dataset behind the source, null when none.
    Dataset *dataset() const;
    /// Index of the field in the open dataset, -1 when closed or unknown.
    int fieldIndex() const;
    /// The field's value in the current record (null when there is none).
    QVariant value() const;
    /// The field's description; only valid while fieldIndex() >= 0.
    const Field &field() const;
    /// The dataset is open and in edit or insert state.
    bool editing() const;

signals:
    /// Show the value again (record moved, dataset opened, value changed).
    void changed();
    /// The dataset's state changed (browse, edit, insert, closed).
    void stateChanged();

private:
    QPointer<DataSource> m_source;
    QString m_fieldName;
    QMetaObject::Connection m_links[4];
};
