#pragma once

#include <QString>

class Connection;

/// The generated SQLite file the benchmarks read.
///
/// Made once and kept beside the build (a second run reuses it): a 100,000-row,
/// 10-column table "bench_rows" shaped like a business table (integers, a money
/// column, a double, a datetime, a bit with some NULLs, short texts with
/// Chinese), and two master-detail pairs with 100 detail rows per master:
/// "master_small"/"detail_small" (10,000 detail rows) and
/// "master_large"/"detail_large" (1,000,000 detail rows).
namespace BenchData {

constexpr int mainRows = 100000;
constexpr int detailsPerMaster = 100;
constexpr int smallDetailRows = 10000;
constexpr int largeDetailRows = 1000000;

/// Creates (or reuses) the file at \a path and opens \a connection on it.
void prepare(Connection &connection, const QString &path);

/// Average bytes of the values of one "bench_rows" row: integers and doubles at
/// their size in memory, texts as UTF-8, the datetime as 8 bytes, the bit as 1.
double payloadBytesPerRow(Connection &connection);

} // namespace BenchData
