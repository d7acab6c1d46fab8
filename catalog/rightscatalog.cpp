/*
 * Reads a user's rights on menu entries from sys_grouppo, reaching the user's group through
 * i_user. rightsOn() yields the six rights only when exactly one row matches. mayUse(),
 * mayUseEach() and usableEntries() share one condition instead: any of add, edit, delete or
 * browse, on any number of rows. Every read except allGroupRights() runs inside
 * CatalogError::checked with both table names. readAheadRights() hands the connection the same
 * statement and values that rightsOn() later executes.
 */
#include "catalog/rightscatalog.h"

#include "catalog/catalogerror.h"
#include "catalog/catalognames.h"
#include "sql/connection.h"

#include <QSqlQuery>

namespace {

/// A right is granted only by a value that is there and true: NULL is no right.
bool asBool(const QVariant &value)
{
    // Example: a column holding 1 gives true and 0 gives false; NULL gives false without being
    // converted at all.
    return !value.isNull() && value.toBool();
}

/// The rights statements read both tables; the rights table is the likelier culprit.
const QStringList &rightsTables()
{
    // Built once on first use; every checked read below passes this same list.
    static const QStringList tables{QString(Catalog::sys_grouppo), QString(Catalog::i_user)};
    return tables;
}

} // namespace

RightsCatalog::RightsCatalog(Connection &connection) : m_connection(connection) {}

namespace {
// The named placeholders :usercode and :tt are filled by rightsValues(). The order of the select
// list fixes the positions rightsOn() reads: username at 0, then the rights from 1 on.
const QString rightsOnEntry = QStringLiteral("select t2.username,t1.newaddop,t1.editop,t1.delop,t1.browerop,"
                                             "t1.printop,t1.auditing from sys_grouppo t1,i_user t2"
                                             " where t1.group_id=t2.group_id and t2.loginname=:usercode"
                                             " and t1.menu_name=:tt");
QVariantMap rightsValues(const QString &login, const QString &menuName)
{
    // The keys are the placeholder names without their colon.
    return {{QStringLiteral("usercode"), login}, {QStringLiteral("tt"), menuName}};
}
} // namespace

void RightsCatalog::readAheadRights(const QString &login, const QString &menuName) const
{
    // Passes the same statement text and values as rightsOn(), so both describe the one read.
    m_connection.readAheadNamed(rightsOnEntry, rightsValues(login, menuName));
}

Tsyspo RightsCatalog::rightsOn(const QString &login, const QString &menuName) const
{
    QSqlQuery q = CatalogError::checked(m_connection, rightsTables(), [&] {
        return m_connection.executeNamed(rightsOnEntry, rightsValues(login, menuName));
    });
    // Default-constructed, with an empty username and every right false. This is the answer both
    // when no row is found and when several are.
    Tsyspo rights;
    if (!q.next())
        return rights;
    Tsyspo found;
    found.username = q.value(0).toString();
    found.newaddop = asBool(q.value(1));
    found.editop = asBool(q.value(2));
    found.delop = asBool(q.value(3));
    found.browerop = asBool(q.value(4));
    found.printop = asBool(q.value(5));
    // auditing is fetched by its column name rather than by position 6; the select list names it
    // last.
    found.auditing = asBool(q.value(QString(Catalog::SysGrouppo::auditing)));
    // Several rows mean the group has conflicting rows for the entry: no rights.
    if (q.next())
        return rights;
    return found;
}

namespace {

// Positional placeholders: the login, then the entry name. The subquery admits every group the
// login has a row for. printop and auditing are not tested, so a row holding only print or
// approval leaves the entry unusable.
const QString mayUseSql = QStringLiteral("select * from sys_grouppo t1 where t1.group_id in "
                                         "(select group_id from i_user where loginname=?) "
                                         "and t1.menu_name=? "
                                         "and (t1.newaddop=1 or t1.editop=1 or t1.delop=1 or t1.browerop=1)");

} // namespace

bool RightsCatalog::mayUse(const QString &login, const QString &menuName) const
{
    QSqlQuery q = CatalogError::checked(m_connection, rightsTables(),
                                        [&] { return m_connection.execute(mayUseSql, {login, menuName}); });
    // One matching row is enough, and several rows still count as usable; rightsOn() gives no
    // rights when rows repeat.
    return q.next();
}

QVector<bool> RightsCatalog::mayUseEach(const QString &login, const QStringList &menuNames,
                                        std::exception_ptr *fault) const
{
    // Starts all false, so the entries the loop never reaches stay false after a failure.
    QVector<bool> allowed(menuNames.size(), false);
    QVector<Connection::Statement> statements;
    statements.reserve(menuNames.size());
    // Statement i belongs to menuNames[i], and the results are read back by that same index.
    for (const QString &name : menuNames)
        statements.append({mayUseSql, {login, name}});
    try {
        CatalogError::checked(m_connection, rightsTables(), [&] {
            QVector<QSqlQuery> queries = m_connection.executeTogether(statements);
            for (int i = 0; i < queries.size(); ++i) {
                // An inactive query marks a failed statement, and throwing here stops the loop.
                // Example: with five names where the third fails, the result holds the first two
                // answers and false for the last three.
                if (!queries[i].isActive())
                    throw m_connection.errorFor(queries[i]);
                allowed[i] = queries[i].next();
            }
        });
    } catch (const CatalogError &) {
        *fault = std::current_exception();
    }
    return allowed;
}

QStringList RightsCatalog::usableEntries(const QString &login) const
{
    // The same condition as mayUse(), for every entry at once.
    QSqlQuery q = CatalogError::checked(m_connection, rightsTables(), [&] {
        // distinct folds repeated rows for one entry, so each usable name appears once.
        return m_connection.execute(
            QStringLiteral("select distinct t1.menu_name from sys_grouppo t1 where t1.group_id in "
                           "(select group_id from i_user where loginname=?) "
                           "and (t1.newaddop=1 or t1.editop=1 or t1.delop=1 or t1.browerop=1)"),
            {login});
    });
    QStringList entries;
    while (q.next())
        entries << q.value(0).toString();
    return entries;
}

QList<GroupRights> RightsCatalog::allGroupRights() const
{
    // No filter: every row of every group. Only the four rights that decide usability are read;
    // printop and auditing are left out.
    QSqlQuery q = m_connection.execute(
        QStringLiteral("SELECT group_id, menu_name, newaddop, editop, delop, browerop FROM sys_grouppo"));
    QList<GroupRights> rows;
    while (q.next()) {
        GroupRights row;
        // group_id is read as text, whatever its column type.
        row.groupId = q.value(0).toString();
        row.menuName = q.value(1).toString();
        row.newaddop = asBool(q.value(2));
        row.editop = asBool(q.value(3));
        row.delop = asBool(q.value(4));
        row.browerop = asBool(q.value(5));
        rows.append(row);
    }
    return rows;
}
