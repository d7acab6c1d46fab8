#pragma once

#include "reports/report.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <memory>

/// A report laid out into pages: for each page, what to draw where.
///
/// Laying out and drawing are apart so that the page count is known before
/// the first page is drawn ("page 1 of 12"), so that preview, printer and PDF
/// draw exactly the same pages, and so that tests read the texts and their
/// places without a paint device. Places are in millimetres from the page's
/// top left corner; each drawing keeps a pointer to the item it came from
/// (font, colour, borders), into a copy of the report the document shares.
class RenderedDocument
{
public:
    struct Op
    {
        const ReportItem *item = nullptr;
        QRectF rect;            ///< mm on the page
        QString text;           ///< the words of a text-like item
    };
    struct Page
    {
        QList<Op> ops;
    };

    std::shared_ptr<const Report> report;
    QSizeF pageSize;            ///< mm
    QList<Page> pages;

    int pageCount() const { return int(pages.size()); }
    /// The texts of page \a page in drawing order (tests and search).
    QStringList texts(int page) const;
    /// The first drawing on page \a page whose text is \a text; null when none.
    const Op *find(int page, const QString &text) const;
};
