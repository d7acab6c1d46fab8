/*
 * Names the catalog tables with the columns the client relies on, and creates or drops them
 * through a Connection. The dialect overloads extend the fixed list with the dialect's procedure
 * table when it names one. existingTables() probes every required and optional name, and both
 * drop() and create() act on its answer. create() refuses to overwrite existing tables unless
 * forced, then drops them and runs the backend's script. It does this in one transaction when the
 * dialect allows DDL there, and resets the session afterwards.
 */
#include "catalog/catalogschema.h"

#include "sql/connection.h"
#include "catalog/sqlscript.h"

const QList<CatalogSchema::Table> &CatalogSchema::tables()
{
    // Built once, on the first call, as a function-local static, so the returned reference stays
    // valid for the rest of the program; column order follows each table's order.
    static const QList<Table> list{
        {QStringLiteral("i_user"),
         {QStringLiteral("loginname"), QStringLiteral("password"), QStringLiteral("username"),
          QStringLiteral("group_id")}},
        {QStringLiteral("sys_grouppo"),
         {QStringLiteral("group_id"), QStringLiteral("menu_name"), QStringLiteral("newaddop"),
          QStringLiteral("editop"), QStringLiteral("delop"), QStringLiteral("browerop"),
          QStringLiteral("printop"), QStringLiteral("auditing")}},
        {QStringLiteral("sys_menuitem"),
         {QStringLiteral("menu_name"), QStringLiteral("parent_menu"), QStringLiteral("tag"),
          QStringLiteral("menu_caption"), QStringLiteral("menu_hint"), QStringLiteral("form_type"),
          QStringLiteral("form_dataset"), QStringLiteral("form_name"), QStringLiteral("print_name")}},
        {QStringLiteral("sys_formcontrol"),
         {QStringLiteral("formcaption"), QStringLiteral("control_name"), QStringLiteral("parent"),
          QStringLiteral("class_name"), QStringLiteral("datafield"), QStringLiteral("datasource"),
          QStringLiteral("control_top"), QStringLiteral("control_left"), QStringLiteral("control_width"),
          QStringLiteral("control_heigh"), QStringLiteral("controlcolor"), QStringLiteral("font_size"),
          QStringLiteral("tag")}},
        {QStringLiteral("sys_langle"), {QStringLiteral("ecaption"), QStringLiteral("procaption")}},
        {QStringLiteral("sys_detailform"),
         {QStringLiteral("menu_name"), QStringLiteral("tabsheetcaption"), QStringLiteral("detaildataset"),
          QStringLiteral("contact_filed"), QStringLiteral("fetchdaset"), QStringLiteral("scrollboxname"),
          QStringLiteral("printname")}},
        // The columns of sys_data are the report templates' business; none is required.
        {QStringLiteral("sys_data"), {}},
    };
    return list;
}

QStringList CatalogSchema::tableNames()
{
    QStringList names;
    for (const Table &t : tables())
        names << t.first;
    return names;
}

QList<CatalogSchema::Table> CatalogSchema::tables(const SqlDialect &dialect)
{
    // Copies the shared list so that appending the procedure table never changes what tables()
    // returns.
    QList<Table> list = tables();
    // A dialect that names no procedure table leaves the list at the seven fixed tables.
    if (!dialect.procedureTable().isEmpty())
        list.append({dialect.procedureTable(), dialect.procedureTableColumns()});
    return list;
}

QStringList CatalogSchema::tableNames(const SqlDialect &dialect)
{
    QStringList names;
    for (const Table &t : tables(dialect))
        names << t.first;
    return names;
}

QStringList CatalogSchema::optionalTableNames()
{
    return {QStringLiteral("sys_group"), QStringLiteral("sys_numbering"), QStringLiteral("sys_default"),
            QStringLiteral("sys_formula"), QStringLiteral("sys_lookup")};
}

QString CatalogSchema::script(Backend backend)
{
    return SqlScript::forBackend(QStringLiteral("schema"), backend);
}

QStringList CatalogSchema::existingTables(Connection &connection)
{
    QStringList found;
    // Optional tables are probed too, so drop() and a forced create() remove them as well; each
    // name costs one tableExists() query.
    for (const QString &name : tableNames(connection.dialect()) + optionalTableNames()) {
        if (connection.dialect().tableExists(connection, name))
            found << name;
    }
    return found;
}

void CatalogSchema::dropTable(Connection &connection, const QString &name)
{
    // DROP TABLE IF EXISTS: SQLite, PostgreSQL and SQL Server 2016 all know it.
    SqlScript::run(connection, QStringLiteral("DROP TABLE IF EXISTS ") + connection.quoteName(QStringLiteral("dbo.") + name));
}

void CatalogSchema::drop(Connection &connection)
{
    for (const QString &name : existingTables(connection))
        dropTable(connection, name);
}

void CatalogSchema::create(Connection &connection, bool force)
{
    const QString ddl = script(connection.backend());
    // An empty script means this backend has no schema script, which is reported before any table
    // is touched.
    if (ddl.isEmpty())
        throw DbError(QStringLiteral("程式中缺少目錄資料表的建立指令碼。"));
    // Computed once, before any transaction, and reused inside work, so the tables dropped are
    // exactly the ones found here.
    const QStringList existing = existingTables(connection);
    if (!existing.isEmpty() && !force)
        throw DbError(QStringLiteral("資料庫中已有目錄資料表（%1）。若要清除後重建，請加上 --force。")
                          .arg(existing.join(QStringLiteral("、"))));
    // SQL Server runs DDL in transactions too, but one failing batch there can
    // doom the transaction silently; each batch stands alone instead.
    const bool transactional = connection.dialect().transactionalDdl();
    // Captures by reference; the same drop-then-create steps run whether or not they are wrapped
    // in a transaction.
    const auto work = [&] {
        for (const QString &name : existing)
            dropTable(connection, name);
        SqlScript::run(connection, ddl);
    };
    // Without transactional DDL, a failing script leaves the earlier drops done.
    if (transactional)
        connection.runInTransaction(work);
    else
        work();
    connection.dialect().setUpSession(connection); // the script may have set its own search path
}
