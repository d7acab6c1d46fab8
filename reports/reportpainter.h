#pragma once

#include "reports/rendereddocument.h"

#include <QFont>
#include <QHash>
#include <QImage>

class QPainter;
class QPrinter;

/// Draws laid-out pages with QPainter: the one drawing code behind the
/// preview, the printer and PDF files.
///
/// It draws in device pixels, converting the millimetres of the layout with
/// the device's resolution, and gives fonts their sizes in points, which the
/// painter turns into pixels for that same resolution; the page therefore
/// looks the same on a 96-dpi preview image and in a 1200-dpi PDF. Chinese
/// texts draw with the item's font and fall back to an installed Chinese
/// face for any character it lacks; PDF output embeds what it used.
class ReportPainter
{
public:
    /// \a dpiX and \a dpiY: the device's pixels per inch.
    ReportPainter(double dpiX, double dpiY);

    /// Draws page \a page of \a document with its top left corner at the painter's origin.
    void paintPage(QPainter &painter, const RenderedDocument &document, int page);

    /// Page \a page as an image at \a dpi (the preview); white paper.
    static QImage pageImage(const RenderedDocument &document, int page, double dpi);
    /// Writes every page to the PDF file \a fileName. Throws ReportError when it cannot be written.
    static void writePdf(const RenderedDocument &document, const QString &fileName, const QString &title);
    /// Prints every page (or the printer's chosen range) on \a printer.
    static void print(const RenderedDocument &document, QPrinter &printer);

private:
    QRectF device(const QRectF &mm) const;
    const QFont &fontOf(const ReportItem &item);

    double m_scaleX;
    double m_scaleY;
    QHash<const ReportItem *, QFont> m_fonts;
};
