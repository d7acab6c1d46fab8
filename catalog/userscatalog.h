#pragma once

#include <QList>
#include <QString>
#include <optional>

class Connection;

/// What the login check reads of one user.
struct UserLogin
{
    QString password;  ///< i_user.password as stored (blanks around it do not count)
    QString username;  ///< i_user.username as stored: the display name
};

/// A user and his group, as the catalog check lists them.
struct UserGroup
{
    QString loginName;  ///< i_user.loginname as stored
    QString groupId;    ///< i_user.group_id as text
};

/// Every read and write of i_user: the users, their passwords and groups.
///
/// Login names and passwords are typed by the user, so they reach the server
/// only as bound values; the server's own comparison (its collation) decides
/// whether a login name matches, as it does for every other statement keyed by
/// it. Each function runs one statement and throws DbError when it fails.
class UsersCatalog
{
public:
    /// Works on \a connection, which must outlive this object.
    explicit UsersCatalog(Connection &connection);

    /// The row of \a loginName, the first the server returns when there are
    /// several; nothing when no user has that login name.
    std::optional<UserLogin> loginRow(const QString &loginName) const;

    /// Stores \a password for \a loginName; returns the number of rows changed
    /// (0 when no user has that login name).
    int changePassword(const QString &loginName, const QString &password);

    /// The number of characters i_user.password holds, as the server declares
    /// it; 0 when it declares no limit.
    int passwordLength() const;

    /// Every user with his group, ordered by login name.
    QList<UserGroup> usersWithGroups() const;

private:
    Connection &m_connection;
};
