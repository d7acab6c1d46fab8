/*
 * Renders report templates against in-memory row sources and checks where each text lands, how
 * pages break, how groups and totals print, how values are formatted, and what the PDF, page image
 * and preview produce. Each render test builds a Report, mostly from smallList, and binds
 * MemorySource objects to pipeline names in a ReportPipelines. It then runs a ReportRenderer once
 * and inspects the RenderedDocument by page index and text. Positions are in millimetres on the
 * page: an item's band-relative rectangle is shifted by the left margin and by the top at which
 * its band was placed. Pipelines get the sources' addresses, so every source is a local that stays
 * alive until the run ends.
 */
#include "memorysource.h"
#include "reports/reportpainter.h"
#include "reports/reportpipelines.h"
#include "reports/reportpreview.h"
#include "reports/reportrenderer.h"
#include "reports/reportvalueformat.h"

#include <QDate>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sets only text and rectangle; the kind stays at ReportItem's default, which these tests use for
// fixed text such as the page header.
ReportItem textItem(const QString &text, const QRectF &rect)
{
    ReportItem item;
    item.text = text;
    item.rect = rect;
    return item;
}

// Binds one field of a named pipeline. An empty format prints the value's own text, as the "no
// format keeps text" row of valuesFormat shows.
ReportItem fieldItem(const QString &pipeline, const QString &field, const QRectF &rect, const QString &format = {})
{
    ReportItem item;
    item.kind = ReportItem::Kind::Field;
    item.pipeline = pipeline;
    item.field = field;
    item.rect = rect;
    item.format = format;
    return item;
}

// Every aggregate here reads DBPipeline1.
ReportItem totalItem(ReportItem::Aggregate function, const QString &field, const QRectF &rect, const QString &format = {})
{
    // Starting from a field item sets pipeline, field, rectangle and format in one place; only the
    // kind and the function are then switched.
    ReportItem item = fieldItem(QStringLiteral("DBPipeline1"), field, rect, format);
    item.kind = ReportItem::Kind::Aggregate;
    item.aggregate = function;
    return item;
}

// The text may hold bracketed placeholders such as [Page], [PageCount] or [Pipeline.field], which
// are filled in when the band prints.
ReportItem expressionItem(const QString &text, const QRectF &rect)
{
    ReportItem item = textItem(text, rect);
    item.kind = ReportItem::Kind::Expression;
    return item;
}

/// A 100 x 100 mm page with 10 mm margins, a 10 mm page header and footer
/// and 10 mm detail rows: six rows to a page, the first at 20 mm.
Report smallList()
{
    // The footer's top is 100 - 10 margin - 10 height = 80 mm, so detail rows fill 20 to 80 mm.
    // The 10 mm summary needs one free slot above 80 or it moves to a new page.
    Report r;
    r.paper = QPageSize::Custom;
    r.customSize = QSizeF(100, 100);
    r.marginLeft = r.marginTop = r.marginRight = r.marginBottom = 10;
    r.pageHeader.height = 10;
    r.pageHeader.items = {textItem(QStringLiteral("客戶編號"), QRectF(0, 0, 30, 10))};
    r.detail.height = 10;
    // The amount cell is 2 mm lower and 8 mm tall, so its placed rectangle differs from the row's:
    // in the second row it lands at (50, 32, 40, 8).
    r.detail.items = {fieldItem(QStringLiteral("DBPipeline1"), QStringLiteral("cust_no"), QRectF(0, 0, 30, 10)),
                      fieldItem(QStringLiteral("DBPipeline1"), QStringLiteral("amount"), QRectF(40, 2, 40, 8),
                                QStringLiteral("#,##0.00"))};
    r.summary.height = 10;
    // Sum and count both run over amount. The count has no format, so it prints as a bare integer
    // such as "15".
    r.summary.items = {totalItem(ReportItem::Aggregate::Sum, QStringLiteral("amount"), QRectF(40, 0, 40, 10),
                                 QStringLiteral("#,##0.00")),
                       totalItem(ReportItem::Aggregate::Count, QStringLiteral("amount"), QRectF(0, 0, 30, 10))};
    r.pageFooter.height = 10;
    // Filled in per page, so each page of a multi-page run prints a different string.
    r.pageFooter.items = {expressionItem(QStringLiteral("第 [Page] 頁，共 [PageCount] 頁"), QRectF(0, 0, 80, 10))};
    return r;
}

