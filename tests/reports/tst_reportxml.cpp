/*
 * Checks that report templates survive a write-read round trip and that broken, malformed or
 * oversized input is turned down with a ReportError naming the file and the fault. richReport
 * builds one template using the bands, item kinds and attributes, and serves as known-good input
 * for the round-trip, size and damage tests. Reading is tested from bytes through read, which
 * takes a file name for its messages, and from disk through load; writing goes through write and
 * save. Unknown elements and attributes are skipped. Bad values, versions, limits, entity
 * declarations and non-regular files throw.
 */
#include "reports/reporterror.h"
#include "reports/reportxml.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

/// A report that uses every kind of band, item and attribute the format has.
Report richReport()
{
    // Fractional margins such as 12.5 and 9.25 expose a number round trip that loses digits.
    Report r;
    r.name = QStringLiteral("銷售訂單");
    r.paper = QPageSize::A4;
    r.orientation = QPageLayout::Landscape;
    r.marginLeft = 12.5;
    r.marginTop = 10;
    r.marginRight = 8;
    r.marginBottom = 9.25;
    ReportItem title;
    // The text holds <, >, & and double quotes, which must be escaped on write and restored on
    // read.
    title.text = QStringLiteral("永昌貿易 <報表> & \"引號\"");
    title.rect = QRectF(0, 2, 180, 10);
    title.fontFamily = QStringLiteral("AR PL UKai TW");
    title.fontSize = 18;
    title.bold = true;
    title.alignment = Qt::AlignHCenter | Qt::AlignTop;
    r.title.height = 20;
    r.title.items = {title};
    ReportItem expr;
    expr.kind = ReportItem::Kind::Expression;
    expr.text = QStringLiteral("第 [Page] 頁，共 [PageCount] 頁 [DBPipeline3.company_name]");
    expr.rect = QRectF(100, 0, 80, 6);
    expr.alignment = Qt::AlignRight | Qt::AlignBottom;
    expr.italic = true;
    expr.underline = true;
    r.pageFooter.height = 8;
    r.pageFooter.items = {expr};
    ReportItem field;
    field.kind = ReportItem::Kind::Field;
    field.pipeline = QStringLiteral("DBPipeline1");
    field.field = QStringLiteral("amount");
    field.format = QStringLiteral("#,##0.00");
    field.rect = QRectF(10.25, 0.5, 30, 5);
    field.borders = ReportItem::Left | ReportItem::Bottom;
    field.wordWrap = true;
    field.color = QColor(10, 20, 200);
    field.background = QColor(250, 250, 200);
    ReportItem line;
    line.kind = ReportItem::Kind::Line;
    line.rect = QRectF(0, 5.5, 180, 0);
    line.lineWidth = 0.5;
    ReportItem rect;
    rect.kind = ReportItem::Kind::Rect;
    rect.rect = QRectF(1, 1, 3, 3);
    rect.background = Qt::gray;
    ReportItem image;
    image.kind = ReportItem::Kind::Image;
    image.rect = QRectF(0, 0, 10, 10);
    // A 4 x 4 red image is encoded as PNG straight into the item's image bytes through a QBuffer.
    // The template carries those bytes, not a file name.
    QImage pixels(4, 4, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    QBuffer buffer(&image.image);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "PNG");
    r.detail.height = 6;
    r.detail.items = {field, line, rect, image};
    ReportGroup group;
    group.field = QStringLiteral("cust_no");
    group.header.height = 7;
    group.header.items = {title};
    ReportItem total;
    total.kind = ReportItem::Kind::Aggregate;
    total.aggregate = ReportItem::Aggregate::Average;
    total.pipeline = QStringLiteral("DBPipeline1");
    total.field = QStringLiteral("amount");
    total.rect = QRectF(50, 0, 20, 5);
    group.footer.height = 7;
    group.footer.items = {total};
    // The inner group has a field but empty bands, covering a second level with nothing to print.
    ReportGroup inner;
    inner.field = QStringLiteral("order_no");
    r.groups = {group, inner};
    r.summary.height = 10;
    // The same aggregate item sits in the group footer and in the summary.
    r.summary.items = {total};
    return r;
}

} // namespace

