/*
 * Carries out a Dataset's public operations: choosing what to open, parameters, opening and
 * closing, reading the current row, moving, editing, searching, filter, sort and the master-detail
 * link. All state lives in the private part d: rows in a store by id, the view as the ids shown in
 * their current order, cur as the position in that view, and buffer, changed and modified for the
 * row being edited. Most operations keep one order: check the dataset is open, let details store
 * their pending rows, settle this dataset's own pending row, emit the before signals, change the
 * view and position, tell the views, apply the link to details, and emit the after signals. Moves
 * share prepareMove() and completeMove() for that order.
 */
#include "dataset.h"

#include "connection.h"
#include "datasetprivate.h"
#include "datasource.h"
#include "procedurecatalog.h"
#include "sqlwriter.h"
#include "tableinfo.h"

#include <QSqlQuery>

// The private part is built with this dataset so that its shared steps can emit the dataset's
// signals. The connection may be null here; execute(), open() and refreshParameters() refuse to
// run without one.
Dataset::Dataset(Connection *connection, QObject *parent) : QObject(parent), d(new DatasetPrivate(this))
{
    d->connection = connection;
}

Dataset::~Dataset()
{
    // The master link is undone before the private part is destroyed.
    d->detachMaster();
}

Connection *Dataset::connection() const { return d->connection; }
// Only the pointer changes. Rows already fetched stay until the next fetch.
void Dataset::setConnection(Connection *connection) { d->connection = connection; }

// ---- What to open ---------------------------------------------------------------

Dataset::Kind Dataset::kind() const { return d->kind; }

void Dataset::setTableName(const QString &name)
{
    // Choosing a table, query or procedure switches the kind. Fields are cleared only while
    // inactive, so an open dataset keeps describing the rows it holds.
    d->kind = Kind::Table;
    d->tableName = name;
    if (!isActive())
        d->fields.clear(); // described anew at the next open
}

QString Dataset::tableName() const { return d->tableName; }

void Dataset::setSql(const QString &sql)
{
    d->kind = Kind::Query;
    d->sql = sql;
    if (!isActive())
        d->fields.clear();
    // The parameter list follows the text; values of names that stay are kept.
    QStringList names;
    // Each name the text uses becomes one parameter, however often it appears, compared without
    // case. An old parameter with the same bare name passes on its value, so setting new SQL keeps
    // the values of the names that stay.
    DatasetPrivate::positionalSql(sql, &names);
    QList<Parameter> params;
    for (const QString &name : std::as_const(names)) {
        if (std::any_of(params.cbegin(), params.cend(), [&](const Parameter &p) {
                return p.name.compare(name, Qt::CaseInsensitive) == 0;
            }))
            continue;
        Parameter p;
        p.name = name;
        // The loop does not stop at a match, so when several old parameters match, the last one's
        // value wins.
        for (const Parameter &old : std::as_const(d->parameters)) {
            if (DatasetPrivate::bareParameterName(old.name).compare(name, Qt::CaseInsensitive) == 0)
                p.value = old.value;
        }
        params << p;
    }
    d->parameters = params;
}

QString Dataset::sql() const { return d->sql; }

void Dataset::setProcedureName(const QString &name)
{
    d->kind = Kind::StoredProc;
    d->procedureName = name;
    if (!isActive())
        d->fields.clear();
}

QString Dataset::procedureName() const { return d->procedureName; }

// ---- Parameters -------------------------------------------------------------------

QList<Parameter> Dataset::parameters() const { return d->parameters; }
void Dataset::setParameters(const QList<Parameter> &parameters) { d->parameters = parameters; }

QVariant Dataset::parameterValue(const QString &name) const
{
    // Both names go through bareParameterName() and compare without case. An unknown name throws
    // instead of giving null, so a misspelt name is not taken for a NULL value.
    const QString bare = DatasetPrivate::bareParameterName(name);
    for (const Parameter &p : std::as_const(d->parameters)) {
        if (DatasetPrivate::bareParameterName(p.name).compare(bare, Qt::CaseInsensitive) == 0)
            return p.value;
    }
    throw DbError(QStringLiteral("找不到參數「%1」。").arg(name), QString(), QString(), DbError::Kind::Field);
}

