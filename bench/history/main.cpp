// A company's five years of sales orders on PostgreSQL, read the way the
// sales order window reads them with "Load On Demand=Yes": the documents
// still to approve listed by the server, and the lines and payments of the
// first documents in one read, the others' as they are visited.
//
// 100,000 orders (the newest 516 not approved), 1,000,000 lines and 100,000
// payments, generated on the server. Each figure against a floor taken in the
// same run: a bare libpq loop (PQexec, PQgetvalue on every cell) reading the
// documents to approve and the first 50 documents' lines and payments. Memory
// is the resident peak the window's reads add, against the same reads over
// the demo company alone. A move to a document not yet visited, and the
// window's reads, through the test relay at a 10 ms round trip, with the
// statements and round trips the connection counts. Not a test: run it with
// bench/run.sh --history.

#include "catalog/detailpagescatalog.h"
#include "catalog/tools/democompany.h"
#include "cutproxy.h"
#include "dataset/approvalrule.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "dataset/detailondemand.h"
#include "memoryprobe.h"
#include "sql/connection.h"
#include "sql/connectionstring.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <libpq-fe.h>
#include <map>
#include <memory>

namespace {

constexpr int Orders = 100000;
constexpr int ToApprove = 516;
constexpr int LinesPerOrder = 10;

QString historyString; ///< the five-year company
QString emptyString;   ///< the demo company alone
std::unique_ptr<CutProxy> relay;
std::map<std::string, std::pair<double, double>> counted; ///< action -> statements, round trips
std::map<std::string, double> peakMegabytes;

QString databaseString(const QString &adminString, const QString &name)
{
    ConnectionString cs = ConnectionString::parse(adminString);
    cs.setValue(QStringLiteral("Initial Catalog"), name);
    return cs.toString();
}

/// A fresh database \a name holding the demo company, and \a history years of orders when asked.
QString prepare(const QString &adminString, const QString &name, bool history)
{
    Connection admin;
    admin.setConnectionString(adminString);
    admin.open();
    admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
    admin.execute(QStringLiteral("CREATE DATABASE ") + name);
    admin.close();
    const QString cs = databaseString(adminString, name);
    Connection con;
    con.setConnectionString(cs);
    con.open();
    DemoCompany::create(con, false);
    if (!history)
        return cs;
    // Orders every 26 minutes for five years; the newest wait for approval.
    con.runInTransaction([&] {
        con.execute(QStringLiteral(
                        "INSERT INTO dbo.sales_order (order_no, order_date, cust_no, salesman, total_amount, remark,"
                        " \"Auditing\", sysuser, sysdate)"
                        " SELECT 'H' || lpad(i::text, 9, '0'), date '2021-12-14' + (i * 1826 / ?),"
                        " c.codes[1 + i % array_length(c.codes, 1)], '業務員' || (i % 7),"
                        " round((i % 9973) * 13.7, 2), CASE WHEN i % 10 = 0 THEN NULL ELSE '備註 ' || i END,"
                        " i <= ?, 'clerk', timestamp '2021-12-14 09:00' + i * interval '26 minutes'"
                        " FROM generate_series(1, ?) i,"
                        " (SELECT array_agg(cust_no ORDER BY cust_no) AS codes FROM dbo.customer) c"),
                    {Orders, Orders - ToApprove, Orders});
        con.execute(QStringLiteral(
                        "INSERT INTO dbo.sales_order_line (order_no, prod_no, prod_name, unit, qty, price, amount,"
                        " sysuser, sysdate)"
                        " SELECT 'H' || lpad(o::text, 9, '0'), 'P' || lpad(((o * 7 + l) % 500)::text, 5, '0'),"
                        " '商品 ' || ((o * 7 + l) % 500), CASE WHEN l % 3 = 0 THEN '箱' ELSE '個' END,"
                        " 1 + (o + l) % 20, round(((o * l) % 1000) * 0.25 + 1, 2),"
                        " (1 + (o + l) % 20) * round(((o * l) % 1000) * 0.25 + 1, 2),"
                        " 'clerk', timestamp '2021-12-14 09:00' + o * interval '26 minutes'"
                        " FROM generate_series(1, ?) o, generate_series(1, ?) l"),
                    {Orders, LinesPerOrder});
        con.execute(QStringLiteral(
                        "INSERT INTO dbo.sales_payment (order_no, pay_date, pay_method, amount, note, sysuser, sysdate)"
                        " SELECT 'H' || lpad(i::text, 9, '0'), date '2021-12-14' + (i * 1826 / ?) + 30,"
                        " CASE WHEN i % 4 = 0 THEN '現金' ELSE '匯款' END, round((i % 9973) * 13.7, 2),"
                        " CASE WHEN i % 5 = 0 THEN NULL ELSE '付款 ' || i END, 'clerk',"
                        " timestamp '2021-12-14 09:00' + i * interval '26 minutes' + interval '30 days'"
                        " FROM generate_series(1, ?) i"),
                    {Orders, Orders});
    });
    con.execute(QStringLiteral("VACUUM (FREEZE, ANALYZE)"));
    return cs;
}

/// The sales order window's data as it opens: the list, then each page's lines.
struct Window
{
    Dataset orders;
    DataSource source{&orders};
    std::vector<std::unique_ptr<Dataset>> pages;

