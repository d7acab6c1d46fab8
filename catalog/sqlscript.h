#pragma once

#include "sql/connection.h"

#include <QString>
#include <QStringList>

/// A DDL script of several statements, as kept in the catalog/ resources.
///
/// SQL Server scripts are split into batches at lines that hold only "GO", as
/// its own tools do, because procedure bodies are full of ";". The other
/// scripts are split at ";" outside quotes, comments and PostgreSQL's
/// dollar-quoted bodies.
class SqlScript
{
public:
    /// The statements of \a text for \a backend, without empty ones.
    static QStringList split(const QString &text, Backend backend);
    /// Runs every statement of \a text in order; throws the first DbError.
    static void run(Connection &connection, const QString &text);
    /// The text of resource \a path (":/tavren/catalog/..."); empty when it is missing.
    static QString resource(const QString &path);
    /// The script of \a backend in resource folder \a folder ("schema", "demo"):
    /// ":/tavren/catalog/<folder>/sqlite.sql", "postgresql.sql" or "sqlserver.sql".
    static QString forBackend(const QString &folder, Backend backend);
};
