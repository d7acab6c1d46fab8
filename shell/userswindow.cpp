/*
 * Administers users, groups and the rights each group has on the menu entries, over the connection
 * the window was made with. open checks the caller's right and then calls reload, which reads
 * users, groups and the menu tree through readStored and fills the three lists. Changes to a
 * user's group or disabled flag, and to rights, are only recorded in m_userChanges and
 * m_rightsChanges, shown in bold and counted by refreshState until save writes them all in one
 * AccessChanges call. Adding a user or group and resetting a password write at once and then
 * reread. A DbError of kind Connection is always rethrown; other DbErrors are shown and the step
 * is dropped.
 */
#include "shell/userswindow.h"

#include "catalog/catalognames.h"
#include "catalog/menucatalog.h"
#include "catalog/rightscatalog.h"
#include "core/dberror.h"
#include "dataset/datamodule.h"
#include "shell/accountdialog.h"
#include "sql/connection.h"
#include "window/guard.h"
#include "window/mainframe.h"
#include "window/messagebox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used as the window title and accessible name, and by open whenever the request brings no
// caption.
const QString defaultCaption = QStringLiteral("用戶與權限");

// Column indices of the user list, in the order of the four header titles given in buildWidgets.
enum UserColumn { LoginColumn, NameColumn, GroupColumn, StateColumn };

// The accessible name is set apart from the visible text, so a short label such as "停用" can carry
// a longer spoken description.
QPushButton *button(QWidget *parent, const QString &objectName, const QString &text, const QString &accessible)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setAccessibleName(accessible);
    return b;
}

// Every list made here allows one selected row, and the focus frame spans the whole row.
QTreeWidget *list(QWidget *parent, const QString &objectName, const QString &accessible, const QStringList &titles)
{
    auto *t = new QTreeWidget(parent);
    t->setObjectName(objectName);
    t->setAccessibleName(accessible);
    t->setHeaderLabels(titles);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setAllColumnsShowFocus(true);
    return t;
}

} // namespace

