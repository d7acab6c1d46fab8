#include "sql/sqliterows.h"

#include "sql/connection.h"
#include "rows/rowstore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>

namespace {

/// One value of the current row into its cell of \a row.
void readCell(sqlite3_stmt *stmt, int column, RowStore &store, int row)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        break; // a new row is null throughout
    case SQLITE_INTEGER:
        store.setInteger(row, column, sqlite3_column_int64(stmt, column));
        break;
    case SQLITE_FLOAT:
        store.setReal(row, column, sqlite3_column_double(stmt, column));
        break;
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        const int len = sqlite3_column_bytes(stmt, column);
        if (text && QByteArrayView(text, len).isValidUtf8()) {
            store.setUtf8(row, column, text, len);
        } else {
            // What Qt's driver hands over: SQLite's own UTF-16 of the value.
            const void *wide = sqlite3_column_text16(stmt, column);
            const int bytes = sqlite3_column_bytes16(stmt, column);
            store.setValue(row, column, QString(static_cast<const QChar *>(wide), bytes / int(sizeof(QChar))));
        }
        break;
    }
    default:
        store.setValue(row, column,
                       QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                                  sqlite3_column_bytes(stmt, column)));
    }
}

} // namespace

bool SqliteRows::read(Connection &connection, QSqlQuery &query, sqlite3_stmt *stmt, RowStore &store)
{
    // Qt's driver steps once when it runs a statement, and next() hands out
    // that row: standing on row 0, the statement stands on it too.
    const int columns = store.columnCount();
    if (query.at() != 0 || !query.isForwardOnly() || sqlite3_data_count(stmt) != columns)
        return false;
    const QString sql = query.lastQuery();
    struct Finish
    {
        QSqlQuery &query;
        ~Finish() { query.finish(); }
    } finish{query};
    int rc = SQLITE_ROW;
    do {
        const int row = store.addRow();
        for (int c = 0; c < columns; ++c)
            readCell(stmt, c, store, row);
        rc = sqlite3_step(stmt);
    } while (rc == SQLITE_ROW);
    if (rc != SQLITE_DONE) {
        // The error Qt's driver reports when a step fails.
        const QSqlError error(QStringLiteral("Unable to fetch row"),
                              QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt))), QSqlError::ConnectionError,
                              QString::number(rc));
        throw connection.errorFor(error, sql);
    }
    return true;
}
