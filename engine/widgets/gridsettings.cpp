/*
 * Keeps column layouts in an INI file under a group "<user>/<settingsKey>", one string list per
 * grid whose entries read "fieldName=width" in screen order. save() builds that list from the
 * header, restore() sizes and moves the sections it can match by field name, and forget() drops
 * the whole group. save() and restore() do nothing without an open dataset and a settings key.
 */
#include "widgets/gridsettings.h"

#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "widgets/dbgrid.h"
#include "window/localsettings.h"
#include "window/mainframe.h"

#include <QHeaderView>
#include <QSettings>

namespace {

const QString columnsKey = QStringLiteral("columns");

} // namespace

QString GridSettings::group(const DBGrid *grid)
{
    const QString user = mainFrame() ? mainFrame()->usercode() : QString();
    // QSettings reads "/" as a group separator: keep each part one level.
    auto part = [](QString s) { return s.isEmpty() ? QStringLiteral("-") : s.replace(QLatin1Char('/'), QLatin1Char('_')); };
    return part(user) + QLatin1Char('/') + part(grid->settingsKey());
}

void GridSettings::save(const DBGrid *grid)
{
    const Dataset *ds = grid->datasetModel()->dataset();
    if (!ds || !ds->isActive() || grid->settingsKey().isEmpty())
        return;
    const QHeaderView *header = grid->horizontalHeader();
    QStringList columns;
    // Visual positions are walked so the list is in screen order; hidden columns are left out and
    // keep their place after the remembered ones on restore.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= ds->fieldCount() || header->isSectionHidden(logical))
            continue;
        // An entry looks like "Name=120".
        columns << ds->field(logical).name + QLatin1Char('=') + QString::number(header->sectionSize(logical));
    }
    QSettings settings(LocalSettings::gridSettingsPath(), QSettings::IniFormat);
    settings.setValue(group(grid) + QLatin1Char('/') + columnsKey, columns);
}

bool GridSettings::restore(DBGrid *grid)
{
    const Dataset *ds = grid->datasetModel()->dataset();
    if (!ds || !ds->isActive() || grid->settingsKey().isEmpty())
        return false;
    QSettings settings(LocalSettings::gridSettingsPath(), QSettings::IniFormat);
    const QStringList columns = settings.value(group(grid) + QLatin1Char('/') + columnsKey).toStringList();
    if (columns.isEmpty())
        return false;
    QHeaderView *header = grid->horizontalHeader();
    int visual = 0;
    for (const QString &entry : columns) {
        // The last '=' splits, so a field name holding '=' still works; eq > 0 rejects an entry
        // without '=' or without a name.
        const int eq = int(entry.lastIndexOf(QLatin1Char('=')));
        const int logical = eq > 0 ? ds->fieldIndex(entry.left(eq)) : -1;
        // A name the dataset no longer has is skipped and takes no position.
        if (logical < 0 || logical >= header->count())
            continue;
        const int width = entry.mid(eq + 1).toInt();
        // A width of 0, or text toInt() cannot read, keeps the current width, but the column is
        // still moved.
        if (width > 0)
            header->resizeSection(logical, width);
        // Remembered columns first, in their order; the others keep theirs after them.
        header->moveSection(header->visualIndex(logical), visual++);
    }
    // True once a list was found, even if none of its entries matched a field.
    return true;
}

void GridSettings::forget(const DBGrid *grid)
{
    QSettings settings(LocalSettings::gridSettingsPath(), QSettings::IniFormat);
    // Removing the group removes every key stored under it for this user and grid.
    settings.remove(group(grid));
}
