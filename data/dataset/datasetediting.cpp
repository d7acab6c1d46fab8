// Dataset: editing, inserting, posting, cancelling and deleting rows, and the
// about-to-post step of bound controls. The class is declared in dataset.h; its
// parts are in datasetparts.h.

#include "dataset/dataset.h"

#include "dataset/datasetparts.h"
#include "dataset/datasource.h"
#include "dataset/pendingedit.h"
#include "sql/connection.h"
#include "sql/sqlwriter.h"

void Dataset::edit()
{
    checkActive();
    if (isEditing())
        return;
    if (m->view.isEmpty()) {
        append();
        return;
    }
    checkCanModify();
    detailsCheckBrowseMode();
    notify(Event::BeforeEdit);
    startEdit();
    notify(Event::AfterEdit);
}

void Dataset::append()
{
    startNewRow(true);
}

void Dataset::insert()
{
    startNewRow(false);
}

void Dataset::startNewRow(bool atEnd)
{
    checkActive();
    checkCanModify();
    detailsCheckBrowseMode();
    checkBrowseMode();
    notify(Event::BeforeInsert);
    notify(Event::BeforeScroll);
    try {
        startInsert(atEnd);
    } catch (...) {
        // A link value that does not fit the field: the row already announced
        // to views is completed and taken away again, and nothing is left over.
        const int pos = m->buffer.isOpen() ? m->view.indexOf(m->buffer.row()) : -1;
        if (pos >= 0) {
            emit rowInserted(pos);
            emitRowRemoved(dropInsert());
        }
        throw;
    }
    emitRowInserted(m->view.current());
    try {
        notify(Event::NewRecord);
    } catch (...) {
        emitRowRemoved(dropInsert());
        throw;
    }
    m->buffer.setUnmodified(); // defaults set by handlers are not the user's changes
    detailsApplyLink(false);
    notify(Event::AfterInsert);
    notify(Event::AfterScroll);
}

void Dataset::post()
{
    checkActive();
    if (!isEditing())
        return;
    updateRecord();
    detailsCheckBrowseMode();
    notify(Event::BeforePost);
    if (!isEditing())
        return; // a handler settled the row itself
    const int row = m->view.current();
    writePending();
    emit rowChanged(row);
    emit recordChanged();
    detailsApplyLink(false);
    notify(Event::AfterPost);
}

void Dataset::cancel()
{
    checkActive();
    if (!isEditing())
        return;
    detailsCheckBrowseMode();
    notify(Event::BeforeCancel);
    if (!isEditing())
        return;
    if (m->state == State::Insert) {
        emitRowRemoved(dropInsert());
    } else {
        const int row = m->view.current();
        finishEdit();
        emit rowChanged(row);
        emit recordChanged();
    }
    detailsApplyLink(false);
    notify(Event::AfterCancel);
}

void Dataset::remove()
{
    checkActive();
    if (m->state == State::Insert) {
        cancel();
        return;
    }
    if (m->view.isEmpty())
        throw DbError::notAllowed(QStringLiteral("沒有可刪除的資料。"));
    checkCanModify();
    detailsCheckBrowseMode();
    notify(Event::BeforeDelete);
    notify(Event::BeforeScroll);
    const int id = m->view.currentRowId();
    if (id < 0)
        return;
    DatasetTable &table = m->table;
    if (m->held.isOn())
        m->held.holdDelete(id, table.rowValues(id));
    else
        table.writer->deleteRow(table.rowValues(id));
    if (m->link.index.isValid())
        m->link.index.remove(m->link.rowKey(table, id), id);
    table.removeRow(id);
    const int row = m->view.current();
    if (isEditing())
        finishEdit(); // before the announcement: nothing a view does then can post the deleted row
    announceRemoval(row);
    m->view.removeAt(row);
    m->view.moveTo(m->view.current(), m->view.isEmpty(), m->view.isEmpty());
    emitRowRemoved(row);
    detailsApplyLink(false);
    notify(Event::AfterDelete);
    notify(Event::AfterScroll);
}

void Dataset::checkBrowseMode()
{
    if (!isEditing())
        return;
    updateRecord();
    if (m->buffer.modified())
        post();
    else
        cancel();
}

void Dataset::updateRecord()
{
    const QList<QPointer<DataSource>> sources = m->sources;
    for (const QPointer<DataSource> &source : sources) {
        if (!source)
            continue;
        const QList<PendingEdit *> edits = source->pendingEdits();
        for (PendingEdit *edit : edits)
            edit->commitPending();
    }
}

void Dataset::addSource(DataSource *source)
{
    if (!m->sources.contains(source))
        m->sources.append(source);
}

void Dataset::removeSource(DataSource *source)
{
    m->sources.removeAll(QPointer<DataSource>(source));
}

// ---- State changes -------------------------------------------------------------------

void Dataset::setState(State state)
{
    if (m->state == state)
        return;
    m->state = state;
    emit stateChanged();
}

void Dataset::startEdit()
{
    const int id = m->view.currentRowId();
    m->buffer.start(id, m->table.rowValues(id));
    setState(State::Edit);
}

