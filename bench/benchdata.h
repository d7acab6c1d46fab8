#pragma once

#include <QString>

class Connection;

/// The generated data the benchmarks read: a SQLite file, or a database on a
/// PostgreSQL server.
///
/// Made once and kept (a second run reuses the file beside the build, or the
/// server's database when the server keeps its data). The mixed
/// tables are shaped like a business table: id, qty, code, name, memo,
/// `price decimal(12,2)`, `total numeric(14,2)`, `odate date`,
/// `created datetime` and `paid bit` with 10% NULLs, texts with Chinese, rows
/// not stored in the order of any column. "mixed_100k" and "mixed_448k" are
/// always made; "mixed_1m" only for a large run. Two master-detail pairs have
/// 100 detail rows per master: "master_small"/"detail_small" (10,000 detail
/// rows) and "master_large"/"detail_large" (1,000,000 detail rows).
namespace BenchData {

constexpr int smallRows = 100000;
constexpr int middleRows = 448000;
constexpr int largeRows = 1000000;
constexpr int detailsPerMaster = 100;
constexpr int smallDetailRows = 10000;
constexpr int largeDetailRows = 1000000;

/// Name of the mixed table with \a rows rows.
QString mixedTable(int rows);

/// Creates (or reuses) the file at \a path and opens \a connection on it;
/// \a large adds the 1,000,000-row mixed table.
void prepare(Connection &connection, const QString &path, bool large);

/// Opens \a connection on the database "tavren_bench" of the PostgreSQL server
/// \a serverString names (created there when missing) and fills it with the
/// same tables in PostgreSQL types (varchar, numeric, date, timestamp,
/// boolean); tables an earlier run left are reused.
void prepareServer(Connection &connection, const QString &serverString, bool large);

/// Average bytes of the values of one row of \a table: integers at 8 (qty 4),
/// texts as UTF-8, money as 8, the date as 4, the datetime as 8, the bit as 1.
double payloadBytesPerRow(Connection &connection, const QString &table);

} // namespace BenchData