// Builds the widgets only; nothing is read until reload, which open calls right after
// construction.
UsersWindow::UsersWindow(Connection &connection, const QString &login, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_login(login)
{
    setObjectName(QStringLiteral("f_users"));
    setWindowTitle(defaultCaption);
    setAccessibleName(defaultCaption);
    buildWidgets();
}

// Returns nullptr after telling the user when the login lacks the right; otherwise returns the new
// window, placed maximized in the frame's MDI area if there is one, or else shown as a top-level
// window.
QWidget *UsersWindow::open(const OpenRequest &request)
{
    Connection &connection = *DataModule1->data_con;
    const QString command = QString(Catalog::Command::users);
    const QString caption = request.caption.isEmpty() ? defaultCaption : request.caption;
    // The menu greys the entry already; a call that comes another way is held to the same rule.
    if (!RightsCatalog(connection).mayUse(request.login, command)) {
        MessageBox::show(MessageBox::frontWindow(nullptr), QStringLiteral("你沒有使用「%1」的權限。").arg(caption));
        return nullptr;
    }
    // The window has no parent; WA_DeleteOnClose makes closing it free it.
    auto *window = new UsersWindow(connection, request.login);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(caption);
    rememberOpenedForm(window);
    // If the first read throws, the half-built window is deleted before the exception travels on,
    // so no empty window is left open.
    try {
        window->reload();
    } catch (...) {
        delete window;
        throw;
    }
    MainFrame *frame = mainFrame();
    // Without a main frame or MDI area, the window is shown as a window of its own.
    if (QMdiArea *area = frame ? frame->mdiArea() : nullptr) {
        QMdiSubWindow *sub = area->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(caption);
        sub->showMaximized();
        area->setActiveSubWindow(sub);
    } else {
        window->show();
    }
    return window;
}

// Users sit above groups in the left column, with stretch 3 to 2; the rights box takes the right
// side, and both splitter halves get equal shares of extra width.
void UsersWindow::buildWidgets()
{
    auto *outer = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("split"));
    split->setChildrenCollapsible(false);
    outer->addWidget(split, 1);

    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);

    auto *usersBox = new QGroupBox(QStringLiteral("用戶"), left);
    usersBox->setObjectName(QStringLiteral("usersBox"));
    usersBox->setAccessibleName(QStringLiteral("用戶"));
    auto *usersLayout = new QVBoxLayout(usersBox);
    m_userList = list(usersBox, QStringLiteral("users"), QStringLiteral("用戶清單"),
                      {QStringLiteral("登入名稱"), QStringLiteral("使用者名稱"), QStringLiteral("群組"), QStringLiteral("狀態")});
    m_userList->setRootIsDecorated(false);
    usersLayout->addWidget(m_userList);
    auto *userButtons = new QHBoxLayout;
    m_newUser = button(usersBox, QStringLiteral("newUser"), QStringLiteral("新增用戶"), QStringLiteral("新增用戶"));
    m_toggle = button(usersBox, QStringLiteral("toggleDisabled"), QStringLiteral("停用"), QStringLiteral("停用或啟用所選用戶"));
    m_reset = button(usersBox, QStringLiteral("resetPassword"), QStringLiteral("重設密碼"), QStringLiteral("重設所選用戶的密碼"));
    userButtons->addWidget(m_newUser);
    userButtons->addWidget(m_toggle);
    userButtons->addWidget(m_reset);
    userButtons->addStretch();
    usersLayout->addLayout(userButtons);
    leftLayout->addWidget(usersBox, 3);

    auto *groupsBox = new QGroupBox(QStringLiteral("群組"), left);
    groupsBox->setObjectName(QStringLiteral("groupsBox"));
    groupsBox->setAccessibleName(QStringLiteral("群組"));
    auto *groupsLayout = new QVBoxLayout(groupsBox);
    m_groupList = list(groupsBox, QStringLiteral("groups"), QStringLiteral("群組清單"),
                       {QStringLiteral("群組代碼"), QStringLiteral("群組名稱"), QStringLiteral("人數")});
    m_groupList->setRootIsDecorated(false);
    groupsLayout->addWidget(m_groupList);
    auto *groupButtons = new QHBoxLayout;
    m_newGroup = button(groupsBox, QStringLiteral("newGroup"), QStringLiteral("新增群組"), QStringLiteral("新增群組"));
    groupButtons->addWidget(m_newGroup);
    groupButtons->addStretch();
    groupsLayout->addLayout(groupButtons);
    leftLayout->addWidget(groupsBox, 2);

    auto *rightsBox = new QGroupBox(QStringLiteral("權限"), split);
    rightsBox->setObjectName(QStringLiteral("rightsBox"));
    rightsBox->setAccessibleName(QStringLiteral("權限"));
    auto *rightsLayout = new QVBoxLayout(rightsBox);
    m_rightsTitle = new QLabel(rightsBox);
    m_rightsTitle->setObjectName(QStringLiteral("rightsTitle"));
    m_rightsTitle->setTextFormat(Qt::PlainText);
    m_rightsTitle->setAccessibleName(QStringLiteral("權限所屬的群組"));
    rightsLayout->addWidget(m_rightsTitle);
    QStringList titles{QStringLiteral("選單項目")};
    // After the menu-item column, the rights tree has one column per name from
    // RightsAdmin::rightNames.
    titles << RightsAdmin::rightNames();
    m_rights = list(rightsBox, QStringLiteral("rights"), QStringLiteral("所選群組在各選單項目上的權限"), titles);
    m_rights->setSelectionMode(QAbstractItemView::NoSelection);
    // With the last section not stretching, column 0 takes all spare width while columns 1 to 6
    // stay as narrow as their content.
    m_rights->header()->setStretchLastSection(false);
    m_rights->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c <= 6; ++c)
        m_rights->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    rightsLayout->addWidget(m_rights);

    split->addWidget(left);
    split->addWidget(rightsBox);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto *bottom = new QHBoxLayout;
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("state"));
    m_state->setTextFormat(Qt::PlainText);
    m_state->setAccessibleName(QStringLiteral("尚未保存的變更"));
    m_discard = button(this, QStringLiteral("discard"), QStringLiteral("放棄變更"), QStringLiteral("放棄尚未保存的變更"));
    m_save = button(this, QStringLiteral("save"), QStringLiteral("保存"), QStringLiteral("保存"));
    bottom->addWidget(m_state, 1);
    bottom->addWidget(m_discard);
    bottom->addWidget(m_save);
    outer->addLayout(bottom);

    connect(m_newUser, &QPushButton::clicked, this, guard([this] { addUser(); }));
    connect(m_toggle, &QPushButton::clicked, this, guard([this] { toggleDisabled(); }));
    connect(m_reset, &QPushButton::clicked, this, guard([this] { resetPassword(); }));
    connect(m_newGroup, &QPushButton::clicked, this, guard([this] { addGroup(); }));
    connect(m_save, &QPushButton::clicked, this, guard([this] { save(); }));
    // Discarding is a plain reload: pending changes are dropped and everything is read again.
    connect(m_discard, &QPushButton::clicked, this, guard([this] { reload(); }));
    connect(m_userList, &QTreeWidget::itemSelectionChanged, this, guard([this] { userSelected(); }));
    // Picking another group redraws the rights tree for that group.
    connect(m_groupList, &QTreeWidget::itemSelectionChanged, this, guard([this] { fillRights(); }));
    connect(m_rights, &QTreeWidget::itemChanged, this,
            guard([this](QTreeWidgetItem *item, int column) { rightToggled(item, column); }));
}

