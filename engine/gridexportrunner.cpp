/*
 * Wraps GridExport with the user-facing steps of an export: choosing a path, showing progress and
 * reporting failure. run() gets a path from choosePath(), which uses the test hook when set and a
 * save dialog otherwise, then hands it to exportTo(), which drives the exporter through a progress
 * callback.
 */
#include "gridexportrunner.h"

#include "dataset.h"
#include "datasetmodel.h"
#include "dbgrid.h"
#include "messagebox.h"

#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>
#include <QStandardPaths>

namespace {

// Process-wide hook set by setPathChooser(); while empty, the save dialog is shown.
GridExportRunner::PathChooser s_chooser;

QString choosePath(DBGrid *grid, GridExport::Format format)
{
    if (s_chooser)
        return s_chooser(format);
    const QString filter = format == GridExport::Format::Csv ? QStringLiteral("CSV 檔案 (*.csv)")
                                                             : QStringLiteral("Excel 活頁簿 (*.xlsx)");
    // The proposed file name is the window title, or a fixed name when the title is empty.
    QString name = grid->window()->windowTitle();
    if (name.isEmpty())
        name = QStringLiteral("匯出");
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(name + QLatin1Char('.') + GridExport::suffix(format));
    QString path = QFileDialog::getSaveFileName(grid, QStringLiteral("匯出"), start, filter);
    // A name already ending in the format's suffix, in any case, is kept; any other name gets the
    // suffix appended.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('.') + GridExport::suffix(format), Qt::CaseInsensitive))
        path += QLatin1Char('.') + GridExport::suffix(format);
    return path;
}

} // namespace

void GridExportRunner::setPathChooser(PathChooser chooser)
{
    s_chooser = std::move(chooser);
}

bool GridExportRunner::run(DBGrid *grid, GridExport::Format format)
{
    const QString path = choosePath(grid, format);
    // An empty path means the user cancelled, and nothing is exported.
    return !path.isEmpty() && exportTo(grid, format, path);
}

bool GridExportRunner::exportTo(DBGrid *grid, GridExport::Format format, const QString &path)
{
    GridExport exporter(grid->datasetModel()->dataset(), GridExport::columnsOf(grid));
    // Shown only when the export takes a while; Cancel stops it between rows.
    QProgressDialog progress(QStringLiteral("正在匯出資料…"), QStringLiteral("取消"), 0, 100, grid);
    progress.setWindowTitle(QStringLiteral("匯出"));
    progress.setAccessibleName(QStringLiteral("匯出進度"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // With auto reset and close off, reaching the maximum mid-export neither resets nor hides the
    // dialog before close().
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    const bool written = exporter.write(format, path, [&progress](int done, int total) {
        // qMax keeps the range at least 0 to 1, so a total of zero rows still has a range.
        progress.setMaximum(qMax(1, total));
        progress.setValue(done); // lets the dialog's Cancel be clicked
        // Returning false asks the exporter to stop.
        return !progress.wasCanceled();
    });
    progress.close();
    // A cancelled export returns false but shows no message.
    if (!written && !exporter.wasCancelled()) {
        MessageBox::Request request;
        request.text = QStringLiteral("匯出失敗，沒有產生檔案。");
        request.detail = exporter.errorString();
        request.icon = MessageBox::Icon::Warning;
        MessageBox::ask(grid, request);
    }
    return written;
}
