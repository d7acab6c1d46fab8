// Importing files into a table: the CSV reader (UTF-8 with and without a
// byte-order mark, Big5, quoting, the export's apostrophe), the XLSX reader
// (shared and inline strings, numbers, booleans, dates by style, the 1904
// system) and its limits against zip bombs, and TableImport writing all rows
// or none through the dataset, on SQLite and PostgreSQL.

#include "core/dberror.h"
#include "core/fieldlimit.h"
#include "dataset/dataset.h"
#include "import/csvreader.h"
#include "import/tableimport.h"
#include "import/xlsxreader.h"
#include "sql/connection.h"
#include "testdb.h"
#include "xlsxbuilder.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QTest>

namespace {

/// The rows of \a sheet as "line:cell|cell", cells as text ("~" for null).
QStringList shown(const Sheet &sheet)
{
    // Each row prints as its sheet line, a colon, then its cells joined by "|". Dates get a D
    // prefix, date-times T, booleans B1 or B0, doubles N with up to 15 significant digits, and
    // other values their text, so one string shows both the value and the type the reader chose.
    QStringList out;
    for (const Sheet::Row &row : sheet.rows) {
        QStringList cells;
        for (const QVariant &v : row.cells) {
            // A null cell prints as "~", so an expected row can tell a missing cell from any text.
            if (v.isNull())
                cells << QStringLiteral("~");
            else if (v.typeId() == QMetaType::QDate)
                cells << QStringLiteral("D") + v.toDate().toString(Qt::ISODate);
            else if (v.typeId() == QMetaType::QDateTime)
                cells << QStringLiteral("T") + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            else if (v.typeId() == QMetaType::Bool)
                cells << (v.toBool() ? QStringLiteral("B1") : QStringLiteral("B0"));
            else if (v.typeId() == QMetaType::Double)
                cells << QStringLiteral("N") + QString::number(v.toDouble(), 'g', 15);
            else
                cells << v.toString();
        }
        // row.line is the number the reader kept for the row, so gaps in the numbering show rows
        // it left out.
        out << QString::number(row.line) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
    }
    return out;
}

// Runs work and returns the message of the DbError it throws, or an empty string when it returns
// normally; other exceptions pass through to the test.
QString refusal(const std::function<void()> &work)
{
    try {
        work();
    } catch (const DbError &e) {
        return e.message();
    }
    // An empty result makes a later contains check fail, so a read that should have refused but
    // did not is caught.
    return QString();
}

/// \a zip with every entry's declared unpacked size, in its local header and
/// the central directory, cut to a thousandth.
QByteArray lyingSizes(QByteArray zip)
{
    // Reads the 32-bit size at offset at, divides it by 1000 and writes it back in place: an entry
    // declaring 3,145,728 bytes then declares 3,145.
    const auto patch = [&zip](qsizetype at) {
        quint32 size;
        memcpy(&size, zip.constData() + at, 4);
        size /= 1000;
        memcpy(zip.data() + at, &size, 4);
    };
    // Scans every byte offset for the two zip signatures; the zip format puts the unpacked size 22
    // bytes into a local file header and 24 bytes into a central directory entry. Stopping 46
    // bytes before the end keeps each 4-byte patch inside the array.
    for (qsizetype i = 0; i + 46 < zip.size(); ++i) {
        if (zip.mid(i, 4) == QByteArray("PK\x03\x04", 4))
            patch(i + 22);
        else if (zip.mid(i, 4) == QByteArray("PK\x01\x02", 4))
            patch(i + 24);
    }
    // Only the declared sizes change; the compressed data still unpacks to its full size.
    return zip;
}

} // namespace

class TestImport : public QObject
{
    Q_OBJECT
private slots:
    void csvCells_data();
    void csvCells();
    void csvRefused_data();
    void csvRefused();
    void xlsxCells();
    void xlsxDates1904();
    void xlsxRefused_data();
    void xlsxRefused();

