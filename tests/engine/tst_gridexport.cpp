// What an export hands to a spreadsheet and to the file system: CSV text
// cells a spreadsheet cannot run as formulas, XLSX numbers that keep every
// digit, read-only targets refused, the modes of new and replaced files, and
// temporaries of killed exports cleaned away. On SQLite and on the private
// PostgreSQL server.

#include "window/application.h"
#include "sql/connection.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "widgets/gridexport.h"
#include "widgets/gridexportfile.h"
#include "widgets/gridexportrunner.h"
#include "testdb.h"
#include "testframe.h"
#include "xlsxreading.h"

#include <QDate>
#include <QDir>
#include <QMdiSubWindow>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using XlsxReading::cell;
using XlsxReading::unzipped;

/// Every column of \a ds, titled by its field name.
QVector<GridExport::Column> allColumns(const Dataset &ds)
{
    QVector<GridExport::Column> columns;
    for (int f = 0; f < ds.fieldCount(); ++f)
        columns.append({f, ds.field(f).name, 12});
    return columns;
}

/// Digits of decimal text without sign, point, leading zeros and zeros that end a fraction.
int significantDigits(QString text)
{
    text.remove(QLatin1Char('-'));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    text.remove(QLatin1Char('.'));
    while (text.startsWith(QLatin1Char('0')))
        text.remove(0, 1);
    return int(text.size());
}

mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

