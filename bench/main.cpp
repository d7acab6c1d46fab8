// Data-layer benchmark: what opening, holding, sorting, filtering and following
// a master costs, each figure next to a baseline measured in the same run so
// that the ratios hold on any machine.
//
//   bench/run.sh                 builds (Release) and runs everything but the 1,000,000-row table
//   bench/run.sh --large         the 1,000,000-row table too (opens and sorts)
//   bench/run.sh --postgres      the same on a private PostgreSQL server (TAVREN_BENCH_PG)
//   tavren_bench --benchmark_filter=move   only the master moves
//
// Run it as users run the program: with TZ unset the C library looks up the
// local zone on every conversion, which is where date handling used to go wrong.
// The summary at the end prints the ratios against their goals.

#include "benchdata.h"
#include "memoryprobe.h"

#include "sql/connection.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDriver>
#include <QSqlQuery>
#include <libpq-fe.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

Connection *db = nullptr;

struct MemoryFigures
{
    double heldPerRow = -1;
    double peakPerRow = -1;
    double payloadPerRow = 0;
};
MemoryFigures memory;

/// Short name of a table size in benchmark names: 100k, 448k, 1m.
std::string sizeName(int rows)
{
    return BenchData::mixedTable(rows).mid(6).toStdString();
}

/// The mixed table of \a rows rows, open once for the sort and filter runs.
Dataset &openTable(int rows)
{
    static std::map<int, std::unique_ptr<Dataset>> open;
    std::unique_ptr<Dataset> &ds = open[rows];
    if (!ds) {
        ds = std::make_unique<Dataset>(db);
        ds->setTableName(BenchData::mixedTable(rows));
        ds->open();
    }
    return *ds;
}

/// Reads every value of a table the plainest way Qt allows.
qint64 scanBare(const QString &table)
{
    QSqlQuery q = db->newQuery(); // forward-only, exact numbers: what the dataset uses
    q.exec(QStringLiteral("SELECT * FROM ") + table);
    qint64 seen = 0;
    while (q.next()) {
        for (int i = 0; i < 10; ++i) {
            const QVariant v = q.value(i);
            seen += v.isNull() ? 0 : 1;
        }
    }
    return seen;
}

/// Reads every value with libpq alone, as a C program would: the whole
/// result with PQexec, then PQgetvalue on every cell. The floor for PostgreSQL.
qint64 scanLibpq(const QString &table)
{
    const QVariant handle = db->database().driver()->handle();
    PGconn *conn = *static_cast<PGconn *const *>(handle.constData());
    PGresult *result = PQexec(conn, (QStringLiteral("SELECT * FROM ") + table).toUtf8().constData());
    qint64 seen = 0;
    const int rows = PQntuples(result), columns = PQnfields(result);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            seen += PQgetvalue(result, r, c)[0] != 0 ? 1 : 0;
    }
    PQclear(result);
    return seen;
}

void openLibpq(benchmark::State &state, int rows)
{
    const QString table = BenchData::mixedTable(rows);
    for (auto _ : state)
        benchmark::DoNotOptimize(scanLibpq(table));
    state.counters["rows"] = rows;
}

void openBareQuery(benchmark::State &state, int rows)
{
    const QString table = BenchData::mixedTable(rows);
    for (auto _ : state)
        benchmark::DoNotOptimize(scanBare(table));
    state.counters["rows"] = rows;
}

