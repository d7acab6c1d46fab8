#pragma once

#include "sql/connection.h"
#include "sql/saverefusal.h"
#include "core/field.h"

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

class QSqlQuery;

/// Writes single rows back to a base table: INSERT, UPDATE and DELETE with
/// bound values only.
///
/// Rows are found by the primary key, or by all their original values when the
/// table has none. An UPDATE also requires the changed columns to still hold
/// the values read at open: when someone else changed or deleted the row in
/// between, the statement matches nothing and the writer raises
/// DbError(Conflict) instead of overwriting the other user's work. Each
/// column is compared the way its dialect says (SqlDialect::equalsOriginal):
/// floating-point values exactly as read, date-times at the dataset's
/// millisecond precision. Only a column the server cannot compare at all
/// (SQL Server's text, ntext and image) is left out.
class SqlWriter
{
public:
    /// A statement with its values in placeholder order.
    struct Statement
    {
        QString sql;
        QVariantList values;
    };

    /// \a writable[i] says whether field i is a column of \a table that may be written.
    SqlWriter(Connection &connection, const QString &table, const QVector<Field> &fields,
              const QVector<bool> &writable);
    /// A writer that only builds statements for \a backend (no connection: the
    /// row methods below must not be called).
    SqlWriter(Backend backend, const QString &table, const QVector<Field> &fields, const QVector<bool> &writable);
    ~SqlWriter();

    /// Inserts \a values (the changed and non-null ones) and returns the row as the
    /// server stored it (generated keys and defaults), field by field; fields the
    /// server did not report come back invalid.
    QVector<QVariant> insertRow(const QVector<QVariant> &values, const QVector<bool> &changed);
    void updateRow(const QVector<QVariant> &original, const QVector<QVariant> &values,
                   const QVector<bool> &changed);
    void deleteRow(const QVector<QVariant> &original);

    /// One write of writeTogether().
    struct Write
    {
        enum class Kind { Insert, Update, Delete } kind = Kind::Insert;
        QVector<QVariant> original; ///< stored values (Update, Delete)
        QVector<QVariant> values;   ///< values to write (Insert, Update)
        QVector<bool> changed;      ///< fields written (Insert: the non-null ones)
    };
    /// Whether writeTogether() sends its writes in one round trip: on a server
    /// that takes statements together (Connection::executeTogether()), for a
    /// table with a key (without one, each change is first checked for twins).
    bool writesTogether() const;
    /// Runs \a writes in order, as insertRow(), updateRow() and deleteRow()
    /// would one by one, but sent together; \a written is told of each that
    /// succeeded, in order, with the row as stored for an insert (empty
    /// otherwise). Throws the first write's DbError; those before it were
    /// written and told.
    void writeTogether(const QVector<Write> &writes,
                       const std::function<void(int index, const QVector<QVariant> &stored)> &written);

    /// The statements the methods above send. The INSERT also reads the stored
    /// row back where the backend can do that in the same statement or batch.
    Statement insertStatement(const QVector<QVariant> &values, const QVector<bool> &changed) const;
    /// Empty sql when nothing is to be written.
    Statement updateStatement(const QVector<QVariant> &original, const QVector<QVariant> &values,
                              const QVector<bool> &changed) const;
    Statement deleteStatement(const QVector<QVariant> &original) const;

    /// The caption of field \a field, by which a refused write names it (SaveRefusal).
    void setLabel(int field, const QString &label);

    /// A value as it is bound for a field of \a type on this backend (see SqlDialect::bindable).
    QVariant bindable(FieldType type, const QVariant &value) const;

private:
    QString column(int field) const;
    /// The writable fields, which an INSERT reads back.
    QVector<int> returnedFields() const;
    /// Appends "col = ?" or "col IS NULL" for the row's key (or all originals) and,
    /// for \a alsoChanged, the original values of the changed columns.
    void appendWhere(QString &sql, QVariantList &binds, const QVector<QVariant> &original,
                     const QVector<bool> *alsoChanged) const;
    void checkOneRow(int affected, const QString &sql) const;
    /// Without a key, refuses to write a row that has twins (the statement would change them all).
    void checkNoTwins(const QVector<QVariant> &original, const QVector<bool> *changed) const;
    Connection &liveConnection() const;
    /// Runs \a st, a write of \a values (\a original as read), with a
    /// refusal put in the user's words.
    QSqlQuery run(Connection &connection, const Statement &st, const QVector<QVariant> &values,
                  const QVector<QVariant> &original, SaveRefusal::Operation operation) const;

    /// What an INSERT of \a values reads back.
    InsertReadBack readBack(const QVector<QVariant> &values) const;

    Connection *m_connection = nullptr;
    const SqlDialect *m_dialect;
    QString m_table;
    QVector<Field> m_fields;
    QVector<bool> m_writable;
    bool m_hasKey = false;
    /// The INSERTs prepared, by text, kept where the dialect lets it run again
    /// (SqlDialect::reusesPreparedInserts): rows of the same columns in a row
    /// then cost one parse in all.
    static constexpr int maxKeptInserts = 8;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_insertQueries;
    QString m_quotedTable;
    struct InsertText
    {
        QString sql;
        int readBackValues = 0; ///< values the dialect's read-back appends after the row's
    };
    /// Insert texts by the shape of the row (which columns are sent, which keys are empty).
    mutable QHash<QByteArray, InsertText> m_insertTexts;
    QVector<int> m_returned;          ///< returnedFields(), once
    InsertReadBack m_readBackBase;    ///< what readBack() gives before the key's values
    QStringList m_quotedColumns;
};
