/*
 * Turns a report template and its bound pipelines into a RenderedDocument of positioned drawing
 * operations. run() first calls bindItems(), which prepares the pipelines used, resolves fields
 * and group fields to source columns, splits expressions into parts and sets up totals. It then
 * walks the main pipeline's rows and places bands through place(), which opens pages with
 * startPage() and closes them with finishPage(). Each text is computed by itemText() as it is
 * emitted, so it reflects the current row, page and totals.
 */
#include "reports/reportrenderer.h"

#include "reports/reportdatasource.h"
#include "reports/reportpipelines.h"
#include "reports/reportvalueformat.h"

#include <QRegularExpression>

namespace {

/// Stands for the page count until it is known.
const QString pageCountMark = QStringLiteral("\x01PC\x01");

} // namespace

// The copy lives in a shared pointer that the document also holds, so the item pointers in its ops
// stay valid as long as the document does.
ReportRenderer::ReportRenderer(const Report &report, const ReportPipelines &pipelines, const QDateTime &printedAt)
    : m_report(std::make_shared<Report>(report)), m_pipelines(pipelines), m_printedAt(printedAt)
{
}

ReportRenderer::~ReportRenderer() = default;

// An unbound pipeline leaves source null and field -1, and an unknown field leaves field -1;
// fieldText() and the totals then print and add nothing for it.
ReportRenderer::Binding ReportRenderer::bind(const QString &pipeline, const QString &field) const
{
    Binding binding;
    binding.source = m_pipelines.source(pipeline);
    binding.main = pipeline == ReportPipelines::main();
    if (binding.source) {
        binding.field = binding.source->fieldIndex(field);
        if (binding.field >= 0)
            binding.type = binding.source->fieldType(binding.field);
    }
    return binding;
}

void ReportRenderer::bindItems()
{
    // Only the pipelines the template names are opened (sys_data is read
    // only when a template prints from DBPipeline3).
    QStringList used = m_report->pipelinesUsed();
    // The main pipeline is prepared even when no item names it, because its rows drive the layout.
    if (!used.contains(ReportPipelines::main()))
        used.append(ReportPipelines::main());
    for (const QString &name : used) {
        if (ReportDataSource *source = m_pipelines.source(name))
            source->prepare();
    }
    m_main = m_pipelines.source(ReportPipelines::main());

    static const QRegularExpression token(QStringLiteral("\\[([^\\[\\]]*)\\]"));
    for (int g = 0; g < m_report->groups.size(); ++g)
        m_groupFields.append(bind(ReportPipelines::main(), m_report->groups.at(g).field));

    const auto bindBand = [this](const ReportBand &band, int group) {
        for (const ReportItem &item : band.items) {
            switch (item.kind) {
            case ReportItem::Kind::Field:
                m_bindings.insert(&item, bind(item.pipeline, item.field));
                break;
            case ReportItem::Kind::Aggregate: {
                m_bindings.insert(&item, bind(item.pipeline, item.field));
                Total total;
                total.group = group;
                m_totals.insert(&item, total);
                break;
            }
            case ReportItem::Kind::Expression: {
                QList<Part> parts;
                qsizetype at = 0;
                for (const auto &match : token.globalMatch(item.text)) {
                    if (match.capturedStart() > at)
                        parts.append({Part::Kind::Literal, item.text.mid(at, match.capturedStart() - at), {}});
                    const QString name = match.captured(1).trimmed();
                    Part part;
                    if (name.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0)
                        part.kind = Part::Kind::Page;
                    else if (name.compare(QLatin1String("PageCount"), Qt::CaseInsensitive) == 0)
                        part.kind = Part::Kind::PageCount;
                    else if (name.compare(QLatin1String("PrintDate"), Qt::CaseInsensitive) == 0)
                        part.kind = Part::Kind::PrintDate;
                    else if (name.compare(QLatin1String("PrintTime"), Qt::CaseInsensitive) == 0)
                        part.kind = Part::Kind::PrintTime;
                    else if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot > 0) {
                        part.kind = Part::Kind::Field;
                        part.binding = bind(name.left(dot), name.mid(dot + 1));
                    } else {
                        part.text = match.captured(0); // not a token: printed as written
                    }
                    parts.append(part);
                    at = match.capturedEnd();
                }
                if (at < item.text.size())
                    parts.append({Part::Kind::Literal, item.text.mid(at), {}});
                m_expressions.insert(&item, parts);
                break;
            }
            default:
                break;
            }
        }
    };
    // Totals outside group bands get group -1 and run over the whole report; those in a group's
    // header or footer belong to that group.
    bindBand(m_report->title, -1);
    bindBand(m_report->pageHeader, -1);
    for (int g = 0; g < m_report->groups.size(); ++g) {
        bindBand(m_report->groups.at(g).header, g);
        bindBand(m_report->groups.at(g).footer, g);
    }
    bindBand(m_report->detail, -1);
    bindBand(m_report->summary, -1);
    bindBand(m_report->pageFooter, -1);

    // A total over another pipeline than the main one covers all its rows at once.
    for (auto it = m_totals.begin(); it != m_totals.end(); ++it) {
        const Binding &binding = m_bindings.value(it.key());
        if (binding.main || !binding.source || binding.field < 0)
            continue;
        for (int row = 0; row < binding.source->rowCount(); ++row) {
            const QVariant value = binding.source->value(row, binding.field);
            if (!value.isNull()) {
                it->sum += value.toDouble();
                ++it->count;
            }
        }
    }
}