void Dataset::setParameterValue(const QString &name, const QVariant &value)
{
    const QString bare = DatasetPrivate::bareParameterName(name);
    for (Parameter &p : d->parameters) {
        if (DatasetPrivate::bareParameterName(p.name).compare(bare, Qt::CaseInsensitive) == 0) {
            p.value = value;
            return;
        }
    }
    // An unknown name becomes a new Input parameter of String type, keeping the name exactly as
    // given.
    Parameter p;
    p.name = name;
    p.value = value;
    d->parameters << p;
}

void Dataset::refreshParameters()
{
    if (!d->connection)
        throw DbError(QStringLiteral("尚未連接資料庫。"), QString(), QString(), DbError::Kind::Connection);
    // The whole list is replaced by the catalog's, and values set earlier are dropped with it.
    d->parameters = ProcedureCatalog::parameters(*d->connection, d->procedureName);
}

void Dataset::execute()
{
    if (!d->connection)
        throw DbError(QStringLiteral("尚未連接資料庫。"), QString(), QString(), DbError::Kind::Connection);
    if (d->kind == Kind::StoredProc) {
        if (!d->connection->connected())
            throw DbError(QStringLiteral("尚未連接資料庫。"), QString(), QString(), DbError::Kind::Connection);
        const ProcedureCatalog::Call call = ProcedureCatalog::call(*d->connection, d->procedureName, d->parameters);
        QSqlQuery query = d->connection->newQuery();
        d->run(query, call.sql, call.values, call.directions);
        // If the call returned a result set, the query is stepped onto its first row before
        // readOutputs() collects the output values from it.
        if (query.isSelect())
            query.next();
        ProcedureCatalog::readOutputs(*d->connection, call, query, d->parameters);
        return;
    }
    if (d->kind != Kind::Query)
        throw DbError(QStringLiteral("資料表不能直接執行。"), QString(), QString(), DbError::Kind::State);
    QStringList names;
    // Placeholders are bound by name in the order they appear, so a name used twice is bound
    // twice. parameterValue() throws for a name that has no parameter.
    const QString text = DatasetPrivate::positionalSql(d->sql, &names, d->connection);
    QVariantList binds;
    for (const QString &n : std::as_const(names))
        binds << parameterValue(n);
    d->connection->execute(text, binds);
}

// ---- Open and close ---------------------------------------------------------------

void Dataset::open()
{
    // Opening an open dataset does nothing and emits nothing.
    if (isActive())
        return;
    if (!d->connection)
        throw DbError(QStringLiteral("尚未連接資料庫。"), QString(), QString(), DbError::Kind::Connection);
    emit beforeOpen();
    // A detail linked through parameters copies the master's current values into the parameters of
    // the same names before the fetch, so the query itself picks the detail rows. A master value
    // that is missing binds as null.
    d->computeLinkMode();
    if (d->linkByParams) {
        const QStringList names = d->masterFieldNames();
        const QVariantList values = d->masterValues();
        for (int i = 0; i < names.size(); ++i) {
            for (Parameter &p : d->parameters) {
                if (DatasetPrivate::bareParameterName(p.name).compare(names[i], Qt::CaseInsensitive) == 0)
                    p.value = i < values.size() ? values[i] : QVariant();
            }
        }
    }
    d->fetch();
    // A filter set while closed is bound to field indexes only now, once the fields are known.
    if (!d->filterText.trimmed().isEmpty())
        d->bindFilter();
    // The sort text is parsed again against the fields just fetched.
    d->sortKeys = d->parseSort(d->sortSpec, true);
    // linkApplied and linkKey record which master row the view was built for.
    d->linkApplied = d->linked();
    d->linkKey = d->linked() ? d->currentMasterKey() : QString();
    d->state = State::Browse;
    d->rebuildView();
    // An empty result leaves position -1 with both bof and eof set. Otherwise the first row is
    // current, with bof set.
    d->moveToPosition(d->view.isEmpty() ? -1 : 0, true, d->view.isEmpty());
    emit stateChanged();
    d->emitReset();
    // Details follow the new current row only after the views are reset. afterScroll fires only
    // when there is a row.
    d->detailsApplyLink(true);
    emit afterOpen();
    if (!d->view.isEmpty())
        emit afterScroll();
}