void openDataset(benchmark::State &state, int rows)
{
    Dataset ds(db);
    ds.setTableName(BenchData::mixedTable(rows));
    for (auto _ : state) {
        ds.open();
        benchmark::DoNotOptimize(ds.recordCount());
        state.PauseTiming();
        ds.close();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

void datasetMemory(benchmark::State &state, int rows)
{
    const QString table = BenchData::mixedTable(rows);
    scanBare(table); // the SQLite page cache is warm and stays the same size; the server's too
    for (auto _ : state) {
        auto ds = std::make_unique<Dataset>(db);
        ds->setTableName(table);
        MemoryProbe::trim();
        const qint64 heapBefore = MemoryProbe::heapInUse();
        const qint64 residentBefore = MemoryProbe::residentBytes();
        const bool peakKnown = MemoryProbe::resetPeak();
        ds->open();
        const qint64 peak = MemoryProbe::peakResidentBytes();
        const qint64 heapAfter = MemoryProbe::heapInUse();
        memory.heldPerRow = double(heapAfter - heapBefore) / ds->recordCount();
        memory.peakPerRow = peakKnown ? double(peak - residentBefore) / ds->recordCount() : -1;
        state.PauseTiming();
        ds.reset();
        state.ResumeTiming();
    }
    state.counters["held_bytes_per_row"] = memory.heldPerRow;
    state.counters["peak_bytes_per_row"] = memory.peakPerRow;
}

void sortBy(benchmark::State &state, int rows, const QString &spec)
{
    Dataset &ds = openTable(rows);
    ds.setFiltered(false);
    for (auto _ : state) {
        state.PauseTiming();
        ds.setSort(QString());
        state.ResumeTiming();
        ds.setSort(spec);
        benchmark::DoNotOptimize(ds.recordCount());
    }
    ds.setSort(QString());
}

void filterBy(benchmark::State &state, int rows, const QString &text)
{
    Dataset &ds = openTable(rows);
    ds.setFiltered(false);
    ds.setFilter(text);
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ds.setFiltered(false);
        state.ResumeTiming();
        ds.setFiltered(true);
        kept = ds.recordCount();
    }
    ds.setFiltered(false);
    ds.setFilter(QString());
    state.counters["rows_kept"] = kept;
}

/// One keystroke in a grid's quick search over every column, with a plain
/// filter in force: \a before is the text already typed, \a typed the text
/// after the key (an empty \a before: the first key, a scan of every row;
/// an empty \a typed: the search cleared).
void searchKey(benchmark::State &state, const QString &before, const QString &typed)
{
    Dataset &ds = openTable(BenchData::smallRows);
    ds.setFilter(QStringLiteral("qty > 25"));
    ds.setFiltered(true);
    QVector<int> fields;
    for (int f = 0; f < ds.fieldCount(); ++f)
        fields.append(f);
    int shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ds.setSearch(before, fields);
        state.ResumeTiming();
        ds.setSearch(typed, fields);
        shown = ds.recordCount();
    }
    ds.setSearch(QString(), {});
    ds.setFiltered(false);
    ds.setFilter(QString());
    state.counters["rows_shown"] = shown;
}

/// Master moves to the next document; the detail follows by its link index,
/// sorted by \a detailSort when it is not empty.
void masterMoves(benchmark::State &state, const QString &suffix, const QString &detailSort)
{
    Dataset master(db);
    master.setTableName(QStringLiteral("master_") + suffix);
    DataSource source(&master);
    Dataset detail(db);
    detail.setTableName(QStringLiteral("detail_") + suffix);
    detail.setMasterSource(&source);
    detail.setMasterFields(QStringLiteral("id"));
    detail.setDetailFields(QStringLiteral("masterid"));
    master.open();
    detail.open();
    detail.setSort(detailSort);
    const int masters = master.recordCount();
    int shown = 0;
    for (auto _ : state) {
        master.moveTo((master.recNo() + 1) % masters);
        shown += detail.recordCount();
    }
    if (shown != int(state.iterations()) * BenchData::detailsPerMaster)
        state.SkipWithError("the detail did not show 100 rows per master");
    state.counters["detail_rows"] = detail.isActive() ? masters * BenchData::detailsPerMaster : 0;
}

/// Prints the usual table and keeps the time per iteration of each run.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.iterations > 0 && !run.error_occurred)
                seconds[run.run_name.function_name] = run.cpu_accumulated_time / double(run.iterations);
        }
    }

    double ms(const std::string &name) const
    {
        const auto it = seconds.find(name);
        return it == seconds.end() ? -1 : it->second * 1e3;
    }

private:
    std::map<std::string, double> seconds;
};

const char *verdict(double value, double goal)
{
    if (value < 0)
        return "not measured";
    return value <= goal ? "goal met" : "GOAL MISSED";
}

/// Sort and filter cases: name in the benchmark, the sort or filter text.
struct Case
{
    const char *name;
    const char *text;
};

const Case sorts[] = {
    {"text", "name"},         {"money", "price"},       {"integer", "qty"},
    {"date", "odate"},        {"datetime", "created"},  {"boolean", "paid"},
    {"text_money_desc", "name, total DESC"},
};

const Case filters[] = {
    {"numbers", "qty > 250 and paid <> 1"},
    {"text", "name = '鋼筆 型號 2' or memo = '訂單備註 7：shipped by truck, 台北倉'"},
    {"money", "price >= 500 and total < 100000"},
    {"date", "odate >= '2023-06-01' and odate < '2023-07-01'"},
    {"datetime", "created >= '2022-03-01 12:00' and created < '2022-04-01'"},
};

