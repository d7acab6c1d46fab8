#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class Connection;
class SqlDialect;
enum class Backend;

/// The seven catalog tables that describe users, rights, menu, layouts,
/// captions, detail pages and report data, and how to create them; on a
/// database without stored procedures (SQLite) an eighth, sys_procedure, holds
/// the queries that stand in for them.
class CatalogSchema
{
public:
    /// A catalog table and the columns the client relies on, in table order.
    using Table = QPair<QString, QStringList>;

    /// The catalog tables with their columns.
    static const QList<Table> &tables();
    /// The names of the catalog tables.
    static QStringList tableNames();
    /// The catalog tables of a database of \a dialect: the seven, and the
    /// stand-in procedure table where the product has no procedures.
    static QList<Table> tables(const SqlDialect &dialect);
    static QStringList tableNames(const SqlDialect &dialect);

    /// Tables the client uses when they are there and does without otherwise
    /// (sys_group, the groups' names; sys_numbering, the numbering series;
    /// sys_default, the defaults of new rows; sys_formula, the computed
    /// fields; sys_lookup, the look-ups); init creates them, upgrade adds them,
    /// check does not ask for them.
    static QStringList optionalTableNames();

    /// The DDL script for \a backend.
    static QString script(Backend backend);

    /// The catalog tables, optional ones included, that already exist in the connected database.
    static QStringList existingTables(Connection &connection);

    /// Creates the catalog tables. When some already exist this throws DbError,
    /// unless \a force is set: then the existing catalog tables are dropped first
    /// (their rows are lost). On PostgreSQL the schema dbo is created as well.
    /// Runs in one transaction where the backend allows DDL in transactions.
    static void create(Connection &connection, bool force);

    /// Drops the catalog tables that exist.
    static void drop(Connection &connection);

    /// Drops table \a name if it exists ("dbo." is handled per backend).
    static void dropTable(Connection &connection, const QString &name);
};
