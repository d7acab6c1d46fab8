#pragma once

class Connection;
class QSqlQuery;
class RowStore;
struct sqlite3_stmt;

/// Reads the rows of a statement Qt's SQLite driver has run straight from
/// SQLite into a row store.
///
/// Opening a table is reading every value once, and QSqlQuery makes each one a
/// QVariant first: text goes from SQLite's UTF-8 to UTF-16 for a QString and
/// back to UTF-8 for the store, numbers and dates are wrapped and unwrapped.
/// Here the statement Qt prepared, bound and stepped to its first row is
/// stepped on by SQLite's own calls, and each value goes into its column as
/// SQLite holds it: integers and doubles as numbers, valid UTF-8 as bytes.
/// The store ends up holding exactly what it holds when the same rows come
/// through QSqlQuery: a value the store would have to convert from a QVariant
/// (a blob, text that is not valid UTF-8, text in a number column) is built as
/// the QVariant Qt's driver builds and stored the ordinary way.
///
/// This is sound only because Qt's driver and this program run on one SQLite
/// library, which SqliteDialect::setUpSession() makes sure of.
class SqliteRows
{
public:
    /// Appends the row \a query stands on and every row after it to \a store,
    /// then finishes \a query (Qt's position no longer matches the statement's).
    /// \a stmt is the query's statement. Returns false, reading nothing, unless
    /// the query stands on its first row with one value per column of \a store.
    /// Throws DbError when SQLite fails between rows.
    static bool read(Connection &connection, QSqlQuery &query, sqlite3_stmt *stmt, RowStore &store);
};
