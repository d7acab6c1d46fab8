#pragma once

class Connection;
class PgResult;
class RowStore;

/// Reads the rows of a PostgreSQL result straight from libpq into a row store.
///
/// Through QSqlQuery each cell becomes a QVariant first: text is decoded from
/// UTF-8 into a QString and encoded back for the store, numbers and dates are
/// parsed, wrapped and unwrapped, and every timestamp goes through the C
/// library's local-time conversion (which looks the zone up again on every
/// call when TZ is unset). Here the server's text goes into the column
/// directly where the store would end up with the same value anyway: text as
/// UTF-8 bytes, numeric as its digits (the exact text under high precision),
/// integers and doubles parsed once, dates and millisecond timestamps parsed
/// by the store. Every other case (bytea, timestamps with a time zone or with
/// more than three fraction digits, which Qt rounds, a boolean or a date in a
/// column of another type) builds the QVariant PgValues builds for QSqlQuery
/// and stores it the ordinary way, so the store holds exactly what it holds
/// when the rows come through QSqlQuery.
class PgRows
{
public:
    /// Appends the row \a result stands on and every row after it to \a store.
    /// The caller has checked that \a result stands on its first row with one
    /// value per column of \a store. Throws DbError when the server fails
    /// between rows.
    static bool read(Connection &connection, PgResult &result, RowStore &store);
};
