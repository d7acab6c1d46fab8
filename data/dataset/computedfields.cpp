/*
 * Keeps the formula fields of a master dataset and its pages of lines up to date. The constructor
 * groups the declared formulas by dataset into Targets, orders each group so that a formula comes
 * after any formula computing a field it reads, and hooks every dataset involved. A changed input
 * leads to recompute() on the row being edited. A changed, posted, deleted or cancelled line leads
 * to linesChanged(), which recomputes the master at once while it is being edited, or later
 * through applyQueued() from the event loop. m_busy keeps the field writes recompute() makes from
 * starting further recomputes, and settle() gives the save a last strict pass.
 */
#include "dataset/computedfields.h"

#include "core/dberror.h"
#include "dataset/dataset.h"
#include "sql/connection.h"

#include <QPointer>
#include <QTimer>

namespace {

// Two nulls are equal and a null never equals a non-null. Values that both convert to
// FormulaDecimal are compared with FormulaDecimal::compare instead of QVariant equality, so a
// recomputed value that matches numerically is not written again.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    const std::optional<FormulaDecimal> da = FormulaDecimal::fromVariant(a);
    const std::optional<FormulaDecimal> db = FormulaDecimal::fromVariant(b);
    if (da && db)
        return FormulaDecimal::compare(*da, *db) == 0;
    return a == b;
}

// Builds the key of m_summed from the trimmed caption and the lower-cased field, joined by a
// newline; for example page " Lines " and field "Amount" give "Lines\namount". The constructor
// reads the caption back with section('\n', 0, 0), and fieldChanged builds the same key from a
// lower-cased field name.
QString summedKey(const QString &page, const QString &field)
{
    return page.trimmed() + QLatin1Char('\n') + field.trimmed().toLower();
}

} // namespace

ComputedFields::ComputedFields(Dataset *master, const QHash<QString, Dataset *> &pages,
                               const QVector<Declared> &declared, QObject *parent)
    : QObject(parent), m_master(master)
{
    // Captions are trimmed here and at every lookup, so a declaration or a sum reference with
    // stray spaces still finds its page.
    for (auto it = pages.constBegin(); it != pages.constEnd(); ++it)
        m_pages.insert(it.key().trimmed(), it.value());
    QHash<Dataset *, QVector<Item>> byDataset;
    QVector<Dataset *> order;
    for (const Declared &d : declared) {
        // An empty page means the master. An unknown caption gives null, and the declaration is
        // skipped, as is one with a null formula.
        Dataset *ds = d.page.trimmed().isEmpty() ? master : m_pages.value(d.page.trimmed());
        if (!ds || d.formula.isNull())
            continue;
        // order keeps each dataset's first appearance, because iterating the QHash would give the
        // targets in no fixed order.
        if (!byDataset.contains(ds))
            order << ds;
        byDataset[ds].append({d.field.trimmed(), d.formula});
    }
    for (Dataset *ds : std::as_const(order)) {
        // A formula reading a field another one computes comes after it;
        // a circle (which tavren-admin check reports) keeps the declared order.
        QVector<Item> pending = byDataset.value(ds);
        Target target;
        target.dataset = ds;
        // Takes one item per pass: the first pending item whose formula reads no field that
        // another pending item computes. For example, with pending [total = amount*rate, amount =
        // qty*price], total waits on amount and amount waits on nothing, so amount goes first and
        // total follows.
        while (!pending.isEmpty()) {
            int ready = -1;
            for (int i = 0; i < pending.size() && ready < 0; ++i) {
                bool waits = false;
                const QStringList reads = pending[i].formula.fieldNames();
                for (int j = 0; j < pending.size() && !waits; ++j)
                    waits = j != i && reads.contains(pending[j].field, Qt::CaseInsensitive);
                if (!waits)
                    ready = i;
            }
            // ready stays -1 only when every pending item waits on another one, that is a circle.
            // The earliest declared item is then taken, so the loop still ends.
            target.items.append(pending.takeAt(ready < 0 ? 0 : ready));
        }
        // inputs gathers the lower-cased field names of every formula on this dataset, for
        // fieldChanged to test. Sum references are recorded only for the master, because only the
        // master's formulas add up lines.
        for (const Item &item : std::as_const(target.items)) {
            for (const QString &name : item.formula.fieldNames())
                target.inputs.insert(name.toLower());
            if (ds == master) {
                for (const Formula::SumRef &sum : item.formula.sums())
                    m_summed.insert(summedKey(sum.page, sum.field));
            }
            ds->setComputed(item.field);
        }
        m_targets.append(target);
    }
    // The hooks capture the dataset pointer, not the Target, so later changes to the m_targets
    // vector leave them valid.
    for (Target &target : m_targets)
        watch(target);
    // The pages the master adds up, also when their lines compute nothing.
    QSet<Dataset *> summedPages;
    // A key whose caption is not in m_pages gives null and adds no page.
    for (const QString &key : std::as_const(m_summed)) {
        if (Dataset *page = m_pages.value(key.section(QLatin1Char('\n'), 0, 0)))
            summedPages.insert(page);
    }
    for (Dataset *page : std::as_const(summedPages)) {
        // A summed page that has formulas of its own is already connected by watch(); connecting
        // it again would run fieldChanged twice for each change.
        if (!targetOf(page))
            connect(page, &Dataset::fieldChanged, this, [this, page](int field) { fieldChanged(page, field); });
        // Posting, deleting or cancelling a line changes what linkedValues returns. These changes
        // pass queue=true, so the master's totals can follow from the event loop when the master
        // is not being edited.
        for (Dataset::Event event : {Dataset::Event::AfterPost, Dataset::Event::AfterDelete, Dataset::Event::AfterCancel})
            page->addHandler(event, [this] { linesChanged(true); }, this);
    }
}

