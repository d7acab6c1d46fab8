#pragma once

#include <QString>

class DBGrid;

/// Remembers a grid's column widths and order on this machine, per user, form
/// and grid, in LocalSettings::gridSettingsPath() (never in the catalog).
///
/// Columns are remembered by field name, so a column added to the table later
/// keeps its default width and a column dropped is simply skipped. The key is
/// the grid's settingsKey() (the form and the grid) under the logged-in user.
class GridSettings
{
public:
    /// Stores the widths and visual order of \a grid's columns.
    static void save(const DBGrid *grid);
    /// Gives \a grid's columns the remembered widths and order; false when
    /// nothing is remembered for it.
    static bool restore(DBGrid *grid);
    /// Forgets what is remembered for \a grid.
    static void forget(const DBGrid *grid);

private:
    static QString group(const DBGrid *grid);
};
