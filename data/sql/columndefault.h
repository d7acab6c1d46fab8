#pragma once

#include <QString>
#include <QVariant>

/// What a column's default (ColumnInfo::defaultText) means to a client that
/// shows a new row before it is written: a constant, today or now, or nothing
/// the client may give itself.
///
/// Sequences, identities and any other function (nextval(...), newid(), a
/// function of the database's own) are left to the server: evaluated on the
/// client they would take a number the INSERT never uses, or guess wrong. Only
/// literals and the current date or time are read, as each server spells them:
/// SQL Server's parentheses ("((0))", "(getdate())", "(N'x')"), PostgreSQL's
/// casts ("'x'::character varying", "('now'::text)::date") and SQLite's bare
/// constants and CURRENT_DATE / CURRENT_TIMESTAMP. The current date and time
/// are the workstation's (SQLite's own would be UTC).
struct ColumnDefault
{
    enum class Kind { None, Constant, Today, Now };
    Kind kind = Kind::None;
    QVariant constant; ///< a Constant's value: text, a number as text, or a bool

    /// The meaning of \a text; Kind::None for anything but a literal or the current date or time.
    static ColumnDefault parse(const QString &text);
    /// The value for a new row now: the constant, today's date, the current date-time; null for None.
    QVariant value() const;
};
