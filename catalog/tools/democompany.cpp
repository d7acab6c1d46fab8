/*
 * Creates the demo company in a database. It first makes sure the backend has both creation
 * scripts, then collects the catalog and business tables already present and refuses to go on
 * unless forced. It drops the business procedures and those tables, runs the catalog schema script
 * and the business script, and fills both with rows. Where the dialect has transactional DDL, the
 * whole build runs in one transaction and the session is set up again afterwards; otherwise each
 * step commits on its own.
 */
#include "catalog/tools/democompany.h"

#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "catalog/tools/democatalog.h"
#include "catalog/tools/demobusiness.h"
#include "catalog/sqlscript.h"

namespace {

void dropProcedures(Connection &connection)
{
    // Procedures are dropped before any table. A dialect that returns an empty drop statement
    // skips that procedure.
    for (const QString &name : DemoBusiness::procedureNames()) {
        const QString drop = connection.dialect().dropProcedureStatement(name);
        if (!drop.isEmpty())
            SqlScript::run(connection, drop);
    }
}

void build(Connection &connection, const QStringList &existing)
{
    // Dropping happens only when tables were found, so the create scripts never meet leftovers
    // from an earlier demo.
    if (!existing.isEmpty()) {
        dropProcedures(connection);
        for (const QString &name : existing)
            CatalogSchema::dropTable(connection, name);
    }
    SqlScript::run(connection, CatalogSchema::script(connection.backend()));
    SqlScript::run(connection, DemoBusiness::script(connection));
    DemoCatalog::fill(connection);
    DemoBusiness::fill(connection);
}

} // namespace

QStringList DemoCompany::existingTables(Connection &connection)
{
    QStringList found = CatalogSchema::existingTables(connection);
    for (const QString &name : DemoBusiness::tableNames()) {
        if (connection.dialect().tableExists(connection, name))
            found << name;
    }
    return found;
}

void DemoCompany::create(Connection &connection, bool force)
{
    // A missing script for this backend is reported before anything in the database is touched.
    if (CatalogSchema::script(connection.backend()).isEmpty() || DemoBusiness::script(connection).isEmpty())
        throw DbError(QStringLiteral("程式中缺少示範公司的建立指令碼。"));
    const QStringList existing = existingTables(connection);
    if (!existing.isEmpty() && !force)
        throw DbError(QStringLiteral("資料庫不是空的（已有 %1）。若要清除這些資料表後重建示範公司，請加上 --force。")
                          .arg(existing.join(QStringLiteral("、"))));
    // SQL Server: each batch stands alone (a failed batch can doom an open transaction silently).
    const bool transactional = connection.dialect().transactionalDdl();
    if (!transactional) {
        build(connection, existing);
        return;
    }
    connection.runInTransaction([&] { build(connection, existing); });
    // Only the transactional path sets up the session again; the non-transactional path has
    // already returned.
    connection.dialect().setUpSession(connection); // the script may have set its own search path
}

QList<QPair<QString, QString>> DemoCompany::users()
{
    return {{QStringLiteral("admin"), QStringLiteral("admin")},
            {QStringLiteral("clerk"), QStringLiteral("clerk")},
            {QStringLiteral("viewer"), QStringLiteral("viewer")}};
}
