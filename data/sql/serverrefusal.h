#pragma once

#include "core/dberror.h"
#include "sql/sqldialect.h"

#include <QString>
#include <QStringList>

/// What a server's refusal of a write says, read from its code, its error
/// fields and its text alone, without asking anything more.
///
/// Each product words the same refusal its own way: PostgreSQL gives a
/// SQLSTATE with the constraint, table and column in fields of their own and
/// the key in its detail line; SQLite only a sentence ("UNIQUE constraint
/// failed: customer.cust_no"); SQL Server a numbered message that names a
/// constraint or index rather than its columns. Reading them here, apart from
/// any lookup or wording, keeps every product's texts in one table of cases.
/// What a reading leaves open (the columns of a named constraint, the table
/// that still uses a row on SQLite) SaveRefusal asks the server.
struct ServerRefusal
{
    enum class Reason {
        None,       ///< not a refusal put in other words: the server's text is shown
        Duplicate,  ///< a unique key or index already holds the value
        Missing,    ///< a required (NOT NULL) column was given no value
        TooLong,    ///< a text longer than its column
        InUse,      ///< a row another table still refers to (delete, or a key changed)
        BadDate     ///< a text the server does not take as a date
    };

    Reason reason = Reason::None;
    /// The columns named (unique key, required or too long column), without table.
    QStringList columns;
    /// The duplicate key's values as the server wrote them, when it did.
    QStringList values;
    /// The constraint or index named when its columns are not.
    QString constraint;
    /// The table that still uses the row (InUse), when named; possibly owner-qualified.
    QString referencing;
    /// The declared length the text overran, 0 when not said.
    int length = 0;

    /// Reads \a error, raised by \a backend's server.
    static ServerRefusal read(const DbError &error, Backend backend);
};
