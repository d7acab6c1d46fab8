// Import benchmark: 100,000 rows shaped like a user's table (texts with
// Chinese, money, dates, date-times, booleans, NULLs) imported on SQLite by
// TableImport, every row checked through the dataset as if typed and all
// written in one transaction, against a bare insert loop measured in the
// same run: one prepared QSqlQuery binding the same cells, in one transaction.
//
//   bench/run.sh --import                    builds (Release) and runs it
//   tavren_bench_import --benchmark_filter=bare
//
// Each run starts from an empty table in a fresh SQLite file beside the
// program (removed at the end). Times are CPU time of the process.

#include "dataset/dataset.h"
#include "import/csvreader.h"
#include "import/tableimport.h"
#include "sql/connection.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Row count of the data; the sheet holds one more row (the header at index 0), which is why the
// insert loops start at 1 and the import must report exactly this many stored.
constexpr int rows = 100000;
// Set in main only after the table is created, so emptyTable and both insert benchmarks rely on
// main having run its setup first.
Connection *db = nullptr;
QByteArray csv;
// Parsed once in main and shared by bareInsert and tableImport, so both write the very same cells;
// row 0 is the header.
Sheet sheet;

// Used twice, with spaces removed as the CSV header and as-is in the bare INSERT, so its order
// must match the nine cells each row builds.
const QString columns = QStringLiteral("qty, code, name, memo, price, total, odate, created, paid");

/// The file a user would import: a header of field names, then the rows;
/// every tenth row leaves memo, total and paid empty (NULL).
QByteArray makeCsv()
{
    static const QStringList names{QStringLiteral("鋼筆"), QStringLiteral("筆記本"), QStringLiteral("墨水"),
                                   QStringLiteral("資料夾"), QStringLiteral("釘書機")};
    const QDate firstDay(2022, 1, 1);
    const QDateTime start(QDate(2022, 1, 1), QTime(8, 0));
    QByteArray out = columns.toUtf8().replace(" ", "") + "\r\n";
    for (int i = 1; i <= rows; ++i) {
        // Since 7919 shares no factor with 100,000, i from 1 to 100,000 gives each s from 0 to
        // 99,999 once, so codes never repeat; i = 1 gives s = 7919, qty 419, code P0007919.
        const qint64 s = qint64(i) * 7919 % rows;
        // Rows 10, 20, 30 and so on leave memo, total and paid as empty cells.
        const bool empty = i % 10 == 0;
        // The memo is wrapped in double quotes so its comma stays inside one CSV cell; price for s
        // = 7919 is "93003.19".
        QStringList cells{QString::number(s % 500), QStringLiteral("P%1").arg(s, 7, 10, QLatin1Char('0')),
                          names.at(int(s % names.size())) + QStringLiteral(" 型號 %1").arg(s % 1000),
                          empty ? QString() : QStringLiteral("\"訂單備註 %1：shipped by truck, 台北倉\"").arg(s * 7 % 100000),
                          QStringLiteral("%1.%2").arg(s * 37 % 100000).arg(s % 100, 2, 10, QLatin1Char('0')),
                          empty ? QString()
                                : QStringLiteral("%1.%2").arg(s * 131 % 10000000).arg(s * 3 % 100, 2, 10, QLatin1Char('0')),
                          firstDay.addDays(s % 1500).toString(QStringLiteral("yyyy-MM-dd")),
                          start.addSecs(s * 97).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                          empty ? QString() : (s % 3 == 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))};
        out += cells.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    return out;
}

void emptyTable()
{
    // Each iteration starts from an empty table, so both benchmarks insert the same 100,000 rows
    // into the same state.
    db->execute(QStringLiteral("DELETE FROM imported"));
}

void readCsv(benchmark::State &state)
{
    for (auto _ : state) {
        const Sheet read = CsvReader::read(csv);
        // DoNotOptimize keeps the parse from being dropped as unused.
        benchmark::DoNotOptimize(read.rows.size());
    }
}