// Row i gets cust_no zero-padded to three digits and amount i*1000+0.5 as text: i = 7 gives "C007"
// and "7000.5". For two rows the amounts sum to 1000.5 + 2000.5 = 3001.
MemorySource customers(int count)
{
    QList<QVariantList> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')), QString::number(i * 1000 + 0.5)});
    return MemorySource({QStringLiteral("cust_no"), QStringLiteral("amount")}, {FieldType::String, FieldType::Decimal},
                        rows);
}

/// Where \a text is drawn on \a page; an empty rectangle at -1, -1 when it is not.
QRectF placeOf(const RenderedDocument &doc, int page, const QString &text)
{
    // find returns the op or null. The sentinel rectangle lets a missing text fail QCOMPARE with a
    // readable value instead of dereferencing null.
    const RenderedDocument::Op *op = doc.find(page, text);
    return op ? op->rect : QRectF(-1, -1, 0, 0);
}

} // namespace

// QTest runs each private slot as a test case in declaration order; valuesFormat_data supplies the
// rows for valuesFormat.
class TestReportRender : public QObject
{
    Q_OBJECT
private slots:
    void textsPrintAtTheirPlaces()
    {
        MemorySource rows = customers(2);
        ReportPipelines pipes;
        pipes.set(QStringLiteral("DBPipeline1"), &rows);
        const RenderedDocument doc = ReportRenderer(smallList(), pipes).run();
        QCOMPARE(doc.pageCount(), 1);
        // The header item's (0, 0, 30, 10) shifted by the 10 mm left and top margins.
        QCOMPARE(placeOf(doc, 0, QStringLiteral("客戶編號")), QRectF(10, 10, 30, 10));
        QCOMPARE(placeOf(doc, 0, QStringLiteral("C001")), QRectF(10, 20, 30, 10));
        QCOMPARE(placeOf(doc, 0, QStringLiteral("C002")).top(), 30.0);
        // The second row's band top is 30, plus the item's y of 2 gives 32; x is 10 + 40 = 50. The
        // amount 2000.5 prints through "#,##0.00".
        QCOMPARE(placeOf(doc, 0, QStringLiteral("2,000.50")), QRectF(50, 32, 40, 8));
        QVERIFY(doc.find(0, QStringLiteral("3,001.00"))); // the sum, in the summary below the rows
        // Two rows occupy 20 to 40, so the summary starts at 40.
        QCOMPARE(placeOf(doc, 0, QStringLiteral("3,001.00")).top(), 40.0);
        QCOMPARE(placeOf(doc, 0, QStringLiteral("第 1 頁，共 1 頁")).top(), 80.0); // at the page's foot
    }

    void pageBreaksRepeatHeaderAndNumberEveryPage()
    {
        // Fifteen rows at six per page split 6 + 6 + 3, giving three pages.
        MemorySource rows = customers(15);
        ReportPipelines pipes;
        pipes.set(QStringLiteral("DBPipeline1"), &rows);
        const RenderedDocument doc = ReportRenderer(smallList(), pipes).run();
        QCOMPARE(doc.pageCount(), 3);
        for (int page = 0; page < 3; ++page) {
            QVERIFY(doc.find(page, QStringLiteral("客戶編號")));
            QVERIFY(doc.find(page, QStringLiteral("第 %1 頁，共 3 頁").arg(page + 1)));
        }
        QVERIFY(doc.find(0, QStringLiteral("C006")));
        QVERIFY(!doc.find(0, QStringLiteral("C007")));
        // The page header repeats, so the second page's first row sits at 20 just as on page one.
        QCOMPARE(placeOf(doc, 1, QStringLiteral("C007")).top(), 20.0);
        QVERIFY(doc.find(2, QStringLiteral("C015")));
        // The last three rows fill 20 to 50, so the summary fits at 50, above the footer at 80.
        QVERIFY(doc.find(2, QStringLiteral("15"))); // the count
    }