// Pending changes are dropped first, so the fills show stored values only. The fills come after
// readStored because they read m_users and m_groups. refreshState runs last and, with the count
// now zero, disables Save and Discard.
void UsersWindow::reload()
{
    m_userChanges.clear();
    m_rightsChanges.clear();
    m_storedRights.clear();
    readStored();
    fillUsers();
    fillGroups();
    fillRights();
    refreshState();
}

// Also called on its own after immediate writes; since it leaves m_userChanges untouched, pending
// user edits survive and fillUsers lays them over the fresh rows.
void UsersWindow::readStored()
{
    UserAdmin admin(m_connection);
    m_users = admin.users();
    m_groups = admin.groups();
    m_storedRights.clear();

    // The menu tree level by level, each level asked together; an entry met
    // twice (a parent loop in the catalog) is shown once.
    m_menu.clear();
    // Breadth-first walk from "main". Example: level {main} gives A and B (parent main, top true);
    // the next call asks for {A, B} together, and so on until a level adds no new name.
    // children.at(i) is paired with level.at(i) as its parent.
    MenuCatalog menu(m_connection);
    QSet<QString> seen;
    QStringList level{QStringLiteral("main")};
    bool top = true;
    while (!level.isEmpty()) {
        const QList<QList<MenuEntry>> children = menu.childrenOfEach(level);
        QStringList next;
        for (int i = 0; i < children.size(); ++i) {
            for (const MenuEntry &entry : children.at(i)) {
                const QString name = entry.name.trimmed();
                // Blank names are skipped, and the seen set stops a cycle: a name already listed
                // is never queued again, so the loop ends.
                if (name.isEmpty() || seen.contains(name))
                    continue;
                seen.insert(name);
                m_menu.append(MenuNode{name, entry.caption.trimmed(), level.at(i), top, true});
                next << name;
            }
        }
        top = false;
        level = next;
    }
    // Nodes start as leaves; a node stays one only if no other node names it as parent. Every node
    // is checked against every node.
    for (MenuNode &node : m_menu)
        node.leaf = std::none_of(m_menu.cbegin(), m_menu.cend(), [&](const MenuNode &n) { return n.parent == node.name; });
}

