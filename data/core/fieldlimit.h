#pragma once

#include "core/field.h"

#include <QString>
#include <QVariant>

/// What a column holds of what a user gives it: the declared length of its
/// text and the scale of its numbers.
///
/// Left to the server, a value that does not fit goes wrong out of sight of
/// the field it was typed into: PostgreSQL refuses the whole row at the save
/// ("value too long for type character varying(20)") naming no field, SQLite
/// keeps all of it, and a decimal column quietly rounds the digits away. So
/// every value given to a row is measured here first (the edit buffer calls
/// check() for each value set), and the edit boxes and grid editors take their
/// limit from maxCharacters(). One place, so that every later check of length
/// says the same.
///
/// Length is counted the way the column counts it: in characters (Unicode
/// code points) on PostgreSQL, SQLite and SQL Server's nvarchar; in bytes of
/// the database's code page for SQL Server's varchar (Field::codePage), where a
/// Big5 character takes two. A column without a declared length, and a number
/// column whose scale is not known, have no limit.
class FieldLimit
{
public:
    /// The length of \a text as \a field's column counts it.
    static int length(const QString &text, const Field &field);
    /// The most characters an edit box of \a field may take: the declared
    /// length of a text column (a varchar of n bytes takes no more than n
    /// characters either), 0 when there is no limit.
    static int maxCharacters(const Field &field);
    /// Digits after the decimal point of decimal text ("12.50" has 1: trailing
    /// zeros add nothing), 0 for a whole number.
    static int decimals(const QString &decimalText);

    /// Throws DbError(Field) with tooLong() or tooManyDecimals() when \a value,
    /// already in the form the dataset keeps for \a field's type, does not fit
    /// the column. Null fits. Decimals are measured only for \a given as text
    /// (typed, pasted, imported): a number the program computed is its own
    /// to round, and no user typed its digits.
    static void check(const QVariant &value, const Field &field, const QVariant &given);

    /// 「<caption>最多 <n> 個字」
    static QString tooLong(const Field &field);
    /// 「<caption>最多 <n> 位小數」
    static QString tooManyDecimals(const Field &field);
};
