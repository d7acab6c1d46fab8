#pragma once

#include "gridexport.h"

#include <functional>

class DBGrid;
class QWidget;

/// Exports a grid's rows the way the user asks for it: a file chooser, a
/// progress dialog with Cancel while a long export runs, and a message when
/// the export fails.
class GridExportRunner
{
public:
    /// Asks the user where to save (\a format's kind of file) and exports
    /// \a grid's rows there; true when a file was written.
    static bool run(DBGrid *grid, GridExport::Format format);
    /// Exports \a grid's rows to \a path with the progress dialog; a failure
    /// is shown to the user. True when the file was written.
    static bool exportTo(DBGrid *grid, GridExport::Format format, const QString &path);

    /// Tests: \a chooser answers the file chooser (an empty path cancels); an
    /// empty function shows the real one again.
    using PathChooser = std::function<QString(GridExport::Format format)>;
    static void setPathChooser(PathChooser chooser);
};