    // The _data slots that call addBackendRows run their test once for each database backend,
    // which the test reads with QFETCH(QString, backend).
    void importsAllRows_data() { addBackendRows(); }
    void importsAllRows();
    void refusedRowStoresNothing_data() { addBackendRows(); }
    void refusedRowStoresNothing();
    void mappingByCaption();

private:
    // Opens c on the backend and creates item: the key column comes from TestDb::serialKey, code
    // is required and at most 6 characters, price holds two decimals and qty falls back to 7.
    void openTable(Connection &c, const QString &backend);
    TestDb m_db;
};

void TestImport::csvCells_data()
{
    // Each row pairs the raw file bytes with the rows shown() must print for them.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    // The first three rows expect the same two rows whatever the encoding, so the reader must
    // detect it and drop the byte-order mark and the carriage returns.
    const QStringList plain{QStringLiteral("1:名稱|金額"), QStringLiteral("2:王小明|12.50")};
    QTest::newRow("utf-8") << QByteArray("名稱,金額\n王小明,12.50\n") << plain;
    QTest::newRow("utf-8 with BOM, CRLF") << QByteArray("\xEF\xBB\xBF名稱,金額\r\n王小明,12.50\r\n") << plain;
    // These bytes are not UTF-8, yet they must read as the same text as the UTF-8 rows.
    QTest::newRow("big5 (code page 950)")
        << QByteArray::fromHex("a657bad92caaf7c3420d0aa4fda470a9fa2c31322e35300d0a") << plain;
    // The second record spans two physical lines, yet the third record is numbered 3, not 4,
    // because numbering counts records. Doubled quotes inside quotes become one, and a quoted
    // empty cell comes back as null.
    QTest::newRow("quoted comma, quote, line break; row numbers as a spreadsheet counts")
        << QByteArray("a,\"b,c\"\n\"say \"\"hi\"\"\",\"two\nlines\"\nlast,\"\"\n")
        << QStringList{QStringLiteral("1:a|b,c"), QStringLiteral("2:say \"hi\"|two\nlines"),
                       QStringLiteral("3:last|~")};
    // A leading apostrophe comes off only before =, +, - or @; before other text such as abc, or
    // inside a word, it stays.
    QTest::newRow("export's apostrophe taken off, others kept")
        << QByteArray("'=SUM(A1),'+1,'-x,'@me,'abc,it's\n")
        << QStringList{QStringLiteral("1:=SUM(A1)|+1|-x|@me|'abc|it's")};
    // The row "," has only empty cells and the next line is empty, so both are dropped. c,d keeps
    // its number 4, and the last row is read even though no line break ends it.
    QTest::newRow("blank rows left out, numbering kept; no final line break")
        << QByteArray("a,b\n,\n\nc,d") << QStringList{QStringLiteral("1:a|b"), QStringLiteral("4:c|d")};
    // With tabs between cells, the comma in "2,5" stays text inside one cell.
    QTest::newRow("tab separated") << QByteArray("a\tb\n1\t2,5\n")
                                   << QStringList{QStringLiteral("1:a|b"), QStringLiteral("2:1|2,5")};
}

void TestImport::csvCells()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    QCOMPARE(shown(CsvReader::read(bytes)), rows);
}

void TestImport::csvRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("words");
    QTest::newRow("quote never closed names its line")
        << QByteArray("a,b\nc,\"open\nmore\n") << QStringLiteral("第 2 行有一格以引號開頭");
    // Bytes 0xFF 0xFF are valid neither as UTF-8 nor as Big5, so the reader refuses rather than
    // guessing.
    QTest::newRow("neither UTF-8 nor Big5") << QByteArray("ok,\xff\xff\n") << QStringLiteral("既不是 UTF-8，也不是 Big5");
}

