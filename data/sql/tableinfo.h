#pragma once

#include <QString>
#include <QVector>

class Connection;

/// What the server says about one column of a base table.
struct ColumnInfo
{
    QString name;
    bool primaryKey = false;
    bool autoValue = false;   ///< identity, serial or SQLite's INTEGER PRIMARY KEY
    bool required = false;    ///< NOT NULL without a default
    bool computed = false;    ///< cannot be written
    /// The column's default as the server spells it ("((0))", "CURRENT_DATE",
    /// "'x'::character varying", "nextval(...)"); empty when it has none.
    /// ColumnDefault reads the ones a client may give a new row itself.
    QString defaultText;
};

/// Reads a base table's columns, key and generated columns from the server's
/// own catalog, with the table name as a bound value.
class TableInfo
{
public:
    /// Columns of \a table ("dbo.name" or "name"); empty when there is no such table.
    static QVector<ColumnInfo> load(Connection &connection, const QString &table);
    /// The table a simple one-table SELECT reads ("SELECT ... FROM t [alias] [WHERE ...]
    /// [ORDER BY ...]"); empty for joins, unions, grouping and anything else.
    static QString singleTableOf(const QString &sql);
};