/// The files in \a dir, hidden ones too.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestGridExport : public QObject
{
    Q_OBJECT

    TestDb m_db;

    /// A table of one text, one integer, one amount and one date column.
    void openNotes(Connection &c, Dataset &ds, const QString &backend, const QStringList &notes)
    {
        m_db.open(c, backend);
        c.execute(QStringLiteral("CREATE TABLE notes (%1, note varchar(60), qty integer, amount numeric(12,2),"
                                 " odate date)")
                      .arg(TestDb::serialKey(backend)));
        for (const QString &note : notes)
            c.execute(QStringLiteral("INSERT INTO notes (note, qty, amount, odate) VALUES (?, ?, ?, ?)"),
                      {note, -5, QStringLiteral("-1.25"), QDate(2024, 3, 5)});
        ds.setTableName(QStringLiteral("notes"));
        ds.setSort(QStringLiteral("id"));
        ds.open();
    }

private slots:
    // The chooser suggests the form's caption and the day, not the frame's
    // title; characters a file name cannot hold become "_".
    void suggestedNameIsTheFormsCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("xlsx") << QStringLiteral("客戶資料") << int(GridExport::Format::Xlsx)
                              << QStringLiteral("客戶資料-20261213.xlsx");
        QTest::newRow("csv") << QStringLiteral("銷售訂單") << int(GridExport::Format::Csv)
                             << QStringLiteral("銷售訂單-20261213.csv");
        QTest::newRow("unsafe") << QStringLiteral("進/出:貨*?") << int(GridExport::Format::Csv)
                                << QStringLiteral("進_出_貨__-20261213.csv");
        QTest::newRow("none") << QString() << int(GridExport::Format::Xlsx) << QStringLiteral("匯出-20261213.xlsx");
    }
    void suggestedNameIsTheFormsCaption()
    {
        QFETCH(QString, caption);
        QFETCH(int, format);
        QFETCH(QString, expected);
        TestFrame frame;
        auto *form = new QWidget;
        form->setWindowTitle(caption);
        frame.area->addSubWindow(form);
        auto *grid = new DBGrid(form);
        QCOMPARE(GridExportRunner::suggestedName(grid, GridExport::Format(format), QDate(2026, 12, 13)), expected);
    }

    // A finished export says in the status bar how many rows went where.
    void writtenExportIsNamedInTheStatusBar()
    {
        Connection c;
        Dataset ds(&c);
        openNotes(c, ds, QStringLiteral("sqlite"), {QStringLiteral("a"), QStringLiteral("b")});
        TestFrame frame;
        DataSource source;
        source.setDataset(&ds);
        DBGrid grid;
        grid.setDataSource(&source);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.xlsx"));
        QVERIFY(GridExportRunner::exportTo(&grid, GridExport::Format::Xlsx, path));
        QCOMPARE(frame.panels.value(4), GridExportRunner::writtenMessage(2, path));
        QVERIFY(frame.panels.value(4).contains(path));
    }
    // Text a spreadsheet would run as a formula gets an apostrophe in front,
    // titles included; negative numbers and amounts, being typed, do not.
    void csvTextCannotRunAsFormula_data() { addBackendRows(); }
    void csvTextCannotRunAsFormula()
    {
        QFETCH(QString, backend);
        const QStringList notes{QStringLiteral("=HYPERLINK(\"http://x\",\"a\")"), QStringLiteral("=cmd|' /C calc'!A0"),
                                QStringLiteral("+1"), QStringLiteral("-2"), QStringLiteral("@SUM(A1)"),
                                QStringLiteral("\tcalc"), QStringLiteral("\rcalc"), QStringLiteral("a=b"),
                                QStringLiteral("台北")};
        Connection c;
        Dataset ds(&c);
        openNotes(c, ds, backend, notes);
        QVector<GridExport::Column> columns = allColumns(ds).mid(1);
        columns[0].title = QStringLiteral("=備註");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.csv"));
        GridExport exporter(&ds, columns);
        QVERIFY2(exporter.write(GridExport::Format::Csv, path), qPrintable(exporter.errorString()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString expected = QStringLiteral(
            "'=備註,qty,amount,odate\r\n"
            "\"'=HYPERLINK(\"\"http://x\"\",\"\"a\"\")\",-5,-1.25,2024-03-05\r\n"
            "'=cmd|' /C calc'!A0,-5,-1.25,2024-03-05\r\n"
            "'+1,-5,-1.25,2024-03-05\r\n"
            "'-2,-5,-1.25,2024-03-05\r\n"
            "'@SUM(A1),-5,-1.25,2024-03-05\r\n"
            "'\tcalc,-5,-1.25,2024-03-05\r\n"
            "\"'\rcalc\",-5,-1.25,2024-03-05\r\n"
            "a=b,-5,-1.25,2024-03-05\r\n"
            "台北,-5,-1.25,2024-03-05\r\n");
        QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF") + expected.toUtf8());
    }

    // A number keeps its digits: more than the fifteen significant digits a
    // spreadsheet keeps go in as a text cell holding the value exactly (the
    // smallest 64-bit integer too), fewer as a number.
    void xlsxKeepsEveryDigit_data() { addBackendRows(); }
    void xlsxKeepsEveryDigit()
    {
        QFETCH(QString, backend);
        const bool pg = backend == QLatin1String("postgres");
        Connection c;
        m_db.open(c, backend);
        c.execute(QStringLiteral("CREATE TABLE amounts (%1, amount numeric(20,2), n bigint)").arg(TestDb::serialKey(backend)));
        const QList<QPair<QString, qlonglong>> rows{
            {QStringLiteral("123456789012345678.91"), LLONG_MIN},
            {QStringLiteral("99999999999999.99"), LLONG_MAX},
            {QStringLiteral("1234.50"), 999999999999999LL},
            {QStringLiteral("-0.01"), 1000000000000000LL},
            {QStringLiteral("-999999999999.99"), -999999999999999LL}};
        for (const auto &row : rows)
            c.execute(QStringLiteral("INSERT INTO amounts (amount, n) VALUES (?, ?)"), {row.first, row.second});
        Dataset ds(&c);
        ds.setTableName(QStringLiteral("amounts"));
        ds.setSort(QStringLiteral("id"));
        ds.open();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("amounts.xlsx"));
        GridExport exporter(&ds, allColumns(ds));
        QVERIFY2(exporter.write(GridExport::Format::Xlsx, path), qPrintable(exporter.errorString()));
        const QString sheet = QString::fromUtf8(unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml")));
        QVERIFY2(!sheet.isEmpty(), "no sheet in the workbook (is unzip installed?)");

        const auto isText = [&](const QString &ref, const QString &text) {
            const QString xml = cell(sheet, ref);
            return xml.contains(QStringLiteral("t=\"inlineStr\"")) && xml.contains(QStringLiteral("<t>%1</t>").arg(text));
        };
        const auto isNumber = [&](const QString &ref, const QString &value) {
            const QString xml = cell(sheet, ref);
            return !xml.contains(QStringLiteral("t=\"")) && xml.contains(QStringLiteral("<v>%1</v>").arg(value));
        };
        // The integers, on both databases.
        QVERIFY2(isText(QStringLiteral("C2"), QStringLiteral("-9223372036854775808")), qPrintable(cell(sheet, QStringLiteral("C2"))));
        QVERIFY2(isText(QStringLiteral("C3"), QStringLiteral("9223372036854775807")), qPrintable(cell(sheet, QStringLiteral("C3"))));
        QVERIFY2(isNumber(QStringLiteral("C4"), QStringLiteral("999999999999999")), qPrintable(cell(sheet, QStringLiteral("C4"))));
        QVERIFY2(isText(QStringLiteral("C5"), QStringLiteral("1000000000000000")), qPrintable(cell(sheet, QStringLiteral("C5"))));
        QVERIFY2(isNumber(QStringLiteral("C6"), QStringLiteral("-999999999999999")), qPrintable(cell(sheet, QStringLiteral("C6"))));
        // Amounts of up to fifteen digits are numbers with the money format.
        QVERIFY2(isNumber(QStringLiteral("B4"), QStringLiteral("1234.5")), qPrintable(cell(sheet, QStringLiteral("B4"))));
        QVERIFY(cell(sheet, QStringLiteral("B4")).contains(QStringLiteral(" s=\"")));
        QVERIFY2(isNumber(QStringLiteral("B5"), QStringLiteral("-0.01")), qPrintable(cell(sheet, QStringLiteral("B5"))));
        QVERIFY2(isNumber(QStringLiteral("B6"), QStringLiteral("-999999999999.99")), qPrintable(cell(sheet, QStringLiteral("B6"))));
        if (pg) {
            // The server keeps all twenty digits, and so does the sheet.
            QVERIFY2(isText(QStringLiteral("B2"), QStringLiteral("123456789012345678.91")), qPrintable(cell(sheet, QStringLiteral("B2"))));
            QVERIFY2(isText(QStringLiteral("B3"), QStringLiteral("99999999999999.99")), qPrintable(cell(sheet, QStringLiteral("B3"))));
        }
        // Whatever the database kept (SQLite keeps fifteen digits of a
        // numeric), the sheet holds the value the grid shows.
        for (int r = 0; r < ds.recordCount(); ++r) {
            const QString shown = ds.valueAt(r, 1).toString();
            const QString ref = QStringLiteral("B%1").arg(r + 2);
            const QString v = QRegularExpression(QStringLiteral("<v>([^<]*)</v>")).match(cell(sheet, ref)).captured(1);
            QVERIFY2(significantDigits(shown) > 15 ? isText(ref, shown) : !v.isEmpty() && v.toDouble() == shown.toDouble(),
                     qPrintable(shown + QLatin1Char(' ') + cell(sheet, ref)));
        }
    }

    // A target marked read-only is refused by either format before anything
    // is written: the file keeps its text and mode, and no temporary is left.
    void readOnlyTargetIsRefused_data()
    {
        QTest::addColumn<int>("format");
        QTest::addRow("csv") << int(GridExport::Format::Csv);
        QTest::addRow("xlsx") << int(GridExport::Format::Xlsx);
    }
    void readOnlyTargetIsRefused()
    {
        QFETCH(int, format);
        Connection c;
        Dataset ds(&c);
        openNotes(c, ds, QStringLiteral("sqlite"), {QStringLiteral("pen")});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("kept");
        old.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        GridExport exporter(&ds, allColumns(ds));
        QVERIFY(!exporter.write(GridExport::Format(format), path));
        QVERIFY2(exporter.errorString().contains(QStringLiteral("唯讀")) && exporter.errorString().contains(path),
                 qPrintable(exporter.errorString()));
        QVERIFY(!exporter.wasCancelled());
        QCOMPARE(modeOf(path), mode_t(0444));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("kept"));
        QCOMPARE(filesIn(dir.path()), QStringList({QStringLiteral("kept")}));
        // A folder is no file to replace either.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.csv")));
        QVERIFY(!exporter.write(GridExport::Format(format), dir.filePath(QStringLiteral("folder.csv"))));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder.csv"))).isDir());
    }

    // A new file gets the mode the umask gives a newly created file; a file
    // replaced keeps its own mode. The same for both formats.
    void fileModesFollowUmaskOrTheOldFile_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("mask");
        for (const auto &[name, format] : {std::pair{"csv", GridExport::Format::Csv}, {"xlsx", GridExport::Format::Xlsx}}) {
            QTest::addRow("%s umask 022", name) << int(format) << 022;
            QTest::addRow("%s umask 077", name) << int(format) << 077;
        }
    }
    void fileModesFollowUmaskOrTheOldFile()
    {
        QFETCH(int, format);
        QFETCH(int, mask);
        Connection c;
        Dataset ds(&c);
        openNotes(c, ds, QStringLiteral("sqlite"), {QStringLiteral("pen")});
        QTemporaryDir dir;
        const QString fresh = dir.filePath(QStringLiteral("fresh"));
        const QString older = dir.filePath(QStringLiteral("older"));
        QFile old(older);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QCOMPARE(::chmod(QFile::encodeName(older).constData(), 0640), 0);
        const mode_t before = ::umask(mode_t(mask));
        GridExport exporter(&ds, allColumns(ds));
        const bool freshWritten = exporter.write(GridExport::Format(format), fresh);
        const bool olderWritten = exporter.write(GridExport::Format(format), older);
        ::umask(before);
        QVERIFY2(freshWritten && olderWritten, qPrintable(exporter.errorString()));
        QCOMPARE(modeOf(fresh), mode_t(0666 & ~mask));
        QCOMPARE(modeOf(older), mode_t(0640));
        QVERIFY(QFileInfo(older).size() > 0);
        QCOMPARE(filesIn(dir.path()), QStringList({QStringLiteral("fresh"), QStringLiteral("older")}));
    }

    // What a killed export leaves (an unlocked temporary) is removed by the
    // next export into that folder once it is a minute old; the temporary of
    // an export still running (locked) and a just-created one stay, and so do
    // other hidden files.
    void killedExportTemporariesAreRemoved()
    {
        Connection c;
        Dataset ds(&c);
        openNotes(c, ds, QStringLiteral("sqlite"), {QStringLiteral("pen")});
        QTemporaryDir dir;
        const QString tag = GridExportFile::tempTag();
        const QString killed = QStringLiteral(".a.xlsx") + tag + QStringLiteral("k1");
        const QString running = QStringLiteral(".b.csv") + tag + QStringLiteral("r2");
        const QString young = QStringLiteral(".c.xlsx") + tag + QStringLiteral("y3");
        const QString other = QStringLiteral(".other.xlsx.tmp");
        const QDateTime old = QDateTime::currentDateTime().addSecs(-120);
        for (const QString &name : {killed, running, young, other}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("half");
            f.flush();
            if (name != young)
                QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        const int lock = ::open(QFile::encodeName(dir.filePath(running)).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        GridExport exporter(&ds, allColumns(ds));
        const bool written = exporter.write(GridExport::Format::Xlsx, dir.filePath(QStringLiteral("d.xlsx")));
        ::close(lock);
        QVERIFY2(written, qPrintable(exporter.errorString()));
        QStringList expected{other, running, young, QStringLiteral("d.xlsx")};
        expected.sort();
        QCOMPARE(filesIn(dir.path()), expected);
    }
};

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    TestGridExport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gridexport.moc"
