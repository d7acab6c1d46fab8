/*
 * Derives a layout's page size, band order and pipelines used, and compares layouts with tolerance
 * for floating-point sizes.
 */
#include "reports/report.h"

#include <QRegularExpression>

Report::Report() = default;

Report Report::empty()
{
    // Three bands of 13.229 mm, the shape a new report starts from.
    Report report;
    report.pageHeader.height = 13.229;
    report.detail.height = 13.229;
    report.pageFooter.height = 13.229;
    return report;
}

QSizeF Report::pageSizeMm() const
{
    // A4 is 210 × 297 mm; in landscape the size is transposed to 297 × 210.
    QSizeF size = paper == QPageSize::Custom ? customSize : QPageSize(paper).size(QPageSize::Millimeter);
    if (orientation == QPageLayout::Landscape)
        size.transpose();
    return size;
}

double Report::bodyWidth() const
{
    // For example, A4 portrait with 10 mm left and right margins gives a 190 mm body.
    return pageSizeMm().width() - marginLeft - marginRight;
}

QList<ReportBand *> Report::bands()
{
    // With groups [A, B] the order is title, page header, A header, B header, detail, B footer, A
    // footer, summary, page footer. The pointers point into this report's own members.
    QList<ReportBand *> list{&title, &pageHeader};
    for (ReportGroup &group : groups)
        list.append(&group.header);
    list.append(&detail);
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
        list.append(&it->footer);
    list.append(&summary);
    list.append(&pageFooter);
    return list;
}

QList<const ReportBand *> Report::bands() const
{
    QList<const ReportBand *> list;
    // The const_cast only reuses the ordering; the pointers are handed out as const.
    for (ReportBand *band : const_cast<Report *>(this)->bands())
        list.append(band);
    return list;
}

QStringList Report::pipelinesUsed() const
{
    // Captures the name before the dot in each "[name." reference of an expression.
    static const QRegularExpression reference(QStringLiteral("\\[([A-Za-z0-9_]+)\\."));
    QStringList names;
    // Names keep first-use order; empties and repeats are dropped.
    const auto add = [&names](const QString &name) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    for (const ReportBand *band : bands()) {
        for (const ReportItem &item : band->items) {
            if (item.kind == ReportItem::Kind::Field || item.kind == ReportItem::Kind::Aggregate)
                add(item.pipeline);
            if (item.kind == ReportItem::Kind::Expression) {
                // For "[DBPipeline1.qty]*[DBPipeline3.rate]" this adds DBPipeline1, then
                // DBPipeline3.
                for (const auto &match : reference.globalMatch(item.text))
                    add(match.captured(1));
            }
        }
    }
    return names;
}

bool operator==(const ReportItem &a, const ReportItem &b)
{
    return a.kind == b.kind && a.rect == b.rect && a.text == b.text && a.pipeline == b.pipeline
        && a.field == b.field && a.aggregate == b.aggregate && a.format == b.format
        && a.fontFamily == b.fontFamily && qFuzzyCompare(a.fontSize, b.fontSize) && a.bold == b.bold
        && a.italic == b.italic && a.underline == b.underline && a.color == b.color
        && a.background == b.background && a.alignment == b.alignment && a.wordWrap == b.wordWrap
        && a.borders == b.borders && qFuzzyCompare(a.lineWidth, b.lineWidth) && a.image == b.image;
}

bool operator==(const ReportBand &a, const ReportBand &b)
{
    // Adding 1 makes fuzzy comparison work for zero heights, since qFuzzyCompare cannot compare a
    // value of 0.
    return a.kind == b.kind && qFuzzyCompare(a.height + 1, b.height + 1) && a.items == b.items;
}

bool operator==(const ReportGroup &a, const ReportGroup &b)
{
    return a.field == b.field && a.header == b.header && a.footer == b.footer;
}

bool Report::operator==(const Report &o) const
{
    // The margins get the same +1 treatment so that zero margins compare equal.
    return name == o.name && paper == o.paper && customSize == o.customSize && orientation == o.orientation
        && qFuzzyCompare(marginLeft + 1, o.marginLeft + 1) && qFuzzyCompare(marginTop + 1, o.marginTop + 1)
        && qFuzzyCompare(marginRight + 1, o.marginRight + 1)
        && qFuzzyCompare(marginBottom + 1, o.marginBottom + 1) && title == o.title
        && pageHeader == o.pageHeader && groups == o.groups && detail == o.detail && summary == o.summary
        && pageFooter == o.pageFooter;
}
