/*
 * Carries out administrator changes to the catalog's users and groups through one Connection. It
 * reads and writes i_user and sys_group, and also reads the group ids listed in sys_grouppo. Input
 * is checked before any write: not empty, no NUL, and no longer than the column size the server
 * reports, which is cached per table in m_sizes. Writes run in write transactions. Changes to a
 * user's group or disabled flag go through protectUsersRight, which refuses any change that would
 * leave no enabled holder of the users entry. The optional disabled and must_change columns and
 * the sys_group table are probed on each call; methods that need them refuse with a pointer to
 * tavren-admin upgrade.
 */
#include "catalog/useradmin.h"

#include "catalog/catalognames.h"
#include "catalog/passworddigest.h"
#include "catalog/userscatalog.h"
#include "filter/fieldvalues.h"
#include "core/dberror.h"
#include "core/field.h"
#include "dataset/dataset.h"
#include "sql/connection.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

QString name(QLatin1StringView n)
{
    return QString(n);
}

} // namespace

UserAdmin::UserAdmin(Connection &connection) : m_connection(connection) {}

// A size of zero or less means no length limit. For example, size 20 with a 25-character value is
// refused with both numbers in the message. Length is counted in UTF-16 units. required false lets
// an empty or blank value through but still rejects NUL.
void UserAdmin::checkValue(const QString &value, const QString &what, int size, bool required)
{
    if (required && value.trimmed().isEmpty())
        throw DbError::refused(QStringLiteral("%1不能是空的。").arg(what));
    if (value.contains(QChar(0)))
        throw DbError::refused(QStringLiteral("%1不能含有空字元（NUL, U+0000）。").arg(what));
    if (size > 0 && value.size() > size)
        throw DbError::refused(QStringLiteral("%1太長：最多 %2 個字元，輸入的有 %3 個。").arg(what).arg(size).arg(value.size()));
}

bool UserAdmin::hasColumn(const QString &column) const
{
    // The column must be present in i_user; its case does not matter.
    return m_connection.columnNames(name(Catalog::i_user)).contains(column, Qt::CaseInsensitive);
}

bool UserAdmin::hasGroupTable() const
{
    return m_connection.dialect().tableExists(m_connection, name(Catalog::sys_group));
}

void UserAdmin::requireFlags() const
{
    if (!hasColumn(name(Catalog::IUser::disabled)) || !hasColumn(name(Catalog::IUser::must_change)))
        throw DbError::refused(QStringLiteral("這個目錄的 i_user 還沒有 disabled 和 must_change 欄位；"
                                              "請先執行 tavren-admin upgrade。"));
}

void UserAdmin::requireUser(const QString &login) const
{
    // The login is checked only for emptiness and NUL here, with no length limit, before it is
    // bound into the count.
    checkValue(login, QStringLiteral("登入名稱"), 0);
    QSqlQuery q = m_connection.execute(QStringLiteral("select count(*) from i_user where loginname=?"), {login});
    if (!q.next() || q.value(0).toInt() == 0)
        throw DbError::refused(QStringLiteral("沒有登入名稱為「%1」的使用者。").arg(login));
}

int UserAdmin::columnSize(const QString &table, const QString &column) const
{
    // The size as the server declares it, as every dataset learns it: older
    // catalogs may have other lengths than ours. One read per table.
    auto sizes = m_sizes.find(table);
    // "where 1=0" returns no rows but still gives the field list with the declared sizes. Names
    // are lowered so that lookups ignore case. A column not found gives 0, which checkValue treats
    // as no limit.
    if (sizes == m_sizes.end()) {
        Dataset dataset(&m_connection);
        dataset.setSql(QStringLiteral("select * from %1 where 1=0").arg(m_connection.quoteName(table)));
        dataset.open();
        QHash<QString, int> byName;
        for (int i = 0; i < dataset.fieldCount(); ++i)
            byName.insert(dataset.field(i).name.toLower(), dataset.field(i).size);
        dataset.close();
        sizes = m_sizes.insert(table, byName);
    }
    return sizes->value(column.toLower());
}

