#pragma once

#include "reports/reportgroup.h"

#include <QPageLayout>
#include <QPageSize>
#include <QString>

/// A report layout: the page and its bands, as a template file holds it.
///
/// Plain data that copies cheaply and compares whole, so that the designer
/// keeps undo snapshots of it and a round trip through the file can be
/// checked with ==. The order the bands print in: title (first page), page
/// header, group headers outer to inner, detail, group footers inner to
/// outer, summary (last page), page footer at the bottom of every page.
class Report
{
public:
    Report();

    /// The layout a report has before any template: an empty Letter page.
    static Report empty();

    QString name;               ///< the template's name, shown in the designer
    QPageSize::PageSizeId paper = QPageSize::Letter;
    QSizeF customSize;          ///< mm, used when paper is QPageSize::Custom
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double marginLeft = 6.35;   ///< mm
    double marginTop = 6.35;
    double marginRight = 6.35;
    double marginBottom = 6.35;

    ReportBand title{ReportBand::Kind::Title, 0, {}};
    ReportBand pageHeader{ReportBand::Kind::PageHeader, 0, {}};
    QList<ReportGroup> groups;  ///< outermost first
    ReportBand detail{ReportBand::Kind::Detail, 0, {}};
    ReportBand summary{ReportBand::Kind::Summary, 0, {}};
    ReportBand pageFooter{ReportBand::Kind::PageFooter, 0, {}};

    /// The page size in mm, turned by the orientation.
    QSizeF pageSizeMm() const;
    /// Width between the left and right margins, mm.
    double bodyWidth() const;

    /// Every band in printing order, absent ones included (for the designer).
    QList<ReportBand *> bands();
    QList<const ReportBand *> bands() const;
    /// The pipelines any item names (fields, totals and expressions).
    QStringList pipelinesUsed() const;

    bool operator==(const Report &other) const;
    bool operator!=(const Report &other) const { return !(*this == other); }
};

bool operator==(const ReportItem &a, const ReportItem &b);
bool operator==(const ReportBand &a, const ReportBand &b);
bool operator==(const ReportGroup &a, const ReportGroup &b);
