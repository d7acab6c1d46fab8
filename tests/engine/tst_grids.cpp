// What every grid offers beyond showing rows: the quick search on top of the
// form's filter, export of the rows shown to CSV and XLSX, copying and
// pasting tab-separated cells, remembered column widths and order, the
// right-click menu, and cell editors that fit the column (its length, its
// decimals). Offscreen, on SQLite and on the private PostgreSQL server.

#include "window/application.h"
#include "widgets/clipboardtext.h"
#include "sql/connection.h"
#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "widgets/gridclipboard.h"
#include "widgets/gridexport.h"
#include "widgets/gridmenu.h"
#include "widgets/gridquicksearch.h"
#include "window/localsettings.h"
#include "window/messagebox.h"
#include "testdb.h"
#include "xlsxreading.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

/// Five goods of every kind of column; "auditing<>1" hides the pencil.
void createGoods(Connection &c, const QString &backend)
{
    const bool pg = backend == QLatin1String("postgres");
    c.execute(QStringLiteral("CREATE TABLE goods (%1, name varchar(40), qty integer, price numeric(12,2), odate date,"
                             " created %2, paid %3, auditing integer)")
                  .arg(TestDb::serialKey(backend), pg ? QStringLiteral("timestamp") : QStringLiteral("datetime"),
                       pg ? QStringLiteral("boolean") : QStringLiteral("bit")));
    const QString insert = QStringLiteral(
        "INSERT INTO goods (name, qty, price, odate, created, paid, auditing) VALUES (?, ?, ?, ?, ?, ?, ?)");
    const QVariant none;
    auto day = [](const char *text) { return QVariant(QDate::fromString(QString::fromLatin1(text), Qt::ISODate)); };
    auto when = [](const char *text) {
        return QVariant(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
    };
    c.execute(insert, {QStringLiteral("ＡＢＣ 鋼筆"), 12, QStringLiteral("1234.50"), day("2024-03-05"),
                       when("2024-03-05T14:30:00"), true, 0});
    c.execute(insert, {QStringLiteral("abc pencil"), 3, QStringLiteral("0.10"), day("2023-12-31"),
                       when("2024-01-01T00:00:00"), false, 1});
    c.execute(insert, {QStringLiteral("Ruler, \"long\""), none, none, none, none, none, 0});
    c.execute(insert, {QStringLiteral("notebook"), 7, QStringLiteral("99.00"), day("2024-03-06"),
                       when("2024-03-06T08:05:09"), true, 0});
    c.execute(insert, {QStringLiteral("台北 eraser"), 120, QStringLiteral("5.25"), day("2024-02-29"),
                       when("2024-02-29T00:00:00"), false, 0});
}

/// The cell editor open in \a grid (one closed a moment ago is hidden, then deleted).
QLineEdit *openEditor(const DBGrid &grid)
{
    const auto editors = grid.viewport()->findChildren<QLineEdit *>();
    for (QLineEdit *editor : editors) {
        if (editor->isVisible())
            return editor;
    }
    return nullptr;
}

QStringList names(Dataset &ds)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, ds.fieldIndex(QStringLiteral("name"))).toString();
    return out;
}

using XlsxReading::cell;
using XlsxReading::unzipped;

} // namespace

class TestGrids : public QObject
{
    Q_OBJECT

    TestDb m_db;
    QTemporaryDir m_dir;

    /// The goods open in \a ds, shown by \a grid, with "auditing<>1" in force.
    void openGoods(Connection &c, Dataset &ds, DataSource &source, DBGrid &grid, const QString &backend)
    {
        m_db.open(c, backend);
        createGoods(c, backend);
        ds.setTableName(QStringLiteral("goods"));
        ds.setSort(QStringLiteral("id"));
        ds.open();
        ds.setFilter(QStringLiteral("auditing<>1"));
        ds.setFiltered(true);
        ds.setDisplayLabel(QStringLiteral("name"), QStringLiteral("品名"));
        source.setDataset(&ds);
        grid.setDataSource(&source);
        grid.resize(700, 300);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        LocalSettings::overrideProgramFolder(m_dir.path(), true);
        MessageBox::setResponder([](const MessageBox::Request &) { return QMessageBox::Ok; });
    }