void TestImport::csvRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, words);
    const QString message = refusal([&] { CsvReader::read(bytes); });
    QVERIFY2(message.contains(words), qPrintable(message));
}

void TestImport::xlsxCells()
{
    // Styles: 0 general, 1 built-in date (14), 2 custom date, 3 custom date and time, 4 money.
    const QByteArray data =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"inlineStr\">"
        "<is><r><t>日</t></r><r><t>期</t></r><rPh><t>ri</t></rPh></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" s=\"4\"><v>1234.5</v></c><c r=\"C2\" s=\"1\">"
        "<v>45292</v></c><c r=\"D2\" s=\"3\"><v>45292.5</v></c><c r=\"E2\" t=\"b\"><v>1</v></c>"
        "<c r=\"G2\" t=\"str\"><f>A2&amp;\"x\"</f><v>客戶x</v></c></row>"
        "<row r=\"5\"><c r=\"C5\" s=\"2\"><v>59</v></c><c r=\"D5\" s=\"2\"><v>61</v></c><c r=\"E5\" t=\"b\"><v>0</v></c>"
        "<c t=\"e\"><v>#N/A</v></c></row>"
        "<row r=\"6\"><c r=\"A6\" t=\"s\"><v>3</v></c></row>";
    // The shared strings are the four texts with indices 0 to 3; the list of numbers gives each
    // style index its number format, and the last list gives the codes for custom formats 164 and
    // 165.
    const QByteArray book = XlsxBuilder::workbook(
        data, {QStringLiteral("名稱"), QStringLiteral("金額"), QStringLiteral("客戶"), QStringLiteral("a & <b>")},
        {0, 14, 164, 165, 4}, {QStringLiteral("yyyy\"年\"m\"月\"d\"日\""), QStringLiteral("[$-404]yyyy/mm/dd hh:mm")});
    const Sheet sheet = XlsxReader::read(book);
    // Row 1 joins the inline string's two runs and drops the phonetic rPh run. In row 2, money
    // style 4 keeps 1234.5 a number, serial 45292 with format 14 is 2024-01-01, and D2's .5 adds
    // noon. F2 is absent and fills as null, and G2 gives its formula's cached text. In row 5,
    // serials 59 and 61 land on consecutive days, and the error cell has no r, so it takes the
    // next column, F. Rows 3 and 4 are absent, and string 3 comes back unescaped.
    QCOMPARE(shown(sheet), (QStringList{QStringLiteral("1:名稱|金額|日期"),
                                        QStringLiteral("2:客戶|N1234.5|D2024-01-01|T2024-01-01 12:00:00|B1|~|客戶x"),
                                        QStringLiteral("5:~|~|D1900-02-28|D1900-03-01|B0|#N/A"),
                                        QStringLiteral("6:a & <b>")}));
    // The widest row, row 2, reaches G, the seventh column.
    QCOMPARE(sheet.columns, 7);
    QVERIFY(XlsxReader::isDateFormat(164, QStringLiteral("[h]:mm:ss")));
    // This is not a date even though [Red] holds a d, so bracketed and quoted parts of a format
    // must not count.
    QVERIFY(!XlsxReader::isDateFormat(164, QStringLiteral("#,##0.00\"元\";[Red]-#,##0.00")));
    // Built-in number format 4 with no format text is a plain number, not a date.
    QVERIFY(!XlsxReader::isDateFormat(4, QString()));
    // XFD is column 24·676 + 6·26 + 4 = 16384; the index is zero-based, so it gives 16383.
    QCOMPARE(XlsxReader::columnOf(QStringLiteral("XFD1048576")), 16383);
}

void TestImport::xlsxDates1904()
{
    // The final true selects the 1904 date system, and style 1 uses built-in date format 15.
    const QByteArray book =
        XlsxBuilder::workbook("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>366</v></c></row>", {},
                              {0, 15}, {}, true);
    // Serial 0 is the first day of 1904, and 366 is exactly a year later because 1904 is a leap
    // year.
    QCOMPARE(shown(XlsxReader::read(book)), QStringList{QStringLiteral("1:D1904-01-01|D1905-01-01")});
}

