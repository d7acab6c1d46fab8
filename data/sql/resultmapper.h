#pragma once

#include "core/field.h"

#include <QVector>

class Connection;
class QSqlQuery;

/// Turns the columns of a result set into dataset fields.
///
/// Drivers disagree about types: SQLite reports what each value happens to be
/// (a column declared "bit" or "money" arrives as text), so there the declared
/// type of each result column is read from the statement itself; PostgreSQL and
/// ODBC report the server's type code. Each dialect reads its own (SqlDialect::describe).
class ResultMapper
{
public:
    /// Fields of \a query's result. Call after exec(), and after the first next()
    /// when there is a row, so that SQLite expression columns can be typed by value.
    static QVector<Field> describe(const Connection &connection, const QSqlQuery &query);
    /// Numbers right, everything else left.
    static Qt::Alignment defaultAlignment(FieldType type);
};
