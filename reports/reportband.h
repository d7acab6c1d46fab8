#pragma once

#include "reports/reportitem.h"

#include <QList>

/// A horizontal strip of the report printed as a whole: once (title,
/// summary), on every page (page header and footer), per group change (group
/// header and footer) or per row of the main pipeline (detail). A band of
/// height 0 is not printed.
struct ReportBand
{
    enum class Kind { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

    Kind kind = Kind::Detail;
    double height = 0;          ///< mm
    QList<ReportItem> items;

    bool isPresent() const { return height > 0; }
};
