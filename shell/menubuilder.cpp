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
    for (const QString &name : names)
        m_takenNames << name.toLower();
}

QList<MenuEntry> MenuBuilder::menuRows(const QString &parentName) const
{
    // The catalog reads the rows completely before any of them is looked at,
    // because building an entry runs further queries on the same connection.
    QList<MenuEntry> rows = MenuCatalog(m_connection).children(parentName);
    for (MenuEntry &row : rows) {
        row.name = trimtext(row.name);
        row.caption = trimtext(row.caption);
    }
    return rows;
}

void MenuBuilder::build(QMenuBar *bar)
{
    const QList<MenuEntry> rows = menuRows(QStringLiteral("main"));
    for (const MenuEntry &row : rows) {
        if (!acceptName(row.name, row.caption))
            continue;
        m_rows.insert(row.name, row);
        QAction *item = newItem(row.name, row.caption);
        const bool leaf = createsubmenu(item);
        // Only the entry spelled exactly "Help" lists the open child windows,
        // with or without entries of its own.
        if (row.name == QLatin1String("Help") && m_windowMenu)
            m_windowMenu(item, leaf);
        if (leaf)
            connectLeaf(item);
        // Top-level entries are never greyed, whatever their sub-entries say.
        item->setEnabled(true);
        bar->addAction(item);
    }
}

bool MenuBuilder::createsubmenu(QAction *item)
{
    const QList<MenuEntry> rows = menuRows(item->objectName());
    if (rows.isEmpty())
        return true;

    auto *menu = new QMenu(m_owner);
    menu->setTitle(item->text());
    item->setMenu(menu);
    for (const MenuEntry &row : rows) {
        if (!acceptName(row.name, row.caption))
            continue;
        m_rows.insert(row.name, row);
        QAction *child = newItem(row.name, row.caption);
        menu->addAction(child);
        if (createsubmenu(child)) {
            child->setStatusTip(row.hint);
            child->setEnabled(entryAllowed(row.name));
            connectLeaf(child);
        }
    }
    // A sub-menu with nothing usable in it is greyed; this carries upwards.
    bool anyEnabled = false;
    const QList<QAction *> children = menu->actions();
    for (const QAction *a : children)
        anyEnabled = anyEnabled || a->isEnabled();
    if (!anyEnabled)
        item->setEnabled(false);
    return false;
}

bool MenuBuilder::hasrights(Connection &connection, const QString &login, const QString &menuName)
{
    return RightsCatalog(connection).mayUse(login, menuName);
}

bool MenuBuilder::entryAllowed(const QString &menuName)
{
    if (m_rightsFault)
        return false;
    try {
        return hasrights(m_connection, m_login, menuName);
    } catch (const CatalogError &) {
        m_rightsFault = std::current_exception();
        return false;
    }
}

bool MenuBuilder::acceptName(const QString &name, const QString &caption)
{
    const QString key = name.toLower();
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
    QObject::connect(item, &QAction::triggered, m_owner, guard([click = m_leafClick, item] { click(item); }));
}

std::optional<MenuEntry> MenuBuilder::builtEntry(const QString &menuName) const
{
    const auto row = m_rows.constFind(menuName);
    if (row == m_rows.constEnd())
        return std::nullopt;
    return *row;
}

QString MenuBuilder::menuText(const QString &caption)
{
    QString text = caption;
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    return text;
}