    void summaryThatDoesNotFitGoesToANewPage()
    {
        // Six rows fill 20 to 80 exactly, and the summary would overlap the footer. It therefore
        // opens page 2, taking the first slot below the header at 20.
        MemorySource rows = customers(6);
        ReportPipelines pipes;
        pipes.set(QStringLiteral("DBPipeline1"), &rows);
        const RenderedDocument doc = ReportRenderer(smallList(), pipes).run();
        QCOMPARE(doc.pageCount(), 2);
        QVERIFY(doc.find(1, QStringLiteral("第 2 頁，共 2 頁")));
        // "6" is the count of the six rows.
        QCOMPARE(placeOf(doc, 1, QStringLiteral("6")).top(), 20.0);
    }

    void groupsPrintHeadersFootersAndTheirOwnTotals()
    {
        Report r = smallList();
        // A 400 mm page keeps every band of this test on page one, so texts(0) lists all of them
        // in print order.
        r.customSize = QSizeF(100, 400);
        ReportGroup group;
        group.field = QStringLiteral("cust");
        group.header.height = 10;
        group.header.items = {fieldItem(QStringLiteral("DBPipeline1"), QStringLiteral("cust"), QRectF(0, 0, 30, 10))};
        group.footer.height = 10;
        group.footer.items = {totalItem(ReportItem::Aggregate::Sum, QStringLiteral("amount"), QRectF(40, 0, 40, 10), QStringLiteral("0")),
                              totalItem(ReportItem::Aggregate::Average, QStringLiteral("amount"), QRectF(0, 0, 30, 10), QStringLiteral("0.0"))};
        r.groups = {group};
        r.detail.items = {fieldItem(QStringLiteral("DBPipeline1"), QStringLiteral("amount"), QRectF(40, 0, 40, 10))};
        // Rows arrive in runs of equal cust, and the expected texts show one header and one footer
        // per run. The group footer formats its sum with "0" and its average with "0.0".
        MemorySource rows({QStringLiteral("cust"), QStringLiteral("amount")}, {FieldType::String, FieldType::Integer},
                          {{QStringLiteral("甲"), 1}, {QStringLiteral("甲"), 2}, {QStringLiteral("乙"), 10},
                           {QStringLiteral("丙"), QVariant()}, {QStringLiteral("丙"), 4}});
        ReportPipelines pipes;
        pipes.set(QStringLiteral("DBPipeline1"), &rows);
        const RenderedDocument doc = ReportRenderer(r, pipes).run();
        // header 甲, 1, 2, footer 3 / 1.5, header 乙, 10, footer 10 / 10.0, header 丙, (null), 4, footer 4 / 4.0
        const QStringList expected{QStringLiteral("客戶編號"), QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("2"),
                                   QStringLiteral("3"), QStringLiteral("1.5"), QStringLiteral("乙"), QStringLiteral("10"),
                                   QStringLiteral("10"), QStringLiteral("10.0"), QStringLiteral("丙"), QString(),
                                   QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("4.0"),
                                   QStringLiteral("17.00"), QStringLiteral("4"), QStringLiteral("第 1 頁，共 1 頁")};
        // The null amount prints as an empty string and is left out of every total. Group 丙
        // averages to 4.0, not 2.0, and the summary counts 4 of five rows. The summary sum 17.00
        // is 1 + 2 + 10 + 4 under the summary's own format.
        QCOMPARE(doc.texts(0), expected);
    }

