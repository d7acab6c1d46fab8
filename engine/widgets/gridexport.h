#pragma once

#include <QString>
#include <QVector>
#include <functional>

class Dataset;
class DBGrid;

/// Writes the rows a dataset shows (after its filter, quick search and sort)
/// to a CSV or XLSX file, one column per column of the grid.
///
/// CSV is UTF-8 with a byte-order mark, so spreadsheet programs read Chinese
/// correctly, cells apart by commas, lines ended by CR LF; a text cell that a
/// spreadsheet would run as a formula (starting with =, +, -, @, a tab or a
/// carriage return) gets an apostrophe in front. XLSX goes through
/// libxlsxwriter with typed cells: numbers and money as numbers (money keeps
/// its decimals in the cell format), dates and date-times as dates, check boxes
/// as TRUE/FALSE, text always as text; a number with more than the fifteen
/// significant digits a spreadsheet keeps is written as text holding it
/// exactly. The column titles and widths are the grid's.
///
/// The file is written through GridExportFile: under a temporary name beside
/// the target, renamed only when complete, so a cancelled or failed export
/// leaves no half file and an existing file of the same name stays as it was;
/// a read-only target is refused.
class GridExport
{
public:
    enum class Format { Csv, Xlsx };

    struct Column
    {
        int field;
        QString title;
        double width; ///< in characters of the grid's font
    };

    /// Rows written so far and in all; returning false cancels the export.
    using Progress = std::function<bool(int done, int total)>;

    GridExport(const Dataset *dataset, QVector<Column> columns);
    /// The columns \a grid shows, in its order, with its titles and widths.
    static QVector<Column> columnsOf(const DBGrid *grid);
    /// "csv" or "xlsx".
    static QString suffix(Format format);

    /// Writes the file; false when cancelled (errorString() empty) or failed.
    bool write(Format format, const QString &path, const Progress &progress = Progress());
    /// Why the last write() failed, in the user's words.
    QString errorString() const { return m_error; }
    bool wasCancelled() const { return m_cancelled; }

private:
    bool writeCsv(const QString &path, const Progress &progress);
    bool writeXlsx(const QString &path, const Progress &progress);
    /// Calls \a progress every few hundred rows; false when the user cancelled.
    bool report(const Progress &progress, int done);

    const Dataset *m_dataset;
    QVector<Column> m_columns;
    QString m_error;
    bool m_cancelled = false;
};
