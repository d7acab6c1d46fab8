/*
 * Drives a grid export from the user's side. run() gets a path from choosePath(), which uses the
 * test hook s_chooser when one is set and otherwise shows a save dialog starting in the Documents
 * folder on suggestedName(); a non-empty path goes on to exportTo(). exportTo() builds a
 * GridExport over the grid's dataset and columns and writes it under a progress dialog that can
 * cancel. It then warns about any failure that was not a cancel, or names the written file in
 * status panel 4.
 */
#include "widgets/gridexportrunner.h"

#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "widgets/dbgrid.h"
#include "window/mainframe.h"
#include "window/messagebox.h"
#include "window/slowworkprogress.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QStandardPaths>

namespace {

// Empty until setPathChooser() stores a function; while one is set, its answer is the path and no
// dialog is shown.
GridExportRunner::PathChooser s_chooser;

QString choosePath(DBGrid *grid, GridExport::Format format)
{
    if (s_chooser)
        return s_chooser(format);
    const QString filter = format == GridExport::Format::Csv ? QStringLiteral("CSV 檔案 (*.csv)")
                                                             : QStringLiteral("Excel 活頁簿 (*.xlsx)");
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(GridExportRunner::suggestedName(grid, format, QDate::currentDate()));
    QString path = QFileDialog::getSaveFileName(grid, QStringLiteral("匯出"), start, filter);
    // A name typed without the format's suffix gets it, compared without case, so "report" gains
    // it and "Report.CSV" stays; an empty path (dialog cancelled) stays empty.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('.') + GridExport::suffix(format), Qt::CaseInsensitive))
        path += QLatin1Char('.') + GridExport::suffix(format);
    return path;
}

/// The caption of the form \a widget sits on: the widget an MDI sub-window
/// holds, else the top-level window (a dialog such as the record picker).
QString formCaption(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        // The parent is tested first, so the widget held inside a sub-window gives the caption,
        // not the sub-window frame.
        if (qobject_cast<const QMdiSubWindow *>(w->parentWidget()))
            return w->windowTitle();
        if (w->isWindow())
            return w->windowTitle();
    }
    return QString();
}

} // namespace

QString GridExportRunner::suggestedName(const QWidget *grid, GridExport::Format format, const QDate &day)
{
    QString caption = formCaption(grid).trimmed();
    // Characters no file system of the users' machines takes in a name,
    // and control characters a catalog caption might hold.
    for (QChar &c : caption) {
        // Each bad character is replaced one for one, so "A/B: 1" becomes "A_B_ 1"; the trim above
        // keeps blanks at the ends out of the name.
        if (c.category() == QChar::Other_Control || QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'_';
    }
    // A caption that is empty after trimming falls back to the default word.
    if (caption.isEmpty())
        caption = QStringLiteral("匯出");
    // The day is written as eight digits, year then month then day, between the caption and
    // GridExport::suffix().
    return caption + u'-' + day.toString(QStringLiteral("yyyyMMdd")) + u'.' + GridExport::suffix(format);
}

QString GridExportRunner::writtenMessage(int rows, const QString &path)
{
    return QStringLiteral("已匯出 %1 條記錄到 %2").arg(rows).arg(QDir::toNativeSeparators(path));
}

void GridExportRunner::setPathChooser(PathChooser chooser)
{
    s_chooser = std::move(chooser);
}

bool GridExportRunner::run(DBGrid *grid, GridExport::Format format)
{
    const QString path = choosePath(grid, format);
    // An empty path means the user cancelled: nothing is exported and the result is false.
    return !path.isEmpty() && exportTo(grid, format, path);
}

bool GridExportRunner::exportTo(DBGrid *grid, GridExport::Format format, const QString &path)
{
    GridExport exporter(grid->datasetModel()->dataset(), GridExport::columnsOf(grid));
    // The inner block ends the progress object's life before any message box or status text
    // appears.
    bool written;
    {
        // Shown only when the export takes a while; 取消 stops it between rows.
        SlowWorkProgress progress(grid, QStringLiteral("正在匯出資料…"), QStringLiteral("匯出"), QStringLiteral("匯出進度"),
                                  500);
        // step()'s answer goes back to the exporter for each row, which is how 取消 reaches it.
        written = exporter.write(format, path, [&progress](int done, int total) { return progress.step(done, total); });
    }
    // A cancel also returns false but is not reported as a failure.
    if (!written && !exporter.wasCancelled()) {
        MessageBox::Request request;
        request.text = QStringLiteral("匯出失敗，沒有產生檔案。");
        request.detail = exporter.errorString();
        request.icon = MessageBox::Icon::Warning;
        MessageBox::ask(grid, request);
    }
    // The row count comes from the grid's model, 0 when it has none; nothing goes to the status
    // bar without a main frame.
    if (written && mainFrame())
        mainFrame()->setStatusPanelText(4, writtenMessage(grid->model() ? grid->model()->rowCount() : 0, path));
    return written;
}
