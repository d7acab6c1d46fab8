#pragma once

#include "widgets/gridexport.h"

#include <QString>
#include <functional>

class DBGrid;
class QDate;
class QWidget;

/// Exports a grid's rows the way the user asks for it: a file chooser that
/// suggests the form's caption and the day, a progress dialog with Cancel
/// while a long export runs, where the file went in the status bar, and a
/// message when the export fails.
class GridExportRunner
{
public:
    /// Asks the user where to save (\a format's kind of file) and exports
    /// \a grid's rows there; true when a file was written.
    static bool run(DBGrid *grid, GridExport::Format format);
    /// Exports \a grid's rows to \a path with the progress dialog; a failure
    /// is shown to the user, a written file named in the status bar's last
    /// panel. True when the file was written.
    static bool exportTo(DBGrid *grid, GridExport::Format format, const QString &path);

    /// The file name the chooser suggests for \a grid's rows on \a day: the
    /// caption of the form the grid sits on and the date, "客戶資料-20261213.xlsx",
    /// with characters a file name cannot hold replaced by "_".
    static QString suggestedName(const QWidget *grid, GridExport::Format format, const QDate &day);

    /// The status bar's text after \a rows rows were written to \a path.
    static QString writtenMessage(int rows, const QString &path);

    /// Tests: \a chooser answers the file chooser (an empty path cancels); an
    /// empty function shows the real one again.
    using PathChooser = std::function<QString(GridExport::Format format)>;
    static void setPathChooser(PathChooser chooser);
};