void bareInsert(benchmark::State &state)
{
    for (auto _ : state) {
        // Emptying the table is left out of the timing.
        state.PauseTiming();
        emptyTable();
        state.ResumeTiming();
        db->beginTransaction();
        QSqlQuery q = db->newQuery();
        // Prepared once per iteration, then only rebound and executed for each row.
        q.prepare(QStringLiteral("INSERT INTO imported (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(columns));
        for (int r = 1; r < sheet.rows.size(); ++r) {
            const QVector<QVariant> &cells = sheet.rows[r].cells;
            // QVector::value gives a default QVariant for a short row instead of reading past its
            // end.
            for (int c = 0; c < 9; ++c)
                q.bindValue(c, cells.value(c));
            // A failed insert marks the run as errored, and the loop goes on with the remaining
            // rows.
            if (!q.exec())
                state.SkipWithError("insert failed");
        }
        db->commit();
    }
}

void tableImport(benchmark::State &state)
{
    for (auto _ : state) {
        // Opening the dataset and matching the header to its fields are kept out of the timing;
        // only import.run is measured.
        state.PauseTiming();
        emptyTable();
        auto ds = std::make_unique<Dataset>(db);
        ds->setTableName(QStringLiteral("imported"));
        ds->open();
        TableImport import(*ds);
        const QVector<int> mapping = import.matchColumns(TableImport::headers(sheet));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        qint64 checked = 0;
        // The callback stores the elapsed time when done reaches total; that figure is the
        // "checked" part, and the rest up to the print is the "written" part.
        const TableImport::Result result = import.run(sheet, mapping, true, [&](int done, int total) {
            if (done == total)
                checked = timer.elapsed();
            return true;
        });
        // The phase split goes to stderr only when TAVREN_BENCH_PHASES is set.
        if (qEnvironmentVariableIsSet("TAVREN_BENCH_PHASES"))
            std::fprintf(stderr, "checked in %lld ms, written in %lld ms\n", checked, timer.elapsed() - checked);
        // Checking the result and destroying the dataset are not timed.
        state.PauseTiming();
        // Any problem, or fewer than all 100,000 rows stored, marks the run as failed and shows at
        // most the first three problems.
        if (!result.ok() || result.stored != rows) {
            for (const ImportProblem &p : result.problems.mid(0, 3))
                std::fprintf(stderr, "line %d column %d: %s\n", p.line, p.column, qPrintable(p.message));
            state.SkipWithError("import refused rows");
        }
        ds.reset();
        state.ResumeTiming();
    }
}

class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    // Prints tabular output when stdout is not a terminal, for example when piped to a file.
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // Keeps CPU seconds per iteration by function name; runs that had no iterations or an
            // error are left out, so ms reports them as -1.
            if (run.iterations > 0 && !run.error_occurred)
                seconds[run.run_name.function_name] = run.cpu_accumulated_time / double(run.iterations);
        }
    }
    double ms(const std::string &name) const
    {
        const auto it = seconds.find(name);
        // Returns -1 for a missing name, which main prints as "not measured".
        return it == seconds.end() ? -1 : it->second * 1e3;
    }

private:
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tavren-bench-import.sqlite"));
    // Removing any earlier file lets CREATE TABLE start from nothing.
    QFile::remove(path);
    Connection connection;
    try {
        connection.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + path);
        connection.open();
        // id is not in the column list, so SQLite gives each inserted row its own key.
        connection.execute(QStringLiteral("CREATE TABLE imported (id integer PRIMARY KEY, qty int, code nvarchar(10),"
                                          " name nvarchar(30), memo nvarchar(60), price decimal(12,2),"
                                          " total numeric(14,2), odate date, created datetime, paid bit)"));
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.fullText()));
        return 1;
    }
    db = &connection;
    // The CSV is built and parsed before any benchmark is registered, so neither step counts
    // toward the insert times.
    csv = makeCsv();
    sheet = CsvReader::read(csv);

    using benchmark::kMillisecond;
    benchmark::RegisterBenchmark("import/csv_read_100k", readCsv)->Iterations(3)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("import/bare_100k", bareInsert)->Iterations(3)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("import/table_100k", tableImport)->Iterations(3)->Unit(kMillisecond);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.ms("import/bare_100k");
    const double imported = reporter.ms("import/table_100k");
    // For example, 700 ms imported against 400 ms bare gives 1.75, which meets the goal; if either
    // time is missing the ratio is -1.
    const double ratio = bare > 0 && imported > 0 ? imported / bare : -1;
    std::printf("\n(times are this process's CPU time per operation; ratios are within this run)\n");
    std::printf("import 100k  %.0f ms (reading the CSV %.0f ms more) against a bare insert loop %.0f ms -> ratio %.2f"
                " (goal <= 2.0): %s\n",
                imported, reporter.ms("import/csv_read_100k"), bare, ratio,
                ratio < 0 ? "not measured" : ratio <= 2.0 ? "goal met" : "GOAL MISSED");
    benchmark::Shutdown();
    connection.close();
    // The SQLite file is removed once the run ends.
    QFile::remove(path);
    return 0;
}
