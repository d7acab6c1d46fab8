/*
 * Finds the optional columns and tables that a catalog lacks and adds only those, with DDL spelled
 * for SQLite, PostgreSQL or SQL Server. missingParts inspects the connected database, statements
 * turns the resulting flags into ordered DDL, and run joins the two. run lists the parts it adds,
 * executes the DDL in one transaction where the dialect allows DDL in one, and then clears the
 * connection's remembered table info. Each builder returns an empty string for any other backend,
 * and statements drops those, so such a backend gets no DDL for that part.
 */
#include "catalog/tools/schemaupgrade.h"

#include "catalog/catalognames.h"
#include "catalog/sqlscript.h"
#include "core/dberror.h"
#include "sql/connection.h"

namespace {

/// How each server spells an added flag column that is false for every existing row.
QString addFlag(Backend backend, const QString &column)
{
    // NOT NULL together with a default fills every existing row with false. SQLite's text has no
    // dbo schema and writes false as 0. SQL Server needs bit and a named default constraint,
    // df_i_user_<column>, which stays distinct for each added column.
    switch (backend) {
    case Backend::SQLite:
        return QStringLiteral("ALTER TABLE i_user ADD COLUMN %1 boolean NOT NULL DEFAULT 0").arg(column);
    case Backend::PostgreSQL:
        return QStringLiteral("ALTER TABLE dbo.i_user ADD COLUMN %1 boolean NOT NULL DEFAULT false").arg(column);
    case Backend::SqlServer:
        return QStringLiteral("ALTER TABLE dbo.i_user ADD %1 bit NOT NULL CONSTRAINT df_i_user_%1 DEFAULT 0").arg(column);
    default:
        return QString();
    }
}

QString createGroupTable(Backend backend)
{
    // Only SQL Server names the primary key constraint here; it also uses nvarchar columns.
    switch (backend) {
    case Backend::SQLite:
        return QStringLiteral("CREATE TABLE sys_group (group_id varchar(20) NOT NULL PRIMARY KEY, group_name varchar(50))");
    case Backend::PostgreSQL:
        return QStringLiteral("CREATE TABLE dbo.sys_group (group_id varchar(20) NOT NULL PRIMARY KEY, group_name varchar(50))");
    case Backend::SqlServer:
        return QStringLiteral("CREATE TABLE dbo.sys_group (group_id nvarchar(20) NOT NULL CONSTRAINT pk_sys_group PRIMARY KEY, "
                              "group_name nvarchar(50) NULL)");
    default:
        return QString();
    }
}

/// The optional tables of the numbering series and the defaults of new rows,
/// spelled as each server's init script creates them.
QString createNumberingTable(Backend backend)
{
    // SQLite and PostgreSQL share one text, and arg adds only the schema prefix: PostgreSQL gets
    // "CREATE TABLE dbo.sys_numbering (...", SQLite gets "CREATE TABLE sys_numbering (...". The
    // key (menu_name, field_name) allows one series per field of an entry, and next_seq starts at
    // 1.
    switch (backend) {
    case Backend::SQLite:
    case Backend::PostgreSQL:
        return QStringLiteral("CREATE TABLE %1sys_numbering (menu_name varchar(50) NOT NULL, field_name varchar(128) NOT NULL, "
                              "pattern varchar(100) NOT NULL, date_field varchar(128), period varchar(8), "
                              "next_seq bigint NOT NULL DEFAULT 1, "
                              "CONSTRAINT pk_sys_numbering PRIMARY KEY (menu_name, field_name))")
            .arg(backend == Backend::PostgreSQL ? QStringLiteral("dbo.") : QString());
    case Backend::SqlServer:
        return QStringLiteral("CREATE TABLE dbo.sys_numbering (menu_name nvarchar(50) NOT NULL, field_name nvarchar(128) NOT NULL, "
                              "pattern nvarchar(100) NOT NULL, date_field nvarchar(128) NULL, period nvarchar(8) NULL, "
                              "next_seq bigint NOT NULL CONSTRAINT df_sys_numbering_next_seq DEFAULT 1, "
                              "CONSTRAINT pk_sys_numbering PRIMARY KEY (menu_name, field_name))");
    default:
        return QString();
    }
}

QString createDefaultTable(Backend backend)
{
    // page is NOT NULL with an empty default because it is part of the primary key. A default
    // stated without a page is stored under the empty page.
    switch (backend) {
    case Backend::SQLite:
    case Backend::PostgreSQL:
        return QStringLiteral("CREATE TABLE %1sys_default (menu_name varchar(50) NOT NULL, "
                              "page varchar(50) NOT NULL DEFAULT '', field_name varchar(128) NOT NULL, "
                              "default_value varchar(200), "
                              "CONSTRAINT pk_sys_default PRIMARY KEY (menu_name, page, field_name))")
            .arg(backend == Backend::PostgreSQL ? QStringLiteral("dbo.") : QString());
    case Backend::SqlServer:
        return QStringLiteral("CREATE TABLE dbo.sys_default (menu_name nvarchar(50) NOT NULL, "
                              "page nvarchar(50) NOT NULL CONSTRAINT df_sys_default_page DEFAULT N'', "
                              "field_name nvarchar(128) NOT NULL, default_value nvarchar(200) NULL, "
                              "CONSTRAINT pk_sys_default PRIMARY KEY (menu_name, page, field_name))");
    default:
        return QString();
    }
}

/// The optional table of the computed fields, spelled as each server's init script creates it.
QString createFormulaTable(Backend backend)
{
    // Same shape as sys_default, keyed by entry, page and field, but the expression column is
    // required.
    switch (backend) {
    case Backend::SQLite:
    case Backend::PostgreSQL:
        return QStringLiteral("CREATE TABLE %1sys_formula (menu_name varchar(50) NOT NULL, "
                              "page varchar(50) NOT NULL DEFAULT '', field_name varchar(128) NOT NULL, "
                              "expression varchar(400) NOT NULL, "
                              "CONSTRAINT pk_sys_formula PRIMARY KEY (menu_name, page, field_name))")
            .arg(backend == Backend::PostgreSQL ? QStringLiteral("dbo.") : QString());
    case Backend::SqlServer:
        return QStringLiteral("CREATE TABLE dbo.sys_formula (menu_name nvarchar(50) NOT NULL, "
                              "page nvarchar(50) NOT NULL CONSTRAINT df_sys_formula_page DEFAULT N'', "
                              "field_name nvarchar(128) NOT NULL, expression nvarchar(400) NOT NULL, "
                              "CONSTRAINT pk_sys_formula PRIMARY KEY (menu_name, page, field_name))");
    default:
        return QString();
    }
}

/// The optional table of the look-ups, spelled as each server's init script creates it.
QString createLookupTable(Backend backend)
{
    // Keyed by key_field rather than field_name. All the source and fill columns are required.
    switch (backend) {
    case Backend::SQLite:
    case Backend::PostgreSQL:
        return QStringLiteral("CREATE TABLE %1sys_lookup (menu_name varchar(50) NOT NULL, "
                              "page varchar(50) NOT NULL DEFAULT '', key_field varchar(128) NOT NULL, "
                              "source_table varchar(128) NOT NULL, source_key varchar(128) NOT NULL, "
                              "fill_fields varchar(400) NOT NULL, "
                              "CONSTRAINT pk_sys_lookup PRIMARY KEY (menu_name, page, key_field))")
            .arg(backend == Backend::PostgreSQL ? QStringLiteral("dbo.") : QString());
    case Backend::SqlServer:
        return QStringLiteral("CREATE TABLE dbo.sys_lookup (menu_name nvarchar(50) NOT NULL, "
                              "page nvarchar(50) NOT NULL CONSTRAINT df_sys_lookup_page DEFAULT N'', "
                              "key_field nvarchar(128) NOT NULL, source_table nvarchar(128) NOT NULL, "
                              "source_key nvarchar(128) NOT NULL, fill_fields nvarchar(400) NOT NULL, "
                              "CONSTRAINT pk_sys_lookup PRIMARY KEY (menu_name, page, key_field))");
    default:
        return QString();
    }
}

/// The demo's sales orders' customer name, which their look-up fills.
QString addOrderCustomerName(Backend backend)
{
    // The column is nullable and has no default, so existing orders get null.
    switch (backend) {
    case Backend::SQLite:
        return QStringLiteral("ALTER TABLE sales_order ADD COLUMN cust_name varchar(60)");
    case Backend::PostgreSQL:
        return QStringLiteral("ALTER TABLE dbo.sales_order ADD COLUMN cust_name varchar(60)");
    case Backend::SqlServer:
        return QStringLiteral("ALTER TABLE dbo.sales_order ADD cust_name nvarchar(60) NULL");
    default:
        return QString();
    }
}

} // namespace

