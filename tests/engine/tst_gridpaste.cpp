// Pasting tab-separated text into a grid: the parser reads what spreadsheets
// put on the clipboard (a table of cases, no database), and a paste into a
// document's held lines stops at the first line it cannot take, or at Cancel,
// keeping the lines before it. On SQLite and on the private PostgreSQL server.

#include "window/application.h"
#include "widgets/clipboardtext.h"
#include "sql/connection.h"
#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "widgets/gridclipboard.h"
#include "window/messagebox.h"
#include "testdb.h"

#include <QHeaderView>
#include <QSqlQuery>
#include <QTest>

using Rows = QList<QStringList>;
using Lines = QList<int>;

// Tests two things. The first is the parsing of tab-separated clipboard text into rows that carry
// their source line numbers. The second is pasting that text into a held detail grid, on each
// backend TestDb lists.
class TestGridPaste : public QObject
{
    Q_OBJECT

    TestDb m_db;

    /// A document "D1" and its lines, held, in a grid that may paste; the
    /// link column hidden, so pasted cells fill item, qty and price.
    struct Document
    {
        // Members are built in this order and destroyed in reverse. The datasets get the
        // connection before anything opens, and the grid goes away before its source, datasets and
        // connection.
        Connection c;
        Dataset master{&c};
        DataSource masterSource;
        Dataset detail{&c};
        DataSource source;
        DBGrid grid;
    };

    // Creates doc and line on the backend and opens doc with its one row D1. It then opens line as
    // a detail of doc on docno with writes held, and shows it in an editable grid that allows
    // pasting.
    void open(Document &d, const QString &backend)
    {
        m_db.open(d.c, backend);
        d.c.execute(QStringLiteral("CREATE TABLE doc (%1, docno varchar(10))").arg(TestDb::serialKey(backend)));
        d.c.execute(QStringLiteral("CREATE TABLE line (%1, docno varchar(10), item varchar(20), qty integer,"
                                   " price numeric(12,2))")
                        .arg(TestDb::serialKey(backend)));
        d.c.execute(QStringLiteral("INSERT INTO doc (docno) VALUES ('D1')"));
        d.master.setTableName(QStringLiteral("doc"));
        d.master.open();
        d.masterSource.setDataset(&d.master);
        d.detail.setTableName(QStringLiteral("line"));
        // The detail is tied to the master and its link field before it opens, and pasted rows get
        // docno D1 from that link, not from the text.
        d.detail.setMasterSource(&d.masterSource);
        d.detail.setMasterFields(QStringLiteral("docno"));
        // Held writes keep added lines in the dataset only, which is why every paste test expects
        // storedLines to be 0.
        d.detail.setHoldWrites(true);
        d.detail.open();
        d.source.setDataset(&d.detail);
        d.grid.setDataSource(&d.source);
        d.grid.setReadOnly(false);
        d.grid.setPasteAllowed(true);
        d.grid.horizontalHeader()->hideSection(d.detail.fieldIndex(QStringLiteral("docno")));
    }