void Dataset::close()
{
    if (!isActive())
        return;
    // Closing changes the state like any other step: details store their rows
    // while this row is still there to hang them on.
    d->detailsCheckBrowseMode();
    checkBrowseMode();
    emit beforeClose();
    // The store is emptied but keeps its column types. Fields stay described, so field lookups
    // still work on a closed dataset.
    d->state = State::Inactive;
    d->store.reset(d->types);
    d->order.clear();
    d->seq.clear();
    d->view.clear();
    d->linkIndex.clear();
    d->linkApplied = false;
    // Position -1, with both bof and eof set.
    d->moveToPosition(-1, true, true);
    emit stateChanged();
    d->emitReset();
    d->detailsApplyLink(true);
    emit afterClose();
}

bool Dataset::isActive() const { return d->state != State::Inactive; }

void Dataset::setActive(bool active)
{
    if (active)
        open();
    else
        close();
}

void Dataset::refresh()
{
    d->checkActive();
    d->detailsCheckBrowseMode();
    checkBrowseMode();
    // Stay on the same row: by key when the rows have one, else by position.
    QVector<int> keyFields;
    for (int f = 0; f < d->fields.size(); ++f) {
        if (d->fields[f].primaryKey)
            keyFields << f;
    }
    QVariantList keyValues;
    const int oldRow = d->cur;
    // Key values are read only when there is a current row. Without them the position alone
    // decides.
    if (d->currentRowId() >= 0) {
        for (int f : std::as_const(keyFields))
            keyValues << d->store.value(d->currentRowId(), f);
    }
    d->fetch();
    d->rebuildView();
    int row = -1;
    if (!keyFields.isEmpty() && !keyValues.isEmpty())
        row = d->findRow(keyFields, keyValues, NoLocateOptions);
    // Worked: the current row was at position 5 and only 3 rows came back, so min(5, 2) lands on
    // the last row, position 2.
    if (row < 0)
        row = qMin(oldRow, int(d->view.size()) - 1);
    // This case arises only when there was no current row before and rows now exist.
    if (row < 0 && !d->view.isEmpty())
        row = 0;
    // bof is set only when nothing is left. This path emits afterRefresh and no afterScroll.
    d->moveToPosition(row, d->view.isEmpty(), d->view.isEmpty());
    d->emitReset();
    d->detailsApplyLink(false);
    emit afterRefresh();
}

Dataset::State Dataset::state() const { return d->state; }
bool Dataset::isEditing() const { return d->state == State::Edit || d->state == State::Insert; }
bool Dataset::modified() const { return isEditing() && d->modified; }

bool Dataset::canModify() const
{
    // A stored procedure never takes edits. While open, an existing writer decides. While closed,
    // the answer is predicted from the kind: a table, or a query in which TableInfo finds a single
    // table.
    if (d->readOnly || d->kind == Kind::StoredProc)
        return false;
    if (isActive())
        return d->writer != nullptr;
    return d->kind == Kind::Table || !TableInfo::singleTableOf(d->sql).isEmpty();
}

void Dataset::setReadOnly(bool readOnly) { d->readOnly = readOnly; }
bool Dataset::isReadOnly() const { return d->readOnly; }

// ---- Fields -------------------------------------------------------------------------

int Dataset::fieldCount() const { return int(d->fields.size()); }

const Field &Dataset::field(int index) const
{
    // value() calls this only for its range check, so a bad index throws there too.
    if (index < 0 || index >= d->fields.size())
        throw DbError(QStringLiteral("欄位編號 %1 超出範圍。").arg(index), QString(), QString(), DbError::Kind::Field);
    return d->fields[index];
}

