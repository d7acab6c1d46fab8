#pragma once

#include "core/field.h"
#include "reports/rendereddocument.h"

#include <QDateTime>
#include <QHash>

class ReportDataSource;
class ReportPipelines;

/// Lays a report out into pages over its pipelines' rows.
///
/// One pass over the main pipeline ("DBPipeline1"): the title on the first
/// page, the page header at the top of every page, a group's footer and
/// header wherever the group's field changes from one row to the next, the
/// detail band per row, the summary after the last row and the page footer
/// at the bottom of every page. A band that does not fit below the last one
/// starts a new page (a group header only stays on a page together with one
/// detail row). A field of another pipeline prints that pipeline's current
/// row; a field a pipeline does not have, or of a pipeline that is not
/// bound, prints nothing, so one template serves datasets of different
/// columns. Totals add up the main pipeline's rows over the report, or over
/// the group whose header or footer holds them.
///
/// The page count is filled in once all pages are laid out, so [PageCount]
/// is right on every page. Field positions are looked up once per item, not
/// per row: laying out 10,000 rows costs little next to drawing them.
class ReportRenderer
{
public:
    ReportRenderer(const Report &report, const ReportPipelines &pipelines,
                   const QDateTime &printedAt = QDateTime::currentDateTime());
    ~ReportRenderer();

    RenderedDocument run();

private:
    struct Binding
    {
        ReportDataSource *source = nullptr;
        int field = -1;
        FieldType type = FieldType::String;
        bool main = false;
    };
    struct Part
    {
        enum class Kind { Literal, Page, PageCount, PrintDate, PrintTime, Field } kind = Kind::Literal;
        QString text;
        Binding binding;
    };
    struct Total
    {
        double sum = 0;
        qint64 count = 0;
        int group = -1;         ///< reset when this group starts; -1: the whole report
    };

    void bindItems();
    Binding bind(const QString &pipeline, const QString &field) const;
    void startPage();
    void finishPage();
    /// Places \a band below the last one, starting a new page when it does
    /// not fit in \a needed millimetres (the band's own height when 0).
    void place(const ReportBand &band, double needed = 0);
    void emitBand(const ReportBand &band, double top);
    QString itemText(const ReportItem &item) const;
    QString fieldText(const Binding &binding, const QString &format) const;
    void accumulate(int row);
    void resetTotals(int fromGroup);
    bool groupChanged(int group, int row) const;

    std::shared_ptr<const Report> m_report;
    const ReportPipelines &m_pipelines;
    QDateTime m_printedAt;
    ReportDataSource *m_main = nullptr;
    int m_row = -1;             ///< current row of the main pipeline
    RenderedDocument m_document;
    double m_y = 0;             ///< mm from the page top
    double m_bottom = 0;        ///< where the page footer starts
    bool m_pageFresh = true;    ///< nothing but the page header on this page yet
    QHash<const ReportItem *, Binding> m_bindings;
    QHash<const ReportItem *, QList<Part>> m_expressions;
    QHash<const ReportItem *, Total> m_totals;
    QList<Binding> m_groupFields;
    QList<QPair<int, int>> m_pageCountOps; ///< page, op index of texts that show [PageCount]
};
