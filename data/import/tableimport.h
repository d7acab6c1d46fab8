#pragma once

#include "import/sheet.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class Dataset;

/// A cell or row that cannot be imported: where it is and why.
struct ImportProblem
{
    int line = 0;   ///< the file's row (Sheet::Row::line); 0 when the whole import failed
    int column = 0; ///< the file's column from 1; 0 when the row as a whole is refused
    QString field;  ///< the caption of the field the cell was to fill
    QString message;
};

/// Imports the rows of a Sheet into a table's dataset: all of them, or none.
///
/// Each row goes through the dataset as if typed: a new row (the form's
/// defaults and numbering apply, and the new-row step a form gives, such as
/// its stamp), each mapped cell set as the field's value (the edit buffer's
/// conversion and FieldLimit: types, dates, lengths, decimals), then posted
/// (required fields); an empty cell sets nothing, so the row keeps its
/// default. The dataset holds the posted rows (setHoldWrites) while
/// every row is checked; one refused cell does not stop the check, so the user
/// gets every problem of the file at once, by line and column. When any row is
/// refused the held rows are dropped and nothing reaches the database.
/// Otherwise every row is written in one write transaction by the dataset's
/// writer (together, in one round trip, where the server takes statements
/// together); a refusal by the server rolls the whole import back and drops
/// the rows again. On success the dataset shows the new rows.
class TableImport
{
public:
    explicit TableImport(Dataset &dataset);

    /// The fields a file column may fill: written back and not filled by the server.
    QVector<int> targetFields() const;
    /// For each of \a headers the field it names, by its caption (the label
    /// the grid shows) or its name, case and surrounding blanks aside; -1 for
    /// none. A field is given to the first column naming it.
    QVector<int> matchColumns(const QStringList &headers) const;
    /// Without a header row: the file's columns fill the target fields in order.
    QVector<int> positionalColumns(int columns) const;
    /// The cells of \a sheet's first row as header texts.
    static QStringList headers(const Sheet &sheet);

    /// Runs on each new row before its cells are set (a form's stamp).
    void setNewRowStep(std::function<void()> step) { m_newRow = std::move(step); }

    /// Rows checked so far and in all; returning false cancels the import (nothing is stored).
    using Progress = std::function<bool(int done, int total)>;

    struct Result
    {
        int stored = 0;
        QVector<ImportProblem> problems; ///< at most maxListed
        int unlisted = 0;                ///< problems beyond those listed
        bool cancelled = false;
        bool ok() const { return !cancelled && problems.isEmpty(); }
    };
    /// The most problems a result lists.
    static constexpr int maxListed = 1000;

    /// Imports \a sheet's rows (after the first when \a header) with
    /// \a mapping[c] the field of file column c (-1: not imported). Throws
    /// DbError when the dataset cannot take new rows at all.
    Result run(const Sheet &sheet, const QVector<int> &mapping, bool header, const Progress &progress = Progress());

    /// \a problems as a CSV text (UTF-8 with a byte-order mark, so spreadsheets
    /// read the Chinese): 行, 欄, 欄位, 問題.
    static QByteArray problemsCsv(const QVector<ImportProblem> &problems);

private:
    /// The value to set for \a cell in field \a field.
    QVariant cellValue(const QVariant &cell, int field) const;
    void note(Result &result, const ImportProblem &problem) const;

    Dataset &m_dataset;
    std::function<void()> m_newRow;
};