QList<AdminUser> UserAdmin::users() const
{
    // Either flag is read only when both columns exist; otherwise AdminUser keeps its defaults. A
    // null flag reads as false.
    const bool flags = hasColumn(name(Catalog::IUser::disabled)) && hasColumn(name(Catalog::IUser::must_change));
    QSqlQuery q = m_connection.execute(
        flags ? QStringLiteral("select loginname, username, group_id, disabled, must_change from i_user order by loginname")
              : QStringLiteral("select loginname, username, group_id from i_user order by loginname"));
    QList<AdminUser> list;
    while (q.next()) {
        AdminUser u{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
        if (flags) {
            u.disabled = !q.value(3).isNull() && q.value(3).toBool();
            u.mustChange = !q.value(4).isNull() && q.value(4).toBool();
        }
        list.append(u);
    }
    return list;
}

void UserAdmin::addUser(const QString &login, const QString &userName, const QString &group, const QString &password)
{
    // The login and the group are required; the user name may be empty.
    checkValue(login, QStringLiteral("登入名稱"), columnSize(name(Catalog::i_user), name(Catalog::IUser::loginname)));
    checkValue(userName, QStringLiteral("使用者名稱"), columnSize(name(Catalog::i_user), name(Catalog::IUser::username)), false);
    checkValue(group, QStringLiteral("群組代碼"), columnSize(name(Catalog::i_user), name(Catalog::IUser::group_id)));
    // The login compares the typed password without blanks around it.
    const QString clear = FieldValues::trimmedText(password);
    checkValue(clear, QStringLiteral("密碼"), 0);
    // The login window drops blanks and control characters around the typed
    // name; a name that has them could never log in.
    if (login != FieldValues::trimmedText(login))
        throw DbError::refused(QStringLiteral("登入名稱前後不能有空白或控制字元：登入時輸入的名稱會去掉它們。"));
    // The group must already appear in sys_group, i_user or sys_grouppo.
    if (!groupKnown(group))
        throw DbError::refused(QStringLiteral("群組「%1」不存在；請先新增這個群組。").arg(group));
    UsersCatalog catalog(m_connection);
    const QString stored = catalog.storesHashes() ? PasswordDigest::hash(clear) : clear;
    // The duplicate check and the insert share one write transaction. finish releases the count's
    // result before the insert runs on the same connection. disabled and must_change are not
    // written, so the new row gets the columns' defaults.
    m_connection.runInWriteTransaction([&] {
        QSqlQuery q = m_connection.execute(QStringLiteral("select count(*) from i_user where loginname=?"), {login});
        if (q.next() && q.value(0).toInt() > 0)
            throw DbError::refused(QStringLiteral("登入名稱「%1」已有使用者。").arg(login));
        q.finish();
        m_connection.execute(QStringLiteral("insert into i_user (loginname, password, username, group_id) values (?, ?, ?, ?)"),
                             {login, stored, userName, group});
    });
}

void UserAdmin::setDisabled(const QString &login, bool disabled)
{
    requireFlags();
    requireUser(login);
    protectUsersRight([&] {
        // bindable turns the bool into the value the dialect's boolean column takes.
        m_connection.execute(QStringLiteral("update i_user set disabled=? where loginname=?"),
                             {m_connection.dialect().bindable(FieldType::Boolean, disabled), login});
    });
}

void UserAdmin::resetPassword(const QString &login, const QString &password)
{
    // The login compares the typed password without blanks around it.
    const QString clear = FieldValues::trimmedText(password);
    checkValue(clear, QStringLiteral("密碼"), 0);
    // requireFlags is needed because the update also sets must_change to true. This change is not
    // guarded by protectUsersRight: it alters neither the group nor the disabled flag.
    requireFlags();
    requireUser(login);
    UsersCatalog catalog(m_connection);
    const QString stored = catalog.storesHashes() ? PasswordDigest::hash(clear) : clear;
    m_connection.runInWriteTransaction([&] {
        m_connection.execute(QStringLiteral("update i_user set password=?, must_change=? where loginname=?"),
                             {stored, m_connection.dialect().bindable(FieldType::Boolean, true), login});
    });
}

void UserAdmin::setGroup(const QString &login, const QString &group)
{
    // The group's size is checked before the user is looked up, so an over-long group is reported
    // first.
    checkValue(group, QStringLiteral("群組代碼"), columnSize(name(Catalog::i_user), name(Catalog::IUser::group_id)));
    requireUser(login);
    if (!groupKnown(group))
        throw DbError::refused(QStringLiteral("群組「%1」不存在；請先新增這個群組。").arg(group));
    // Moving the last enabled holder of the users right into another group is refused.
    protectUsersRight([&] {
        m_connection.execute(QStringLiteral("update i_user set group_id=? where loginname=?"), {group, login});
    });
}

QList<AdminGroup> UserAdmin::groups() const
{
    QList<AdminGroup> list;
    // entry finds an id or appends it, returning a reference into list. The three passes fill, in
    // turn, the names from sys_group, the member counts from i_user (users with a null group are
    // skipped), and the ids found only in sys_grouppo, which keep an empty name and 0 members.
    auto entry = [&](const QString &id) -> AdminGroup & {
        for (AdminGroup &g : list) {
            if (g.id == id)
                return g;
        }
        list.append(AdminGroup{id, QString(), 0});
        return list.last();
    };
    if (hasGroupTable()) {
        QSqlQuery q = m_connection.execute(QStringLiteral("select group_id, group_name from sys_group order by group_id"));
        while (q.next())
            entry(q.value(0).toString()).name = q.value(1).toString();
    }
    {
        QSqlQuery q = m_connection.execute(
            QStringLiteral("select group_id, count(*) from i_user where group_id is not null group by group_id order by group_id"));
        while (q.next())
            entry(q.value(0).toString()).members = q.value(1).toInt();
    }
    QSqlQuery q = m_connection.execute(QStringLiteral("select distinct group_id from sys_grouppo order by group_id"));
    while (q.next())
        entry(q.value(0).toString());
    // Entries were appended in the order of the three passes, so they are sorted by id at the end.
    std::sort(list.begin(), list.end(), [](const AdminGroup &a, const AdminGroup &b) { return a.id < b.id; });
    return list;
}

void UserAdmin::addGroup(const QString &id, const QString &groupName)
{
    if (!hasGroupTable())
        throw DbError::refused(QStringLiteral("這個目錄還沒有 sys_group 資料表；請先執行 tavren-admin upgrade。"));
    checkValue(id, QStringLiteral("群組代碼"), columnSize(name(Catalog::sys_group), name(Catalog::SysGroup::group_id)));
    checkValue(groupName, QStringLiteral("群組名稱"),
               columnSize(name(Catalog::sys_group), name(Catalog::SysGroup::group_name)), false);
    // Only sys_group is checked for a duplicate. An id already used in i_user or sys_grouppo can
    // still be added here, with a name.
    m_connection.runInWriteTransaction([&] {
        QSqlQuery q = m_connection.execute(QStringLiteral("select count(*) from sys_group where group_id=?"), {id});
        if (q.next() && q.value(0).toInt() > 0)
            throw DbError::refused(QStringLiteral("群組「%1」已經存在。").arg(id));
        q.finish();
        m_connection.execute(QStringLiteral("insert into sys_group (group_id, group_name) values (?, ?)"), {id, groupName});
    });
}

bool UserAdmin::groupKnown(const QString &id) const
{
    // No stored name holds a NUL; sent, it would only break the statement.
    if (id.contains(QChar(0)))
        return false;
    // sys_group is tried first. Otherwise one query adds the counts from i_user and sys_grouppo;
    // for example, 0 + 2 gives 2, and the group is known.
    if (hasGroupTable()) {
        QSqlQuery q = m_connection.execute(QStringLiteral("select count(*) from sys_group where group_id=?"), {id});
        if (q.next() && q.value(0).toInt() > 0)
            return true;
    }
    QSqlQuery q = m_connection.execute(
        QStringLiteral("select (select count(*) from i_user where group_id=?) + (select count(*) from sys_grouppo where group_id=?)"),
        {id, id});
    return q.next() && q.value(0).toInt() > 0;
}

int UserAdmin::usersRightHolders() const
{
    // The same condition that enables a menu entry: add, edit, delete or browse.
    const QVariant yes = m_connection.dialect().bindable(FieldType::Boolean, true);
    QString sql = QStringLiteral(
        "select count(*) from i_user u where u.group_id in (select g.group_id from sys_grouppo g where g.menu_name=? "
        "and (g.newaddop=? or g.editop=? or g.delop=? or g.browerop=?))");
    // Values are bound in order: the users entry, then true for each of the four rights. The
    // disabled condition is added only when the column exists, and a null flag counts as enabled.
    QVariantList values{name(Catalog::Command::users), yes, yes, yes, yes};
    if (hasColumn(name(Catalog::IUser::disabled))) {
        sql += QStringLiteral(" and (u.disabled is null or u.disabled=?)");
        values << m_connection.dialect().bindable(FieldType::Boolean, false);
    }
    QSqlQuery q = m_connection.execute(sql, values);
    // No row at all counts as no holders.
    return q.next() ? q.value(0).toInt() : 0;
}

void UserAdmin::protectUsersRight(const std::function<void()> &work)
{
    // Counted before and after inside one write transaction: another
    // administrator's change cannot slip in between.
    m_connection.runInWriteTransaction([&] {
        const int before = usersRightHolders();
        work();
        // When nobody held the right before the change, the change is allowed. The refusal is
        // thrown inside the transaction after work has run.
        if (before > 0 && usersRightHolders() == 0)
            throw DbError::refused(QStringLiteral("拒絕執行：這樣做之後，再也沒有啟用中的使用者可以使用「使用者與權限」（users），"
                                                  "也就沒有人能再管理使用者與權限。請先讓另一個使用者取得這個權限。"
                                                  "資料沒有改變。"));
    });
}