int Dataset::fieldIndex(const QString &name) const
{
    // The name is trimmed and compared without case. The first match wins, and -1 means none.
    const QString n = name.trimmed();
    for (int i = 0; i < d->fields.size(); ++i) {
        if (d->fields[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int Dataset::requireField(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("找不到欄位「%1」。").arg(name.trimmed()), QString(), QString(),
                      DbError::Kind::Field);
    return i;
}

QStringList Dataset::fieldNames() const
{
    QStringList names;
    for (const Field &f : std::as_const(d->fields))
        names << f.name;
    return names;
}

void Dataset::setDisplayLabel(const QString &fieldName, const QString &label)
{
    // The label is also kept under the trimmed lower-case name, even when no such field exists
    // yet. Only a field present now changes at once and is announced.
    d->labelOverrides.insert(fieldName.trimmed().toLower(), label);
    const int i = fieldIndex(fieldName);
    if (i >= 0) {
        d->fields[i].displayLabel = label;
        emit fieldDisplayChanged(i);
    }
}

void Dataset::setAlignment(const QString &fieldName, Qt::Alignment alignment)
{
    d->alignOverrides.insert(fieldName.trimmed().toLower(), alignment);
    const int i = fieldIndex(fieldName);
    if (i >= 0) {
        d->fields[i].alignment = alignment;
        emit fieldDisplayChanged(i);
    }
}

// ---- Current record ----------------------------------------------------------------

QVariant Dataset::value(int field) const
{
    d->checkActive();
    this->field(field); // range check
    // While editing, the current row reads from the buffer, so values not yet posted show.
    // Otherwise it reads from the store by row id, or gives null when there is no current row.
    if (isEditing())
        return d->buffer[field];
    const int id = d->currentRowId();
    return id < 0 ? QVariant() : d->store.value(id, field);
}

QVariant Dataset::value(const QString &fieldName) const
{
    return value(requireField(fieldName));
}

void Dataset::setValue(int field, const QVariant &value)
{
    d->checkActive();
    d->checkEditing();
    const Field &f = this->field(field);
    // The value is coerced before anything is stored. A coercion that throws leaves the buffer and
    // the changed and modified flags untouched.
    d->buffer[field] = coerceToFieldType(value, f.type, f.name);
    d->changed[field] = true;
    d->modified = true;
    emit fieldChanged(field);
    emit rowChanged(d->cur);
    d->detailsApplyLink(false); // a link field of a master may have changed
}

void Dataset::setValue(const QString &fieldName, const QVariant &value)
{
    setValue(requireField(fieldName), value);
}

QVariant Dataset::valueAt(int row, int field) const
{
    // Out of range gives null instead of throwing, unlike value().
    if (row < 0 || row >= d->view.size() || field < 0 || field >= d->fields.size())
        return QVariant();
    // Only the row being edited reads the buffer. Every other row reads the store through its view
    // id.
    if (isEditing() && row == d->cur)
        return d->buffer[field];
    return d->store.value(d->view[row], field);
}

// ---- Navigation ----------------------------------------------------------------------

int Dataset::recordCount() const { return int(d->view.size()); }
bool Dataset::isEmpty() const { return d->view.isEmpty(); }
int Dataset::recNo() const { return d->view.isEmpty() ? -1 : d->cur; }
bool Dataset::bof() const { return d->bof; }
bool Dataset::eof() const { return d->eof; }

void Dataset::first()
{
    d->prepareMove();
    d->moveToPosition(d->view.isEmpty() ? -1 : 0, true, d->view.isEmpty());
    d->completeMove(true);
}

void Dataset::last()
{
    d->prepareMove();
    d->moveToPosition(int(d->view.size()) - 1, d->view.isEmpty(), true);
    d->completeMove(true);
}

void Dataset::next()
{
    d->prepareMove();
    // At eof nothing moves. Stepping past the last row sets eof without moving, so
    // completeMove(false) emits afterScroll but no recordChanged.
    if (d->eof)
        return;
    const bool moved = d->cur + 1 < d->view.size();
    if (moved)
        d->moveToPosition(d->cur + 1, false, false);
    else
        d->eof = true;
    d->completeMove(moved);
}

void Dataset::prior()
{
    d->prepareMove();
    if (d->bof)
        return;
    const bool moved = d->cur > 0;
    if (moved)
        d->moveToPosition(d->cur - 1, false, false);
    else
        d->bof = true;
    d->completeMove(moved);
}

void Dataset::moveTo(int row)
{
    d->checkActive();
    if (row < 0 || row >= d->view.size())
        throw DbError(QStringLiteral("第 %1 筆資料不存在。").arg(row + 1), QString(), QString(), DbError::Kind::State);
    // Moving to the current row only clears bof and eof. It emits nothing and leaves an edit open.
    if (row == d->cur) {
        d->bof = d->eof = false;
        return;
    }
    // Storing a pending new row can shift the rows below it: aim at the row, not the number.
    const int target = d->view[row];
    d->prepareMove();
    // If the row's id still sits at that position, that position is used. Otherwise its new
    // position is searched for. If the row is gone, the old number, clamped to the last row, is
    // used.
    int now = row < d->view.size() && d->view[row] == target ? row : int(d->view.indexOf(target));
    if (now < 0)
        now = qMin(row, int(d->view.size()) - 1);
    d->moveToPosition(now, false, false);
    d->completeMove(true);
}

// ---- Editing -------------------------------------------------------------------------

void Dataset::edit()
{
    d->checkActive();
    if (isEditing())
        return;
    // On an empty view, edit() becomes append().
    if (d->view.isEmpty()) {
        append();
        return;
    }
    d->checkCanModify();
    d->detailsCheckBrowseMode();
    emit beforeEdit();
    d->startEdit();
    emit afterEdit();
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
    d->checkActive();
    d->checkCanModify();
    d->detailsCheckBrowseMode();
    checkBrowseMode();
    emit beforeInsert();
    emit beforeScroll();
    try {
        d->startInsert(atEnd);
    } catch (...) {
        // A link value that does not fit the field: the row already announced
        // to views is completed and taken away again, and nothing is left over.
        const int pos = d->editRow >= 0 ? int(d->view.indexOf(d->editRow)) : -1;
        if (pos >= 0) {
            emit rowInserted(pos);
            d->emitRowRemoved(d->dropInsert());
        }
        throw;
    }
    d->emitRowInserted(d->cur);
    // If a newRecord handler throws, the new row is taken away again and the views are told of its
    // removal.
    try {
        emit newRecord();
    } catch (...) {
        d->emitRowRemoved(d->dropInsert());
        throw;
    }
    d->modified = false; // defaults set by handlers are not the user's changes
    d->detailsApplyLink(false);
    emit afterInsert();
    emit afterScroll();
}

void Dataset::post()
{
    d->checkActive();
    if (!isEditing())
        return;
    d->detailsCheckBrowseMode();
    emit beforePost();
    if (!isEditing())
        return; // a handler settled the row itself
    const int row = d->cur;
    // If writePending() throws, the exception leaves before rowChanged, recordChanged and
    // afterPost are emitted.
    d->writePending();
    emit rowChanged(row);
    emit recordChanged();
    d->detailsApplyLink(false);
    emit afterPost();
}

void Dataset::cancel()
{
    d->checkActive();
    if (!isEditing())
        return;
    d->detailsCheckBrowseMode();
    emit beforeCancel();
    if (!isEditing())
        return;
    // An inserted row leaves the view. An edited row discards its buffer and tells the views that
    // it shows the stored values again.
    if (d->state == State::Insert) {
        d->emitRowRemoved(d->dropInsert());
    } else {
        const int row = d->cur;
        d->finishEdit();
        emit rowChanged(row);
        emit recordChanged();
    }
    d->detailsApplyLink(false);
    emit afterCancel();
}

void Dataset::remove()
{
    d->checkActive();
    // While inserting, remove() cancels the new row and deletes nothing on the server.
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    if (d->view.isEmpty())
        throw DbError(QStringLiteral("沒有可刪除的資料。"), QString(), QString(), DbError::Kind::State);
    d->checkCanModify();
    d->detailsCheckBrowseMode();
    emit beforeDelete();
    emit beforeScroll();
    const int id = d->currentRowId();
    if (id < 0)
        return;
    // The server row is deleted first. If deleteRow() throws, the row stays in the link index, the
    // order and the view.
    d->writer->deleteRow(d->rowValues(id));
    if (d->linkIndex.isValid())
        d->linkIndex.remove(d->rowLinkKey(id), id);
    d->order.removeOne(id);
    const int row = d->cur;
    emit rowAboutToBeRemoved(row);
    d->view.remove(row);
    // Worked: with 3 rows and the last one current (2), deleting leaves 2 rows, so cur becomes 1.
    // An empty view gives -1.
    if (d->cur >= d->view.size())
        d->cur = int(d->view.size()) - 1;
    // A row in Edit state is deleted without posting, and its buffer is discarded.
    if (isEditing())
        d->finishEdit();
    d->bof = d->eof = d->view.isEmpty();
    d->emitRowRemoved(row);
    d->detailsApplyLink(false);
    emit afterDelete();
    emit afterScroll();
}

void Dataset::checkBrowseMode()
{
    if (!isEditing())
        return;
    // A row with changes is posted and one without is cancelled. A new row holding only handler
    // defaults therefore disappears, because startNewRow() clears modified after newRecord.
    if (d->modified)
        post();
    else
        cancel();
}

// ---- Searching -----------------------------------------------------------------------

bool Dataset::locate(const QString &fields, const QVariantList &values, LocateOptions options)
{
    d->checkActive();
    QVector<int> idx;
    // Field names are separated by ';' and empty parts are skipped. Every name must exist, or the
    // call throws before any pending row is settled.
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &n : names)
        idx << requireField(n);
    d->detailsCheckBrowseMode();
    // Pending rows are settled before the search. A post that fails stops the locate with the
    // position unchanged.
    checkBrowseMode();
    const int row = d->findRow(idx, values, options);
    if (row < 0)
        return false;
    emit beforeScroll();
    d->moveToPosition(row, false, false);
    d->completeMove(true);
    return true;
}

QVariant Dataset::lookup(const QString &keyFields, const QVariantList &keyValues, const QString &resultFields) const
{
    d->checkActive();
    QVector<int> idx;
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &n : names)
        idx << requireField(n);
    QVector<int> result;
    const QStringList resultNames = resultFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &n : resultNames)
        result << requireField(n);
    // lookup() neither moves nor settles edits, so the row being edited matches on its buffer. One
    // result field gives a value; several give a list in the order named.
    const int row = d->findRow(idx, keyValues, NoLocateOptions);
    if (row < 0)
        return QVariant();
    if (result.size() == 1)
        return valueAt(row, result.first());
    QVariantList list;
    for (int f : std::as_const(result))
        list << valueAt(row, f);
    return list;
}

