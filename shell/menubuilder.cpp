/*
 * Builds the menu in two phases: readTree fills the m_children cache with one query per tree
 * level, then build() or createsubmenu() walks that cache depth first, creating items, skipping
 * bad or repeated names and queuing leaves and sub-menus. applyRights() then asks the rights of
 * every queued leaf in one call and greys menus from the bottom up. readTree must run before
 * buildBelow, and applyRights after it. applyRights empties the queues, so each later
 * createsubmenu() handles only its own new items.
 */
#include "shell/menubuilder.h"

#include "catalog/catalogerror.h"
#include "catalog/catalogrules.h"
#include "catalog/rightscatalog.h"
#include "framework/pub_base.h"
#include "window/guard.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

MenuBuilder::MenuBuilder(QWidget *owner, Connection &connection, const QString &login)
    : m_owner(owner), m_connection(connection), m_login(login)
{
}

void MenuBuilder::setLeafClick(std::function<void(QAction *)> click)
{
    m_leafClick = std::move(click);
}

void MenuBuilder::setWindowMenu(std::function<void(QAction *, bool)> make)
{
    m_windowMenu = std::move(make);
}

void MenuBuilder::reserveNames(const QStringList &names)
{
    // Stored lower-case so that acceptName() compares names without regard to case.
    for (const QString &name : names)
        m_takenNames << name.toLower();
}

void MenuBuilder::readTree(const QString &root)
{
    // Level by level, each level's children asked together: the menu costs a
    // round trip per level, not per entry. Every entry's rows are read once by
    // its exact name, which also ends a loop in the catalog's tree.
    QStringList level{root};
    // Example: root "main" with children A and B. The first round asks ["main"]; the second asks
    // [A, B] in one call; it ends when a round yields no new names.
    while (!level.isEmpty()) {
        QStringList ask;
        for (const QString &name : std::as_const(level)) {
            // A name already in m_children is never asked again, so a repeated parent, or a cycle
            // in the catalog, costs no query and cannot loop forever.
            if (!m_children.contains(name) && !ask.contains(name))
                ask << name;
        }
        if (ask.isEmpty())
            break;
        // rows.value(i) gives an empty list when fewer lists come back than were asked, so such a
        // parent is read as having no children.
        const QList<QList<MenuEntry>> rows = MenuCatalog(m_connection).childrenOfEach(ask);
        QStringList next;
        for (int i = 0; i < ask.size(); ++i) {
            QList<MenuEntry> children = rows.value(i);
            for (MenuEntry &row : children) {
                row.name = trimtext(row.name);
                row.caption = trimtext(row.caption);
                // Only identifier names are followed downwards. Bad names stay in the stored list
                // so that acceptName() can list them as skipped.
                if (CatalogRules::isIdentifier(row.name))
                    next << row.name;
            }
            // Keyed by the name as asked, which is the trimmed name. buildBelow() looks it up by
            // the item's objectName(), which is that same trimmed name.
            m_children.insert(ask[i], children);
        }
        level = next;
    }
}

void MenuBuilder::build(QMenuBar *bar)
{
    readTree(QStringLiteral("main"));
    QList<QAction *> topLevel;
    // Top-level leaves are not queued for rights, and none of them gets the row's hint as a status
    // tip.
    const QList<MenuEntry> rows = m_children.value(QStringLiteral("main"));
    for (const MenuEntry &row : rows) {
        if (!acceptName(row.name, row.caption))
            continue;
        m_rows.insert(row.name, row);
        QAction *item = newItem(row.name, row.caption);
        // The sub-tree is built before the window-menu callback runs, so the callback knows
        // whether the entry is a leaf and finds any menu already set.
        const bool leaf = buildBelow(item);
        // Only the entry spelled exactly "Help" lists the open child windows,
        // with or without entries of its own.
        if (row.name == QLatin1String("Help") && m_windowMenu)
            m_windowMenu(item, leaf);
        if (leaf)
            connectLeaf(item);
        bar->addAction(item);
        topLevel << item;
    }
    // One applyRights() for the whole tree: a single rights query however many leaves were built.
    applyRights();
    // Top-level entries are never greyed, whatever their sub-entries say.
    for (QAction *item : std::as_const(topLevel))
        item->setEnabled(true);
}