void TestImport::xlsxRefused_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<qint64>("maxEntry");
    QTest::addColumn<QString>("words");
    // Three megabytes of one repeated row pack to a few kilobytes: far past 100:1.
    QByteArray bomb;
    // This row is repeated until the sheet reaches 3 MB.
    const QByteArray row = "<row><c t=\"inlineStr\"><is><t>x</t></is></c></row>";
    while (bomb.size() < 3 * 1024 * 1024)
        bomb += row;
    // With a 200 MB limit the size check cannot refuse, so the expected message is the ratio one.
    QTest::newRow("zip bomb: ratio") << XlsxBuilder::workbook(bomb) << qint64(200) * 1024 * 1024
                                     << QStringLiteral("壓縮比異常");
    // The same 3 MB sheet against a 2 MB limit must give the size message.
    QTest::newRow("entry past the size limit") << XlsxBuilder::workbook(bomb) << qint64(2) * 1024 * 1024
                                               << QStringLiteral("解壓後超過 2 MB");
    // The same bomb declaring a thousandth of its size: only the bytes
    // counted while it unpacks can tell.
    QTest::newRow("zip bomb: declared size lies") << lyingSizes(XlsxBuilder::workbook(bomb)) << qint64(200) * 1024 * 1024
                                                  << QStringLiteral("壓縮比異常");
    QTest::newRow("not a zip") << QByteArray("名稱,金額\n") << qint64(200) << QStringLiteral("不是 zip 格式");
    // A zip that holds only a workbook with an empty sheet list.
    QTest::newRow("no worksheet")
        << XlsxBuilder::zipOf({{QStringLiteral("xl/workbook.xml"), "<workbook><sheets/></workbook>"}})
        << qint64(200) << QStringLiteral("沒有工作表");
    // The cell points at shared string 7, which the workbook does not hold.
    QTest::newRow("shared string out of range")
        << XlsxBuilder::workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>") << qint64(200)
        << QStringLiteral("不存在的共用字串");
    // The <v> element is closed by </c>, so the sheet XML is malformed.
    QTest::newRow("broken XML") << XlsxBuilder::workbook("<row r=\"1\"><c r=\"A1\"><v>1</c></row>") << qint64(200)
                                << QStringLiteral("格式錯誤");
}

void TestImport::xlsxRefused()
{
    QFETCH(QByteArray, book);
    QFETCH(qint64, maxEntry);
    QFETCH(QString, words);
    ImportLimits limits;
    // Values under 1024 count as megabytes and others as bytes: 200 becomes 209,715,200 bytes,
    // while qint64(2)*1024*1024 stays 2,097,152 bytes.
    limits.maxEntryBytes = maxEntry * (maxEntry < 1024 ? 1024 * 1024 : 1);
    const QString message = refusal([&] { XlsxReader::read(book, limits); });
    QVERIFY2(message.contains(words), qPrintable(message));
}

void TestImport::openTable(Connection &c, const QString &backend)
{
    m_db.open(c, backend);
    TestDb::runScript(c, QStringLiteral("CREATE TABLE item (%1, code varchar(6) NOT NULL, name varchar(20),"
                                        " price numeric(10,2), born date, seen timestamp, active boolean,"
                                        " qty integer NOT NULL DEFAULT 7);\n")
                             .arg(TestDb::serialKey(backend)));
}