// ---- Filter and sort -----------------------------------------------------------------

void Dataset::setFilter(const QString &text)
{
    FilterExpression expr = FilterExpression::parse(text);
    // While closed, the filter is only parsed. Binding to field indexes waits for open() or
    // setFiltered().
    if (isActive())
        expr.bind([this](const QString &name) { return fieldIndex(name); });
    if (isActive() && d->filtered) {
        d->detailsCheckBrowseMode();
        checkBrowseMode();
    }
    d->filterText = text;
    d->filter = std::move(expr);
    d->filterBound = isActive();
    // The view is rebuilt only while filtering is on. resetView(false) moves to the first row.
    if (isActive() && d->filtered)
        d->resetView(false);
}

QString Dataset::filter() const { return d->filterText; }

void Dataset::setFiltered(bool on)
{
    if (d->filtered == on)
        return;
    if (isActive()) {
        // A filter set while closed is bound here, the first time filtering is switched on.
        if (on && !d->filterBound && !d->filterText.trimmed().isEmpty())
            d->bindFilter();
        d->detailsCheckBrowseMode();
        checkBrowseMode();
    }
    d->filtered = on;
    if (isActive())
        d->resetView(false);
}

bool Dataset::filtered() const { return d->filtered; }

void Dataset::setSort(const QString &spec)
{
    QVector<DatasetPrivate::SortKey> keys = d->parseSort(spec, isActive());
    // The pending row goes first: if it cannot be stored, nothing about the order changes.
    if (isActive()) {
        d->detailsCheckBrowseMode();
        checkBrowseMode();
    }
    d->sortKeys = std::move(keys);
    d->sortSpec = spec;
    // resetView(true) stays on the current row when it is still in the view.
    if (isActive())
        d->resetView(true);
}

