#include "userscatalog.h"

#include "catalognames.h"
#include "connection.h"
#include "dataset.h"

#include <QSqlQuery>

UsersCatalog::UsersCatalog(Connection &connection) : m_connection(connection) {}

std::optional<UserLogin> UsersCatalog::loginRow(const QString &loginName) const
{
    QSqlQuery q = m_connection.execute(QStringLiteral("select password,username from i_user where loginname=?"),
                                       {loginName});
    if (!q.next())
        return std::nullopt;
    return UserLogin{q.value(QString(Catalog::IUser::password)).toString(),
                     q.value(QString(Catalog::IUser::username)).toString()};
}

int UsersCatalog::changePassword(const QString &loginName, const QString &password)
{
    QSqlQuery q = m_connection.executeNamed(
        QStringLiteral("update i_user set password=:password where loginname=:loginname"),
        {{QStringLiteral("password"), password}, {QStringLiteral("loginname"), loginName}});
    return q.numRowsAffected();
}

int UsersCatalog::passwordLength() const
{
    // The length comes from the column's declaration as the result describes
    // it, the same way every dataset learns its field sizes, so it is the
    // database's own column and not the length our catalog script would give
    // it: catalogs created by other tools keep shorter passwords.
    Dataset dataset(&m_connection);
    dataset.setSql(QStringLiteral("select password from i_user where 1=0"));
    dataset.open();
    const int length = dataset.fieldCount() > 0 ? dataset.field(0).size : 0;
    dataset.close();
    return length;
}

QList<UserGroup> UsersCatalog::usersWithGroups() const
{
    QSqlQuery q = m_connection.execute(QStringLiteral("SELECT loginname, group_id FROM i_user ORDER BY loginname"));
    QList<UserGroup> users;
    while (q.next())
        users.append({q.value(0).toString(), q.value(1).toString()});
    return users;
}