// The BeforePost handler recomputes strictly, so a value its field refuses throws from the
// before-handler and stops the post. Passing this as the context removes the handler along with
// this object.
void ComputedFields::watch(Target &target)
{
    Dataset *ds = target.dataset;
    connect(ds, &Dataset::fieldChanged, this, [this, ds](int field) { fieldChanged(ds, field); });
    // Stored as computed, whichever way the values came in.
    ds->addHandler(Dataset::Event::BeforePost, [this, ds] { recompute(ds, true); }, this);
}

// A linear search, also used to tell whether a dataset has any formulas.
ComputedFields::Target *ComputedFields::targetOf(Dataset *dataset)
{
    for (Target &t : m_targets) {
        if (t.dataset == dataset)
            return &t;
    }
    return nullptr;
}

const ComputedFields::Target *ComputedFields::targetOf(Dataset *dataset) const
{
    for (const Target &t : m_targets) {
        if (t.dataset == dataset)
            return &t;
    }
    return nullptr;
}

// Gives null when the target field is missing. Fields read through Dataset::value, so while the
// row is being edited a formula sees the edit buffer, including values written earlier in the same
// recompute. Sums read linkedValues of the named page, and an unknown or closed page gives an
// empty list. The result is converted to the field's type and scale.
QVariant ComputedFields::valueOf(const Dataset *dataset, const Item &item) const
{
    const int index = dataset->fieldIndex(item.field);
    if (index < 0)
        return QVariant();
    const Formula::FieldReader field = [dataset](const QString &name) {
        const int i = dataset->fieldIndex(name);
        return i < 0 ? QVariant() : dataset->value(i);
    };
    const Formula::LinesReader lines = [this](const QString &page, const QString &name) {
        const Dataset *ds = m_pages.value(page.trimmed());
        if (!ds || !ds->isActive())
            return QVariantList();
        return ds->linkedValues(ds->fieldIndex(name));
    };
    const Field &f = dataset->field(index);
    return Formula::toFieldValue(item.formula.evaluate(field, lines), f.type, f.scale);
}