QStringList SchemaUpgrade::statements(Backend backend, const Missing &missing)
{
    QStringList list;
    // The order is fixed: the i_user columns first, then the tables, then the sales_order column.
    if (missing.disabled)
        list << addFlag(backend, QString(Catalog::IUser::disabled));
    if (missing.mustChange)
        list << addFlag(backend, QString(Catalog::IUser::must_change));
    if (missing.groupTable)
        list << createGroupTable(backend);
    if (missing.numberingTable)
        list << createNumberingTable(backend);
    if (missing.defaultTable)
        list << createDefaultTable(backend);
    if (missing.formulaTable)
        list << createFormulaTable(backend);
    if (missing.lookupTable)
        list << createLookupTable(backend);
    if (missing.orderCustomerName)
        list << addOrderCustomerName(backend);
    // Empty strings from a backend with no spelling are dropped here, not executed.
    list.removeAll(QString());
    return list;
}

SchemaUpgrade::Missing SchemaUpgrade::missingParts(Connection &connection)
{
    const SqlDialect &dialect = connection.dialect();
    // A missing i_user is an error rather than a missing part: the upgrade only extends an
    // existing catalog.
    if (!dialect.tableExists(connection, QString(Catalog::i_user)))
        throw DbError(QStringLiteral("資料庫中沒有目錄資料表 i_user；請先用 tavren-admin init 建立目錄。"));
    const QStringList columns = dialect.columnNames(connection, QString(Catalog::i_user));
    Missing missing;
    // Names are compared without case, so a column reported as DISABLED still counts as present.
    missing.disabled = !columns.contains(QString(Catalog::IUser::disabled), Qt::CaseInsensitive);
    missing.mustChange = !columns.contains(QString(Catalog::IUser::must_change), Qt::CaseInsensitive);
    missing.groupTable = !dialect.tableExists(connection, QString(Catalog::sys_group));
    missing.numberingTable = !dialect.tableExists(connection, QString(Catalog::sys_numbering));
    missing.defaultTable = !dialect.tableExists(connection, QString(Catalog::sys_default));
    missing.formulaTable = !dialect.tableExists(connection, QString(Catalog::sys_formula));
    missing.lookupTable = !dialect.tableExists(connection, QString(Catalog::sys_lookup));
    // Only a demo company's sales orders: a table of that name of one's own is left alone.
    if (dialect.tableExists(connection, QStringLiteral("sales_order"))) {
        const QStringList order = dialect.columnNames(connection, QStringLiteral("sales_order"));
        // Both cust_no and total_amount must be present to treat the table as the demo's. For
        // example, (order_no, cust_no, total_amount) gives true; adding cust_name gives false;
        // dropping total_amount gives false. With no sales_order at all, the flag stays false.
        missing.orderCustomerName = order.contains(QStringLiteral("cust_no"), Qt::CaseInsensitive)
            && order.contains(QStringLiteral("total_amount"), Qt::CaseInsensitive)
            && !order.contains(QStringLiteral("cust_name"), Qt::CaseInsensitive);
    }
    return missing;
}

