#pragma once

#include "reports/rendereddocument.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

/// The print preview: the laid-out pages one at a time, with page
/// navigation, zoom, and the buttons that print them or save them as PDF.
/// It draws with the same painter code as the printer and the PDF file.
/// It opens 900 by 760, or smaller to fit the screen it opens on.
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    ReportPreview(const RenderedDocument &document, const QString &title, QWidget *parent = nullptr);

    int currentPage() const { return m_page; }
    void showPage(int page);
    /// Zoom in percent of the paper's real size on a 96-dpi screen.
    void setZoom(int percent);
    int zoom() const { return m_zoom; }

    /// Asks for a printer and prints every page (or the chosen range).
    void printClick();
    /// Asks for a file name and writes the PDF there.
    void pdfClick();
    /// Writes the PDF to \a fileName without asking.
    void savePdf(const QString &fileName);

    /// The most pixels a page image of the preview holds, at any zoom and screen scale.
    static constexpr double maxPagePixels = 40e6;
    /// The resolution a page of \a pageMm is drawn at for \a zoom percent on a
    /// screen of \a ratio device pixels a pixel, lowered so that the image keeps
    /// within maxPagePixels.
    static double pageDpi(const QSizeF &pageMm, int zoom, double ratio);

    QToolButton *firstButton;
    QToolButton *priorButton;
    QToolButton *nextButton;
    QToolButton *lastButton;
    QComboBox *zoomBox;
    QToolButton *printButton;
    QToolButton *pdfButton;
    QToolButton *closeButton;
    QLabel *pageLabel;

    /// Room kept for the window manager's title bar and border.
    static constexpr int titleAllowance = 32;
    static constexpr int frameAllowance = 8;

private:
    void redraw();
    /// Sizes and centres the window on the screen \a parent is on.
    void fitScreen(QWidget *parent);

    RenderedDocument m_document;
    QString m_title;
    QScrollArea *m_area;
    QLabel *m_paper;
    int m_page = 0;
    int m_zoom = 100;
};
