#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>

class Connection;

/// A field of a table whose new rows are numbered when they are written: the
/// number is taken inside the write's own transaction (Dataset::setNumberSeries),
/// so that two workstations never get the same one and a rolled-back write takes
/// none. A value typed into the field wins: the series is then not asked.
///
/// The data layer does not know where numbers come from; take() does (the
/// catalog's series, locked in the same transaction).
struct NumberSeries
{
    QString field;     ///< the numbered field
    QString dateField; ///< the row's date that decides the period; empty: the day of the write
    /// The next number for a row dated \a day, taken on \a connection inside
    /// the transaction that writes the row. Throws DbError when it cannot.
    std::function<QVariant(Connection &connection, const QDate &day)> take;
};
