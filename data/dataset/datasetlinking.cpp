// Dataset: the master-detail link, from both ends. A detail follows its
// master's current row; a master settles its details' pending rows before it
// moves and makes them follow after. The class is declared in dataset.h; its
// parts are in datasetparts.h.

#include "dataset/dataset.h"

#include "dataset/datasetparts.h"
#include "dataset/datasource.h"

void Dataset::setMasterSource(DataSource *master)
{
    if (m->link.source == master)
        return;
    detachMaster();
    QObject::disconnect(m->link.sourceLink);
    m->link.source = master;
    if (master) {
        m->link.sourceLink = connect(master, &DataSource::datasetChanged, this, [this] {
            detachMaster();
            attachMaster();
            applyLink(true);
        });
    }
    attachMaster();
    m->link.invalidate();
    applyLink(true);
}

DataSource *Dataset::masterSource() const { return m->link.source; }

void Dataset::setMasterFields(const QString &fields)
{
    m->link.masterFieldsText = fields;
    m->link.invalidate();
    applyLink(true);
}

QString Dataset::masterFields() const { return m->link.masterFieldsText; }

void Dataset::setDetailFields(const QString &fields)
{
    m->link.detailFieldsText = fields;
    m->link.invalidate();
    applyLink(true);
}

QString Dataset::detailFields() const { return m->link.detailFieldsText; }

void Dataset::attachMaster()
{
    DatasetLink &link = m->link;
    link.master = link.source ? link.source->dataset() : nullptr;
    if (link.master && link.master != this && !link.master->m->link.details.contains(this))
        link.master->m->link.details.append(this);
}

void Dataset::detachMaster()
{
    DatasetLink &link = m->link;
    if (link.master)
        link.master->m->link.details.removeAll(QPointer<Dataset>(this));
    link.master = nullptr;
}

void Dataset::detailsCheckBrowseMode()
{
    // Last attached first: the pages of a document are stored from the last to the first.
    // A detail's own details go first, whether or not the detail itself has a
    // pending row: they hang on it and would otherwise be stored only after the
    // top master had already moved.
    const QList<QPointer<Dataset>> list = m->link.details;
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        Dataset *detail = *it;
        if (!detail || !detail->isActive())
            continue;
        detail->detailsCheckBrowseMode();
        if (detail->isEditing())
            detail->checkBrowseMode();
    }
}

void Dataset::detailsApplyLink(bool force)
{
    const QList<QPointer<Dataset>> list = m->link.details;
    for (const QPointer<Dataset> &detail : list) {
        if (detail)
            detail->applyLink(force);
    }
}

void Dataset::applyLink(bool force)
{
    DatasetLink &link = m->link;
    if (m->state == State::Inactive || !link.linked())
        return;
    const QString key = link.currentMasterKey();
    if (!force && link.applied && key == link.key)
        return;
    if (isEditing())
        checkBrowseMode(); // the pending row goes before the rows change under it
    const int masterRow = link.master ? link.master->m->view.currentRowId() : -1;
    if (link.applied && masterRow >= 0 && masterRow == link.masterRow && !m->held.isEmpty() && link.indexed()) {
        // The document's own link value changed (typed into its header): its new
        // lines, held until the save, stay with it.
        m->held.carryLink(link.key, link.masterValues());
    }
    link.key = key;
    link.masterRow = masterRow;
    link.applied = true;
    if (link.byParameters) {
        m->statement.copyValues(link.masterFieldNames(), link.masterValues());
        fetch();
    }
    // A document not visited yet: its lines are read now. When that fails the
    // detail still follows (showing what it holds for the document) and the
    // next visit tries again.
    std::exception_ptr loadFailure;
    try {
        loadDocument(key);
    } catch (...) {
        loadFailure = std::current_exception();
    }
    rebuildView();
    moveToPosition(m->view.isEmpty() ? -1 : 0, true, m->view.isEmpty());
    emitReset();
    detailsApplyLink(false);
    notify(Event::AfterScroll);
    if (loadFailure)
        std::rethrow_exception(loadFailure);
}
