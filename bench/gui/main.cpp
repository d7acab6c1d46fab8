// Window benchmarks: what the single-table form adds to its data, and what the
// report engine costs against the plainest PDF Qt can write. Each figure sits
// next to a baseline measured in the same run, so the ratios hold on any
// machine; run it with bench/run.sh --gui.
//
//   grid   opening the 100,000-row mixed table in the single-table form and
//          going to its last row (Ctrl+End in the grid, painted), against
//          opening the dataset alone.
//   pdf    a 10,000-row list report rendered to PDF, against a bare QPdfWriter
//          loop drawing the same texts at the same places (the floor).
//   paste  100,000 lines of the mixed table pasted into a grid whose dataset
//          holds its writes (as a document's lines do), against appending the
//          same rows to the same dataset in code.
//
// Run it as users run the program: offscreen or on a display, TZ unset.

#include "benchdata.h"

#include "catalog/catalogschema.h"
#include "core/fieldformat.h"
#include "widgets/clipboardtext.h"
#include "sql/connection.h"
#include "framework/dataform.h"
#include "dataset/datamodule.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "reports/datasetreportsource.h"
#include "widgets/dbgrid.h"
#include "core/dberror.h"
#include "widgets/gridclipboard.h"
#include "window/mainframe.h"
#include "framework/pub_base.h"
#include "reports/rendereddocument.h"
#include "reports/reportgenerator.h"
#include "reports/reportpainter.h"
#include "reports/reportpipelines.h"
#include "reports/reportrenderer.h"
#include "forms/sing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

namespace {

const QString formTable = BenchData::mixedTable(BenchData::smallRows);
constexpr int reportRows = 10000;
const QStringList reportFields{QStringLiteral("id"), QStringLiteral("qty"), QStringLiteral("code"),
                               QStringLiteral("name"), QStringLiteral("price"), QStringLiteral("total"),
                               QStringLiteral("odate"), QStringLiteral("paid")};

/// The main window as the forms need it: an MDI area and a logged-in user.
class BenchFrame : public QMainWindow, public MainFrame
{
public:
    BenchFrame()
    {
        area = new QMdiArea(this);
        setCentralWidget(area);
        resize(1024, 740);
        setMainFrame(this);
    }
    ~BenchFrame() override { setMainFrame(nullptr); }

    QWidget *frameWidget() override { return this; }
    QMdiArea *mdiArea() const override { return area; }
    QString usercode() const override { return QStringLiteral("bench"); }
    QString username() const override { return QStringLiteral("Bench"); }
    QString userpass() const override { return QString(); }
    void setStatusPanelText(int, const QString &) override {}
    void setUserpass(const QString &) override {}

