#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class Connection;

/// A user as "tavren-admin user list" shows him.
struct AdminUser
{
    QString login;
    QString name;
    QString group;
    bool disabled = false;
    bool mustChange = false;
};

/// A group: every group_id that i_user, sys_grouppo or sys_group name.
struct AdminGroup
{
    QString id;
    QString name;     ///< sys_group.group_name; empty where the group has no row there
    int members = 0;  ///< users in the group
};

/// The administrator's writes to i_user and sys_group: users, their
/// passwords, groups and the disabled and must_change flags.
///
/// Every name arrives typed by the administrator and reaches the server only
/// as a bound value; a value longer than its column, or holding a NUL, is
/// refused before anything is sent. Changes that could take the "users"
/// command away from its last holder run through protectUsersRight(), so the
/// catalog always keeps somebody who can manage it. Throws DbError with a
/// message for the administrator.
class UserAdmin
{
public:
    explicit UserAdmin(Connection &connection);

    QList<AdminUser> users() const;
    /// Adds a user; refuses a login name already taken or a group nobody knows.
    void addUser(const QString &login, const QString &name, const QString &group, const QString &password);
    /// Disables or enables \a login; disabling the last enabled holder of "users" is refused.
    void setDisabled(const QString &login, bool disabled);
    /// Stores \a password as the catalog stores passwords (hashed when it is
    /// hashed) and makes the user choose a new one at his next login.
    void resetPassword(const QString &login, const QString &password);
    /// Moves \a login into \a group; leaving nobody with "users" is refused.
    void setGroup(const QString &login, const QString &group);

    QList<AdminGroup> groups() const;
    /// Names a new group in sys_group.
    void addGroup(const QString &id, const QString &name);
    /// True when i_user, sys_grouppo or sys_group mention \a id.
    bool groupKnown(const QString &id) const;

    /// Enabled users whose group may use the "users" command.
    int usersRightHolders() const;
    /// Runs \a work in one write transaction and undoes it, with a message,
    /// when it leaves no enabled user able to use "users" where one was.
    void protectUsersRight(const std::function<void()> &work);

    /// Refuses a value that is empty (when \a required), holds a NUL or is
    /// longer than \a size characters (0: no limit); \a what names it.
    static void checkValue(const QString &value, const QString &what, int size, bool required = true);

private:
    bool hasColumn(const QString &column) const;
    bool hasGroupTable() const;
    /// Throws unless the optional columns are there.
    void requireFlags() const;
    /// Throws unless \a login exists.
    void requireUser(const QString &login) const;
    /// The declared size of i_user.\a column (0 when none is declared).
    int columnSize(const QString &table, const QString &column) const;

    Connection &m_connection;
    /// columnSize()'s answers: the sizes of a table's columns, read once, by lower-case name.
    mutable QHash<QString, QHash<QString, int>> m_sizes;
};
