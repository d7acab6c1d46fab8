// Dataset: moving between records, locating and looking up rows, and the
// view's filter, sort and quick search.

#include "dataset/dataset.h"

#include "dataset/datasetparts.h"

#include <QSet>

void Dataset::first()
{
    prepareMove();
    moveToPosition(m->view.isEmpty() ? -1 : 0, true, m->view.isEmpty());
    completeMove(true);
}

void Dataset::last()
{
    prepareMove();
    moveToPosition(m->view.size() - 1, m->view.isEmpty(), true);
    completeMove(true);
}

void Dataset::next()
{
    prepareMove();
    if (m->view.eof())
        return;
    const bool moved = m->view.current() + 1 < m->view.size();
    if (moved)
        moveToPosition(m->view.current() + 1, false, false);
    else
        m->view.setEof();
    completeMove(moved);
}

void Dataset::prior()
{
    prepareMove();
    if (m->view.bof())
        return;
    const bool moved = m->view.current() > 0;
    if (moved)
        moveToPosition(m->view.current() - 1, false, false);
    else
        m->view.setBof();
    completeMove(moved);
}

void Dataset::moveTo(int row)
{
    checkActive();
    if (m->removing)
        return; // a view following its own cell while a row goes: the dataset places the row afterwards
    if (row < 0 || row >= m->view.size())
        throw DbError::notAllowed(QStringLiteral("第 %1 筆資料不存在。").arg(row + 1));
    if (row == m->view.current()) {
        moveToPosition(row, false, false);
        return;
    }
    // Storing a pending new row can shift the rows below it: aim at the row, not the number.
    const int target = m->view.rowId(row);
    prepareMove();
    int now = row < m->view.size() && m->view.rowId(row) == target ? row : m->view.indexOf(target);
    if (now < 0)
        now = qMin(row, m->view.size() - 1);
    moveToPosition(now, false, false);
    completeMove(true);
}

void Dataset::prepareMove()
{
    checkActive();
    detailsCheckBrowseMode();
    checkBrowseMode();
    notify(Event::BeforeScroll);
}

void Dataset::completeMove(bool moved)
{
    // Controls and details follow the new row before the handlers hear of it:
    // a handler that fails must not leave a detail on another row's lines.
    if (moved) {
        emit recordChanged();
        detailsApplyLink(false);
    }
    notify(Event::AfterScroll);
}

void Dataset::moveToPosition(int row, bool bof, bool eof)
{
    m->view.moveTo(row, bof, eof);
}

// ---- Searching -------------------------------------------------------------------------

bool Dataset::locate(const QString &fields, const QVariantList &values, LocateOptions options)
{
    checkActive();
    QVector<int> idx;
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &n : names)
        idx << requireField(n);
    detailsCheckBrowseMode();
    checkBrowseMode();
    const int row = findRow(idx, values, options);
    if (row < 0)
        return false;
    notify(Event::BeforeScroll);
    moveToPosition(row, false, false);
    completeMove(true);
    return true;
}

QVariant Dataset::lookup(const QString &keyFields, const QVariantList &keyValues, const QString &resultFields) const
{
    checkActive();
    QVector<int> idx;
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &n : names)
        idx << requireField(n);
    QVector<int> result;
    const QStringList resultNames = resultFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &n : resultNames)
        result << requireField(n);
    const int row = findRow(idx, keyValues, NoLocateOptions);
    if (row < 0)
        return QVariant();
    if (result.size() == 1)
        return valueAt(row, result.first());
    QVariantList list;
    for (int f : std::as_const(result))
        list << valueAt(row, f);
    return list;
}

int Dataset::findRow(const QVector<int> &fields, const QVariantList &values, LocateOptions options) const
{
    return m->view.find(fields, values, options, m->table, [this](int row, int f) { return valueAt(row, f); });
}

// ---- Filter and sort -------------------------------------------------------------------