// Linear search by exact login; returns nullptr for an empty or unknown login. The pointer goes
// into m_users and is valid until readStored assigns m_users again.
const AdminUser *UsersWindow::storedUser(const QString &login) const
{
    for (const AdminUser &u : m_users) {
        if (u.login == login)
            return &u;
    }
    return nullptr;
}

// The selected login is kept across the rebuild. Each row shows the pending group or disabled
// value when one exists, otherwise the stored one.
void UsersWindow::fillUsers()
{
    const QString keep = selectedLogin();
    m_filling = true;
    m_userList->clear();
    QStringList groupIds;
    for (const AdminGroup &g : m_groups)
        groupIds << g.id;
    for (const AdminUser &u : m_users) {
        const UserChange change = m_userChanges.value(u.login);
        const QString group = change.group.value_or(u.group);
        const bool disabled = change.disabled.value_or(u.disabled);
        auto *item = new QTreeWidgetItem(m_userList);
        item->setData(LoginColumn, Qt::UserRole, u.login);
        item->setText(LoginColumn, u.login);
        item->setText(NameColumn, u.name);
        // Example: a stored user who is disabled and must change password reads "停用，須改密碼".
        QString state = disabled ? QStringLiteral("停用") : QStringLiteral("啟用中");
        if (u.mustChange)
            state += QStringLiteral("，須改密碼");
        item->setText(StateColumn, state);
        item->setData(StateColumn, Qt::AccessibleTextRole, QStringLiteral("「%1」%2").arg(u.login, state));
        markChanged(item, m_userChanges.contains(u.login));

        auto *chooser = new QComboBox;
        chooser->setObjectName(QStringLiteral("group_") + u.login);
        chooser->setAccessibleName(QStringLiteral("「%1」的群組").arg(u.login));
        // A group that is not among m_groups is put first, so the combo box can still show the
        // user's current group.
        QStringList choices = groupIds;
        if (!choices.contains(group))
            choices.prepend(group);
        chooser->addItems(choices);
        chooser->setCurrentText(group);
        m_userList->setItemWidget(item, GroupColumn, chooser);
        const QString login = u.login;
        // The login is captured by value, so each combo box reports for its own user even after
        // the loop variable moves on.
        connect(chooser, &QComboBox::currentTextChanged, this,
                guard([this, login](const QString &chosen) { groupChosen(login, chosen); }));
    }
    for (int c = 0; c < 4; ++c)
        m_userList->resizeColumnToContents(c);
    m_filling = false;
    // userSelected is called directly, so the toggle button's text is updated even when the kept
    // selection leaves the selection signal silent.
    selectUser(keep);
    userSelected();
}

void UsersWindow::fillGroups()
{
    // The selected group is kept; if it is gone, or none was selected, the first row becomes
    // current, so whenever any group exists one is always chosen.
    const QString keep = selectedGroup();
    m_filling = true;
    m_groupList->clear();
    for (const AdminGroup &g : m_groups) {
        auto *item = new QTreeWidgetItem(m_groupList, {g.id, g.name, QString::number(g.members)});
        item->setData(0, Qt::UserRole, g.id);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int c = 0; c < 3; ++c)
        m_groupList->resizeColumnToContents(c);
    m_filling = false;
    if (!keep.isEmpty())
        selectGroup(keep);
    if (!m_groupList->currentItem() && m_groupList->topLevelItemCount() > 0)
        m_groupList->setCurrentItem(m_groupList->topLevelItem(0));
}

