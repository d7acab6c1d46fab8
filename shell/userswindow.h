#pragma once

#include "catalog/accesschanges.h"
#include "catalog/rightsadmin.h"
#include "catalog/useradmin.h"
#include "framework/pub_base.h"

#include <QHash>
#include <QMap>
#include <QPair>
#include <QWidget>
#include <array>
#include <functional>

class Connection;
class DbError;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// 「使用者與權限」: the administrator's window over i_user, sys_group and
/// sys_grouppo, an MDI child of the frame opened by the "users" command.
///
/// Three lists: the users (with a group chooser each, and 新增用戶, 停用/啟用
/// and 重設密碼), the groups (新增群組), and the selected group's rights as a
/// grid of the menu tree against the six rights. Adding a user or a group and
/// resetting a password are written as soon as their dialog is answered; the
/// groups of users, their 停用/啟用 and the rights are held, marked in the
/// lists, until 保存 writes them all in one transaction (AccessChanges), so
/// a save that would leave nobody able to open this window is refused whole
/// and the held changes stay to be mended. Rights are shown as the client
/// reads them: a missing value is no right, and a group with several rows for
/// an entry gives its forms none (said beside the entry).
class UsersWindow : public QWidget
{
    Q_OBJECT
public:
    /// Works on \a connection; \a login is the logged-in user.
    UsersWindow(Connection &connection, const QString &login, QWidget *parent = nullptr);

    /// The dispatcher's opener of the "users" command: refuses a user without
    /// the right on it, else opens the window in the frame.
    static QWidget *open(const OpenRequest &request);

    /// Reads everything again and drops the held changes.
    void reload();
    /// 保存: writes the held changes; false (with a message) when refused or failed.
    bool save();
    /// True while changes are held.
    bool hasChanges() const;

    /// The buttons' work, also for tests.
    void addUser();
    void toggleDisabled();
    void resetPassword();
    void addGroup();

    /// Selects \a group in the groups list, which shows its rights.
    void selectGroup(const QString &group);
    /// Selects \a login in the users list.
    void selectUser(const QString &login);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct MenuNode
    {
        QString name;
        QString caption;
        QString parent;
        bool topLevel = false;
        bool leaf = true;
    };

    void buildWidgets();
    /// Reads users, groups, menu; the held changes are kept.
    void readStored();
    void fillUsers();
    void fillGroups();
    void fillRights();
    void refreshState();
    void userSelected();
    void groupChosen(const QString &login, const QString &group);
    void rightToggled(QTreeWidgetItem *item, int column);
    /// The stored rights of \a group, read on first use.
    const QHash<QString, EntryRights> &storedRights(const QString &group);
    std::array<bool, 6> shownRights(const QString &group, const QString &menuName);
    const AdminUser *storedUser(const QString &login) const;
    QString selectedLogin() const;
    QString selectedGroup() const;
    /// Shows \a error's message; the server's text as its detail.
    void tell(const DbError &error);
    /// Runs \a write; a refusal is shown (tell()) and answers false, a lost
    /// connection goes on to the error boundary.
    bool attempt(const std::function<void()> &write);
    /// Shows \a item in bold while it holds a change not yet saved.
    static void markChanged(QTreeWidgetItem *item, bool changed);

    Connection &m_connection;
    QString m_login;
    QList<AdminUser> m_users;
    QList<AdminGroup> m_groups;
    QList<MenuNode> m_menu;
    QHash<QString, QHash<QString, EntryRights>> m_storedRights;
    QMap<QString, UserChange> m_userChanges;
    QMap<QPair<QString, QString>, std::array<bool, 6>> m_rightsChanges;
    bool m_filling = false;

    QTreeWidget *m_userList = nullptr;
    QPushButton *m_newUser = nullptr;
    QPushButton *m_toggle = nullptr;
    QPushButton *m_reset = nullptr;
    QTreeWidget *m_groupList = nullptr;
    QPushButton *m_newGroup = nullptr;
    QLabel *m_rightsTitle = nullptr;
    QTreeWidget *m_rights = nullptr;
    QLabel *m_state = nullptr;
    QPushButton *m_discard = nullptr;
    QPushButton *m_save = nullptr;
};
