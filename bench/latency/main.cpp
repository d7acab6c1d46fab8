// What a user waits for over a network: login with a wide menu and the reads
// of the sales order window, on PostgreSQL through a relay on loopback that
// holds every byte 0 or 5 ms each way (a 10 ms round trip, a branch office
// over a VPN). Wall-clock time, since waiting is the point, beside the
// statements and round trips the connection counts. Not a test: run it with
// bench/run.sh --latency.

#include "catalog/detailpagescatalog.h"
#include "catalog/menucatalog.h"
#include "catalog/tools/democompany.h"
#include "catalog/userscatalog.h"
#include "cutproxy.h"
#include "dataset/dataset.h"
#include "shell/menubuilder.h"
#include "sql/connection.h"
#include "sql/connectionstring.h"

#include <QApplication>
#include <QMenuBar>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

namespace {

QString serverString;                  ///< the company's database on the server
std::unique_ptr<CutProxy> relay;
std::map<std::string, std::pair<double, double>> counted; ///< action -> statements, round trips

/// A fresh database holding the demo company and 300 more menu entries
/// (ten menus of ten sub-menus of two entries) that the admin may use.
void prepare(const QString &adminString)
{
    Connection admin;
    admin.setConnectionString(adminString);
    admin.open();
    admin.execute(QStringLiteral("DROP DATABASE IF EXISTS tavren_latency"));
    admin.execute(QStringLiteral("CREATE DATABASE tavren_latency"));
    admin.close();
    ConnectionString cs = ConnectionString::parse(adminString);
    cs.setValue(QStringLiteral("Initial Catalog"), QStringLiteral("tavren_latency"));
    serverString = cs.toString();
    Connection con;
    con.setConnectionString(serverString);
    con.open();
    DemoCompany::create(con, false);
    con.runInTransaction([&] {
        for (int a = 0; a < 10; ++a) {
            const QString top = QStringLiteral("wide%1").arg(a);
            con.execute(QStringLiteral("insert into sys_menuitem (menu_name, parent_menu, tag, menu_caption) "
                                       "values (?, 'main', ?, ?)"),
                        {top, 100 + a, top});
            for (int b = 0; b < 10; ++b) {
                const QString sub = QStringLiteral("%1_%2").arg(top).arg(b);
                con.execute(QStringLiteral("insert into sys_menuitem (menu_name, parent_menu, tag, menu_caption) "
                                           "values (?, ?, ?, ?)"),
                            {sub, top, b, sub});
                for (int c = 0; c < 2; ++c) {
                    const QString leaf = QStringLiteral("%1_%2").arg(sub).arg(c);
                    con.execute(QStringLiteral("insert into sys_menuitem (menu_name, parent_menu, tag, menu_caption, "
                                               "form_type, form_dataset) values (?, ?, ?, ?, 'Tf_single', 'customer')"),
                                {leaf, sub, c, leaf});
                    con.execute(QStringLiteral("insert into sys_grouppo (group_id, menu_name, newaddop, editop, delop, "
                                               "browerop, printop, auditing) values ('admin', ?, true, true, true, "
                                               "true, true, true)"),
                                {leaf});
                }
            }
        }
    });
}

/// Runs \a action on a connection through the relay, counting what it sends.
template <typename F>
void measure(benchmark::State &state, const std::string &name, F action)
{
    relay->setDelay(int(state.range(0)));
    Connection con;
    con.setConnectionString(relay->through(serverString));
    con.open();
    for (auto _ : state) {
        con.resetStatementCount();
        action(con);
    }
    counted[name] = {double(con.statementCount()), double(con.roundTripCount())};
}

void login(benchmark::State &state)
{
    measure(state, "login", [](Connection &con) {
        const auto admin = DemoCompany::users().first();
        benchmark::DoNotOptimize(UsersCatalog(con).verifylogin(admin.first, admin.second));
        QWidget owner;
        QMenuBar bar(&owner);
        MenuBuilder menu(&owner, con, admin.first);
        menu.build(&bar);
        benchmark::DoNotOptimize(bar.actions().size());
    });
}

/// The reads the sales order window makes of its data: its entry, the
/// orders, its pages and each page's lines.
void salesOrderReads(benchmark::State &state)
{
    measure(state, "sales order reads", [](Connection &con) {
        benchmark::DoNotOptimize(MenuCatalog(con).entry(QStringLiteral("salesorder")));
        Dataset orders(&con);
        orders.setTableName(QStringLiteral("sales_order"));
        orders.open();
        for (const DetailPageRow &page : DetailPagesCatalog(con).pages(QStringLiteral("salesorder"))) {
            Dataset lines(&con);
            lines.setCatalogSql(page.detaildataset);
            lines.open();
            benchmark::DoNotOptimize(lines.recordCount());
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString adminString = qEnvironmentVariable("TAVREN_BENCH_PG");
    if (adminString.isEmpty()) {
        std::fprintf(stderr, "set TAVREN_BENCH_PG to a PostgreSQL connection string (bench/run.sh --latency does)\n");
        return 2;
    }
    prepare(adminString);
    relay.reset(CutProxy::forConnection(serverString));
    benchmark::Initialize(&argc, argv);
    for (int delay : {0, 5}) {
        benchmark::RegisterBenchmark("login_300_entries", login)->Arg(delay)->Iterations(5)->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("sales_order_reads", salesOrderReads)->Arg(delay)->Iterations(5)->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nper action (the last run of each): statements sent, round trips waited\n");
    for (const auto &[name, figures] : counted)
        std::printf("  %-20s %5.0f statements, %4.0f round trips\n", name.c_str(), figures.first, figures.second);
    benchmark::Shutdown();
    relay.reset();
    return 0;
}
