#pragma once

#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

class Dataset;

/// The catalog's look-ups of one dataset (sys_lookup): when a key field is
/// set in the edit buffer (typed, pasted, imported by the record picker), the
/// row with that key is read from its source table and its columns fill the
/// row's target fields; the formulas reading them then follow (ComputedFields).
///
/// One statement per look-up, written by the program: the table and column
/// names quoted by the dialect (the catalog has already refused names that
/// are not identifiers, LookupCatalog), the typed key bound as a parameter.
/// A key that finds no row, or an empty key, leaves the targets as they are;
/// the first says so through hint(), for the status bar. A target value the
/// field refuses is left out. A failed read leaves the row as it is and is
/// told through hint() too: a look-up only saves typing, it never stops it.
class FieldLookups : public QObject
{
    Q_OBJECT
public:
    /// One look-up: \a keyField of the dataset names a row of \a table by its
    /// column \a keyColumn; each pair fills a target field from a source column.
    struct Declared
    {
        QString keyField;
        QString table;
        QString keyColumn;
        QVector<QPair<QString, QString>> fills; ///< target field, source column
    };

    /// Watches \a dataset; goes with \a parent.
    FieldLookups(Dataset *dataset, const QVector<Declared> &declared, QObject *parent = nullptr);

    /// The statement of \a lookup on \a dataset's connection (for tests and the check).
    static QString statement(const Dataset &dataset, const Declared &lookup);

signals:
    /// A key found nothing, or the read failed: a line for the status bar.
    void hint(const QString &text);

private:
    void fieldChanged(int field);
    void run(const Declared &lookup, const QVariant &key);

    Dataset *m_dataset;
    QVector<Declared> m_declared;
    bool m_busy = false;
};
