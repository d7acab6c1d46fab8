#pragma once

#include <QPoint>

class DBGrid;
class QMenu;
class QWidget;

/// The right-click menu every grid has: search, copy, paste, export to CSV and
/// to Excel, import where the grid's form allows it, and back to the default
/// column widths.
///
/// The menu belongs to the grid itself; the pop-up menus a form puts on its
/// own panels (the layout designer's, for instance) stay theirs.
class GridMenu
{
public:
    /// Builds the menu for \a grid, parented to \a parent; paste is enabled
    /// only where the grid allows it.
    static QMenu *create(DBGrid *grid, QWidget *parent);
    /// Shows the menu at \a globalPos and runs the command chosen.
    static void popup(DBGrid *grid, const QPoint &globalPos);
};