void TestImport::importsAllRows()
{
    QFETCH(QString, backend);
    Connection c;
    openTable(c, backend);
    Dataset ds(&c);
    ds.setTableName(QStringLiteral("item"));
    ds.open();
    // The apostrophe of an export comes off; full-width digits count as
    // numbers; an empty cell leaves the column's default.
    const Sheet sheet = CsvReader::read(QByteArray("code,name,price,born,seen,active,qty\n"
                                                   "A1,'=1+1,12.5,2024-01-31,2024-01-31 08:30:00,TRUE,1\n"
                                                   "A2,,\xef\xbc\x93.25,,,0,\n"
                                                   "A3,\"x,y\",,,,,2\n"));
    TableImport import(ds);
    // matchColumns turns each header into a field index of ds; these headers are all field names.
    const QVector<int> mapping = import.matchColumns(TableImport::headers(sheet));
    // Counting starts here, so the PostgreSQL check below measures only the import.
    c.resetStatementCount();
    const TableImport::Result result = import.run(sheet, mapping, true);
    QVERIFY(result.ok());
    QCOMPARE(result.stored, 3);
    // holdWrites() is false again once run has returned.
    QCOMPARE(ds.holdWrites(), false);
    // The dataset shows the three new rows as well as the table holding them.
    QCOMPARE(ds.recordCount(), 3);
    QSqlQuery q = c.execute(QStringLiteral("SELECT code, name, price, born, seen, active, qty FROM item ORDER BY code"));
    QStringList rows;
    while (q.next())
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), QString::number(q.value(2).toDouble()),
                            q.value(3).toDate().toString(Qt::ISODate),
                            q.value(4).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                            q.value(5).isNull() ? QStringLiteral("~") : QString::number(q.value(5).toBool()),
                            q.value(6).toString()}
                    .join(QLatin1Char('|'));
    // A1's name loses its apostrophe. In A2 the full-width digit reads as 3, giving 3.25, and the
    // empty qty takes the default 7. A3's quoted "x,y" stays one cell, and its empty active stays
    // null.
    QCOMPARE(rows, (QStringList{QStringLiteral("A1|=1+1|12.5|2024-01-31|2024-01-31 08:30|1|1"),
                                QStringLiteral("A2||3.25|||0|7"), QStringLiteral("A3|x,y|0|||~|2")}));
    if (backend == QLatin1String("postgres")) {
        // The three inserts travel together: begin, the rows, commit.
        QVERIFY2(c.roundTripCount() <= 3, qPrintable(QString::number(c.roundTripCount())));
    }
}