// Does nothing unless the dataset has formulas and is being edited. Items run in their sorted
// order, and unchanged values are skipped to avoid needless fieldChanged signals. m_busy makes
// fieldChanged ignore the signals that setValue emits here; the earlier value is restored rather
// than cleared, so a nested call leaves the outer call still busy, and it is also restored when an
// exception passes through.
void ComputedFields::recompute(Dataset *dataset, bool strict)
{
    const Target *target = targetOf(dataset);
    if (!target || !dataset->isActive() || !dataset->isEditing())
        return;
    const bool wasBusy = m_busy;
    m_busy = true;
    try {
        for (const Item &item : target->items) {
            const int index = dataset->fieldIndex(item.field);
            if (index < 0)
                continue;
            const QVariant value = valueOf(dataset, item);
            if (sameValue(value, dataset->value(index)))
                continue;
            // Outside strict mode, a value the field refuses leaves the old value in place, and
            // the remaining items still run.
            try {
                dataset->setValue(index, value);
            } catch (const DbError &) {
                if (strict)
                    throw;
            }
        }
    } catch (...) {
        m_busy = wasBusy;
        throw;
    }
    m_busy = wasBusy;
}

// Gives false without formulas, when the dataset is closed, or when there is no current row and no
// edit. Otherwise it gives true at the first item whose computed value differs from the current
// one.
bool ComputedFields::differs(Dataset *dataset) const
{
    const Target *target = targetOf(dataset);
    if (!target || !dataset->isActive() || (dataset->recNo() < 0 && !dataset->isEditing()))
        return false;
    for (const Item &item : target->items) {
        const int index = dataset->fieldIndex(item.field);
        if (index >= 0 && !sameValue(valueOf(dataset, item), dataset->value(index)))
            return true;
    }
    return false;
}

// Ignores signals while busy and indexes out of range. A field that a formula of this dataset
// reads recomputes the row being edited.
void ComputedFields::fieldChanged(Dataset *dataset, int field)
{
    if (m_busy || field < 0 || field >= dataset->fieldCount())
        return;
    const QString name = dataset->field(field).name.toLower();
    const Target *target = targetOf(dataset);
    if (target && dataset->isEditing() && target->inputs.contains(name))
        recompute(dataset);
    if (dataset == m_master)
        return;
    // A line's value the master adds up, or one its own formulas read.
    const QString page = m_pages.key(dataset);
    // The second test matters because the recompute above ran while busy, so a computed line field
    // that the master sums sent no signal that reached linesChanged.
    if (m_summed.contains(summedKey(page, name)) || (target && target->inputs.contains(name)))
        linesChanged(false);
}

// Nothing happens without master formulas. Inside a transaction the save's settle() has already
// set the totals. While the master is being edited it is recomputed at once. Otherwise only a
// line's post, delete or cancel (queue) on a master holding its writes, whose totals would change,
// schedules applyQueued. m_queued folds several such steps into one timer.
void ComputedFields::linesChanged(bool queue)
{
    if (!m_master || !m_master->isActive() || !targetOf(m_master))
        return;
    // Inside the save the totals were settled before the master was written.
    if (m_master->connection() && m_master->connection()->inTransaction())
        return;
    if (m_master->isEditing()) {
        recompute(m_master);
        return;
    }
    if (queue && !m_queued && m_master->holdWrites() && differs(m_master)) {
        m_queued = true;
        // A zero-delay single shot runs after the current step finishes; with this as the context
        // it is dropped if this object is destroyed first.
        QTimer::singleShot(0, this, [this] { applyQueued(); });
    }
}

void ComputedFields::applyQueued()
{
    // The flag is cleared first so later changes can queue again, and the conditions are checked
    // again because the state may have changed since the call was queued.
    m_queued = false;
    if (!m_master->isActive() || m_master->isEditing() || !m_master->holdWrites() || m_master->recNo() < 0)
        return;
    if (m_master->connection() && m_master->connection()->inTransaction())
        return;
    try {
        if (!differs(m_master))
            return;
        m_master->edit();
        recompute(m_master);
    } catch (...) {
        // From the event loop nobody could be told; the save settles the totals and says what is wrong.
    }
}

void ComputedFields::settle()
{
    // Pending lines are posted first, so that linkedValues sums what is stored or held rather than
    // a half-typed row.
    for (Dataset *page : std::as_const(m_pages)) {
        if (page->isActive())
            page->checkBrowseMode();
    }
    if (!targetOf(m_master) || !m_master->isActive())
        return;
    // The master is put into edit only when a total would change, so an unchanged master is not
    // rewritten; recompute is strict, so a refused value throws to the save.
    if (!m_master->isEditing()) {
        if (!differs(m_master))
            return;
        m_master->edit();
    }
    recompute(m_master, true);
}