    void cleanupTestCase()
    {
        LocalSettings::overrideProgramFolder(QString());
        MessageBox::setResponder({});
    }

    // Typing narrows the rows to those where a visible column shows the text,
    // case and full-width/half-width alike, inside the form's filter.
    void searchNarrowsWithinFilter_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        const QStringList backends = TestDb::backends();
        for (const QString &b : backends) {
            auto row = [&](const char *name, const QString &text, const QStringList &shown) {
                QTest::addRow("%s/%s", qPrintable(b), name) << b << text << shown;
            };
            // The pencil matches "abc" too, but the filter keeps it out.
            row("half-width lower", QStringLiteral("abc"), {QStringLiteral("ＡＢＣ 鋼筆")});
            row("full-width upper", QStringLiteral("ＡＢＣ"), {QStringLiteral("ＡＢＣ 鋼筆")});
            row("full-width lower", QStringLiteral("ａｂｃ"), {QStringLiteral("ＡＢＣ 鋼筆")});
            row("mixed case", QStringLiteral("NoteBOOK"), {QStringLiteral("notebook")});
            row("chinese", QStringLiteral("台北"), {QStringLiteral("台北 eraser")});
            row("full-width digits in numbers", QStringLiteral("１２"),
                {QStringLiteral("ＡＢＣ 鋼筆"), QStringLiteral("台北 eraser")});
            row("money", QStringLiteral("1234.5"), {QStringLiteral("ＡＢＣ 鋼筆")});
            // As the grid shows money, to its scale, whatever the database kept
            // (SQLite keeps 1234.5 and 99).
            row("money to its scale", QStringLiteral("1234.50"), {QStringLiteral("ＡＢＣ 鋼筆")});
            row("whole money", QStringLiteral("99.00"), {QStringLiteral("notebook")});
            row("dates", QStringLiteral("2024-03"), {QStringLiteral("ＡＢＣ 鋼筆"), QStringLiteral("notebook")});
            row("time of day", QStringLiteral("08:05"), {QStringLiteral("notebook")});
            row("nothing", QStringLiteral("zzz"), {});
        }
    }
    void searchNarrowsWithinFilter()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        Connection c;
        Dataset ds(&c);
        DataSource source;
        DBGrid grid;
        openGoods(c, ds, source, grid, backend);
        GridQuickSearch *bar = grid.quickSearchBar();
        bar->setText(text);
        QCOMPARE(names(ds), shown);
        QCOMPARE(grid.model()->rowCount(), shown.size());
        QCOMPARE(bar->countText(), QStringLiteral("符合 %1 筆").arg(shown.size()));
        QCOMPARE(ds.filter(), QStringLiteral("auditing<>1"));
    }

    // Keys typed into the bar narrow step by step; Esc gives back exactly the
    // rows of the form's filter, without fetching (a row stored meanwhile does
    // not show). A hidden column is not searched.
    void searchKeysAndEscapeRestoreFilter_data() { addBackendRows(); }
    void searchKeysAndEscapeRestoreFilter()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        DataSource source;
        DBGrid grid;
        openGoods(c, ds, source, grid, backend);
        grid.show();
        grid.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        const QStringList filtered = names(ds);
        QCOMPARE(filtered.size(), 4);
        QSignalSpy fetched(&ds, &Dataset::afterRefresh);
        QSignalSpy opened(&ds, &Dataset::afterOpen);

        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_F, Qt::ControlModifier);
        GridQuickSearch *bar = grid.quickSearchBar();
        QVERIFY(bar->isVisible());
        QTRY_VERIFY(bar->field()->hasFocus());
        QTest::keyClicks(bar->field(), QStringLiteral("er"));
        QCOMPARE(names(ds), QStringList({QStringLiteral("Ruler, \"long\""), QStringLiteral("台北 eraser")}));
        QTest::keyClicks(bar->field(), QStringLiteral("a"));
        QCOMPARE(names(ds), QStringList({QStringLiteral("台北 eraser")}));

        c.execute(QStringLiteral("INSERT INTO goods (name, auditing) VALUES ('eraser 2', 0)"));
        QTest::keyClick(bar->field(), Qt::Key_Escape);
        QCOMPARE(bar->text(), QString());
        QCOMPARE(names(ds), filtered);
        QCOMPARE(ds.filter(), QStringLiteral("auditing<>1"));
        QVERIFY(ds.filtered());
        QCOMPARE(fetched.count() + opened.count(), 0);
        QVERIFY(!bar->isVisible()); // it covered the grid: gone, the grid has the keys again

        grid.horizontalHeader()->hideSection(ds.fieldIndex(QStringLiteral("name")));
        bar->setText(QStringLiteral("notebook"));
        QCOMPARE(ds.recordCount(), 0);
        bar->clear();
        QCOMPARE(names(ds), filtered);
    }

    // The CSV holds the rows shown, in the grid's order and columns, as UTF-8
    // with a byte-order mark: titles from the grid, money with its decimals,
    // dates as the grid shows them, TRUE/FALSE, NULL as an empty cell.
    void exportCsvBytes_data() { addBackendRows(); }
    void exportCsvBytes()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        DataSource source;
        DBGrid grid;
        openGoods(c, ds, source, grid, backend);
        QHeaderView *header = grid.horizontalHeader();
        header->hideSection(ds.fieldIndex(QStringLiteral("id")));
        header->hideSection(ds.fieldIndex(QStringLiteral("auditing")));
        header->moveSection(header->visualIndex(ds.fieldIndex(QStringLiteral("qty"))), 0); // qty first
        ds.setSort(QStringLiteral("qty DESC"));
        grid.quickSearchBar()->setText(QStringLiteral("r")); // the ruler and the eraser

        const QString path = m_dir.filePath(QStringLiteral("goods-%1.csv").arg(backend));
        GridExport exporter(&ds, GridExport::columnsOf(&grid));
        QVERIFY2(exporter.write(GridExport::Format::Csv, path), qPrintable(exporter.errorString()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray expected = QByteArray("\xEF\xBB\xBF")
            + QStringLiteral("qty,品名,price,odate,created,paid\r\n"
                             "120,台北 eraser,5.25,2024-02-29,2024-02-29,FALSE\r\n"
                             ",\"Ruler, \"\"long\"\"\",,,,\r\n")
                  .toUtf8();
        QCOMPARE(file.readAll(), expected);
    }

    // The XLSX sheet holds typed cells: numbers, money with a decimal format,
    // dates as date serials with a date format, booleans, text; titles in row 1.
    void exportXlsxTypedCells_data() { addBackendRows(); }
    void exportXlsxTypedCells()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        DataSource source;
        DBGrid grid;
        openGoods(c, ds, source, grid, backend);
        grid.horizontalHeader()->resizeSection(ds.fieldIndex(QStringLiteral("name")), 300);
        const QString path = m_dir.filePath(QStringLiteral("goods-%1.xlsx").arg(backend));
        GridExport exporter(&ds, GridExport::columnsOf(&grid));
        QVERIFY2(exporter.write(GridExport::Format::Xlsx, path), qPrintable(exporter.errorString()));

        const QString sheet = QString::fromUtf8(unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml")));
        QVERIFY2(!sheet.isEmpty(), "no sheet in the workbook (is unzip installed?)");
        // Columns: id, name, qty, price, odate, created, paid, auditing; row 2 is the pen.
        QVERIFY(cell(sheet, QStringLiteral("B1")).contains(QStringLiteral("品名")));
        QVERIFY(cell(sheet, QStringLiteral("B2")).contains(QStringLiteral("ＡＢＣ 鋼筆")));
        QVERIFY(cell(sheet, QStringLiteral("C2")).contains(QStringLiteral("<v>12</v>")));
        const QString price = cell(sheet, QStringLiteral("D2"));
        QVERIFY2(price.contains(QStringLiteral("<v>1234.5</v>")) && price.contains(QStringLiteral(" s=\"")),
                 qPrintable(price));
        const int pen = QDate(1899, 12, 30).daysTo(QDate(2024, 3, 5));
        const QString day = cell(sheet, QStringLiteral("E2"));
        QVERIFY2(day.contains(QStringLiteral("<v>%1</v>").arg(pen)) && day.contains(QStringLiteral(" s=\"")),
                 qPrintable(day));
        QVERIFY2(cell(sheet, QStringLiteral("F2")).contains(QStringLiteral("<v>%1.604166").arg(pen)),
                 qPrintable(cell(sheet, QStringLiteral("F2"))));
        QVERIFY(cell(sheet, QStringLiteral("G2")).contains(QStringLiteral("t=\"b\"")));
        QVERIFY(cell(sheet, QStringLiteral("G2")).contains(QStringLiteral("<v>1</v>")));
        // The ruler's NULLs are no cells at all.
        QVERIFY(cell(sheet, QStringLiteral("C3")).isEmpty() || !cell(sheet, QStringLiteral("C3")).contains(QStringLiteral("<v>")));
        QVERIFY(cell(sheet, QStringLiteral("B3")).contains(QStringLiteral("Ruler, &quot;long&quot;"))
                || cell(sheet, QStringLiteral("B3")).contains(QStringLiteral("Ruler, \"long\"")));
        // The money format keeps two decimals; the name column is the grid's wide one.
        const QString styles = QString::fromUtf8(unzipped(path, QStringLiteral("xl/styles.xml")));
        QVERIFY(styles.contains(QStringLiteral("#,##0.00")));
        QVERIFY(styles.contains(QStringLiteral("yyyy-mm-dd")));
        const QRegularExpression wide(QStringLiteral("<col min=\"2\" max=\"2\" width=\"([0-9.]+)\""));
        const double width = wide.match(sheet).captured(1).toDouble();
        QVERIFY2(width > 20, qPrintable(sheet.left(600)));
    }

    // A cancelled export leaves no file, not even a temporary one, and an
    // older file of the same name as it was.
    void cancelledExportLeavesNoFile_data()
    {
        QTest::addColumn<int>("format");
        QTest::addRow("csv") << int(GridExport::Format::Csv);
        QTest::addRow("xlsx") << int(GridExport::Format::Xlsx);
    }
    void cancelledExportLeavesNoFile()
    {
        QFETCH(int, format);
        Connection c;
        Dataset ds(&c);
        DataSource source;
        DBGrid grid;
        openGoods(c, ds, source, grid, QStringLiteral("sqlite"));
        QTemporaryDir dir;
        const QString fresh = dir.filePath(QStringLiteral("fresh"));
        const QString older = dir.filePath(QStringLiteral("older"));
        QFile old(older);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("kept");
        old.close();
        for (const QString &path : {fresh, older}) {
            GridExport exporter(&ds, GridExport::columnsOf(&grid));
            QVERIFY(!exporter.write(GridExport::Format(format), path, [](int, int) { return false; }));
            QVERIFY(exporter.wasCancelled());
            QVERIFY(exporter.errorString().isEmpty());
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("older")}));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("kept"));
    }

    // Ctrl+C copies the selected block as tab-separated lines, in the grid's
    // column order, check boxes as TRUE/FALSE, a cell with a line break quoted.
    void copySelectedCells()
    {
        Connection c;
        Dataset ds(&c);
        DataSource source;
        DBGrid grid;
        openGoods(c, ds, source, grid, QStringLiteral("sqlite"));
        ds.moveTo(0);
        ds.edit();
        ds.setValue(QStringLiteral("name"), QStringLiteral("two\nlines"));
        ds.post();
        grid.setMultiSelect(true);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QAbstractItemModel *m = grid.model();
        const int name = ds.fieldIndex(QStringLiteral("name"));
        const int paid = ds.fieldIndex(QStringLiteral("paid"));
        grid.selectionModel()->select(QItemSelection(m->index(0, name), m->index(1, name)),
                                     QItemSelectionModel::ClearAndSelect);
        grid.selectionModel()->select(QItemSelection(m->index(0, paid), m->index(1, paid)), QItemSelectionModel::Select);
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
        // Columns between the two selected ones are not part of it.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("\"two\nlines\"\tTRUE\nRuler, \"long\"\t"));
        const ClipboardText::Parsed back = ClipboardText::parse(QGuiApplication::clipboard()->text());
        QCOMPARE(back.rows.size(), 2);
        QCOMPARE(back.rows[0].cells, QStringList({QStringLiteral("two\nlines"), QStringLiteral("TRUE")}));
        QCOMPARE(back.rows[1].cells, QStringList({QStringLiteral("Ruler, \"long\""), QString()}));
        QCOMPARE(back.rows[1].line, 3);
    }

    // The rows' order shows as the arrow of its first column, whatever way
    // it was given; a click on a title sorts ascending and the arrow says so,
    // however many times the title is clicked.
    void sortArrowShowsOrder_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("column"); // empty: no arrow
        QTest::addColumn<bool>("descending");
        QTest::newRow("plain") << QStringLiteral("name") << QStringLiteral("name") << false;
        QTest::newRow("descending") << QStringLiteral("qty DESC") << QStringLiteral("qty") << true;
        QTest::newRow("first of several") << QStringLiteral("[price] asc, name") << QStringLiteral("price") << false;
        QTest::newRow("none") << QString() << QString() << false;
    }
    void sortArrowShowsOrder()
    {
        QFETCH(QString, sort);
        QFETCH(QString, column);
        QFETCH(bool, descending);
        Connection c;
        Dataset ds(&c);
        DataSource source;
        DBGrid grid;
        openGoods(c, ds, source, grid, QStringLiteral("sqlite"));
        ds.setSort(sort);
        const QHeaderView *header = grid.horizontalHeader();
        QCOMPARE(header->isSortIndicatorShown(), !column.isEmpty());
        if (!column.isEmpty()) {
            QCOMPARE(header->sortIndicatorSection(), ds.fieldIndex(column));
            QCOMPARE(header->sortIndicatorOrder(), descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
        connect(&grid, &DBGrid::titleClicked, &ds, [&ds](const QString &field) { ds.setSort(field); });
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const int qty = ds.fieldIndex(QStringLiteral("qty"));
        const QPoint title(header->sectionViewportPosition(qty) + header->sectionSize(qty) / 2, header->height() / 2);
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
            QCOMPARE(ds.sort(), QStringLiteral("qty"));
            QVERIFY(header->isSortIndicatorShown());
            QCOMPARE(header->sortIndicatorSection(), qty);
            QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        }
    }

    // Cells are selected as blocks by mouse and keyboard, the current record
    // following the current cell; whole rows (the row titles, Ctrl+A) copy
    // every column shown under a line of titles, a block copies without one.
    void copyBlocksAndWholeRows_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::newRow("shift+arrows") << QStringLiteral("keys")
                                      << QStringLiteral("ＡＢＣ 鋼筆\t12\nRuler, \"long\"\t");
        QTest::newRow("drag") << QStringLiteral("drag") << QStringLiteral("ＡＢＣ 鋼筆\t12\nRuler, \"long\"\t");
        QTest::newRow("row titles") << QStringLiteral("rows")
                                    << QStringLiteral("id\t品名\tqty\tprice\todate\tcreated\tpaid\tauditing\n"
                                                      "3\tRuler, \"long\"\t\t\t\t\t\t0\n"
                                                      "4\tnotebook\t7\t99\t2024-03-06\t2024-03-06 08:05:09\tTRUE\t0");
        QTest::newRow("ctrl+a") << QStringLiteral("all") << QString();
    }
    void copyBlocksAndWholeRows()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);
        Connection c;
        Dataset ds(&c);
        DataSource source;
        DBGrid grid;
        openGoods(c, ds, source, grid, QStringLiteral("sqlite"));
        grid.show();
        grid.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
        QAbstractItemModel *m = grid.model();
        const int name = ds.fieldIndex(QStringLiteral("name"));
        const QPoint from = grid.visualRect(m->index(0, name)).center();
        const QPoint to = grid.visualRect(m->index(1, name + 1)).center();
        if (how == QLatin1String("keys")) {
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, from);
            QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
        } else if (how == QLatin1String("drag")) {
            QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, from);
            QMouseEvent move(QEvent::MouseMove, to, grid.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(grid.viewport(), &move);
            QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, to);
        } else if (how == QLatin1String("rows")) {
            // As a click on the row titles of rows 1 and 2 selects them.
            grid.selectionModel()->select(QItemSelection(m->index(1, 0), m->index(2, 0)),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
        }
        QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        if (how == QLatin1String("all")) {
            const ClipboardText::Parsed back = ClipboardText::parse(copied);
            QCOMPARE(back.rows.size(), ds.recordCount() + 1);
            QCOMPARE(back.rows[0].cells.value(1), QStringLiteral("品名"));
            QCOMPARE(back.rows[4].cells.value(1), QStringLiteral("台北 eraser"));
            return;
        }
        QCOMPARE(copied, text);
        if (how != QLatin1String("rows")) {
            // The current record followed the current cell to the block's end.
            QCOMPARE(grid.currentIndex().row(), 1);
            QCOMPARE(ds.recNo(), 1);
        }
    }

    // Without remembered widths the columns fit their titles and the first
    // screen of values: a long name widens its column, a very long one stops
    // at the limit, a short number stays narrow; a remembered width wins;
    // a new font fits them again.
    void fittedWidths()
    {
        Connection c;
        Dataset ds(&c);
        DataSource source;
        m_db.open(c, QStringLiteral("sqlite"));
        createGoods(c, QStringLiteral("sqlite"));
        c.execute(QStringLiteral("UPDATE goods SET name = ? WHERE id = 1"),
                  {QStringLiteral("台北市信義區松仁路一百號二十樓")});
        c.execute(QStringLiteral("ALTER TABLE goods ADD COLUMN memo varchar(400)"));
        c.execute(QStringLiteral("UPDATE goods SET memo = ? WHERE id = 2"), {QString(300, QLatin1Char('m'))});
        ds.setTableName(QStringLiteral("goods"));
        ds.open();
        source.setDataset(&ds);
        const int name = ds.fieldIndex(QStringLiteral("name"));
        const int memo = ds.fieldIndex(QStringLiteral("memo"));
        const int qty = ds.fieldIndex(QStringLiteral("qty"));
        int fitted = 0;
        {
            DBGrid grid;
            grid.setSettingsKey(QStringLiteral("f_single:fitted.DBGrid1"));
            grid.setDataSource(&source);
            fitted = grid.columnWidth(name);
            QVERIFY2(fitted > 100, qPrintable(QString::number(fitted)));
            QVERIFY(fitted < DBGrid::fitWidthLimit());
            QVERIFY(fitted >= grid.fontMetrics().horizontalAdvance(ds.valueAt(0, name).toString()));
            QCOMPARE(grid.columnWidth(memo), DBGrid::fitWidthLimit());
            QVERIFY(grid.columnWidth(qty) < 100);
            grid.horizontalHeader()->resizeSection(name, 90);
        }
        DBGrid again;
        again.setSettingsKey(QStringLiteral("f_single:fitted.DBGrid1"));
        again.setDataSource(&source);
        QCOMPARE(again.columnWidth(name), 90);
        again.resetColumns();
        QCOMPARE(again.columnWidth(name), fitted);
        // A font passed on later (a document window joining the main frame)
        // fits the columns again, so its values are not cut.
        QFont larger = again.font();
        larger.setPointSizeF(larger.pointSizeF() * 1.5);
        again.setFont(larger);
        QVERIFY(again.columnWidth(name) > fitted);
        QVERIFY(again.columnWidth(name) >= QFontMetrics(larger).horizontalAdvance(ds.valueAt(0, name).toString()));
    }

    // Ctrl+V appends each line as a new detail row, the link filled in by the
    // dataset; a value a field cannot take stops at that line and column with
    // a message, and the rows pasted before stay held. Without the grid's
    // permission Ctrl+V adds nothing.
    void pasteRowsStopsAtBadValue_data() { addBackendRows(); }
    void pasteRowsStopsAtBadValue()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        c.execute(QStringLiteral("CREATE TABLE doc (%1, docno varchar(10))").arg(TestDb::serialKey(backend)));
        c.execute(QStringLiteral("CREATE TABLE line (%1, docno varchar(10), item varchar(20), qty integer,"
                                 " price numeric(12,2))")
                      .arg(TestDb::serialKey(backend)));
        c.execute(QStringLiteral("INSERT INTO doc (docno) VALUES ('D1')"));
        Dataset master(&c);
        master.setTableName(QStringLiteral("doc"));
        master.open();
        DataSource masterSource;
        masterSource.setDataset(&master);
        Dataset detail(&c);
        detail.setTableName(QStringLiteral("line"));
        detail.setMasterSource(&masterSource);
        detail.setMasterFields(QStringLiteral("docno"));
        detail.setHoldWrites(true);
        detail.open();
        DataSource source;
        source.setDataset(&detail);
        DBGrid grid;
        grid.setDataSource(&source);
        grid.setReadOnly(false);
        grid.horizontalHeader()->hideSection(detail.fieldIndex(QStringLiteral("docno")));
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.setFocus();

        QGuiApplication::clipboard()->setText(QStringLiteral("pen\t2\t1.50\r\nink\t１０\t\r\nbad\tmany\t3\r\nlost\t1\t1\r\n"));
        QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(detail.recordCount(), 0); // not allowed here
        MessageBox::takeHistory();

        grid.setPasteAllowed(true);
        QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier); // from the first column shown: id is the server's
        const QList<MessageBox::Request> asked = MessageBox::takeHistory();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].text.contains(QStringLiteral("第 3 行第 2 欄（qty）")), qPrintable(asked[0].text));
        QVERIFY2(asked[0].detail.contains(QStringLiteral("many")), qPrintable(asked[0].detail));
        QCOMPARE(detail.recordCount(), 2);
        QCOMPARE(detail.state(), Dataset::State::Browse);
        QCOMPARE(detail.heldChanges(), 2);
        QCOMPARE(detail.valueAt(1, detail.fieldIndex(QStringLiteral("qty"))).toInt(), 10);
        QVERIFY(detail.valueAt(1, detail.fieldIndex(QStringLiteral("price"))).isNull());
        for (int r = 0; r < 2; ++r)
            QCOMPARE(detail.valueAt(r, detail.fieldIndex(QStringLiteral("docno"))).toString(), QStringLiteral("D1"));
        QSqlQuery count = c.execute(QStringLiteral("SELECT count(*) FROM line"));
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 0); // held until the document is saved
    }

    // A text cell's editor stops at the column's length; too many decimals are
    // refused naming the column, and the editor comes back with what was typed.
    void cellEditorsFitTheColumn_data() { addBackendRows(); }
    void cellEditorsFitTheColumn()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        DataSource source;
        DBGrid grid;
        openGoods(c, ds, source, grid, backend);
        ds.setDisplayLabel(QStringLiteral("price"), QStringLiteral("單價"));
        grid.setReadOnly(false);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        MessageBox::takeHistory();

        const QModelIndex name = grid.model()->index(0, ds.fieldIndex(QStringLiteral("name")));
        grid.setFocus();
        grid.setCurrentIndex(name);
        grid.edit(name);
        QLineEdit *editor = openEditor(grid);
        QVERIFY(editor);
        QCOMPARE(editor->maxLength(), 40);
        QCOMPARE(editor->accessibleName(), QStringLiteral("品名"));
        QTest::keyClick(editor, Qt::Key_Escape);

        const QModelIndex price = grid.model()->index(0, ds.fieldIndex(QStringLiteral("price")));
        grid.setCurrentIndex(price);
        grid.edit(price);
        editor = openEditor(grid);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("12.345"));
        QTest::keyClick(editor, Qt::Key_Return);
        QStringList said;
        QTRY_VERIFY2([&] {
            for (const MessageBox::Request &r : MessageBox::takeHistory())
                said << r.text;
            return !said.isEmpty();
        }(), "nothing said");
        QCOMPARE(said, QStringList{QStringLiteral("單價最多 2 位小數")});
        QTRY_VERIFY(openEditor(grid));
        editor = openEditor(grid);
        QCOMPARE(editor->text(), QStringLiteral("12.345"));
        QCOMPARE(ds.value(QStringLiteral("price")).toDouble(), 1234.5);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("12.34"));
        QTest::keyClick(editor, Qt::Key_Return); // committed by a queued call
        QTRY_COMPARE(ds.value(QStringLiteral("price")).toDouble(), 12.34);
        QVERIFY(MessageBox::takeHistory().isEmpty());
        ds.cancel();
    }

    // Widths and order the user gives the columns come back in the next grid
    // of the same form; resetting forgets them.
    void widthsAndOrderRemembered()
    {
        Connection c;
        m_db.open(c, QStringLiteral("sqlite"));
        createGoods(c, QStringLiteral("sqlite"));
        Dataset ds(&c);
        ds.setTableName(QStringLiteral("goods"));
        ds.open();
        DataSource source;
        source.setDataset(&ds);
        const int name = ds.fieldIndex(QStringLiteral("name"));
        const int price = ds.fieldIndex(QStringLiteral("price"));
        int defaultWidth = 0;
        {
            DBGrid grid;
            grid.setSettingsKey(QStringLiteral("f_single:商品.DBGrid1"));
            grid.setDataSource(&source);
            defaultWidth = grid.columnWidth(name);
            grid.horizontalHeader()->resizeSection(name, defaultWidth + 77);
            grid.horizontalHeader()->moveSection(grid.horizontalHeader()->visualIndex(price), 0);
        } // closed at once after the change: it is written all the same
        QVERIFY(QFile::exists(LocalSettings::gridSettingsPath()));
        {
            DBGrid grid;
            grid.setSettingsKey(QStringLiteral("f_single:商品.DBGrid1"));
            grid.setDataSource(&source);
            QCOMPARE(grid.columnWidth(name), defaultWidth + 77);
            QCOMPARE(grid.horizontalHeader()->logicalIndex(0), price);
            // Another form's grid keeps its own.
            DBGrid other;
            other.setSettingsKey(QStringLiteral("f_single:客戶.DBGrid1"));
            other.setDataSource(&source);
            QCOMPARE(other.columnWidth(name), defaultWidth);
            grid.resetColumns();
            QCOMPARE(grid.columnWidth(name), defaultWidth);
            QCOMPARE(grid.horizontalHeader()->logicalIndex(0), 0);
        }
        DBGrid again;
        again.setSettingsKey(QStringLiteral("f_single:商品.DBGrid1"));
        again.setDataSource(&source);
        QCOMPARE(again.columnWidth(name), defaultWidth);
    }

    // A right-click on a grid opens its own menu in Chinese; paste is offered
    // only where the grid allows it; the search command starts the search.
    void rightClickMenu()
    {
        Connection c;
        Dataset ds(&c);
        DataSource source;
        DBGrid grid;
        openGoods(c, ds, source, grid, QStringLiteral("sqlite"));
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 40), grid.viewport()->mapToGlobal(QPoint(20, 40)));
        QApplication::sendEvent(grid.viewport(), &event);
        auto *menu = grid.findChild<QMenu *>(QStringLiteral("gridMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QStringList texts;
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator())
                texts << a->text();
        }
        QCOMPARE(texts, QStringList({QStringLiteral("搜尋(&F)"), QStringLiteral("複製(&C)"), QStringLiteral("貼上(&V)"),
                                     QStringLiteral("匯出 CSV 檔(&S)…"), QStringLiteral("匯出 Excel 檔(&X)…"),
                                     QStringLiteral("匯入(&I)…"), QStringLiteral("還原欄寬(&R)")}));
        auto *paste = menu->findChild<QAction *>(QStringLiteral("gridPaste"));
        QVERIFY(paste && !paste->isEnabled());
        // A grid whose form gave it no importer (no add right) offers none.
        auto *import = menu->findChild<QAction *>(QStringLiteral("gridImport"));
        QVERIFY(import && !import->isEnabled());
        menu->close();

        grid.setPasteAllowed(true);
        QScopedPointer<QMenu> withPaste(GridMenu::create(&grid, &grid));
        QVERIFY(withPaste->findChild<QAction *>(QStringLiteral("gridPaste"))->isEnabled());
        withPaste->findChild<QAction *>(QStringLiteral("gridSearch"))->trigger();
        QVERIFY(grid.quickSearchBar()->isVisible());
    }
};

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    TestGrids test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_grids.moc"