void TestImport::refusedRowStoresNothing()
{
    QFETCH(QString, backend);
    Connection c;
    openTable(c, backend);
    Dataset ds(&c);
    ds.setTableName(QStringLiteral("item"));
    ds.open();
    // These captions let the headers 代號 and 單價 match code and price; born matches by its field
    // name.
    ds.setDisplayLabel(QStringLiteral("code"), QStringLiteral("代號"));
    ds.setDisplayLabel(QStringLiteral("price"), QStringLiteral("單價"));
    // Good rows around three bad ones: too long, too many decimals and a
    // missing required code; a date that is none.
    const Sheet sheet = CsvReader::read(QByteArray("代號,單價,born\n"
                                                   "A1,1.5,2024-01-01\n"
                                                   "TOOLONG1,1.555,2024-01-02\n"
                                                   ",2,\n"
                                                   "A4,3,not a date\n"
                                                   "A5,4,\n"));
    TableImport import(ds);
    // Every row is checked, and all problems come back together rather than stopping at the first.
    const TableImport::Result result = import.run(sheet, import.matchColumns(TableImport::headers(sheet)), true);
    QVERIFY(!result.ok());
    QStringList problems;
    for (const ImportProblem &p : result.problems)
        problems << QStringLiteral("%1:%2:%3").arg(p.line).arg(p.column).arg(p.field);
    // Problems are listed as line:column:field in line order, then column order; the field shows
    // its caption where one is set.
    QCOMPARE(problems, (QStringList{QStringLiteral("3:1:代號"), QStringLiteral("3:2:單價"), QStringLiteral("4:1:代號"),
                                    QStringLiteral("5:3:born")}));
    // The message is the same text FieldLimit gives for that field.
    QCOMPARE(result.problems[0].message, FieldLimit::tooLong(ds.field(ds.requireField(QStringLiteral("code")))));
    QCOMPARE(result.problems[1].message,
             FieldLimit::tooManyDecimals(ds.field(ds.requireField(QStringLiteral("price")))));
    QVERIFY(result.problems[2].message.contains(QStringLiteral("必須有值")));
    QCOMPARE(c.execute(QStringLiteral("SELECT count(*) FROM item")).next(), true);
    // The valid rows A1 and A5 were not stored either: the table stays empty.
    QSqlQuery q = c.execute(QStringLiteral("SELECT count(*) FROM item"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    QCOMPARE(ds.recordCount(), 0);
    QCOMPARE(ds.holdWrites(), false);
    // The dataset has no rows and is back in Browse state after the refusal.
    QCOMPARE(ds.state(), Dataset::State::Browse);
    const QByteArray csv = TableImport::problemsCsv(result.problems);
    // The problem file starts with a UTF-8 byte-order mark and a header line ending in CRLF, then
    // one line per problem, first 3,1,代號.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF行,欄,欄位,問題\r\n3,1,代號,"));

    // A refusal by the server rolls every row back: a code stored already.
    c.execute(QStringLiteral("CREATE UNIQUE INDEX item_code ON item (code)"));
    // B2 is stored directly, so importing B2 again is refused only by the server's unique index.
    c.execute(QStringLiteral("INSERT INTO item (code) VALUES ('B2')"));
    // Refreshing lets the dataset show B2 as well.
    ds.refresh();
    const Sheet clash = CsvReader::read(QByteArray("B1\nB2\nB3\n"));
    // positionalColumns(1) maps the single cell of each row to code.
    const TableImport::Result refused = import.run(clash, import.positionalColumns(1), false);
    QCOMPARE(refused.problems.size(), 1);
    QCOMPARE(refused.problems[0].line, 0);
    QSqlQuery after = c.execute(QStringLiteral("SELECT count(*) FROM item"));
    QVERIFY(after.next());
    // Only the B2 stored earlier remains: neither B1 nor B3 stays.
    QCOMPARE(after.value(0).toInt(), 1);
    QCOMPARE(ds.recordCount(), 1);
}

void TestImport::mappingByCaption()
{
    Connection c;
    openTable(c, QStringLiteral("sqlite"));
    Dataset ds(&c);
    ds.setTableName(QStringLiteral("item"));
    ds.open();
    ds.setDisplayLabel(QStringLiteral("name"), QStringLiteral("品名"));
    ds.setDisplayLabel(QStringLiteral("code"), QStringLiteral("Name"));
    TableImport import(ds);
    // Captions win over names; case and blanks aside; the key the server fills is never a target.
    const QVector<int> mapping = import.matchColumns(
        {QStringLiteral(" 品名 "), QStringLiteral("NAME"), QStringLiteral("id"), QStringLiteral("Price"),
         QStringLiteral("品名"), QStringLiteral("其他")});
    // " 品名 " is trimmed and matches name's caption. "NAME" matches code's caption "Name"
    // regardless of case, ahead of the field called name. "id" is the server-filled key, so it
    // maps to -1. "Price" matches the price field by name. The second 品名 gets -1 because name is
    // already taken, and 其他 matches nothing.
    QCOMPARE(mapping, (QVector<int>{ds.fieldIndex(QStringLiteral("name")), ds.fieldIndex(QStringLiteral("code")), -1,
                                    ds.fieldIndex(QStringLiteral("price")), -1, -1}));
    // Positional mapping takes fields in table order, skipping the server-filled key: code, then
    // name.
    QCOMPARE(import.positionalColumns(2),
             (QVector<int>{ds.fieldIndex(QStringLiteral("code")), ds.fieldIndex(QStringLiteral("name"))}));
}

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
