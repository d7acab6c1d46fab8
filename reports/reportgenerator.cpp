/*
 * Builds a list template on A4 with 15 mm side and 12 mm top and bottom margins: a centred bold
 * heading in the title band, one column per field with a bold underlined label in the page header
 * and the field in the detail band, and a centred page-number line in the page footer.
 */
#include "reports/reportgenerator.h"

#include <algorithm>

Report ReportGenerator::list(const QString &title, const QStringList &fields, const QStringList &labels)
{
    Report report;
    report.name = title;
    report.paper = QPageSize::A4;
    report.marginLeft = report.marginRight = 15;
    report.marginTop = report.marginBottom = 12;
    const double width = report.bodyWidth();

    ReportItem heading;
    heading.text = title;
    heading.rect = QRectF(0, 0, width, 12);
    heading.fontFamily = QStringLiteral("AR PL UKai TW");
    heading.fontSize = 16;
    heading.bold = true;
    heading.alignment = Qt::AlignCenter;
    report.title.height = 16;
    report.title.items = {heading};

    // At most eight columns fit a portrait page legibly; the rest are left for the designer.
    const int columns = std::min<int>(int(fields.size()), 8);
    // With no fields there are no columns, so the width stays whole and the loop below adds
    // nothing. On A4 portrait the body is 210 - 30 = 180 mm, so six fields get 30 mm each.
    const double columnWidth = columns ? width / columns : width;
    report.pageHeader.height = 8;
    report.detail.height = 6;
    for (int i = 0; i < columns; ++i) {
        ReportItem label;
        // A missing label falls back to the field's own name.
        label.text = labels.value(i, fields.at(i));
        label.rect = QRectF(i * columnWidth, 0, columnWidth, 8);
        label.bold = true;
        label.borders = ReportItem::Bottom;
        report.pageHeader.items.append(label);
        ReportItem field;
        field.kind = ReportItem::Kind::Field;
        field.pipeline = QStringLiteral("DBPipeline1");
        field.field = fields.at(i);
        field.rect = QRectF(i * columnWidth, 0, columnWidth, 6);
        field.fontSize = 9;
        report.detail.items.append(field);
    }

    ReportItem pages;
    pages.kind = ReportItem::Kind::Expression;
    pages.text = QStringLiteral("第 [Page] 頁，共 [PageCount] 頁");
    pages.rect = QRectF(0, 2, width, 6);
    pages.fontSize = 9;
    pages.alignment = Qt::AlignCenter;
    report.pageFooter.height = 8;
    report.pageFooter.items = {pages};
    return report;
}