QString ReportRenderer::fieldText(const Binding &binding, const QString &format) const
{
    if (!binding.source || binding.field < 0)
        return QString();
    // Main fields read m_row, which run() moves back to a group's last row for its footers; other
    // pipelines read their own current row.
    const int row = binding.main && m_row >= 0 ? m_row : binding.source->currentRow();
    if (row < 0 || row >= binding.source->rowCount())
        return QString();
    return ReportValueFormat::text(binding.source->value(row, binding.field), binding.type, format);
}

QString ReportRenderer::itemText(const ReportItem &item) const
{
    switch (item.kind) {
    case ReportItem::Kind::Text:
        return item.text;
    case ReportItem::Kind::Field:
        return fieldText(m_bindings.value(&item), item.format);
    case ReportItem::Kind::Aggregate: {
        const Total total = m_totals.value(&item);
        // Average over no counted values prints nothing instead of dividing by zero; any other
        // kind prints the sum.
        if (item.aggregate == ReportItem::Aggregate::Count)
            return ReportValueFormat::number(double(total.count), item.format);
        if (item.aggregate == ReportItem::Aggregate::Average)
            return total.count ? ReportValueFormat::number(total.sum / double(total.count), item.format) : QString();
        return ReportValueFormat::number(total.sum, item.format);
    }
    case ReportItem::Kind::Expression: {
        QString text;
        for (const Part &part : m_expressions.value(&item)) {
            switch (part.kind) {
            case Part::Kind::Literal: text += part.text; break;
            // Pages are appended before anything is emitted on them, so the page count so far is
            // the current page's 1-based number.
            case Part::Kind::Page: text += QString::number(m_document.pages.size()); break;
            case Part::Kind::PageCount: text += pageCountMark; break;
            case Part::Kind::PrintDate:
                text += m_printedAt.date().toString(item.format.isEmpty() ? QStringLiteral("yyyy/MM/dd") : item.format);
                break;
            case Part::Kind::PrintTime: text += m_printedAt.time().toString(QStringLiteral("HH:mm:ss")); break;
            case Part::Kind::Field: text += fieldText(part.binding, item.format); break;
            }
        }
        return text;
    }
    default:
        return QString();
    }
}

void ReportRenderer::emitBand(const ReportBand &band, double top)
{
    // Appends to the last page, so a page must exist; run() calls startPage() before placing any
    // band.
    RenderedDocument::Page &page = m_document.pages.last();
    const double left = m_report->marginLeft;
    for (const ReportItem &item : band.items) {
        RenderedDocument::Op op;
        op.item = &item;
        // Item rectangles are relative to their band; adding the left margin and the band's top
        // gives page millimetres.
        op.rect = item.rect.translated(left, top);
        if (item.isTextual()) {
            op.text = itemText(item);
            // The index is taken before the append below, so it points at the op being added.
            if (item.kind == ReportItem::Kind::Expression && op.text.contains(pageCountMark))
                m_pageCountOps.append({int(m_document.pages.size() - 1), int(page.ops.size())});
        }
        page.ops.append(op);
    }
}

void ReportRenderer::startPage()
{
    m_document.pages.append(RenderedDocument::Page());
    m_y = m_report->marginTop;
    if (m_document.pages.size() == 1 && m_report->title.isPresent()) {
        emitBand(m_report->title, m_y);
        m_y += m_report->title.height;
    }
    if (m_report->pageHeader.isPresent()) {
        emitBand(m_report->pageHeader, m_y);
        m_y += m_report->pageHeader.height;
    }
    m_pageFresh = true;
}