QString Dataset::sort() const { return d->sortSpec; }

// ---- Master-detail link --------------------------------------------------------------

void Dataset::setMasterSource(DataSource *master)
{
    // Setting the same source does nothing. Otherwise the old master and its connection are
    // dropped. Whenever the new source changes datasets, the link is rebuilt against the new one.
    if (d->masterSource == master)
        return;
    d->detachMaster();
    QObject::disconnect(d->masterSourceLink);
    d->masterSource = master;
    if (master) {
        d->masterSourceLink = connect(master, &DataSource::datasetChanged, this, [this] {
            d->detachMaster();
            d->attachMaster();
            d->applyLink(true);
        });
    }
    d->attachMaster();
    // The link index and the detail field indexes were built for the old link, so both are
    // cleared.
    d->linkIndex.clear();
    d->detailIdx.clear();
    d->applyLink(true);
}

DataSource *Dataset::masterSource() const { return d->masterSource; }

void Dataset::setMasterFields(const QString &fields)
{
    d->masterFieldsText = fields;
    // A change to either side of the link clears the index and the detail field indexes built for
    // the old fields.
    d->linkIndex.clear();
    d->detailIdx.clear();
    d->applyLink(true);
}

QString Dataset::masterFields() const { return d->masterFieldsText; }

void Dataset::setDetailFields(const QString &fields)
{
    d->detailFieldsText = fields;
    d->linkIndex.clear();
    d->detailIdx.clear();
    d->applyLink(true);
}

