#pragma once

#include "core/dberror.h"

#include <QStringList>

class Connection;
class QSqlRecord;

/// A catalog table, or a column of one that the client reads, that the
/// connected database does not have.
///
/// The driver words such a fault in its own way ("no such table", "relation
/// does not exist", "column ... does not exist", or nothing at all for a
/// column missing from a "select *"), which tells a user nothing. When a
/// catalog statement fails, the table's shape is compared with the catalog's
/// schema (CatalogSchema), the one place that knows which columns the client
/// relies on, and the error is thrown again naming the table and the missing
/// columns, the server's text and the statement kept for the details. Callers
/// that can go on without the table (no saved layout: generated controls; no
/// rights: every entry greyed) catch this type; every other caller lets it
/// reach the error dialog like any DbError.
class CatalogError : public DbError
{
public:
    /// \a columns empty: the table itself is missing.
    CatalogError(const QString &table, const QStringList &columns, const DbError &cause);

    /// The catalog table at fault.
    QString table() const { return m_table; }
    /// The columns it lacks; empty when the whole table is missing.
    QStringList columns() const { return m_columns; }

    /// The columns of catalog table \a table that the client relies on, in
    /// table order; empty for a table that is no catalog table.
    static QStringList expectedColumns(Connection &connection, const QString &table);

    /// Throws \a error explained: a CatalogError for the first of the catalog
    /// \a tables that is missing or lacks columns, else \a error itself. A lost
    /// connection, or a database that cannot be asked (a failed transaction on
    /// PostgreSQL), throws \a error unchanged.
    [[noreturn]] static void rethrow(Connection &connection, const QStringList &tables, const DbError &error);

    /// Runs \a work, whose statements read or write the catalog \a tables,
    /// and explains a DbError escaping it (rethrow()).
    template <class F>
    static decltype(auto) checked(Connection &connection, const QStringList &tables, F &&work)
    {
        try {
            return work();
        } catch (const CatalogError &) {
            throw;
        } catch (const DbError &error) {
            rethrow(connection, tables, error);
        }
    }

    /// Throws a CatalogError when \a record, a row of a "select *" over
    /// catalog table \a table, lacks one of \a columns: such a column would
    /// otherwise read as empty without a word.
    static void requireColumns(const QSqlRecord &record, const QString &table, const QStringList &columns);

private:
    QString m_table;
    QStringList m_columns;
};