    // Lists the item text of every record the dataset holds, held ones included, in record order.
    static QStringList items(Dataset &ds)
    {
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, ds.fieldIndex(QStringLiteral("item"))).toString();
        return out;
    }

    // Counts rows actually in the line table. It returns -1 if the query gives no row, so a failed
    // count never looks like zero.
    static int storedLines(Connection &c)
    {
        QSqlQuery count = c.execute(QStringLiteral("SELECT count(*) FROM line"));
        return count.next() ? count.value(0).toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        // Every message box request is answered with Ok by this lambda. Tests then read what was
        // asked through takeHistory.
        MessageBox::setResponder([](const MessageBox::Request &) { return QMessageBox::Ok; });
    }

    void cleanupTestCase() { MessageBox::setResponder({}); }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<int>("unterminated");
        // bad is the 1-based text line of a quote left open, and 0 means none. The expected lines
        // count blank lines too.
        const auto row = [](const char *name, const QString &text, const Rows &rows, const Lines &lines, int bad = 0) {
            QTest::newRow(name) << text << rows << lines << bad;
        };
        row("plain lines", QStringLiteral("pen\t2\t1.50\r\nink\t10\t\r\n"),
            {{QStringLiteral("pen"), QStringLiteral("2"), QStringLiteral("1.50")},
             {QStringLiteral("ink"), QStringLiteral("10"), QString()}},
            {1, 2});
        row("last line without a break", QStringLiteral("a\tb"), {{QStringLiteral("a"), QStringLiteral("b")}}, {1});
        row("tab at the end", QStringLiteral("a\t"), {{QStringLiteral("a"), QString()}}, {1});
        row("CR, CR LF and LF", QStringLiteral("a\rb\r\nc\nd"),
            {{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}, {QStringLiteral("d")}}, {1, 2, 3, 4});
        row("quoted tab and line break", QStringLiteral("\"two\nlines\"\t\"tab\there\"\nx\n"),
            {{QStringLiteral("two\nlines"), QStringLiteral("tab\there")}, {QStringLiteral("x")}}, {1, 3});
        row("quotes that open a text stay", QStringLiteral("\"Best\" pen\t5\n"),
            {{QStringLiteral("\"Best\" pen"), QStringLiteral("5")}}, {1});
        row("quote inside a text stays", QStringLiteral("12\" ruler\t\"a\"b\"\t3"),
            {{QStringLiteral("12\" ruler"), QStringLiteral("\"a\"b\""), QStringLiteral("3")}}, {1});
        row("doubled quotes in a quoted cell", QStringLiteral("\"say \"\"hi\"\"\"\t\"\"\"x\"\"\"\t1"),
            {{QStringLiteral("say \"hi\""), QStringLiteral("\"x\""), QStringLiteral("1")}}, {1});
        row("empty quoted cell", QStringLiteral("\"\"\tx"), {{QString(), QStringLiteral("x")}}, {1});
        row("quote closed on a later line before other text", QStringLiteral("\"5 inch\nnext\"x\t1\n"),
            {{QStringLiteral("\"5 inch")}, {QStringLiteral("next\"x"), QStringLiteral("1")}}, {1, 2});
        row("blank lines skipped", QStringLiteral("a\t1\n\n   \n\t \t\n\"\"\nb\t2\n\n"),
            {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}}, {1, 6});
        row("only blank lines", QStringLiteral("\n\r\n\t\n"), {}, {});
        row("unterminated quote", QStringLiteral("ok\t1\n\"never closed\tx\ny\t2\n"),
            {{QStringLiteral("ok"), QStringLiteral("1")}}, {1}, 2);
        row("unterminated after a quoted line break", QStringLiteral("\"a\nb\"\t1\n\nc\t\"d\n"),
            {{QStringLiteral("a\nb"), QStringLiteral("1")}}, {1}, 4);
        row("unterminated first", QStringLiteral("\"a\tb"), {}, {}, 1);
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(Rows, rows);
        QFETCH(Lines, lines);
        QFETCH(int, unterminated);
        const ClipboardText::Parsed parsed = ClipboardText::parse(text);
        Rows gotRows;
        Lines gotLines;
        for (const ClipboardText::Row &r : parsed.rows) {
            gotRows << r.cells;
            gotLines << r.line;
        }
        QCOMPARE(gotRows, rows);
        QCOMPARE(gotLines, lines);
        QCOMPARE(parsed.unterminatedLine, unterminated);
        // What the grid copies pastes back as it was.
        for (const QStringList &cells : std::as_const(rows)) {
            const ClipboardText::Parsed again = ClipboardText::parse(ClipboardText::line(cells));
            QCOMPARE(again.rows.size(), 1);
            QCOMPARE(again.rows[0].cells, cells);
        }
    }

    // Each line the paste takes becomes a held line of the document; a line it
    // cannot take stops it there with a message naming that line of the text
    // (blank lines counted), the lines before it staying held.
    void pasteStopsAtRefusedLine_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QString>("message");
        // One data row per backend, named backend/case.
        for (const QString &b : TestDb::backends()) {
            const auto row = [&b](const char *name, const QString &text, const QStringList &held, const QString &message) {
                QTest::addRow("%s/%s", qPrintable(b), name) << b << text << held << message;
            };
            row("quotes", QStringLiteral("\"Best\" pen\t5\n\"two\nlines\"\t6\t\"1.50\"\n"),
                {QStringLiteral("\"Best\" pen"), QStringLiteral("two\nlines")}, QString());
            row("blank lines", QStringLiteral("pen\t1\n\n \t \nink\t2\n\n"), {QStringLiteral("pen"), QStringLiteral("ink")},
                QString());
            row("unterminated quote", QStringLiteral("pen\t1\nink\t2\n\"never\t3\nlost\t4\n"),
                {QStringLiteral("pen"), QStringLiteral("ink")},
                QStringLiteral("貼上停在第 3 行：這一行有一格以引號開頭，引號卻沒有結束。這一行沒有貼上，之前的 2 行已貼上。"));
            row("too many cells", QStringLiteral("pen\t1\n\nink\t2\t3\t4\nlost\t1\n"), {QStringLiteral("pen")},
                QStringLiteral("貼上停在第 3 行：這一行有 4 格資料，但從目前欄位起只有 3 個欄位可以貼上。"
                               "這一行沒有貼上，之前的 1 行已貼上。"));
            row("bad value", QStringLiteral("pen\t1\n\nink\tmany\nlost\t1\n"), {QStringLiteral("pen")},
                QStringLiteral("貼上停在第 3 行第 2 欄（qty）：這一行沒有貼上，之前的 1 行已貼上。"));
        }
    }
    void pasteStopsAtRefusedLine()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QFETCH(QStringList, held);
        QFETCH(QString, message);
        Document d;
        open(d, backend);
        // Drops requests left over from opening, so only the paste's messages are compared.
        MessageBox::takeHistory();
        // The paste returns how many text lines it turned into held lines.
        QCOMPARE(GridClipboard::paste(&d.grid, text), int(held.size()));
        const QList<MessageBox::Request> asked = MessageBox::takeHistory();
        QCOMPARE(asked.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(asked[0].text, message);
        QCOMPARE(items(d.detail), held);
        // Each pasted line is one held change, the dataset is left browsing with no open edit, and
        // the table stays empty.
        QCOMPARE(d.detail.heldChanges(), int(held.size()));
        QCOMPARE(d.detail.state(), Dataset::State::Browse);
        QCOMPARE(storedLines(d.c), 0);
    }

    // Cancel on the progress stops the paste between lines like a refused
    // line: no message, the lines pasted so far held.
    void cancelKeepsTheLinesBefore_data() { addBackendRows(); }
    void cancelKeepsTheLinesBefore()
    {
        QFETCH(QString, backend);
        Document d;
        open(d, backend);
        QString text;
        for (int i = 0; i < 1000; ++i)
            text += QStringLiteral("item %1\t%1\t1.25\n").arg(i);
        QList<int> reported;
        MessageBox::takeHistory();
        // The callback returns true to go on. Reports come at 0, 256 and 512 done, and returning
        // false at 512 stops the paste with exactly 512 lines, the last being item 511.
        const int pasted = GridClipboard::paste(&d.grid, text, [&reported](int done, int total) {
            reported << done;
            return total == 1000 && done < 512;
        });
        QCOMPARE(pasted, 512);
        QCOMPARE(reported, QList<int>({0, 256, 512}));
        // A cancelled paste shows no message, unlike a refused line.
        QVERIFY(MessageBox::takeHistory().isEmpty());
        QCOMPARE(d.detail.recordCount(), 512);
        QCOMPARE(d.detail.heldChanges(), 512);
        QCOMPARE(items(d.detail).last(), QStringLiteral("item 511"));
        QCOMPARE(d.detail.state(), Dataset::State::Browse);
        QCOMPARE(storedLines(d.c), 0);
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before any widget the test slots create.
    TavrenApplication app(argc, argv);
    TestGridPaste test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gridpaste.moc"
