/*
 * Checks a batch of user and rights changes against the catalog, then writes them inside
 * UserAdmin::protectUsersRight(). save() reads the known users once and checks each changed login
 * and group, checks for i_user's disabled column only when some flag changes, then reads every
 * menu name once and checks each rights change's group and entry. Only when every check has passed
 * are the rights statements built and the updates run, and the first failed answer is thrown out
 * of the callback.
 */
#include "catalog/accesschanges.h"

#include "catalog/catalognames.h"
#include "catalog/rightsadmin.h"
#include "catalog/useradmin.h"
#include "core/dberror.h"
#include "core/field.h"
#include "sql/connection.h"

#include <QSet>
#include <QSqlQuery>

AccessChanges::AccessChanges(Connection &connection) : m_connection(connection) {}

void AccessChanges::save(const QList<UserChange> &users, const QList<RightsChange> &rights)
{
    // An empty save returns before UserAdmin is made, so it costs no read at all.
    if (users.isEmpty() && rights.isEmpty())
        return;
    UserAdmin admin(m_connection);
    const QList<AdminUser> known = admin.users();
    QSet<QString> logins;
    for (const AdminUser &u : known)
        logins.insert(u.login);
    bool flagsNeeded = false;
    for (const UserChange &change : users) {
        if (!logins.contains(change.login))
            throw DbError::refused(QStringLiteral("沒有登入名稱為「%1」的使用者；也許別人剛刪除了他。資料沒有改變。").arg(change.login));
        if (change.group && !admin.groupKnown(*change.group))
            throw DbError::refused(QStringLiteral("群組「%1」不存在。資料沒有改變。").arg(*change.group));
        flagsNeeded = flagsNeeded || change.disabled.has_value();
    }
    // Only a change that sets disabled needs the column, so moving users between groups still
    // works on a catalog that lacks it; the name is compared without regard to case.
    if (flagsNeeded && !m_connection.columnNames(QString(Catalog::i_user)).contains(QString(Catalog::IUser::disabled), Qt::CaseInsensitive))
        throw DbError::refused(QStringLiteral("這個目錄的 i_user 還沒有 disabled 欄位，不能停用使用者；"
                                              "請先執行 tavren-admin upgrade。資料沒有改變。"));
    // Checked with a few statements however many entries changed: each group
    // once, the menu's names in one read.
    QSet<QString> groupsChecked;
    QSet<QString> entries;
    // The menu is read only when some rights change needs its names checked.
    if (!rights.isEmpty()) {
        QSqlQuery q = m_connection.execute(QStringLiteral("select menu_name from sys_menuitem"));
        while (q.next())
            entries.insert(q.value(0).toString());
    }
    for (const RightsChange &change : rights) {
        // A group already confirmed skips groupKnown(): ten changes for one group cost one lookup,
        // not ten.
        if (!groupsChecked.contains(change.group) && !admin.groupKnown(change.group))
            throw DbError::refused(QStringLiteral("群組「%1」不存在。資料沒有改變。").arg(change.group));
        groupsChecked.insert(change.group);
        if (!entries.contains(change.menuName))
            throw DbError::refused(QStringLiteral("選單中已沒有名稱為「%1」的項目。資料沒有改變。").arg(change.menuName));
    }

    RightsAdmin rightsAdmin(m_connection);
    QVector<Connection::Statement> rightsWrites;
    for (const RightsChange &change : rights)
        rightsWrites << rightsAdmin.writeStatements(change.group, change.menuName, change.rights);
    admin.protectUsersRight([&] {
        for (const UserChange &change : users) {
            if (change.group)
                m_connection.execute(QStringLiteral("update i_user set group_id=? where loginname=?"), {*change.group, change.login});
            // bindable() turns the bool into the form the dialect stores for a Boolean field.
            if (change.disabled)
                m_connection.execute(QStringLiteral("update i_user set disabled=? where loginname=?"),
                                     {m_connection.dialect().bindable(FieldType::Boolean, *change.disabled), change.login});
        }
        // Sent together: one round trip on a server that takes that.
        QVector<QSqlQuery> answers = m_connection.executeTogether(rightsWrites);
        // Answers are checked in order; the first inactive one becomes a DbError through
        // errorFor() and ends the callback, so later answers are not looked at.
        for (QSqlQuery &q : answers) {
            if (!q.isActive())
                throw m_connection.errorFor(q);
        }
    });
}
