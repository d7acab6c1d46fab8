#pragma once

#include "core/field.h"

#include <QList>
#include <QString>

/// A parameter list written the way SQL Server declares a procedure's
/// parameters: "@keyword nvarchar(40), @minqty int, @onlyactive bit".
///
/// SQLite has no procedures; the queries that stand in for them keep their
/// parameters in this form (see SqliteDialect), so that an administrator can
/// copy the declaration from the SQL Server procedure. The order is the
/// written order; types are read like column declarations (fieldTypeFromDeclaration),
/// so "bit" gives a check box and "money" exact decimals. A parameter named
/// "@RETURN_VALUE" is the return value. Output parameters do not exist here: a
/// stand-in answers with rows only.
class ParameterDeclaration
{
public:
    /// The parameters of \a text, each name with its leading "@"; an empty text
    /// declares none. Throws DbError naming the faulty part when a declaration
    /// has no name or no type, a name is not a plain name, a name comes twice,
    /// or a parameter is declared OUTPUT.
    static QList<Parameter> parse(const QString &text);

    /// \a name as procedure parameters are reported on every database: with one
    /// leading "@", added when missing and never doubled.
    static QString reportedName(const QString &name);
    /// \a name without its leading "@" or ":".
    static QString bareName(const QString &name);
};
