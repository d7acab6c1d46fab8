#pragma once

#include "field.h"

#include <QList>
#include <QString>

class Connection;

/// Stored procedures on the three backends.
///
/// SQL Server and PostgreSQL describe a procedure's parameters in their system
/// catalogs; SQLite has no procedures of its own (asking there raises a DbError
/// until the query form brings a stand-in). Parameter names come back as the
/// server spells them; on SQL Server they start with "@" and the return value is
/// "@RETURN_VALUE".
class ProcedureCatalog
{
public:
    /// The parameters of \a procedure ("dbo.name" or "name"); throws DbError when it does not exist.
    static QList<Parameter> parameters(Connection &connection, const QString &procedure);
    /// The statement that runs \a procedure with \a parameters bound in order, as
    /// positional "?" placeholders (Output and ReturnValue parameters excluded).
    static QString callStatement(Connection &connection, const QString &procedure,
                                 const QList<Parameter> &parameters);
};
