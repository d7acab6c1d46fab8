#pragma once

#include <QList>
#include <QString>
#include <array>
#include <optional>

class Connection;

/// A change to one user that the 「使用者與權限」 window holds until 保存.
struct UserChange
{
    QString login;
    std::optional<QString> group;    ///< the new group_id, when it changes
    std::optional<bool> disabled;    ///< the new disabled flag, when it changes
};

/// A group's six rights on one menu entry as they are to be stored.
struct RightsChange
{
    QString group;
    QString menuName;
    std::array<bool, 6> rights{};    ///< in the order of RightsAdmin::rightNames()
};

/// Writes what the 「使用者與權限」 window changed — users' groups and
/// disabled flags, groups' rights — in one write transaction, all or nothing.
///
/// Everything is checked before the first statement (users and groups that
/// exist, entries in the menu, the optional columns a flag needs), so a typo
/// costs no lock. The writes run inside UserAdmin::protectUsersRight(): a
/// save that would leave no enabled user with the "users" command is rolled
/// back whole and refused with a message, as tavren-admin refuses it. Other
/// clients see the changes at their next login or menu click, which read the
/// rights again. Throws DbError.
class AccessChanges
{
public:
    /// Works on \a connection, which must outlive this object.
    explicit AccessChanges(Connection &connection);

    void save(const QList<UserChange> &users, const QList<RightsChange> &rights);

private:
    Connection &m_connection;
};
