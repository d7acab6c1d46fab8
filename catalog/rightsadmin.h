#pragma once

#include "sql/connection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>


/// A group's rights on one menu entry, as "tavren-admin rights show" lists them.
struct EntryRights
{
    QString menuName;
    QString caption;  ///< sys_menuitem.menu_caption; empty for an entry no longer in the menu
    std::array<bool, 6> rights{};  ///< in the order of RightsAdmin::rightNames()
    int rows = 1;     ///< rows the group has for the entry; more than one gives a form no rights
};

/// The administrator's writes to sys_grouppo: granting and revoking the six
/// rights of a group on a menu entry.
///
/// A group has at most one row per entry: granting adds it or changes it,
/// revoking the last right removes it. An entry with several rows (which
/// gives its forms no rights at all) is refused rather than guessed at.
/// Revoking runs through UserAdmin::protectUsersRight(), so the last group
/// with the "users" command keeps it. Throws DbError with a message.
class RightsAdmin
{
public:
    explicit RightsAdmin(Connection &connection);

    /// The six rights in the catalog's order: 新增 修改 刪除 瀏覽 打印 審核.
    static const QStringList &rightNames();
    /// The sys_grouppo column of each right, in the same order.
    static const QStringList &rightColumns();
    /// The rights \a words name (a right's name or its column; 列印 for 打印),
    /// every one when \a words is empty; nothing when a word names no right,
    /// which \a unknown then receives.
    static std::optional<std::array<bool, 6>> parseRights(const QStringList &words, QString *unknown = nullptr);

    /// The rights of \a group on every entry it has a row for, by entry name.
    QList<EntryRights> show(const QString &group) const;
    /// Gives \a group the rights marked in \a rights on entry \a menuName.
    void grant(const QString &group, const QString &menuName, const std::array<bool, 6> &rights);
    /// Takes the marked rights away; returns false when the group had no row for the entry.
    bool revoke(const QString &group, const QString &menuName, const std::array<bool, 6> &rights);

    /// Leaves \a group exactly \a rights on \a menuName: its rows for the
    /// entry (several included) give way to one row, or to none when no right
    /// is left. Runs inside the caller's write transaction and sends no
    /// check of its own; the caller knows group and entry exist.
    void writeRights(const QString &group, const QString &menuName, const std::array<bool, 6> &rights);
    /// The statements writeRights() runs, for a caller that sends many together.
    QVector<Connection::Statement> writeStatements(const QString &group, const QString &menuName,
                                                   const std::array<bool, 6> &rights) const;

private:
    Connection::Statement insertStatement(const QString &group, const QString &menuName,
                                          const std::array<bool, 6> &rights) const;
    /// Adds \a group's row on \a menuName with \a rights.
    void insertRow(const QString &group, const QString &menuName, const std::array<bool, 6> &rights);
    /// Sets each right \a chosen in \a group's row on \a menuName to \a value.
    void setChosen(const QString &group, const QString &menuName, const std::array<bool, 6> &chosen, bool value);
    /// Refuses an unknown group or entry; returns the group's rows for the entry.
    int checkTarget(const QString &group, const QString &menuName) const;

    Connection &m_connection;
};
