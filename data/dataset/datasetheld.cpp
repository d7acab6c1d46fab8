// Dataset: holding writes on the client until the caller's transaction.
#include "dataset/dataset.h"

#include "dataset/datasetparts.h"

void Dataset::setHoldWrites(bool hold)
{
    if (hold == m->held.isOn())
        return;
    if (!hold && !m->held.isEmpty())
        throw DbError::notAllowed(QStringLiteral("尚有未保存的變更，請先保存或放棄。"));
    m->held.setOn(hold);
}

bool Dataset::holdWrites() const { return m->held.isOn(); }

int Dataset::heldChanges() const { return m->held.count(); }

void Dataset::applyHeld(const QString &fields, const QVariantList &values)
{
    checkActive();
    checkBrowseMode();
    QVector<int> idx;
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &n : names)
        idx << requireField(n.trimmed());
    if (m->held.isEmpty())
        return;
    try {
        m->held.apply(*connection(), idx, values);
    } catch (...) {
        // What was written is shown as written until the caller says how the
        // transaction ended; the view follows values the server generated.
        resetView(true);
        throw;
    }
    resetView(true);
}

void Dataset::acceptHeld()
{
    m->held.accept();
}

void Dataset::restoreHeld()
{
    m->held.restore();
    if (isActive())
        resetView(true);
}

void Dataset::discardHeld()
{
    if (!isActive()) {
        m->held.accept();
        return;
    }
    if (isEditing())
        cancel();
    m->held.discard();
    resetView(true);
}

std::optional<QVariant> Dataset::storedValue(int field) const
{
    checkActive();
    this->field(field); // range check
    if (m->state == State::Insert)
        return std::nullopt;
    const int id = isEditing() ? m->buffer.row() : m->view.currentRowId();
    if (id < 0)
        return std::nullopt;
    HeldWrites::Kind kind;
    if (m->held.kindOf(id, &kind)) {
        const QVector<QVariant> *stored = m->held.storedValues(id);
        if (!stored)
            return std::nullopt; // a new row held for the save
        return stored->value(field);
    }
    return m->table.store.value(id, field);
}

void Dataset::setNumberSeries(const QVector<NumberSeries> &series)
{
    m->table.series = series;
}

QVector<NumberSeries> Dataset::numberSeries() const
{
    return m->table.series;
}