    void otherPipelinesPrintTheirCurrentRow()
    {
        // Only the title reads DBPipeline2 and DBPipeline3; the detail still walks DBPipeline1.
        Report r = smallList();
        r.title.height = 10;
        r.title.items = {fieldItem(QStringLiteral("DBPipeline2"), QStringLiteral("order_no"), QRectF(0, 0, 40, 10)),
                         expressionItem(QStringLiteral("[DBPipeline3.company_name]：[DBPipeline2.order_date]"), QRectF(40, 0, 40, 10))};
        // The format on an expression item applies to the date its placeholder yields, giving
        // 2024-03-04.
        r.title.items[1].format = QStringLiteral("yyyy-MM-dd");
        MemorySource lines = customers(2);
        MemorySource orders({QStringLiteral("order_no"), QStringLiteral("order_date")}, {FieldType::String, FieldType::Date},
                            {{QStringLiteral("SO-1"), QDate(2024, 1, 2)}, {QStringLiteral("SO-2"), QDate(2024, 3, 4)}}, 1);
        MemorySource company({QStringLiteral("company_name")}, {FieldType::String}, {{QStringLiteral("永昌貿易")}});
        ReportPipelines pipes;
        pipes.set(QStringLiteral("DBPipeline1"), &lines);
        pipes.set(QStringLiteral("DBPipeline2"), &orders);
        pipes.set(QStringLiteral("DBPipeline3"), &company);
        const RenderedDocument doc = ReportRenderer(r, pipes).run();
        QVERIFY(doc.find(0, QStringLiteral("SO-2")));
        QVERIFY(!doc.find(0, QStringLiteral("SO-1")));
        QVERIFY(doc.find(0, QStringLiteral("永昌貿易：2024-03-04")));
        // prepared counts how often a source was opened; one use in the title opens company
        // exactly once.
        QCOMPARE(company.prepared, 1);
    }

    void unusedPipelineIsNeverOpened()
    {
        // smallList names only DBPipeline1. A bound but unreferenced DBPipeline3 must stay closed,
        // while DBPipeline1 is opened once for the whole run.
        MemorySource rows = customers(1);
        MemorySource company({QStringLiteral("company_name")}, {FieldType::String}, {{QStringLiteral("x")}});
        ReportPipelines pipes;
        pipes.set(QStringLiteral("DBPipeline1"), &rows);
        pipes.set(QStringLiteral("DBPipeline3"), &company);
        ReportRenderer(smallList(), pipes).run();
        QCOMPARE(company.prepared, 0);
        QCOMPARE(rows.prepared, 1);
    }

    void missingPipelinesAndFieldsPrintNothing()
    {
        Report r = smallList();
        // One item names a pipeline that is never bound and one a field the source lacks.
        r.detail.items.append(fieldItem(QStringLiteral("DBPipeline2"), QStringLiteral("order_no"), QRectF(0, 0, 5, 5)));
        r.detail.items.append(fieldItem(QStringLiteral("DBPipeline1"), QStringLiteral("no_such"), QRectF(0, 0, 5, 5)));
        ReportPipelines none;
        // With no pipelines at all the run still gives one page carrying header and footer.
        RenderedDocument doc = ReportRenderer(r, none).run();
        QCOMPARE(doc.pageCount(), 1);
        QVERIFY(doc.find(0, QStringLiteral("第 1 頁，共 1 頁")));
        MemorySource rows = customers(1);
        none.set(QStringLiteral("DBPipeline1"), &rows);
        doc = ReportRenderer(r, none).run();
        // Index 0 is the page header. Next come the two real cells of row one, then an empty text
        // for each unresolvable item, which still prints in its place.
        QCOMPARE(doc.texts(0).mid(1, 4), (QStringList{QStringLiteral("C001"), QStringLiteral("1,000.50"), QString(), QString()}));
    }

