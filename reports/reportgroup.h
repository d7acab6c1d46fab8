#pragma once

#include "reports/reportband.h"

/// Rows of the main pipeline that share the value of \a field, with a band
/// before them and one after them (where group totals go). The rows are
/// expected in group order: the report starts a new group whenever the value
/// changes from one row to the next, as a sorted list reads.
struct ReportGroup
{
    QString field;              ///< a field of DBPipeline1
    ReportBand header{ReportBand::Kind::GroupHeader, 0, {}};
    ReportBand footer{ReportBand::Kind::GroupFooter, 0, {}};
};