QString Dataset::detailFields() const { return d->detailFieldsText; }

// ---- Shared steps of the operations above ----------------------------------------------

void DatasetPrivate::prepareMove()
{
    // The order matters: details store first, then this dataset's own pending row, and only then
    // does beforeScroll announce the move.
    checkActive();
    detailsCheckBrowseMode();
    q->checkBrowseMode();
    emit q->beforeScroll();
}

void DatasetPrivate::completeMove(bool moved)
{
    // Controls and details follow the new row before the handlers hear of it:
    // a handler that fails must not leave a detail on another row's lines.
    if (moved) {
        emit q->recordChanged();
        detailsApplyLink(false);
    }
    emit q->afterScroll();
}

void DatasetPrivate::resetView(bool keepCurrent)
{
    const int id = currentRowId();
    rebuildView();
    // The current row is kept when asked and still present; otherwise the first row, or -1 when
    // empty. bof is set whenever the current row is not kept.
    int row = keepCurrent && id >= 0 ? int(view.indexOf(id)) : -1;
    if (row < 0)
        row = view.isEmpty() ? -1 : 0;
    moveToPosition(row, !keepCurrent || view.isEmpty(), view.isEmpty());
    emitReset();
    detailsApplyLink(false);
    emit q->afterScroll();
}

int DatasetPrivate::findRow(const QVector<int> &fieldIdx, const QVariantList &values,
                            Dataset::LocateOptions options) const
{
    // Mismatched counts, or no fields at all, match no row.
    if (fieldIdx.size() != values.size() || fieldIdx.isEmpty())
        return -1;
    QVariantList wanted;
    for (int k = 0; k < fieldIdx.size(); ++k) {
        const Field &f = fields[fieldIdx[k]];
        // String fields, and the last field of a partial key, compare as text. Other values are
        // coerced to the field's type first, so "42" searched in an Integer field becomes the
        // number 42.
        const bool asText = f.type == FieldType::String || (options & Dataset::PartialKey && k == fieldIdx.size() - 1);
        if (asText) {
            wanted << (values[k].isNull() ? QVariant() : QVariant(values[k].toString()));
            continue;
        }
        try {
            wanted << coerceToFieldType(values[k], f.type, f.name);
        } catch (const DbError &) {
            return -1; // a value of the wrong kind matches no row
        }
    }
    const Qt::CaseSensitivity cs = options & Dataset::CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // A linear scan in view order, and the first match wins.
    for (int row = 0; row < view.size(); ++row) {
        bool match = true;
        for (int k = 0; match && k < fieldIdx.size(); ++k) {
            const QVariant v = q->valueAt(row, fieldIdx[k]);
            const QVariant &w = wanted[k];
            // Null matches only null.
            if (w.isNull() || v.isNull()) {
                match = w.isNull() && v.isNull();
            } else if (w.metaType().id() == QMetaType::QString && fields[fieldIdx[k]].type != FieldType::Decimal) {
                const QString s = v.toString();
                const QString t = w.toString();
                // With PartialKey, the last field matches when its text starts with the wanted
                // text. Every other field must match in full.
                match = (options & Dataset::PartialKey && k == fieldIdx.size() - 1) ? s.startsWith(t, cs)
                                                                                      : s.compare(t, cs) == 0;
            } else {
                match = compareFieldValues(v, w) == 0;
            }
        }
        if (match)
            return row;
    }
    return -1;
}
