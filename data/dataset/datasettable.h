#pragma once

#include "core/field.h"
#include "dataset/numberseries.h"
#include "rows/rowstore.h"

#include <QHash>
#include <QSet>
#include <QVector>
#include <memory>

class Connection;
class SqlWriter;

/// The columns and rows of an open dataset, and how its rows are written back.
///
/// Rows are kept by id in a RowStore and never move. `order` lists the live
/// rows in table order (a new row goes where it was inserted); `seq` gives each
/// row id its place in that order as a number with gaps, so that a row inserted
/// between two others gets a number without renumbering the rest, and the
/// detail link can keep its groups in table order.
class DatasetTable
{
public:
    DatasetTable();
    ~DatasetTable();

    QVector<Field> fields;
    QVector<FieldType> types;
    RowStore store;
    QVector<int> order;
    QVector<qint64> seq;

    // Writing: empty table and no writer when the rows cannot be written.
    QString baseTable;
    QVector<bool> writable;
    std::unique_ptr<SqlWriter> writer;
    /// Fields numbered by a series when a new row is written with them empty.
    QVector<NumberSeries> series;

    /// Index of the field named \a name (case-insensitive), -1 if none.
    int fieldIndex(const QString &name) const;
    /// Like fieldIndex() but throws DbError(Field) naming the field when it is missing.
    int requireField(const QString &name) const;
    /// Keeps \a label (\a alignment) for the field of that name, now and after a new shape.
    /// Returns the field's index, -1 when there is no such field (yet).
    int setDisplayLabel(const QString &name, const QString &label);
    int setAlignment(const QString &name, Qt::Alignment alignment);
    /// Marks field \a name as computed (Field::computed), kept across opens like the labels.
    int setComputed(const QString &name, bool computed);

    /// Takes \a described as the columns when they differ from the present ones
    /// (labels and alignments set by name survive); returns true when they did,
    /// and writing must then be prepared anew.
    bool adoptFields(QVector<Field> described);
    /// Drops every row; the columns stay.
    void clearRows();
    /// Numbers the fetched rows in table order.
    void numberRows();
    /// Puts fetched rows \a rowIds at the end of the table order, in their
    /// order; rows of the store left out of it (fetched and not kept) stay
    /// out, as if deleted.
    void adoptFetched(const QVector<int> &rowIds);
    /// A new, empty row at \a position of `order`; returns its id.
    int addRow(int position);
    void removeRow(int rowId) { order.removeOne(rowId); }
    QVector<QVariant> rowValues(int rowId) const;

    /// Writes a new row (\a values, the fields in \a mask sent): first every
    /// series field left empty gets its next number, inside the caller's
    /// transaction. Returns the row as stored: what the server read back, else
    /// what was sent, the numbers included.
    QVector<QVariant> insertRow(Connection &connection, QVector<QVariant> values, QVector<bool> mask);
    /// The numbering half of insertRow(): every series field of \a values left
    /// empty gets its next number, and is marked sent in \a mask.
    void numberRow(Connection &connection, QVector<QVariant> &values, QVector<bool> &mask);

    /// Looks up \a table's columns and key on the server and sets up writing
    /// when every key column is among the fields; otherwise the rows stay read-only.
    void prepareWriting(Connection &connection, const QString &table);

private:
    /// A table-order number for a row inserted at \a position of `order`.
    qint64 seqBefore(int position);

    QHash<QString, QString> m_labels;           // lower-case name -> label
    QHash<QString, Qt::Alignment> m_alignments; // lower-case name -> alignment
    QSet<QString> m_computed;                   // lower-case names of computed fields
};