    QMdiArea *area;
};

BenchFrame *frame = nullptr;

/// A catalog in the benchmark file: user "bench" with every right on the
/// entry "mixed", whose form shows the mixed table.
void prepareCatalog(Connection &con)
{
    CatalogSchema::create(con, true);
    con.execute(QStringLiteral("insert into i_user (loginname,password,username,group_id) values (?,?,?,?)"),
                {QStringLiteral("bench"), QString(), QStringLiteral("Bench"), 1});
    con.execute(QStringLiteral("insert into sys_grouppo (group_id,menu_name,newaddop,editop,delop,browerop,"
                               "printop,auditing) values (?,?,?,?,?,?,?,?)"),
                {1, QStringLiteral("mixed"), true, true, true, true, true, false});
}

void settle()
{
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void openDatasetAlone(benchmark::State &state)
{
    for (auto _ : state) {
        Dataset ds(DataModule1->data_con);
        ds.setTableName(QStringLiteral("dbo.") + formTable);
        ds.open();
        benchmark::DoNotOptimize(ds.recordCount());
    }
}

void openFormToLastRow(benchmark::State &state)
{
    for (auto _ : state) {
        openform(QStringLiteral("混合資料"), QStringLiteral("mixed"), QStringLiteral("Tf_single"),
                 QStringLiteral("bench"), formTable);
        auto *form = qobject_cast<Tf_single *>(lastOpenedForm());
        if (!form) {
            state.SkipWithError("the form did not open");
            return;
        }
        DBGrid *grid = form->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
        grid->setFocus();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(grid, &end);
        grid->viewport()->repaint();
        settle();
        benchmark::DoNotOptimize(grid->currentIndex().row());
        state.PauseTiming();
        form->close();
        settle();
        state.ResumeTiming();
    }
}

/// The first 10,000 rows of the mixed table, as a form's dataset holds them.
Dataset &reportDataset()
{
    static Dataset *ds = nullptr;
    if (!ds) {
        ds = new Dataset(DataModule1->data_con);
        ds->setSql(QStringLiteral("select * from %1 where id <= %2 order by id").arg(formTable).arg(reportRows));
        ds->open();
    }
    return *ds;
}

void reportToPdf(benchmark::State &state)
{
    Dataset &ds = reportDataset();
    DataSource source;
    source.setDataset(&ds);
    DatasetReportSource pipeline(&source);
    ReportPipelines pipelines;
    pipelines.set(ReportPipelines::main(), &pipeline);
    const Report report = ReportGenerator::list(QStringLiteral("混合資料"), reportFields, reportFields);
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        ReportRenderer renderer(report, pipelines);
        const RenderedDocument document = renderer.run();
        pages = document.pageCount();
        ReportPainter::writePdf(document, dir.filePath(QStringLiteral("report.pdf")), QStringLiteral("混合資料"));
    }
    state.counters["pages"] = pages;
}

/// The floor: the same texts in the same columns, one line per row, written
/// straight to a QPdfWriter without any template, layout or formatting.
void barePdf(benchmark::State &state)
{
    Dataset &ds = reportDataset();
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath(QStringLiteral("bare.pdf")));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("AR PL UMing TW"), 9));
        // The list report's geometry: 8 mm page header and footer, 6 mm rows.
        const double px = writer.resolution() / 25.4;
        const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
        const double columnWidth = page.width() / double(reportFields.size());
        const double top = 8 * px, bottom = page.height() - 8 * px, rowHeight = 6 * px;
        QList<int> fields;
        for (const QString &name : reportFields)
            fields << ds.fieldIndex(name);
        double y = top;
        pages = 1;
        for (int row = 0; row < ds.recordCount(); ++row) {
            if (y + rowHeight > bottom) {
                writer.newPage();
                ++pages;
                y = top;
            }
            for (int c = 0; c < reportFields.size(); ++c) {
                const QVariant v = ds.valueAt(row, fields.at(c));
                painter.drawText(QRectF(c * columnWidth, y, columnWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                 v.toString());
            }
            y += rowHeight;
        }
    }
    state.counters["pages"] = pages;
}

/// The columns pasted: every column of the mixed table but its key.
const QStringList pasteFields{QStringLiteral("qty"),  QStringLiteral("code"),  QStringLiteral("name"),
                              QStringLiteral("memo"), QStringLiteral("price"), QStringLiteral("total"),
                              QStringLiteral("odate"), QStringLiteral("created"), QStringLiteral("paid")};

/// The mixed table's 100,000 rows as a spreadsheet puts them on the
/// clipboard: tab-separated lines of the texts the grid shows (NULLs empty).
const QString &pasteText()
{
    static QString text;
    if (text.isEmpty()) {
        Dataset ds(DataModule1->data_con);
        ds.setTableName(formTable);
        ds.setSort(QStringLiteral("id"));
        ds.open();
        QStringList lines;
        for (int r = 0; r < ds.recordCount(); ++r) {
            QStringList cells;
            for (const QString &name : pasteFields) {
                const int f = ds.fieldIndex(name);
                cells << FieldFormat::text(ds.field(f), ds.valueAt(r, f), FieldFormat::Mode::Clipboard);
            }
            lines << ClipboardText::line(cells);
        }
        text = lines.join(QLatin1Char('\n'));
    }
    return text;
}

/// An empty table shaped like the mixed one, to paste into.
void preparePasteTable(Connection &con)
{
    con.execute(QStringLiteral("DROP TABLE IF EXISTS paste_target"));
    con.execute(QStringLiteral("CREATE TABLE paste_target (id integer PRIMARY KEY, qty int, code nvarchar(10),"
                               " name nvarchar(30), memo nvarchar(60), price decimal(12,2), total numeric(14,2),"
                               " odate date, created datetime, paid bit)"));
}

/// The target open, holding its writes, as a document's lines are while it is edited.
void openHeld(Dataset &ds)
{
    ds.setTableName(QStringLiteral("paste_target"));
    ds.setHoldWrites(true);
    ds.open();
}

void pasteIntoGrid(benchmark::State &state)
{
    const QString &text = pasteText();
    int pasted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Dataset ds(DataModule1->data_con);
        openHeld(ds);
        DataSource source;
        source.setDataset(&ds);
        DBGrid grid;
        grid.setDataSource(&source);
        grid.setReadOnly(false);
        grid.setPasteAllowed(true);
        state.ResumeTiming();
        pasted = GridClipboard::paste(&grid, text);
        state.PauseTiming();
        ds.discardHeld();
        state.ResumeTiming();
    }
    if (pasted != BenchData::smallRows)
        state.SkipWithError("not every line was pasted");
    state.counters["lines"] = pasted;
}

