#pragma once

#include "reports/report.h"

#include <QStringList>

/// Builds a plain list report for fields a form shows: the starting point of
/// the designer when a form has no template yet.
class ReportGenerator
{
public:
    /// A title with \a title, a page header with \a labels, a detail band
    /// with the fields \a fields of DBPipeline1 side by side, and page numbers.
    static Report list(const QString &title, const QStringList &fields, const QStringList &labels);
};