/// Quick-search keystrokes: name, text before the key, text after it.
struct SearchCase
{
    const char *name;
    const char *before;
    const char *typed;
};

const SearchCase searches[] = {
    {"first_key", "", "台"},            // every row, every column
    {"first_key_none", "", "ｚ"},       // matches nothing: every cell of every row is read
    {"next_key", "台", "台北"},         // narrows the rows the first key left
    {"digit", "", "7"},                 // numbers, money and dates written out
    {"clear", "台北", ""},              // back to the filter alone
};

void printSummary(const SummaryReporter &r, const std::vector<int> &sizes, const std::vector<int> &sortSizes)
{
    const QByteArray tz = qgetenv("TZ");
    std::printf("\n== Tavren data layer on %s: mixed 10-column tables, %.0f bytes of values per row, TZ %s ==\n",
                db->backend() == Backend::PostgreSQL ? "PostgreSQL" : "SQLite", memory.payloadPerRow,
                qEnvironmentVariableIsSet("TZ") ? ("=" + tz).constData() : "unset");
    std::printf("(times are this process's CPU time per operation; ratios are within this run)\n");
    std::map<int, double> open;
    for (int rows : sizes) {
        const std::string n = sizeName(rows);
        const double bare = r.ms("open/bare_" + n);
        open[rows] = r.ms("open/dataset_" + n);
        const double ratio = bare > 0 && open[rows] > 0 ? open[rows] / bare : -1;
        std::printf("open %-5s dataset %8.1f ms, bare forward-only QSqlQuery %8.1f ms -> %.2fx (goal <= 1.3: %s)\n",
                    n.c_str(), open[rows], bare, ratio, verdict(ratio, 1.3));
        const double libpq = r.ms("open/libpq_" + n);
        if (libpq > 0)
            std::printf("open %-5s dataset %8.1f ms, bare libpq loop %8.1f ms -> %.2fx (goal <= 2.0: %s)\n",
                        n.c_str(), open[rows], libpq, open[rows] / libpq, verdict(open[rows] / libpq, 2.0));
    }
    std::printf("memory held:  %.0f bytes per row, %.2fx the values (goal <= 200: %s)\n", memory.heldPerRow,
                memory.heldPerRow / memory.payloadPerRow, verdict(memory.heldPerRow, 200));
    std::printf("peak memory:  %.0f bytes per row resident during open\n", memory.peakPerRow);
    for (int rows : sortSizes) {
        const std::string n = sizeName(rows);
        const double goal = rows >= BenchData::largeRows ? 1.0 : 0.5;
        for (const Case &c : sorts) {
            const double t = r.ms(std::string("sort/") + c.name + "_" + n);
            const double ratio = t > 0 && open[rows] > 0 ? t / open[rows] : -1;
            std::printf("sort %-4s %-16s %9.1f ms = %.2fx the open (goal <= %.1f: %s)\n", n.c_str(), c.name, t,
                        ratio, goal, verdict(ratio, goal));
        }
    }
    const int fr = BenchData::smallRows;
    for (const Case &c : filters) {
        const double t = r.ms(std::string("filter/") + c.name + "_" + sizeName(fr));
        const double ratio = t > 0 && open[fr] > 0 ? t / open[fr] : -1;
        std::printf("filter %-4s %-14s %9.1f ms = %.2fx the open (goal <= 0.2: %s)\n", sizeName(fr).c_str(), c.name,
                    t, ratio, verdict(ratio, 0.2));
    }
    const double plain = r.ms("filter/plain_100k");
    for (const SearchCase &c : searches) {
        const double t = r.ms(std::string("search/") + c.name + "_100k");
        const double ratio = t > 0 && plain > 0 ? t / plain : -1;
        std::printf("search key 100k %-15s %7.1f ms = %.2fx one plain filter %.1f ms (goal <= 100 ms: %s)\n", c.name,
                    t, ratio, plain, verdict(t, 100));
    }
    for (const char *kind : {"", "_sorted"}) {
        const double small = r.ms(std::string("move/detail_10k") + kind) * 1e3;
        const double large = r.ms(std::string("move/detail_1m") + kind) * 1e3;
        const double moveRatio = small > 0 && large > 0 ? large / small : -1;
        std::printf("master move%-8s %.2f us with 10,000 detail rows, %.2f us with 1,000,000 -> ratio %.2f"
                    " (goal <= 1.2: %s)\n",
                    kind, small, large, moveRatio, verdict(moveRatio, 1.2));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // --large adds the 1,000,000-row table; it takes minutes, so it is not in the default run.
    bool large = qEnvironmentVariableIntValue("TAVREN_BENCH_LARGE") != 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0) {
            large = true;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // TAVREN_BENCH_PG (a connection string to a PostgreSQL server) runs everything
    // there instead of on the SQLite file.
    const QString server = qEnvironmentVariable("TAVREN_BENCH_PG");
    QString path = qEnvironmentVariable("TAVREN_BENCH_DB");
    if (path.isEmpty())
        path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tavren-bench.sqlite"));
    Connection connection;
    try {
        if (server.isEmpty())
            BenchData::prepare(connection, path, large);
        else
            BenchData::prepareServer(connection, server, large);
        memory.payloadPerRow = BenchData::payloadBytesPerRow(connection, BenchData::mixedTable(BenchData::smallRows));
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.fullText()));
        return 1;
    }
    db = &connection;

    std::vector<int> sizes{BenchData::smallRows, BenchData::middleRows};
    std::vector<int> sortSizes{BenchData::smallRows};
    if (large) {
        sizes.push_back(BenchData::largeRows);
        sortSizes.push_back(BenchData::largeRows);
    }

    using benchmark::kMillisecond;
    using benchmark::kMicrosecond;
    benchmark::RegisterBenchmark("memory/dataset_100k", datasetMemory, BenchData::smallRows)
        ->Iterations(1)->Unit(kMillisecond);
    for (int rows : sizes) {
        const int iterations = rows >= BenchData::largeRows ? 2 : (rows > BenchData::smallRows ? 3 : 6);
        const std::string n = sizeName(rows);
        benchmark::RegisterBenchmark(("open/bare_" + n).c_str(), openBareQuery, rows)
            ->Iterations(iterations)->Unit(kMillisecond);
        benchmark::RegisterBenchmark(("open/dataset_" + n).c_str(), openDataset, rows)
            ->Iterations(iterations)->Unit(kMillisecond);
        if (db->backend() == Backend::PostgreSQL)
            benchmark::RegisterBenchmark(("open/libpq_" + n).c_str(), openLibpq, rows)
                ->Iterations(iterations)->Unit(kMillisecond);
    }
    for (int rows : sortSizes) {
        for (const Case &c : sorts)
            benchmark::RegisterBenchmark(("sort/" + std::string(c.name) + "_" + sizeName(rows)).c_str(), sortBy, rows,
                                         QString::fromUtf8(c.text))
                ->Iterations(rows >= BenchData::largeRows ? 2 : 3)->Unit(kMillisecond);
    }
    for (const Case &c : filters)
        benchmark::RegisterBenchmark(("filter/" + std::string(c.name) + "_" + sizeName(BenchData::smallRows)).c_str(),
                                     filterBy, BenchData::smallRows, QString::fromUtf8(c.text))
            ->Iterations(5)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("filter/plain_100k", filterBy, BenchData::smallRows, QStringLiteral("qty > 25"))
        ->Iterations(5)->Unit(kMillisecond);
    for (const SearchCase &c : searches)
        benchmark::RegisterBenchmark((std::string("search/") + c.name + "_100k").c_str(), searchKey,
                                     QString::fromUtf8(c.before), QString::fromUtf8(c.typed))
            ->Iterations(5)->Unit(kMillisecond);
    // A move costs about a microsecond: 200,000 of them make a quarter of a
    // second, long enough for the ratio not to follow whatever else the
    // machine is doing. TAVREN_BENCH_MOVES raises it, for profiling the move alone.
    const int moves = qMax(200000, qEnvironmentVariableIntValue("TAVREN_BENCH_MOVES"));
    for (const QString &sort : {QString(), QStringLiteral("item, price DESC")}) {
        const std::string kind = sort.isEmpty() ? "" : "_sorted";
        benchmark::RegisterBenchmark(("move/detail_10k" + kind).c_str(), masterMoves, QStringLiteral("small"), sort)
            ->Iterations(moves)->Unit(kMicrosecond);
        benchmark::RegisterBenchmark(("move/detail_1m" + kind).c_str(), masterMoves, QStringLiteral("large"), sort)
            ->Iterations(moves)->Unit(kMicrosecond);
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter, sizes, sortSizes);
    benchmark::Shutdown();
    return 0;
}