QStringList SchemaUpgrade::run(Connection &connection)
{
    const Missing missing = missingParts(connection);
    // The names follow the same flags in the same order as statements. An empty list runs nothing,
    // so a second run on a complete catalog returns empty.
    QStringList added;
    if (missing.disabled)
        added << QStringLiteral("i_user.disabled");
    if (missing.mustChange)
        added << QStringLiteral("i_user.must_change");
    if (missing.groupTable)
        added << QString(Catalog::sys_group);
    if (missing.numberingTable)
        added << QString(Catalog::sys_numbering);
    if (missing.defaultTable)
        added << QString(Catalog::sys_default);
    if (missing.formulaTable)
        added << QString(Catalog::sys_formula);
    if (missing.lookupTable)
        added << QString(Catalog::sys_lookup);
    if (missing.orderCustomerName)
        added << QStringLiteral("sales_order.cust_name");
    if (added.isEmpty())
        return added;
    const QStringList ddl = statements(connection.backend(), missing);
    // Each statement goes to SqlScript::run in the order statements produced.
    const auto work = [&] {
        for (const QString &statement : ddl)
            SqlScript::run(connection, statement);
    };
    // Where DDL is transactional, a failing statement takes the earlier ones back with it.
    // Otherwise the earlier ones stay, and a later run adds only the rest, because missingParts
    // sees what is already there.
    if (connection.dialect().transactionalDdl())
        connection.runInTransaction(work);
    else
        work();
    // The columns the connection remembers for i_user are out of date now.
    connection.forgetTableInfo();
    return added;
}
