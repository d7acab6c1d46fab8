#pragma once

#include "catalog/menucatalog.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class Connection;
class QAction;
class QMenuBar;
class QWidget;

/// Builds the frame's menu tree from sys_menuitem for the logged-in user.
///
/// Every entry becomes a QAction owned by the frame and named after the entry,
/// so the frame finds an item by its entry's name; an entry with child rows
/// gets a menu holding them. The rules the user sees: a leaf below the top
/// level is enabled only by his group's rights on it, a sub-menu whose items
/// are all greyed is greyed too (which carries upwards), and a top-level
/// entry is always enabled.
///
/// Over a network the menu's cost is its round trips, so the tree is read
/// level by level, the children of a whole level asked together, and the
/// rights of every leaf are asked together once the tree is built: a few
/// round trips however wide the menu. The items are then built depth first in
/// tag order as before, so which entries are kept, skipped or greyed does not
/// depend on the order of reading. All reading goes through MenuCatalog and
/// RightsCatalog, so the statements are decided there, not in the frame.
///
/// An entry name that is no identifier, or that repeats (without regard to
/// case) an item or one of the frame's own components, is left out with its
/// sub-tree and listed in skippedEntries(). When the rights table cannot be
/// read, every leaf from then on is greyed and the failure is kept in
/// rightsFault() for the frame to tell once.
class MenuBuilder
{
public:
    /// Items are \a owner's children; rows are read on \a connection, rights
    /// asked for \a login. \a owner and \a connection must outlive the builder.
    MenuBuilder(QWidget *owner, Connection &connection, const QString &login);

    /// \a click runs when a leaf entry is chosen (in the error boundary).
    void setLeafClick(std::function<void(QAction *)> click);
    /// \a make turns the top-level entry spelled exactly "Help" into the list
    /// of open child windows; \a leaf: the entry has no child rows.
    void setWindowMenu(std::function<void(QAction *item, bool leaf)> make);
    /// Names the owner's own components take, which no entry may take too.
    void reserveNames(const QStringList &names);

    /// Builds the top-level entries into \a bar, each with its tree. Throws
    /// CatalogError when sys_menuitem cannot be read; nothing is built then.
    void build(QMenuBar *bar);
    /// Creates the entries below \a item, recursively. Returns true when
    /// \a item has no child rows (it is a leaf).
    bool createsubmenu(QAction *item);
    /// True when \a login's group has an add, edit, delete or browse right on entry \a menuName.
    static bool hasrights(Connection &connection, const QString &login, const QString &menuName);

    /// Entries left out because of a bad or repeated name, as "name（caption）".
    QStringList skippedEntries() const { return m_skipped; }
    /// The rights table's failure while building, or null.
    std::exception_ptr rightsFault() const { return m_rightsFault; }
    /// The row the item \a menuName was built from (names and captions trimmed).
    std::optional<MenuEntry> builtEntry(const QString &menuName) const;

    /// \a caption as an item's text: "&" is no accelerator marker in the menu.
    static QString menuText(const QString &caption);

private:
    /// Reads the entries below \a root into m_children, names and captions trimmed.
    void readTree(const QString &root);
    /// Builds the items below \a item from m_children; true when it has none.
    /// Leaves wait in m_awaitingRights for applyRights().
    bool buildBelow(QAction *item);
    /// Enables each waiting leaf by its group's rights (asked together) and
    /// greys each sub-menu built with nothing usable in it.
    void applyRights();
    /// A catalog entry name that can name a menu item: an identifier not yet taken.
    bool acceptName(const QString &name, const QString &caption);
    QAction *newItem(const QString &name, const QString &caption);
    void connectLeaf(QAction *item);

    QWidget *m_owner;
    Connection &m_connection;
    QString m_login;
    std::function<void(QAction *)> m_leafClick;
    std::function<void(QAction *, bool)> m_windowMenu;
    QStringList m_takenNames;  ///< lower-case names of entries and the owner's components
    /// The rows the menu was built from, by entry name.
    QHash<QString, MenuEntry> m_rows;
    QStringList m_skipped;
    std::exception_ptr m_rightsFault;
    QHash<QString, QList<MenuEntry>> m_children; ///< rows read, by the exact parent name
    QList<QAction *> m_awaitingRights;          ///< leaves built, in depth-first order
    QList<QAction *> m_builtMenus;              ///< items given a sub-menu, children first
};