// Ignored while a list is being filled and for logins not in m_users. Only the bold marking is
// refreshed here: a full fillUsers would clear the list and so delete the combo box whose signal
// is being handled.
void UsersWindow::groupChosen(const QString &login, const QString &group)
{
    if (m_filling)
        return;
    const AdminUser *stored = storedUser(login);
    if (!stored)
        return;
    UserChange change = m_userChanges.value(login, UserChange{login, std::nullopt, std::nullopt});
    // Example: stored group "A", chosen "B" records B; choosing "A" again clears the group entry,
    // and with no disabled change the user leaves m_userChanges and is no longer counted.
    change.group = group == stored->group ? std::nullopt : std::optional<QString>(group);
    if (!change.group && !change.disabled)
        m_userChanges.remove(login);
    else
        m_userChanges.insert(login, change);
    for (int i = 0; i < m_userList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_userList->topLevelItem(i);
        if (item->data(LoginColumn, Qt::UserRole).toString() == login)
            markChanged(item, m_userChanges.contains(login));
    }
    refreshState();
}

void UsersWindow::toggleDisabled()
{
    const QString login = selectedLogin();
    const AdminUser *stored = storedUser(login);
    if (!stored)
        return;
    UserChange change = m_userChanges.value(login, UserChange{login, std::nullopt, std::nullopt});
    // Flips the shown value, not the stored one. Example: stored false, no change, gives true and
    // records it; a second toggle gives false, which equals the stored value, so the entry is
    // cleared.
    const bool disabled = !change.disabled.value_or(stored->disabled);
    change.disabled = disabled == stored->disabled ? std::nullopt : std::optional<bool>(disabled);
    if (!change.group && !change.disabled)
        m_userChanges.remove(login);
    else
        m_userChanges.insert(login, change);
    // The whole list is refilled so the state column and bold marking show the new value.
    fillUsers();
    refreshState();
}

// Toggle and reset work only on a stored user, so both are disabled when no row is selected. The
// toggle label offers the opposite of the shown state.
void UsersWindow::userSelected()
{
    const QString login = selectedLogin();
    const AdminUser *stored = storedUser(login);
    m_toggle->setEnabled(stored);
    m_reset->setEnabled(stored);
    const bool disabled = stored && m_userChanges.value(login).disabled.value_or(stored->disabled);
    m_toggle->setText(disabled ? QStringLiteral("啟用") : QStringLiteral("停用"));
    m_toggle->setAccessibleName(disabled ? QStringLiteral("啟用所選用戶") : QStringLiteral("停用所選用戶"));
}

void UsersWindow::refreshState()
{
    // Counts changed users plus recorded rights entries; example, two users and three rights give
    // "有 5 項變更尚未保存（粗體）。".
    const int count = m_userChanges.size() + m_rightsChanges.size();
    m_state->setText(count == 0 ? QString() : QStringLiteral("有 %1 項變更尚未保存（粗體）。").arg(count));
    m_save->setEnabled(count > 0);
    m_discard->setEnabled(count > 0);
}

bool UsersWindow::hasChanges() const
{
    return !m_userChanges.isEmpty() || !m_rightsChanges.isEmpty();
}

// Returns true when nothing is pending, which lets closeEvent close at once. User and rights
// changes go to the database in one save call. On a non-connection error the message is shown,
// false is returned and the pending changes stay for another try; on success reload clears them.
bool UsersWindow::save()
{
    if (!hasChanges())
        return true;
    QList<RightsChange> rights;
    // Each m_rightsChanges key is a pair; its two parts and the stored value become one
    // RightsChange.
    for (auto it = m_rightsChanges.cbegin(); it != m_rightsChanges.cend(); ++it)
        rights.append(RightsChange{it.key().first, it.key().second, it.value()});
    try {
        AccessChanges(m_connection).save(m_userChanges.values(), rights);
    } catch (const DbError &error) {
        if (error.kind() == DbError::Kind::Connection)
            throw;
        tell(error);
        return false;
    }
    reload();
    MessageBox::show(this, QStringLiteral("已保存。其他使用者下次登入或點選選單時，會依新的權限使用。"));
    return true;
}

