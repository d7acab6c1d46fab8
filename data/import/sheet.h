#pragma once

#include <QVariant>
#include <QVector>

/// The cells of one sheet of a file to import, as its reader found them.
///
/// Values keep what the file says about their kind: text as QString, numbers
/// as double, dates as QDate or QDateTime, booleans as bool, an empty cell as
/// a null QVariant. A CSV file knows only text. The dataset's own rules turn a
/// cell into the field's value later (coerceToFieldType, FieldLimit), so the
/// readers never judge a value against a table.
struct Sheet
{
    struct Row
    {
        /// The row's number as a spreadsheet shows it, from 1: a CSV file's
        /// record (a quoted line break does not start a new one), an XLSX row's r.
        int line = 0;
        QVector<QVariant> cells;
    };

    QVector<Row> rows;
    /// The widest row's number of cells.
    int columns = 0;
};