void Dataset::setFilter(const QString &text)
{
    FilterExpression expr = FilterExpression::parse(text);
    if (isActive())
        expr.bind([this](const QString &name) { return fieldIndex(name); });
    if (isActive() && m->view.filtered()) {
        detailsCheckBrowseMode();
        checkBrowseMode();
    }
    m->view.setFilter(text, std::move(expr), isActive());
    if (isActive() && m->view.filtered())
        resetView(false);
}

QString Dataset::filter() const { return m->view.filterText(); }

void Dataset::setFiltered(bool on)
{
    if (m->view.filtered() == on)
        return;
    if (isActive()) {
        if (on && !m->view.filterBound() && !m->view.filterText().trimmed().isEmpty())
            m->view.bindFilter(m->table);
        detailsCheckBrowseMode();
        checkBrowseMode();
    }
    m->view.setFiltered(on);
    if (isActive())
        resetView(false);
}

bool Dataset::filtered() const { return m->view.filtered(); }

void Dataset::setSort(const QString &spec)
{
    QVector<DatasetView::SortKey> keys = DatasetView::parseSort(spec, isActive() ? &m->table : nullptr);
    // The pending row goes first: if it cannot be stored, nothing about the order changes.
    if (isActive()) {
        detailsCheckBrowseMode();
        checkBrowseMode();
    }
    m->view.setSort(spec, std::move(keys));
    if (isActive())
        resetView(true);
}

QString Dataset::sort() const { return m->view.sortSpec(); }

void Dataset::setSearch(const QString &text, const QVector<int> &fields)
{
    RowSearch search(text, fields, m->table.fields);
    if (isActive()) {
        detailsCheckBrowseMode();
        checkBrowseMode();
    }
    // A longer text only drops rows; checking the rows shown is enough.
    const bool narrow = isActive() && !m->view.search().isEmpty() && search.narrows(m->view.search());
    m->view.setSearch(std::move(search), narrow);
    if (isActive())
        resetView(true);
}

QString Dataset::search() const { return m->view.search().text(); }

void Dataset::rebuildView()
{
    bool sorted = false;
    QVector<int> candidates = m->link.candidateRows(m->table, m->view.sortKeys(), &sorted);
    if (m->link.indexed() && m->link.applied && m->link.key.isEmpty() && !m->held.isEmpty()) {
        // A new document without its key yet: its held lines have none either.
        const QVector<int> unlinked = m->held.unlinkedInserts();
        if (!unlinked.isEmpty()) {
            candidates += unlinked;
            sorted = false;
        }
    }
    m->view.rebuild(std::move(candidates), m->table, sorted);
}

QVariantList Dataset::linkedValues(int field) const
{
    QVariantList values;
    if (!isActive() || field < 0 || field >= m->table.fields.size())
        return values;
    // The same rows rebuildView() starts from, before the filter and the search.
    QVector<int> rows = m->link.candidateRows(m->table);
    if (m->link.indexed() && m->link.applied && m->link.key.isEmpty() && !m->held.isEmpty())
        rows += m->held.unlinkedInserts();
    const int edited = isEditing() ? m->buffer.row() : -1;
    bool editedSeen = false;
    QSet<int> seen;
    for (int id : std::as_const(rows)) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        if (id == edited) {
            editedSeen = true;
            values << m->buffer.value(field);
        } else {
            values << m->table.store.value(id, field);
        }
    }
    // A new row the link cannot find yet (its key still empty) is shown all the same.
    if (edited >= 0 && !editedSeen && m->view.indexOf(edited) >= 0)
        values << m->buffer.value(field);
    return values;
}

void Dataset::resetView(bool keepCurrent)
{
    const int id = m->view.currentRowId();
    rebuildView();
    int row = keepCurrent && id >= 0 ? m->view.indexOf(id) : -1;
    if (row < 0)
        row = m->view.isEmpty() ? -1 : 0;
    moveToPosition(row, !keepCurrent || m->view.isEmpty(), m->view.isEmpty());
    emitReset();
    detailsApplyLink(false);
    notify(Event::AfterScroll);
}

void Dataset::emitReset()
{
    emit rowsReset();
    emit recordChanged();
}
