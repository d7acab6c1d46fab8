// Data-layer benchmark: what opening, holding, sorting, filtering and following
// a master costs, each figure next to a baseline measured in the same run so
// that the ratios hold on any machine.
//
//   bench/run.sh                 builds (Release) and runs everything
//   tavren_bench --benchmark_filter=move   only the master moves
//
// The summary at the end prints the ratios against their goals.

#include "benchdata.h"
#include "memoryprobe.h"

#include "connection.h"
#include "dataset.h"
#include "datasource.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

Connection *db = nullptr;

struct MemoryFigures
{
    double heldPerRow = -1;
    double peakPerRow = -1;
    double payloadPerRow = 0;
};
MemoryFigures memory;

/// The main table, open once for the sort and filter runs.
Dataset &openMainTable()
{
    static std::unique_ptr<Dataset> ds;
    if (!ds) {
        ds = std::make_unique<Dataset>(db);
        ds->setTableName(QStringLiteral("bench_rows"));
        ds->open();
    }
    return *ds;
}

/// Reads every value of the main table the plainest way Qt allows.
qint64 scanBare()
{
    QSqlQuery q = db->newQuery(); // forward-only, exact numbers: what the dataset uses
    q.exec(QStringLiteral("SELECT * FROM bench_rows"));
    qint64 seen = 0;
    while (q.next()) {
        for (int i = 0; i < 10; ++i) {
            const QVariant v = q.value(i);
            seen += v.isNull() ? 0 : 1;
        }
    }
    return seen;
}

void openBareQuery(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(scanBare());
    state.counters["rows"] = BenchData::mainRows;
}

void openDataset(benchmark::State &state)
{
    Dataset ds(db);
    ds.setTableName(QStringLiteral("bench_rows"));
    for (auto _ : state) {
        ds.open();
        benchmark::DoNotOptimize(ds.recordCount());
        state.PauseTiming();
        ds.close();
        state.ResumeTiming();
    }
    state.counters["rows"] = ds.isActive() ? ds.recordCount() : BenchData::mainRows;
}

void datasetMemory(benchmark::State &state)
{
    scanBare(); // the SQLite page cache is warm and stays the same size
    for (auto _ : state) {
        auto ds = std::make_unique<Dataset>(db);
        ds->setTableName(QStringLiteral("bench_rows"));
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

void sortBy(benchmark::State &state, const QString &spec)
{
    Dataset &ds = openMainTable();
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

void filterBy(benchmark::State &state, const QString &text)
{
    Dataset &ds = openMainTable();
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
    state.counters["rows_kept"] = kept;
}

/// Master moves to the next document; the detail follows by its link index.
void masterMoves(benchmark::State &state, const QString &suffix)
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

void printSummary(const SummaryReporter &r)
{
    const double bare = r.ms("open/bare_query");
    const double open = r.ms("open/dataset");
    const double openRatio = bare > 0 && open > 0 ? open / bare : -1;
    std::printf("\n== Tavren data layer: %d rows x 10 columns, %.0f bytes of values per row ==\n", BenchData::mainRows,
                memory.payloadPerRow);
    std::printf("(times are this process's CPU time per operation, steady when other work shares the machine)\n");
    std::printf("open table:   dataset %.1f ms, bare forward-only QSqlQuery %.1f ms -> ratio %.2f (goal <= 1.5: %s)\n",
                open, bare, openRatio, verdict(openRatio, 1.5));
    std::printf("memory held:  %.0f bytes per row, %.2fx the values (goal <= 300: %s)\n", memory.heldPerRow,
                memory.heldPerRow / memory.payloadPerRow, verdict(memory.heldPerRow, 300));
    std::printf("peak memory:  %.0f bytes per row resident during open\n", memory.peakPerRow);
    const char *const views[] = {"sort/name", "sort/price_desc", "sort/sysdate_qty", "filter/numbers", "filter/text"};
    for (const char *name : views) {
        const double t = r.ms(name);
        std::printf("%-16s %7.1f ms = %.2fx the bare open\n", name, t, bare > 0 ? t / bare : -1.0);
    }
    const double small = r.ms("move/detail_10k") * 1e3;
    const double large = r.ms("move/detail_1m") * 1e3;
    const double moveRatio = small > 0 && large > 0 ? large / small : -1;
    std::printf("master move:  %.2f us with 10,000 detail rows, %.2f us with 1,000,000 -> ratio %.2f"
                " (goal <= 1.5: %s)\n",
                small, large, moveRatio, verdict(moveRatio, 1.5));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QString path = qEnvironmentVariable("TAVREN_BENCH_DB");
    if (path.isEmpty())
        path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tavren-bench.sqlite"));
    Connection connection;
    try {
        BenchData::prepare(connection, path);
        memory.payloadPerRow = BenchData::payloadBytesPerRow(connection);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.fullText()));
        return 1;
    }
    db = &connection;

    using benchmark::kMillisecond;
    using benchmark::kMicrosecond;
    benchmark::RegisterBenchmark("memory/dataset", datasetMemory)->Iterations(1)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("open/bare_query", openBareQuery)->Iterations(8)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("open/dataset", openDataset)->Iterations(8)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("sort/name", sortBy, QStringLiteral("name"))->Iterations(5)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("sort/price_desc", sortBy, QStringLiteral("price DESC"))->Iterations(5)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("sort/sysdate_qty", sortBy, QStringLiteral("sysdate, qty DESC"))->Iterations(5)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("filter/numbers", filterBy, QStringLiteral("qty > 250 and auditing <> 1"))
        ->Iterations(10)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("filter/text", filterBy, QStringLiteral("name = '鋼筆 型號 2' or unit = 'pcs' and price > 500"))
        ->Iterations(10)->Unit(kMillisecond);
    // TAVREN_BENCH_MOVES raises the number of moves, for profiling the move alone.
    const int moves = qMax(20000, qEnvironmentVariableIntValue("TAVREN_BENCH_MOVES"));
    benchmark::RegisterBenchmark("move/detail_10k", masterMoves, QStringLiteral("small"))->Iterations(moves)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("move/detail_1m", masterMoves, QStringLiteral("large"))->Iterations(moves)->Unit(kMicrosecond);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