// A new user is written at once rather than recorded as pending. After success the lists are
// refilled, groups too since a member count changes, and the new login is selected.
void UsersWindow::addUser()
{
    QStringList groupIds;
    for (const AdminGroup &g : std::as_const(m_groups))
        groupIds << g.id;
    AccountDialog dialog(AccountDialog::Kind::NewUser, this, groupIds);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!attempt([&] { UserAdmin(m_connection).addUser(dialog.login(), dialog.name(), dialog.group(), dialog.password()); }))
        return;
    readStored();
    fillUsers();
    fillGroups();
    selectUser(dialog.login());
}

// Works only on a stored user and writes at once; only the user list is refilled, as group counts
// do not change.
void UsersWindow::resetPassword()
{
    const QString login = selectedLogin();
    if (!storedUser(login))
        return;
    AccountDialog dialog(AccountDialog::Kind::ResetPassword, this, {}, login);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!attempt([&] { UserAdmin(m_connection).resetPassword(login, dialog.password()); }))
        return;
    readStored();
    fillUsers();
    MessageBox::show(this, QStringLiteral("已重設「%1」的密碼；他下次登入時必須改用自己的密碼。").arg(login));
}

// The user list is refilled as well, so every group combo box offers the new group.
void UsersWindow::addGroup()
{
    AccountDialog dialog(AccountDialog::Kind::NewGroup, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!attempt([&] { UserAdmin(m_connection).addGroup(dialog.group(), dialog.name()); }))
        return;
    readStored();
    fillUsers();
    fillGroups();
    selectGroup(dialog.group());
}

// When no row carries the group, the current row is left as it was.
void UsersWindow::selectGroup(const QString &group)
{
    for (int i = 0; i < m_groupList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_groupList->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() == group) {
            m_groupList->setCurrentItem(item);
            return;
        }
    }
}

// When no row carries the login, the current row is left as it was.
void UsersWindow::selectUser(const QString &login)
{
    for (int i = 0; i < m_userList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_userList->topLevelItem(i);
        if (item->data(LoginColumn, Qt::UserRole).toString() == login) {
            m_userList->setCurrentItem(item);
            return;
        }
    }
}

QString UsersWindow::selectedLogin() const
{
    const QTreeWidgetItem *item = m_userList->currentItem();
    return item ? item->data(LoginColumn, Qt::UserRole).toString() : QString();
}

QString UsersWindow::selectedGroup() const
{
    const QTreeWidgetItem *item = m_groupList->currentItem();
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

// Shows the error's message as a warning, with the server's message as detail.
void UsersWindow::tell(const DbError &error)
{
    MessageBox::Request request;
    request.text = error.message();
    request.detail = error.serverMessage();
    request.icon = MessageBox::Icon::Warning;
    MessageBox::ask(this, request);
}

// Bold marks a row with pending changes; every column of the item is set alike.
void UsersWindow::markChanged(QTreeWidgetItem *item, bool changed)
{
    for (int c = 0; c < item->columnCount(); ++c) {
        QFont font = item->font(c);
        font.setBold(changed);
        item->setFont(c, font);
    }
}

// Runs one immediate write with the same error rule as save: a connection error is rethrown, any
// other DbError is shown and false is returned.
bool UsersWindow::attempt(const std::function<void()> &write)
{
    try {
        write();
    } catch (const DbError &error) {
        if (error.kind() == DbError::Kind::Connection)
            throw;
        tell(error);
        return false;
    }
    return true;
}

// With changes pending, Yes closes only if save succeeds, No closes and drops the changes, and
// Cancel keeps the window open.
void UsersWindow::closeEvent(QCloseEvent *event)
{
    TavrenApplication::guarded([&] {
        if (!hasChanges()) {
            event->accept();
            return;
        }
        MessageBox::Request request;
        request.text = QStringLiteral("「%1」有尚未保存的變更，要保存嗎?").arg(windowTitle());
        request.icon = MessageBox::Icon::Question;
        request.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        request.defaultButton = QMessageBox::Yes;
        const auto answer = MessageBox::ask(this, request);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !save())) {
            event->ignore();
            return;
        }
        event->accept();
    });
}