void Dataset::startInsert(bool atEnd)
{
    DatasetTable &table = m->table;
    DatasetView &view = m->view;
    DatasetLink &link = m->link;
    m->returnRow = view.currentRowId();
    int orderPos = int(table.order.size());
    int viewPos = view.size();
    if (!atEnd && view.current() >= 0 && view.current() < view.size()) {
        viewPos = view.current();
        orderPos = int(table.order.indexOf(view.currentRowId()));
    }
    const int id = table.addRow(orderPos);
    emit rowAboutToBeInserted(viewPos);
    view.insert(viewPos, id);
    moveToPosition(viewPos, false, false);
    m->buffer.startNew(id, int(table.fields.size()));
    link.pendingKey.clear();
    if (link.linked()) {
        // A new detail row belongs to the master's current row.
        const QVariantList values = link.masterValues();
        const QVector<int> &fields = link.detailFields(table);
        for (int k = 0; k < fields.size() && k < values.size(); ++k)
            m->buffer.setLinkValue(fields[k], values[k], table.fields[fields[k]]);
        if (link.index.isValid() && !link.byParameters) {
            link.pendingKey = link.valuesKey(table, m->buffer.values());
            link.index.add(link.pendingKey, id, &table.seq);
        }
    }
    setState(State::Insert);
}

void Dataset::writePending()
{
    checkCanModify();
    DatasetTable &table = m->table;
    DatasetEditBuffer &buffer = m->buffer;
    DatasetLink &link = m->link;
    const bool inserting = m->state == State::Insert;
    const bool hold = m->held.isOn();
    QVector<bool> checked = table.writable;
    if (hold && link.linked()) {
        // Held lines get the master's link value when they are written.
        for (int f : link.detailFields(table))
            checked[f] = false;
    }
    if (inserting) {
        // A numbered field left empty gets its number when the row is written.
        for (const NumberSeries &s : std::as_const(table.series)) {
            if (const int f = table.fieldIndex(s.field); f >= 0)
                checked[f] = false;
        }
    }
    buffer.checkRequired(table.fields, checked, inserting);
    const int id = buffer.row();
    const bool indexed = link.indexed();
    if (inserting) {
        QVector<QVariant> stored(table.fields.size());
        if (!hold) {
            Connection &connection = *this->connection();
            const auto write = [&] { stored = table.insertRow(connection, buffer.values(), buffer.changed()); };
            // A number is taken in the same transaction as the row it numbers:
            // a failed write takes none, and the series row stays locked until
            // the row is stored.
            if (!table.series.isEmpty() && !connection.inTransaction())
                connection.runInWriteTransaction(write);
            else
                write();
        }
        if (hold)
            m->held.holdInsert(id);
        for (int f = 0; f < table.fields.size(); ++f)
            table.store.setValue(id, f, stored[f].isValid() ? stored[f] : buffer.value(f));
        if (indexed)
            link.reindex(table, id, link.pendingKey);
    } else if (buffer.modified()) {
        const QString oldKey = indexed ? link.rowKey(table, id) : QString();
        if (hold)
            m->held.holdUpdate(id, table.rowValues(id), buffer.changed());
        else
            table.writer->updateRow(table.rowValues(id), buffer.values(), buffer.changed());
        for (int f = 0; f < table.fields.size(); ++f) {
            if (buffer.changed()[f])
                table.store.setValue(id, f, buffer.value(f));
        }
        if (indexed)
            link.reindex(table, id, oldKey);
    }
    finishEdit();
}

int Dataset::dropInsert()
{
    const int id = m->buffer.row();
    if (!m->link.pendingKey.isEmpty())
        m->link.index.remove(m->link.pendingKey, id);
    m->table.removeRow(id);
    // The row is given up before it is announced: a view answering the
    // announcement (a grid moving its current cell off the row, and the
    // dataset with it) must find nothing pending, or it would post the row
    // being dropped - written to the server, or held and written at the save.
    finishEdit();
    const int pos = m->view.indexOf(id);
    if (pos >= 0) {
        announceRemoval(pos);
        m->view.removeAt(pos);
    }
    m->view.returnTo(m->returnRow);
    return pos;
}

void Dataset::announceRemoval(int row)
{
    // Views move their current cell off a row while it is announced; the
    // dataset decides where its current row goes and says so afterwards
    // (recordChanged), so moveTo() waits until the row is gone.
    m->removing = true;
    try {
        emit rowAboutToBeRemoved(row);
    } catch (...) {
        m->removing = false;
        throw;
    }
    m->removing = false;
}

void Dataset::finishEdit()
{
    m->buffer.clear();
    m->link.pendingKey.clear();
    setState(State::Browse);
}

void Dataset::emitRowInserted(int row)
{
    emit rowInserted(row);
    emit recordChanged();
}

void Dataset::emitRowRemoved(int row)
{
    // A new row that was never visible changed nothing a view shows.
    if (row >= 0)
        emit rowRemoved(row);
    emit recordChanged();
}