    explicit Window(Connection &con) : orders(&con)
    {
        orders.setTableName(QStringLiteral("dbo.sales_order"));
        ApprovalRule::listAtServer(&orders);
        orders.setFilter(QStringLiteral("auditing<>1"));
        orders.setFiltered(true);
        orders.open();
        for (const DetailPageRow &page : DetailPagesCatalog(con).pages(QStringLiteral("salesorder"))) {
            auto lines = std::make_unique<Dataset>(&con);
            lines->setCatalogSql(page.detaildataset);
            lines->setMasterSource(&source);
            lines->setMasterFields(page.contactFiled);
            lines->setReadOnDemand(true);
            lines->open();
            pages.push_back(std::move(lines));
        }
    }
};

QString onDemand(const QString &cs)
{
    ConnectionString parsed = ConnectionString::parse(cs);
    parsed.setValue(QStringLiteral("Load On Demand"), QStringLiteral("Yes"));
    return parsed.toString();
}

/// Reads every cell of \a sql's result with libpq alone.
qint64 scan(PGconn *conn, const QByteArray &sql)
{
    PGresult *result = PQexec(conn, sql.constData());
    qint64 seen = 0;
    const int rows = PQntuples(result), columns = PQnfields(result);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            seen += PQgetvalue(result, r, c)[0] != 0 ? 1 : 0;
    }
    PQclear(result);
    return seen;
}

/// The floor: the documents to approve, then the first 50 documents' lines and payments.
void bareReads(benchmark::State &state)
{
    Connection con;
    con.setConnectionString(historyString);
    con.open();
    const QVariant handle = con.database().driver()->handle();
    PGconn *conn = *static_cast<PGconn *const *>(handle.constData());
    const QByteArray first = QByteArray("(SELECT order_no FROM dbo.sales_order WHERE \"Auditing\" <> true"
                                        " OR \"Auditing\" IS NULL ORDER BY order_no LIMIT ")
        + QByteArray::number(DetailOnDemand::FirstDocuments) + ')';
    for (auto _ : state) {
        qint64 seen = scan(conn, "SELECT * FROM dbo.sales_order WHERE \"Auditing\" <> true OR \"Auditing\" IS NULL");
        seen += scan(conn, "SELECT * FROM dbo.sales_order_line WHERE order_no IN " + first + " ORDER BY line_id");
        seen += scan(conn, "SELECT * FROM dbo.sales_payment WHERE order_no IN " + first + " ORDER BY pay_id");
        benchmark::DoNotOptimize(seen);
    }
}

/// The window's reads on \a cs, directly or through the relay at state.range(0) ms each way.
void windowReads(benchmark::State &state, const std::string &name, const QString &cs, bool throughRelay)
{
    if (relay)
        relay->setDelay(throughRelay ? int(state.range(0)) : 0);
    Connection con;
    con.setConnectionString(onDemand(throughRelay ? relay->through(cs) : cs));
    con.open();
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MemoryProbe::trim();
        const qint64 before = MemoryProbe::residentBytes();
        MemoryProbe::resetPeak();
        con.resetStatementCount();
        state.ResumeTiming();
        {
            Window window(con);
            benchmark::DoNotOptimize(window.orders.recordCount());
            for (const auto &page : window.pages)
                benchmark::DoNotOptimize(page->recordCount());
            state.PauseTiming();
            peak = std::max(peak, MemoryProbe::peakResidentBytes() - before);
            state.ResumeTiming();
        }
    }
    counted[name] = {double(con.statementCount()), double(con.roundTripCount())};
    peakMegabytes[name] = double(peak) / (1024.0 * 1024.0);
}

/// Moves to documents beyond the first read, each visited for the first time.
void unvisitedMoves(benchmark::State &state)
{
    relay->setDelay(int(state.range(0)));
    Connection con;
    con.setConnectionString(onDemand(relay->through(historyString)));
    con.open();
    Window window(con);
    window.orders.first();
    for (int i = 0; i < DetailOnDemand::FirstDocuments; ++i)
        window.orders.next();
    con.resetStatementCount();
    qint64 moves = 0;
    for (auto _ : state) {
        window.orders.next();
        ++moves;
    }
    counted["move to an unvisited document"] = {double(con.statementCount()) / double(moves),
                                                double(con.roundTripCount()) / double(moves)};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString adminString = qEnvironmentVariable("TAVREN_BENCH_PG");
    if (adminString.isEmpty()) {
        std::fprintf(stderr, "set TAVREN_BENCH_PG to a PostgreSQL connection string (bench/run.sh --history does)\n");
        return 2;
    }
    std::fprintf(stderr, "generating five years of orders on the server...\n");
    historyString = prepare(adminString, QStringLiteral("tavren_history"), true);
    emptyString = prepare(adminString, QStringLiteral("tavren_history_empty"), false);
    relay.reset(CutProxy::forConnection(historyString));
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("floor_bare_libpq", bareReads)->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("window_five_years", [](benchmark::State &s) {
        windowReads(s, "window, five years", historyString, false);
    })->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("window_empty_history", [](benchmark::State &s) {
        windowReads(s, "window, demo only", emptyString, false);
    })->Iterations(10)->Unit(benchmark::kMillisecond);
    for (int delay : {0, 5}) {
        benchmark::RegisterBenchmark("window_five_years_relay", [](benchmark::State &s) {
            windowReads(s, "window through the relay", historyString, true);
        })->Arg(delay)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("move_unvisited_relay", unvisitedMoves)->Arg(delay)->Iterations(50)
            ->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nper action (the last run of each): statements sent, round trips waited\n");
    for (const auto &[name, figures] : counted)
        std::printf("  %-32s %7.1f statements, %5.1f round trips\n", name.c_str(), figures.first, figures.second);
    std::printf("\nresident peak added by the window's reads\n");
    for (const auto &[name, megabytes] : peakMegabytes)
        std::printf("  %-32s %7.1f MB\n", name.c_str(), megabytes);
    benchmark::Shutdown();
    relay.reset();
    return 0;
}
