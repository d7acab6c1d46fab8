// UsersWindow: the grid of one group's rights on the menu's entries, and
// the changes to it held until 保存.

#include "shell/userswindow.h"

#include <QLabel>
#include <QTextDocument>
#include <QTreeWidget>
#include <algorithm>

// Reads a group's rows through RightsAdmin::show on its first request and keeps them in
// m_storedRights keyed by menu name, so later calls for the same group answer without reading
// again. A later row with the same menuName replaces an earlier one in byEntry.
const QHash<QString, EntryRights> &UsersWindow::storedRights(const QString &group)
{
    auto it = m_storedRights.find(group);
    if (it == m_storedRights.end()) {
        QHash<QString, EntryRights> byEntry;
        for (const EntryRights &e : RightsAdmin(m_connection).show(group))
            byEntry.insert(e.menuName, e);
        it = m_storedRights.insert(group, byEntry);
    }
    return *it;
}

// A held change wins over the stored row. A missing stored row (a default EntryRights with an
// empty menuName) and a row counted more than once both give all six false. For example, rows = 2
// with every right set is shown as six unchecked boxes.
std::array<bool, 6> UsersWindow::shownRights(const QString &group, const QString &menuName)
{
    const auto held = m_rightsChanges.constFind({group, menuName});
    if (held != m_rightsChanges.constEnd())
        return *held;
    const EntryRights stored = storedRights(group).value(menuName);
    // Several rows give a form no rights at all: shown as the forms see them.
    if (stored.menuName.isEmpty() || stored.rows > 1)
        return {};
    return stored.rights;
}

void UsersWindow::fillRights()
{
    // The grid is not rebuilt while it is being filled or while rightToggled marks an item, so an
    // itemChanged raised by that work cannot clear the tree under it.
    if (m_filling)
        return;
    const QString group = selectedGroup();
    m_filling = true;
    m_rights->clear();
    m_rightsTitle->setText(group.isEmpty() ? QStringLiteral("請先在「群組」中選一個群組。")
                                           : QStringLiteral("群組「%1」的權限：勾選後按「保存」。").arg(group));
    if (!group.isEmpty()) {
        const QHash<QString, EntryRights> &stored = storedRights(group);
        QHash<QString, QTreeWidgetItem *> items;
        // m_menu must list each parent before its children. Otherwise items.value gives null and
        // the child is placed at the top level.
        for (const MenuNode &node : std::as_const(m_menu)) {
            QTreeWidgetItem *parent = items.value(node.parent);
            auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_rights);
            items.insert(node.name, item);
            QString caption = node.caption.isEmpty() ? node.name : node.caption;
            item->setData(0, Qt::UserRole, node.name);
            item->setToolTip(0, Qt::convertFromPlainText(node.name));
            // Only the entries that open something carry rights; the menu
            // bar's titles and sub-menus are enabled by their entries.
            if (node.topLevel || !node.leaf) {
                item->setText(0, caption);
                continue;
            }
            // The duplicated entry is flagged in dark red and its row count is added to the
            // caption. Its boxes still come from shownRights, which shows them empty.
            const EntryRights row = stored.value(node.name);
            if (row.rows > 1) {
                item->setForeground(0, Qt::darkRed);
                item->setToolTip(0, Qt::convertFromPlainText(
                                        QStringLiteral("這個群組在「%1」上有 %2 筆權限資料，表單因此沒有任何權限；"
                                                       "保存後只留一筆。")
                                            .arg(node.name)
                                            .arg(row.rows)));
                caption += QStringLiteral("（%1 筆重複）").arg(row.rows);
            }
            item->setText(0, caption);
            const std::array<bool, 6> rights = shownRights(group, node.name);
            // Columns 1 to 6 are the six rights in RightsAdmin::rightNames order. Column 0 holds
            // the caption, and its UserRole data holds the menu name that rightToggled reads back.
            for (int r = 0; r < 6; ++r) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(r + 1, rights[std::size_t(r)] ? Qt::Checked : Qt::Unchecked);
                item->setData(r + 1, Qt::AccessibleTextRole,
                              QStringLiteral("%1：%2").arg(caption, RightsAdmin::rightNames().at(r)));
            }
            markChanged(item, m_rightsChanges.contains({group, node.name}));
        }
        m_rights->expandAll();
    }
    m_filling = false;
}

void UsersWindow::rightToggled(QTreeWidgetItem *item, int column)
{
    // Column 0 is the caption. Changes made by fillRights or by markChanged arrive with m_filling
    // set and are ignored.
    if (m_filling || column < 1 || column > 6)
        return;
    const QString group = selectedGroup();
    const QString menuName = item->data(0, Qt::UserRole).toString();
    std::array<bool, 6> rights{};
    for (int r = 0; r < 6; ++r)
        rights[std::size_t(r)] = item->checkState(r + 1) == Qt::Checked;
    const EntryRights stored = storedRights(group).value(menuName);
    // With a stored row, the boxes match only when there is exactly one row with equal rights, so
    // an entry with several rows stays a held change even when unchanged. Saving it then writes a
    // single row. Without a stored row, the boxes match only when all are unchecked.
    const bool same = !stored.menuName.isEmpty() ? (stored.rows == 1 && stored.rights == rights)
                                                 : std::none_of(rights.begin(), rights.end(), [](bool b) { return b; });
    if (same)
        m_rightsChanges.remove({group, menuName});
    else
        m_rightsChanges.insert({group, menuName}, rights);
    // markChanged changes the item's font, which raises itemChanged again; m_filling keeps that
    // from coming back here.
    m_filling = true;
    markChanged(item, !same);
    m_filling = false;
    refreshState();
}

