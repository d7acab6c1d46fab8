#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <exception>

class Connection;

/// The current user's rights on one menu entry; all false when not loaded.
struct Tsyspo
{
    QString username;
    bool newaddop = false;
    bool editop = false;
    bool delop = false;
    bool browerop = false;
    bool printop = false;
    bool auditing = false;
};

/// One sys_grouppo row with the rights that make a menu entry usable.
struct GroupRights
{
    QString groupId;   ///< as text, as stored
    QString menuName;  ///< as stored
    bool newaddop = false;
    bool editop = false;
    bool delop = false;
    bool browerop = false;
};

/// Every read of sys_grouppo: what a user's group may do on a menu entry.
///
/// A user reaches his rights through i_user.group_id. Two kinds of question
/// are asked, and they differ on purpose: whether an entry may be used at all
/// (add, edit, delete or browse; print and approval alone do not make an entry
/// usable), and which rights a form opened from it gets, which are read only
/// when the group has exactly one row for the entry. Login names and entry
/// names are bound values; each function throws DbError when it fails.
class RightsCatalog
{
public:
    /// Works on \a connection, which must outlive this object.
    explicit RightsCatalog(Connection &connection);

    /// The rights of \a login on entry \a menuName for a form opened from it:
    /// filled only when the user's group has exactly one row for the entry,
    /// otherwise empty with every right false.
    Tsyspo rightsOn(const QString &login, const QString &menuName) const;
    /// Names rightsOn()'s read to the connection ahead (Connection::readAhead()).
    void readAheadRights(const QString &login, const QString &menuName) const;

    /// True when \a login's group has an add, edit, delete or browse right on
    /// entry \a menuName: the entry is enabled in the menu.
    bool mayUse(const QString &login, const QString &menuName) const;
    /// mayUse() for each of \a menuNames, in their order, asked together (one
    /// round trip on a server that takes statements together). Should the
    /// rights table fail, the entries from the first that failed on are false
    /// and *\a fault holds the CatalogError, as when each is asked in turn.
    QVector<bool> mayUseEach(const QString &login, const QStringList &menuNames, std::exception_ptr *fault) const;

    /// The entries \a login's group has an add, edit, delete or browse right
    /// on, as stored, each once, in no particular order.
    QStringList usableEntries(const QString &login) const;

    /// Every sys_grouppo row, for the catalog check.
    QList<GroupRights> allGroupRights() const;

private:
    Connection &m_connection;
};