/// The floor: the same rows appended in code, each value set from the same
/// text, to the same held dataset with no grid.
void appendToDataset(benchmark::State &state)
{
    const ClipboardText::Parsed parsed = ClipboardText::parse(pasteText());
    int appended = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Dataset ds(DataModule1->data_con);
        openHeld(ds);
        QVector<int> fields;
        for (const QString &name : pasteFields)
            fields << ds.fieldIndex(name);
        state.ResumeTiming();
        for (const ClipboardText::Row &row : parsed.rows) {
            ds.append();
            for (int k = 0; k < row.cells.size(); ++k)
                ds.setValue(fields[k], row.cells[k].isEmpty() ? QVariant() : QVariant(row.cells[k]));
            ds.post();
        }
        appended = ds.recordCount();
        state.PauseTiming();
        ds.discardHeld();
        state.ResumeTiming();
    }
    state.counters["lines"] = appended;
}

class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.iterations > 0 && !run.error_occurred) {
                seconds[run.run_name.function_name] = run.cpu_accumulated_time / double(run.iterations);
                const auto pagesIt = run.counters.find("pages");
                if (pagesIt != run.counters.end())
                    pages[run.run_name.function_name] = pagesIt->second.value;
            }
        }
    }

    double ms(const std::string &name) const
    {
        const auto it = seconds.find(name);
        return it == seconds.end() ? -1 : it->second * 1e3;
    }

    std::map<std::string, double> seconds;
    std::map<std::string, double> pages;
};

void printSummary(const SummaryReporter &r)
{
    std::printf("\n== Tavren windows: TZ %s; times are this process's CPU time ==\n",
                qEnvironmentVariableIsSet("TZ") ? "set" : "unset");
    const double alone = r.ms("grid/dataset_100k");
    const double form = r.ms("grid/form_to_last_row_100k");
    if (alone > 0 && form > 0)
        std::printf("single-table form, 100,000 rows, opened and at its last row: %.1f ms, the dataset alone %.1f ms"
                    " -> %.2fx\n", form, alone, form / alone);
    const double report = r.ms("pdf/report_10k");
    const double bare = r.ms("pdf/bare_qpdfwriter_10k");
    if (report > 0 && bare > 0) {
        const double reportRate = r.pages.at("pdf/report_10k") / (report / 1e3);
        const double bareRate = r.pages.at("pdf/bare_qpdfwriter_10k") / (bare / 1e3);
        std::printf("PDF of 10,000 rows: report %.0f pages/s (%.0f ms), bare QPdfWriter %.0f pages/s (%.0f ms)"
                    " -> %.2f of the floor (goal >= 0.5: %s)\n",
                    reportRate, report, bareRate, bare, reportRate / bareRate,
                    reportRate / bareRate >= 0.5 ? "goal met" : "GOAL MISSED");
    }
    const double paste = r.ms("paste/grid_100k");
    const double append = r.ms("paste/append_100k");
    if (paste > 0 && append > 0)
        std::printf("paste of 100,000 lines into held rows: %.0f ms, appending the same rows %.0f ms -> %.2fx"
                    " (goal <= 2: %s)\n",
                    paste, append, paste / append, paste / append <= 2 ? "goal met" : "GOAL MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QString path = qEnvironmentVariable("TAVREN_BENCH_GUI_DB");
    if (path.isEmpty())
        path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tavren-bench-gui.sqlite"));
    DataModule1 = new TDataModule1;
    try {
        BenchData::prepare(*DataModule1->data_con, path, false);
        prepareCatalog(*DataModule1->data_con);
        preparePasteTable(*DataModule1->data_con);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.fullText()));
        return 1;
    }
    registerFormOpener(QStringLiteral("Tf_single"), &Tf_single::open);
    frame = new BenchFrame;
    frame->show();
    settle();

    using benchmark::kMillisecond;
    benchmark::RegisterBenchmark("grid/dataset_100k", openDatasetAlone)->Iterations(5)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("grid/form_to_last_row_100k", openFormToLastRow)->Iterations(5)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("pdf/bare_qpdfwriter_10k", barePdf)->Iterations(3)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("pdf/report_10k", reportToPdf)->Iterations(3)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("paste/append_100k", appendToDataset)->Iterations(3)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("paste/grid_100k", pasteIntoGrid)->Iterations(3)->Unit(kMillisecond);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    delete frame;
    unregisterFormOpeners();
    delete DataModule1;
    DataModule1 = nullptr;
    return 0;
}
