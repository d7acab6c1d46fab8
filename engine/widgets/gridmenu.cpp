/*
 * Builds a grid's right-click menu from named actions, each running a lambda on the grid through
 * guard(). Every action is enabled from the state of the grid's dataset at the moment the menu is
 * built. popup() builds a new menu for each right click, parented to the grid and deleted once
 * closed, so no enabled state outlives the click it was computed for.
 */
#include "widgets/gridmenu.h"

#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "widgets/dbgrid.h"
#include "widgets/gridclipboard.h"
#include "widgets/gridexportrunner.h"
#include "window/guard.h"

#include <QMenu>

namespace {

// The object name lets a command be found by name; the tips drop '&', so "搜尋(&F)" is named
// "搜尋(F)".
QAction *addCommand(QMenu *menu, const QString &objectName, const QString &text, const QKeySequence &keys,
                    std::function<void()> command)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(objectName);
    // The action's text without the mnemonic is what screen readers name the item.
    action->setToolTip(QString(text).remove(QLatin1Char('&')));
    action->setStatusTip(action->toolTip());
    // Commands passed an empty QKeySequence (export, import, reset) get no shortcut beside them.
    if (!keys.isEmpty())
        action->setShortcut(keys); // shown beside the item; the grid handles the keys itself
    // The menu is the connection's context, so the connection ends when the menu is deleted.
    QObject::connect(action, &QAction::triggered, menu, guard(std::move(command)));
    return action;
}

} // namespace

QMenu *GridMenu::create(DBGrid *grid, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("gridMenu"));
    menu->setAccessibleName(QStringLiteral("表格功能"));
    const Dataset *ds = grid->datasetModel()->dataset();
    // A null, closed or empty dataset disables copy.
    const bool hasRows = ds && ds->isActive() && ds->recordCount() > 0;
    addCommand(menu, QStringLiteral("gridSearch"), QStringLiteral("搜尋(&F)"), QKeySequence::Find,
               [grid] { grid->startQuickSearch(); });
    menu->addSeparator();
    addCommand(menu, QStringLiteral("gridCopy"), QStringLiteral("複製(&C)"), QKeySequence::Copy,
               [grid] { GridClipboard::copy(grid); })
        ->setEnabled(hasRows);
    // Paste needs both the grid's permission and a dataset that can be modified.
    addCommand(menu, QStringLiteral("gridPaste"), QStringLiteral("貼上(&V)"), QKeySequence::Paste,
               [grid] { GridClipboard::pasteClipboard(grid); })
        ->setEnabled(grid->isPasteAllowed() && ds && ds->isActive() && ds->canModify());
    menu->addSeparator();
    // Export needs only an open dataset, so a grid with no rows can still be exported.
    addCommand(menu, QStringLiteral("gridExportCsv"), QStringLiteral("匯出 CSV 檔(&S)…"), QKeySequence(),
               [grid] { GridExportRunner::run(grid, GridExport::Format::Csv); })
        ->setEnabled(ds && ds->isActive());
    addCommand(menu, QStringLiteral("gridExportXlsx"), QStringLiteral("匯出 Excel 檔(&X)…"), QKeySequence(),
               [grid] { GridExportRunner::run(grid, GridExport::Format::Xlsx); })
        ->setEnabled(ds && ds->isActive());
    addCommand(menu, QStringLiteral("gridImport"), QStringLiteral("匯入(&I)…"), QKeySequence(),
               [grid] {
                   // The importer is checked again when the item is chosen, so the action does
                   // nothing if the grid has none by then.
                   if (grid->importer())
                       grid->importer()();
               })
        ->setEnabled(grid->importer() && ds && ds->isActive() && ds->canModify() && !ds->isReadOnly());
    menu->addSeparator();
    addCommand(menu, QStringLiteral("gridResetColumns"), QStringLiteral("還原欄寬(&R)"), QKeySequence(),
               [grid] { grid->resetColumns(); });
    return menu;
}

void GridMenu::popup(DBGrid *grid, const QPoint &globalPos)
{
    // Parented to the grid and freed by WA_DeleteOnClose after closing; popup() shows the menu and
    // returns at once.
    QMenu *menu = create(grid, grid);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}