    void bandTallerThanThePageEnds()
    {
        Report r = smallList();
        // A 500 mm band cannot fit in the 60 mm between header and footer. The run must still
        // finish, here with four pages for three rows.
        r.detail.height = 500;
        MemorySource rows = customers(3);
        ReportPipelines pipes;
        pipes.set(QStringLiteral("DBPipeline1"), &rows);
        QCOMPARE(ReportRenderer(r, pipes).run().pageCount(), 4);
    }

    void valuesFormat_data()
    {
        // The field type travels as an int and is cast back to FieldType in valuesFormat.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        // A decimal given as text is grouped by thousands and padded to two places.
        QTest::newRow("grouped money") << QVariant(QStringLiteral("1234567.5")) << int(FieldType::Decimal) << QStringLiteral("#,##0.00") << QStringLiteral("1,234,567.50");
        // The literal prefix and suffix stay around the number and the minus sign follows the
        // prefix; 1234.567 rounds to one place as 1234.6.
        QTest::newRow("negative with prefix") << QVariant(-1234.567) << int(FieldType::Float) << QStringLiteral("NT$ #,##0.0 元") << QStringLiteral("NT$ -1,234.6 元");
        // -0.001 rounds to zero and prints without a minus sign.
        QTest::newRow("small negative rounds to zero") << QVariant(-0.001) << int(FieldType::Float) << QStringLiteral("0.00") << QStringLiteral("0.00");
        QTest::newRow("no format keeps text") << QVariant(QStringLiteral("12.50")) << int(FieldType::Decimal) << QString() << QStringLiteral("12.50");
        // A null prints nothing even when a format is given.
        QTest::newRow("null") << QVariant() << int(FieldType::Integer) << QStringLiteral("0") << QString();
        // Without a format a date prints as yyyy/MM/dd and a datetime adds HH:mm.
        QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << int(FieldType::Date) << QString() << QStringLiteral("2024/02/29");
        QTest::newRow("datetime") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(8, 5))) << int(FieldType::DateTime) << QString() << QStringLiteral("2024/02/29 08:05");
        QTest::newRow("boolean default") << QVariant(true) << int(FieldType::Boolean) << QString() << QStringLiteral("是");
        // A boolean format splits at ';': the part before is used for true, the part after for
        // false, which here is empty.
        QTest::newRow("boolean format") << QVariant(false) << int(FieldType::Boolean) << QStringLiteral("✓;") << QString();
    }

    void valuesFormat()
    {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(ReportValueFormat::text(value, FieldType(type), format), text);
    }

    // The PDF holds the Chinese texts as text (searchable, copyable) in embedded fonts.
    void pdfCarriesChineseTextInEmbeddedFonts()
    {
        // Both poppler tools are looked up on PATH; without them the test is skipped rather than
        // failed.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        const QString pdffonts = QStandardPaths::findExecutable(QStringLiteral("pdffonts"));
        if (pdftotext.isEmpty() || pdffonts.isEmpty())
            QSKIP("poppler-utils is not installed");
        MemorySource rows = customers(15);
        ReportPipelines pipes;
        pipes.set(QStringLiteral("DBPipeline1"), &rows);
        Report r = smallList();
        // Gives the footer an explicit font family, so the embedded-font check covers a chosen
        // family as well as the default.
        r.pageFooter.items[0].fontFamily = QStringLiteral("AR PL UKai TW");
        const RenderedDocument doc = ReportRenderer(r, pipes).run();
        QTemporaryDir dir;
        // If the environment variable is set, the PDF is written to the path it holds and kept for
        // inspection. Otherwise it goes into the temporary directory, which is removed when the
        // test ends.
        const QString file = qEnvironmentVariableIsSet("TAVREN_KEEP_PDF") ? qEnvironmentVariable("TAVREN_KEEP_PDF")
                                                                         : dir.filePath(QStringLiteral("list.pdf"));
        ReportPainter::writePdf(doc, file, QStringLiteral("客戶"));
        QProcess text;
        // -layout keeps the texts in their page positions and "-" sends the result to standard
        // output.
        text.start(pdftotext, {QStringLiteral("-layout"), file, QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("客戶編號")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("第 3 頁，共 3 頁")), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("C015")));
        // pdftotext ends each page with a form feed, so three form feeds mean three pages.
        QCOMPARE(out.count(QLatin1Char('\f')), 3);
        QProcess fonts;
        fonts.start(pdffonts, {file});
        QVERIFY(fonts.waitForFinished());
        // mid(2) drops pdffonts' column heading and its dashed rule.
        const QStringList lines = QString::fromUtf8(fonts.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QVERIFY(!lines.isEmpty());
        for (const QString &line : lines) {
            // columns: name type encoding emb sub uni object ID
            const QStringList cols = line.simplified().split(QLatin1Char(' '));
            // Counts from the end because font names and types may contain spaces. The object ID
            // takes two tokens, so emb is the fifth token from the end.
            QVERIFY2(cols.size() >= 5 && cols.at(cols.size() - 5) == QLatin1String("yes"), qPrintable(line));
        }
    }

    void pageImageIsDrawn()
    {
        MemorySource rows = customers(3);
        ReportPipelines pipes;
        pipes.set(QStringLiteral("DBPipeline1"), &rows);
        const RenderedDocument doc = ReportRenderer(smallList(), pipes).run();
        // 100 mm at 96 dpi is 100 / 25.4 * 96 = 377.95, rounded to 378 pixels a side.
        const QImage image = ReportPainter::pageImage(doc, 0, 96);
        QCOMPARE(image.size(), QSize(378, 378));
        // Something dark where the first row's number is (10-40 mm across, 20-30 mm down).
        bool ink = false;
        // 20-30 mm down is 75.6-113.4 px and 10-40 mm across is 37.8-151.2 px at 96 dpi. Any pixel
        // with gray below 128 counts as ink, and both loops stop at the first one.
        for (int y = 76; y < 113 && !ink; ++y)
            for (int x = 38; x < 151 && !ink; ++x)
                ink = qGray(image.pixel(x, y)) < 128;
        QVERIFY(ink);
    }

    // The preview draws a page of the largest size a template may give at the
    // highest zoom on a high-density screen within about 40 megapixels, and an
    // ordinary page at its true size.
    void previewImageIsCapped()
    {
        // The dpi follows 96 * zoom / 100 * device pixel ratio: 96 * 1 * 1 = 96 and 96 * 2 * 2 =
        // 384.
        QCOMPARE(ReportPreview::pageDpi(QSizeF(210, 297), 100, 1.0), 96.0);
        QCOMPARE(ReportPreview::pageDpi(QSizeF(210, 297), 200, 2.0), 384.0);
        Report huge = smallList();
        huge.paper = QPageSize::Custom;
        huge.customSize = QSizeF(2000, 2000);
        MemorySource rows = customers(3);
        ReportPipelines pipes;
        pipes.set(QStringLiteral("DBPipeline1"), &rows);
        const RenderedDocument doc = ReportRenderer(huge, pipes).run();
        // The 2000 mm custom size passes unchanged into the document.
        QCOMPARE(doc.pageSize, QSizeF(2000, 2000));
        ReportPreview preview(doc, QStringLiteral("大"));
        preview.setZoom(800);
        // The preview shows its page in a QLabel named "paper". At 800 % the uncapped image would
        // be 2000 / 25.4 * 768 ≈ 60,472 px a side at ratio 1. The check wants the cap reached
        // within 10 %, so the image is scaled down to the limit and no further.
        const QPixmap page = preview.findChild<QLabel *>(QStringLiteral("paper"))->pixmap();
        const double pixels = double(page.width()) * page.height();
        QVERIFY2(pixels <= ReportPreview::maxPagePixels && pixels > 0.9 * ReportPreview::maxPagePixels,
                 qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
    }
};

// Runs every slot of TestReportRender with the given arguments and returns QTest's exit code,
// nonzero when any case fails.
int runReportRenderTests(int argc, char **argv)
{
    TestReportRender test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportrender.moc"