void ReportRenderer::finishPage()
{
    // The footer sits at m_bottom, a fixed distance from the page foot, however full the page is.
    if (m_report->pageFooter.isPresent())
        emitBand(m_report->pageFooter, m_bottom);
}

void ReportRenderer::place(const ReportBand &band, double needed)
{
    if (!band.isPresent())
        return;
    if (needed <= 0)
        needed = band.height;
    // A band taller than an empty page is placed anyway (and cut off), so that
    // no template can make the layout loop for ever.
    if (m_y + needed > m_bottom + 1e-6 && !m_pageFresh) {
        finishPage();
        startPage();
    }
    emitBand(band, m_y);
    m_y += band.height;
    m_pageFresh = false;
}

bool ReportRenderer::groupChanged(int group, int row) const
{
    const Binding &binding = m_groupFields.at(group);
    if (!binding.source || binding.field < 0)
        return false;
    // Only called for row > 0, so row - 1 exists; an unbound group field never counts as a change.
    return binding.source->value(row, binding.field) != binding.source->value(row - 1, binding.field);
}

void ReportRenderer::resetTotals(int fromGroup)
{
    for (auto it = m_totals.begin(); it != m_totals.end(); ++it) {
        // Totals of fromGroup and deeper groups restart at zero; report-wide totals have group -1
        // and are never reset, as fromGroup is at least 0.
        if (it->group >= fromGroup)
            *it = Total{0, 0, it->group};
    }
}

void ReportRenderer::accumulate(int row)
{
    for (auto it = m_totals.begin(); it != m_totals.end(); ++it) {
        const Binding &binding = m_bindings.value(it.key());
        if (!binding.main || !binding.source || binding.field < 0)
            continue;
        const QVariant value = binding.source->value(row, binding.field);
        if (value.isNull())
            continue;
        // A boolean field adds 1 for true, so Sum counts the true rows.
        it->sum += binding.type == FieldType::Boolean ? double(value.toBool()) : value.toDouble();
        ++it->count;
    }
}

RenderedDocument ReportRenderer::run()
{
    m_document = RenderedDocument();
    m_document.report = m_report;
    m_document.pageSize = m_report->pageSizeMm();
    bindItems();
    // Bands may fill down to the page height less the bottom margin and the page footer's height.
    m_bottom = m_document.pageSize.height() - m_report->marginBottom - m_report->pageFooter.height;

    const int rows = m_main ? m_main->rowCount() : 0;
    const int groups = int(m_report->groups.size());
    // With rows, m_row is already 0 while the first page's title and header are emitted, so their
    // main fields show row 0; with no rows it is -1 and they print empty.
    m_row = rows > 0 ? 0 : -1;
    startPage();
    for (int row = 0; row < rows; ++row) {
        // changed is the outermost group whose field changed at this row, or groups when none did;
        // row 0 counts as a change of every group.
        int changed = row == 0 ? 0 : groups;
        // The loop stops at the first change, as the condition needs changed == groups: with
        // groups region then city, a change of city alone gives 1.
        for (int g = 0; g < groups && changed == groups && row > 0; ++g) {
            if (groupChanged(g, row))
                changed = g;
        }
        if (row > 0 && changed < groups) {
            m_row = row - 1; // footers print the group's last row
            // Footers close innermost first, down to the changed group, while the fields show the
            // previous group's last row.
            for (int g = groups - 1; g >= changed; --g)
                place(m_report->groups.at(g).footer);
        }
        m_row = row;
        if (changed < groups) {
            resetTotals(changed);
            for (int g = changed; g < groups; ++g) {
                const ReportBand &header = m_report->groups.at(g).header;
                // A header asks for room for itself plus one detail row, so on a page that already
                // holds bands it moves to a new page rather than end the page with no row below
                // it.
                place(header, header.height + m_report->detail.height);
            }
        }
        // The row is added after the headers and before the detail band, so detail totals include
        // it.
        accumulate(row);
        place(m_report->detail);
    }
    if (rows > 0) {
        m_row = rows - 1;
        for (int g = groups - 1; g >= 0; --g)
            place(m_report->groups.at(g).footer);
    }
    place(m_report->summary);
    finishPage();

    const QString count = QString::number(m_document.pages.size());
    // Each recorded op gets the final count, so pages laid out before the count was known still
    // show it right.
    for (const auto &[page, op] : m_pageCountOps)
        m_document.pages[page].ops[op].text.replace(pageCountMark, count);
    return m_document;
}