bool MenuBuilder::createsubmenu(QAction *item)
{
    // The cache makes this cheap when the rows below \a item were read while building the tree.
    readTree(item->objectName());
    const bool leaf = buildBelow(item);
    applyRights();
    return leaf;
}

bool MenuBuilder::buildBelow(QAction *item)
{
    const QList<MenuEntry> rows = m_children.value(item->objectName());
    // No child rows (or a parent never read) means a leaf: no menu is made.
    if (rows.isEmpty())
        return true;

    // The menu is owned by the frame, like the items.
    auto *menu = new QMenu(m_owner);
    menu->setTitle(item->text());
    item->setMenu(menu);
    for (const MenuEntry &row : rows) {
        if (!acceptName(row.name, row.caption))
            continue;
        m_rows.insert(row.name, row);
        QAction *child = newItem(row.name, row.caption);
        menu->addAction(child);
        // Leafness comes from the recursion; only leaves get the hint, wait for rights and get the
        // click.
        if (buildBelow(child)) {
            child->setStatusTip(row.hint);
            m_awaitingRights << child;
            connectLeaf(child);
        }
    }
    // After its sub-menus: greying is decided from the bottom up.
    m_builtMenus << item;
    return false;
}

void MenuBuilder::applyRights()
{
    QStringList names;
    for (const QAction *leaf : std::as_const(m_awaitingRights))
        names << leaf->objectName();
    // Defaults to false: a leaf whose answer is missing, or any leaf once the rights table has
    // failed, stays greyed.
    QVector<bool> allowed(names.size(), false);
    // Once m_rightsFault is set, later calls ask no more queries.
    if (!m_rightsFault && !names.isEmpty())
        allowed = RightsCatalog(m_connection).mayUseEach(m_login, names, &m_rightsFault);
    for (int i = 0; i < m_awaitingRights.size(); ++i)
        m_awaitingRights[i]->setEnabled(allowed.value(i));
    // A sub-menu with nothing usable in it is greyed; this carries upwards.
    for (QAction *item : std::as_const(m_builtMenus)) {
        bool anyEnabled = false;
        // A menu whose children were all skipped has no actions and is greyed. This loop only ever
        // disables items.
        const QList<QAction *> children = item->menu()->actions();
        for (const QAction *a : children)
            anyEnabled = anyEnabled || a->isEnabled();
        if (!anyEnabled)
            item->setEnabled(false);
    }
    m_awaitingRights.clear();
    m_builtMenus.clear();
}

bool MenuBuilder::hasrights(Connection &connection, const QString &login, const QString &menuName)
{
    return RightsCatalog(connection).mayUse(login, menuName);
}

bool MenuBuilder::acceptName(const QString &name, const QString &caption)
{
    const QString key = name.toLower();
    // A skipped name keeps its whole sub-tree out, because the callers build nothing below a
    // rejected entry.
    if (!CatalogRules::isIdentifier(name) || m_takenNames.contains(key)) {
        m_skipped << QStringLiteral("%1（%2）").arg(name, caption);
        return false;
    }
    m_takenNames << key;
    return true;
}

QAction *MenuBuilder::newItem(const QString &name, const QString &caption)
{
    auto *item = new QAction(menuText(caption), m_owner);
    item->setObjectName(name);
    return item;
}

void MenuBuilder::connectLeaf(QAction *item)
{
    if (!m_leafClick)
        return;
    // A copy of the callback is captured, so a later setLeafClick() leaves already connected items
    // alone. With no callback set, leaves stay unconnected. The connection ends with m_owner.
    QObject::connect(item, &QAction::triggered, m_owner, guard([click = m_leafClick, item] { click(item); }));
}

std::optional<MenuEntry> MenuBuilder::builtEntry(const QString &menuName) const
{
    // Only accepted entries are in m_rows, so a skipped name yields nullopt.
    const auto row = m_rows.constFind(menuName);
    if (row == m_rows.constEnd())
        return std::nullopt;
    return *row;
}

QString MenuBuilder::menuText(const QString &caption)
{
    QString text = caption;
    // Example: "A&B" becomes "A&&B", which the menu shows as "A&B" with no accelerator.
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    return text;
}
