#pragma once

#include "dataset/numberseries.h"

#include <QList>
#include <QString>

class Connection;
class QDate;

/// One numbering series: a row of sys_numbering.
struct NumberingRow
{
    QString menuName;
    QString fieldName; ///< the field of the entry's table (a document's header) it numbers
    QString pattern;   ///< NumberPattern text, "SO{yyyy}{MM}{seq:4}"
    QString dateField; ///< the row's date field that decides the period; empty: the day of the save
};

/// Reads the numbering series of an entry and takes their numbers
/// (sys_numbering, optional: a catalog without it numbers nothing).
///
/// A series row keeps the period it last numbered in and the next running
/// number. take() locks that row inside the save's own write transaction
/// (SqlDialect::lockRows: FOR UPDATE, UPDLOCK, or SQLite's write lock taken at
/// the begin), reads it, and writes the next number back in the same
/// transaction: a second workstation saving at the same moment waits for the
/// first to commit and then reads the number after it, and a save rolled back
/// takes its number back with it.
class NumberingCatalog
{
public:
    explicit NumberingCatalog(Connection &connection) : m_connection(connection) {}

    /// Whether the catalog has sys_numbering at all.
    bool available();
    /// The series of \a menuName (compared exactly); empty without the table.
    QList<NumberingRow> series(const QString &menuName);

    /// The next number of \a row for a document dated \a day, written back
    /// to the series. Must run inside a transaction begun for writes on
    /// \a connection. Throws DbError when the pattern is wrong or the series
    /// row is gone.
    static QString take(Connection &connection, const NumberingRow &row, const QDate &day);
    /// \a row as the data layer numbers new rows with it (Dataset::setNumberSeries).
    static NumberSeries numberSeries(const NumberingRow &row);

private:
    Connection &m_connection;
    int m_available = -1; // not asked yet
};
