#pragma once

#include "rows/linkindex.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVector>

class DataSource;
class Dataset;
class DatasetStatement;
class DatasetTable;

/// The master-detail link of a detail dataset, and the details hanging on a master.
///
/// A detail follows its master's current row in one of two ways. A query with
/// parameters named like the master's link fields is run again with the
/// master's values (linking by parameters). Anything else was fetched whole
/// and is shown a group at a time: the link index groups the row ids by their
/// link values, so following the master is one hash look-up however large the
/// detail's table is. `key` is the master's values last applied, so a master
/// that moves to a row with the same values leaves its details alone.
class DatasetLink
{
public:
    QPointer<DataSource> source;
    QPointer<Dataset> master;
    QMetaObject::Connection sourceLink;
    QString masterFieldsText;
    QString detailFieldsText;
    bool byParameters = false;
    QString key;
    bool applied = false;
    /// The master's row id `key` was taken from (held new rows follow a key typed on the same row).
    int masterRow = -1;
    LinkIndex index;
    /// Link key a new row is indexed under until it is stored.
    QString pendingKey;
    /// Datasets whose master this one is.
    QList<QPointer<Dataset>> details;

    /// There is a master and fields to link by.
    bool linked() const { return master && !masterFieldsText.trimmed().isEmpty(); }
    /// The detail's rows are shown from the link index.
    bool indexed() const { return linked() && !byParameters && index.isValid(); }
    QStringList masterFieldNames() const;
    /// The master's values of the link fields; empty when the master is closed.
    QVariantList masterValues() const;
    /// The key of masterValues().
    QString currentMasterKey() const;
    /// Decides whether \a statement links by its parameters.
    void decideMode(const DatasetStatement &statement);
    /// The detail's link fields, resolved in \a table (throws DbError naming a missing one).
    const QVector<int> &detailFields(const DatasetTable &table);
    /// Forgets the link fields and the index: they are found again at the next use.
    void invalidate();
    /// The link key of stored row \a rowId / of \a values (a row being edited).
    QString rowKey(const DatasetTable &table, int rowId) const;
    QString valuesKey(const DatasetTable &table, const QVector<QVariant> &values) const;
    /// Builds the index over the rows of \a table when it is not there.
    void ensureIndex(const DatasetTable &table);
    /// Rows to show for the master's current row: the index's group, or every
    /// row. With \a sort, \a *sorted says whether they come in its order already.
    QVector<int> candidateRows(const DatasetTable &table, const QVector<RowSorter::Key> &sort = {},
                               bool *sorted = nullptr);
    /// Stored row \a rowId's values changed; its link key was \a oldKey.
    void reindex(const DatasetTable &table, int rowId, const QString &oldKey);

private:
    QVector<int> m_detailIdx;
};