class TestReportXml : public QObject
{
    Q_OBJECT
private slots:
    void roundTripKeepsEveryAttribute()
    {
        const Report report = richReport();
        const QByteArray once = ReportXml::write(report);
        const Report back = ReportXml::read(once, QStringLiteral("x.Rtm"));
        QVERIFY(back == report);
        // A second write must give identical bytes, so equal reports always serialise the same
        // way.
        QCOMPARE(ReportXml::write(back), once);

        QTemporaryDir dir;
        // A non-ASCII file name also exercises path encoding in save and load.
        const QString file = dir.filePath(QStringLiteral("銷售.Rtm"));
        ReportXml::save(report, file);
        QVERIFY(ReportXml::load(file) == report);
    }

    void emptyReportRoundTrips()
    {
        const Report report = Report::empty();
        // The minimal template round-trips with an empty file name.
        QVERIFY(ReportXml::read(ReportXml::write(report), QString()) == report);
    }

    void laterAdditionsAreIgnored()
    {
        // The input adds a root attribute, a page attribute, a watermark element, a barcode
        // element and a text attribute the format lacks. Only the text item survives.
        const QByteArray data = R"(<report version="1" name="n" later="x">
            <page paper="A4" left="10" top="10" right="10" bottom="10" gutter="3"/>
            <watermark text="draft"/>
            <band kind="detail" height="5"><barcode x="1"/><text x="1" y="1" width="2" height="3" shadow="1">a</text></band>
            </report>)";
        const Report report = ReportXml::read(data, QStringLiteral("n.Rtm"));
        QCOMPARE(report.paper, QPageSize::A4);
        QCOMPARE(report.detail.items.size(), 1);
        QCOMPARE(report.detail.items.at(0).text, QStringLiteral("a"));
    }

    void brokenFileIsRefusedWithItsNameAndFault_data()
    {
        // Each row pairs input bytes with a fragment the message must contain besides the file
        // name.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("fault");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("空");
        QTest::newRow("not xml") << QByteArray("PK\x03\x04 binary") << QStringLiteral("第 1 行");
        // A foreign root element is quoted in the message.
        QTest::newRow("other root") << QByteArray("<html/>") << QStringLiteral("<html>");
        QTest::newRow("no version") << QByteArray("<report/>") << QStringLiteral("版本");
        QTest::newRow("newer version") << QByteArray("<report version=\"7\"/>") << QStringLiteral("版本 7");
        QTest::newRow("cut short") << QByteArray("<report version=\"1\"><band kind=\"detail\" height=\"5\"><text")
                                   << QStringLiteral("第 1 行");
        // A non-numeric height is reported with attribute and value.
        QTest::newRow("bad number") << QByteArray("<report version=\"1\"><band kind=\"detail\" height=\"abc\"/></report>")
                                    << QStringLiteral("height=\"abc\"");
        // 1e300 parses as a finite double but is refused as out of range, and nan is refused as
        // well.
        QTest::newRow("huge band") << QByteArray("<report version=\"1\"><band kind=\"detail\" height=\"1e300\"/></report>")
                                   << QStringLiteral("height");
        QTest::newRow("nan") << QByteArray("<report version=\"1\"><band kind=\"detail\" height=\"nan\"/></report>")
                             << QStringLiteral("height");
        QTest::newRow("unknown band") << QByteArray("<report version=\"1\"><band kind=\"side\"/></report>")
                                      << QStringLiteral("kind=\"side\"");
        QTest::newRow("group band outside group")
            << QByteArray("<report version=\"1\"><band kind=\"groupHeader\"/></report>") << QStringLiteral("<group>");
        QTest::newRow("group without field") << QByteArray("<report version=\"1\"><group/></report>")
                                             << QStringLiteral("欄位");
        QTest::newRow("field without name")
            << QByteArray("<report version=\"1\"><band kind=\"detail\" height=\"5\"><field pipeline=\"DBPipeline1\"/></band></report>")
            << QStringLiteral("field");
        QTest::newRow("bad colour")
            << QByteArray("<report version=\"1\"><band kind=\"detail\" height=\"5\"><text color=\"blurple\"/></band></report>")
            << QStringLiteral("顏色");
        QTest::newRow("bad image")
            << QByteArray("<report version=\"1\"><band kind=\"detail\" height=\"5\"><image>***</image></band></report>")
            << QStringLiteral("base64");
        // A5 is 148 mm wide, so 100 + 100 mm margins leave no printable width.
        QTest::newRow("margins wider than paper")
            << QByteArray("<report version=\"1\"><page paper=\"A5\" left=\"100\" right=\"100\"/></report>")
            << QStringLiteral("邊界");
        // A second root element after the first one is a parse error.
        QTest::newRow("second root") << QByteArray("<report version=\"1\"/><report version=\"1\"/>")
                                     << QStringLiteral("第 1 行");
        // One entity referenced many times expands to gigabytes: any declaration is refused where it stands.
        QTest::newRow("entity declaration")
            << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE report [\n<!ENTITY big \"" + QByteArray(4000, 'x')
                          + "\">\n]>\n<report version=\"1\"><band kind=\"detail\" height=\"5\"><text>"
                          + QByteArray("&big;").repeated(250000) + "</text></band></report>")
            << QStringLiteral("第 3 行：含有實體宣告");
        QTest::newRow("parameter entity")
            << QByteArray("<!DOCTYPE report [\n\n<!ENTITY % p \"x\">\n]><report version=\"1\"/>")
            << QStringLiteral("第 3 行：含有實體宣告");
        // 2001 is one past the 2000 mm bound; the message quotes the attribute.
        QTest::newRow("page wider than 2000 mm")
            << QByteArray("<report version=\"1\"><page paper=\"Custom\" width=\"2001\" height=\"100\"/></report>")
            << QStringLiteral("width=\"2001\"");
        // The message states the allowed range of page sizes.
        QTest::newRow("page of 5000 mm")
            << QByteArray("<report version=\"1\"><page paper=\"Custom\" width=\"5000\" height=\"5000\"/></report>")
            << QStringLiteral("10 到 2000");
    }

    void brokenFileIsRefusedWithItsNameAndFault()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, fault);
        // read must throw ReportError; a return fails the case, and any other exception type
        // escapes the catch and fails it too.
        try {
            ReportXml::read(data, QStringLiteral("broken.Rtm"));
            QFAIL("a broken template was accepted");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("broken.Rtm")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(fault), qPrintable(e.message()));
        }
    }

    // The templates the program ships, a page of 2,000 mm and a document type
    // without entities stay within the limits.
    void templatesWithinTheLimitsLoad()
    {
        // The directory comes from a compile-time macro. At least eight templates are expected,
        // and each must load without throwing.
        const QDir shipped(QStringLiteral(TAVREN_REPORT_DIR));
        const QStringList files = shipped.entryList({QStringLiteral("*.Rtm")}, QDir::Files);
        QVERIFY(files.size() >= 8);
        for (const QString &file : files) {
            try {
                ReportXml::load(shipped.filePath(file));
            } catch (const ReportError &e) {
                QFAIL(qPrintable(e.message()));
            }
        }
        // A DOCTYPE without an internal subset is accepted, and 2000 mm is inside the range.
        const Report big = ReportXml::read(
            "<?xml version=\"1.0\"?>\n<!DOCTYPE report>\n<report version=\"1\"><page paper=\"Custom\" width=\"2000\""
            " height=\"2000\"/></report>",
            QStringLiteral("big.Rtm"));
        QCOMPARE(big.customSize, QSizeF(2000, 2000));
    }

    // A file over 16 MB is refused, read from disk or given as bytes, with its
    // name; the designer cannot save one either.
    void oversizedTemplateIsRefused()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("huge.Rtm"));
        const QByteArray valid = ReportXml::write(richReport());
        QByteArray padded = valid;
        // The padding is an XML comment placed before <report>, so the data stays well-formed and
        // only its size, over maxFileBytes, can cause the refusal.
        padded.insert(padded.indexOf("<report"), "<!--" + QByteArray(ReportXml::maxFileBytes, ' ') + "-->\n");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(padded);
        out.close();
        for (int way = 0; way < 2; ++way) {
            try {
                // Way 0 reads the file from disk; way 1 hands the same bytes to read with the path
                // as name. Both must throw and name the path and the limit.
                way == 0 ? ReportXml::load(file) : ReportXml::read(padded, file);
                QFAIL("a template over 16 MB was read");
            } catch (const ReportError &e) {
                QVERIFY2(e.message().contains(file) && e.message().contains(QStringLiteral("16 MB")),
                         qPrintable(e.message()));
            }
        }
        Report heavy = richReport();
        // An image of maxFileBytes raw bytes pushes the written file over the limit, so save must
        // throw.
        heavy.detail.items.last().image = QByteArray(ReportXml::maxFileBytes, 'p');
        const QString kept = dir.filePath(QStringLiteral("kept.Rtm"));
        ReportXml::save(richReport(), kept);
        QVERIFY_THROWS_EXCEPTION(ReportError, ReportXml::save(heavy, kept));
        // After the refused save, kept still holds the earlier good template.
        QVERIFY(ReportXml::load(kept) == richReport());
    }

    // A FIFO (or any file that is not a regular file) named as a template is
    // refused at once instead of waiting for a writer forever.
    void fifoIsRefusedAtOnce()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("pipe.Rtm"));
        // mkfifo returns 0 on success. Opening a FIFO for reading blocks until a writer appears,
        // so load has to refuse it before opening.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QElapsedTimer timer;
        timer.start();
        try {
            ReportXml::load(fifo);
            QFAIL("a FIFO was read as a template");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().contains(fifo) && e.message().contains(QStringLiteral("不是一般檔案")),
                     qPrintable(e.message()));
        }
        // A directory is not a regular file either and is refused.
        QVERIFY_THROWS_EXCEPTION(ReportError, ReportXml::load(dir.path()));
        // Both refusals together must take under 5 s, which rules out waiting on the FIFO.
        QVERIFY(timer.elapsed() < 5000);
    }

    void missingFileNamesTheFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("none.Rtm"));
        QVERIFY_THROWS_EXCEPTION(ReportError, ReportXml::load(file));
        try {
            // The second call checks that the message names the missing path.
            ReportXml::load(file);
        } catch (const ReportError &e) {
            QVERIFY(e.message().contains(file));
        }
    }

    void failedSaveKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("keep.Rtm"));
        ReportXml::save(richReport(), file);
        // Saving into a directory that does not exist fails, and the file saved before must still
        // load unchanged.
        QVERIFY_THROWS_EXCEPTION(ReportError, ReportXml::save(Report::empty(), dir.filePath(QStringLiteral("no/such/dir.Rtm"))));
        QVERIFY(ReportXml::load(file) == richReport());
    }

    // Every prefix of a valid file and a few thousand damaged copies: each
    // either loads or is refused with ReportError, never anything worse.
    void damagedFilesNeverCrash()
    {
        const QByteArray good = ReportXml::write(richReport());
        int refused = 0;
        // Tries every third prefix length from 0. refused > 0 confirms that cut-short input is
        // noticed, not read as a smaller template.
        for (qsizetype n = 0; n < good.size(); n += 3) {
            try {
                ReportXml::read(good.left(n), QStringLiteral("cut.Rtm"));
            } catch (const ReportError &) {
                ++refused;
            }
        }
        QVERIFY(refused > 0);
        // The fixed seed gives the same damaged copies on every run, so a failure can be
        // reproduced.
        QRandomGenerator random(4711);
        // The noise bytes include XML delimiters, digits, an embedded NUL and bytes that are not
        // valid UTF-8 here. sizeof noise - 1 leaves out only the terminating NUL.
        static const char noise[] = "<>\"&=/ 0-9e.x\x00\xff\xe4";
        for (int i = 0; i < 3000; ++i) {
            QByteArray copy = good;
            for (int k = 0; k < 1 + int(random.bounded(4)); ++k)
                copy[random.bounded(int(copy.size()))] = noise[random.bounded(int(sizeof noise - 1))];
            try {
                // ReportError is swallowed; any other exception or a crash ends the case as
                // failed.
                ReportXml::read(copy, QStringLiteral("fuzz.Rtm"));
            } catch (const ReportError &) {
            }
        }
    }
};

// Runs every slot of TestReportXml with the given arguments and returns QTest's exit code.
int runReportXmlTests(int argc, char **argv)
{
    TestReportXml test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportxml.moc"
