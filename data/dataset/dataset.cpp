// Dataset: opening, fields and the current record. Moving, locating,
// searching, filter and sort are in datasetnavigation.cpp, editing in
// datasetediting.cpp, the master-detail link in datasetlinking.cpp; the
// parts they share are in datasetparts.h.

#include "dataset/dataset.h"

#include "sql/connection.h"
#include "dataset/datasetfetcher.h"
#include "dataset/datasetparts.h"
#include "sql/procedurecall.h"
#include "sql/sqlwriter.h"

#include <iterator>

// All state lives in Parts behind m. The connection may be null; every operation that needs it
// throws notConnected.
Dataset::Dataset(Connection *connection, QObject *parent) : QObject(parent), m(new Parts)
{
    m->connection = connection;
}

// Leaves the master-detail link before the parts held by m are destroyed.
Dataset::~Dataset()
{
    detachMaster();
}

Connection *Dataset::connection() const { return m->connection; }
void Dataset::setConnection(Connection *connection) { m->connection = connection; }

// ---- Event handlers ---------------------------------------------------------------

int Dataset::addHandler(Event event, std::function<void()> handler, QObject *context)
{
    // The handlers are kept in m->handlers under an id that removeHandler() takes; the context
    // passed ties a handler's lifetime to that object.
    return m->handlers.add(event, std::move(handler), context, this);
}

void Dataset::removeHandler(int id) { m->handlers.remove(id); }

// The handlers run first. If one throws, the exception propagates and the signal is not emitted.
void Dataset::notify(Event event)
{
    // The signals in the order of Event.
    static void (Dataset::*const signalOf[])() = {
        &Dataset::beforeOpen,   &Dataset::afterOpen,   &Dataset::beforeClose,  &Dataset::afterClose,
        &Dataset::beforeScroll, &Dataset::afterScroll, &Dataset::beforeInsert, &Dataset::afterInsert,
        &Dataset::beforeEdit,   &Dataset::afterEdit,   &Dataset::beforePost,   &Dataset::afterPost,
        &Dataset::beforeCancel, &Dataset::afterCancel, &Dataset::beforeDelete, &Dataset::afterDelete,
        &Dataset::afterRefresh, &Dataset::newRecord};
    // signalOf is indexed by int(event), so its entries must follow the order of Event. The
    // assertion checks only the count, not the order.
    static_assert(std::size(signalOf) == size_t(Event::NewRecord) + 1, "one signal per event");
    m->handlers.run(event);
    (this->*signalOf[int(event)])();
}

// ---- What to open -------------------------------------------------------------------

Dataset::Kind Dataset::kind() const { return m->statement.kind; }

// Field descriptions are dropped only while closed; an open dataset keeps its current columns
// until it is opened again.
void Dataset::setTableName(const QString &name)
{
    m->statement.kind = Kind::Table;
    m->statement.tableName = name;
    if (!isActive())
        m->table.fields.clear(); // described anew at the next open
}

QString Dataset::tableName() const { return m->statement.tableName; }

void Dataset::setSql(const QString &sql)
{
    // readOnly is reset here and set again by setCatalogSql() after this call, so plain SQL set
    // after catalog SQL is no longer limited to reading.
    m->statement.setSql(sql);
    m->statement.readOnly = false;
    if (!isActive())
        m->table.fields.clear();
}

void Dataset::setCatalogSql(const QString &sql)
{
    setSql(sql);
    m->statement.readOnly = true;
}

QString Dataset::sql() const { return m->statement.sql; }

void Dataset::setProcedureName(const QString &name)
{
    m->statement.kind = Kind::StoredProc;
    m->statement.procedureName = name;
    if (!isActive())
        m->table.fields.clear();
}

QString Dataset::procedureName() const { return m->statement.procedureName; }

// ---- Parameters -----------------------------------------------------------------------

QList<Parameter> Dataset::parameters() const { return m->statement.parameters; }
void Dataset::setParameters(const QList<Parameter> &parameters) { m->statement.parameters = parameters; }
QVariant Dataset::parameterValue(const QString &name) const { return m->statement.value(name); }
void Dataset::setParameterValue(const QString &name, const QVariant &value) { m->statement.setValue(name, value); }

void Dataset::refreshParameters()
{
    if (!m->connection)
        throw DbError::notConnected();
    // Replaces the whole parameter list with the server's, so values set earlier are lost.
    m->statement.parameters = m->connection->dialect().procedureParameters(*m->connection, m->statement.procedureName);
}

void Dataset::execute()
{
    if (!m->connection)
        throw DbError::notConnected();
    // Only queries and procedures run here; whether a row came back is not used.
    if (m->statement.kind == Kind::Table)
        throw DbError::notAllowed(QStringLiteral("資料表不能直接執行。"));
    bool hasRow = false;
    m->statement.run(*m->connection, &hasRow);
}

// ---- Open and close -------------------------------------------------------------------

void Dataset::open()
{
    if (isActive())
        return;
    if (!m->connection)
        throw DbError::notConnected();
    // BeforeOpen runs before anything changes, so a handler that throws leaves the dataset closed.
    notify(Event::BeforeOpen);
    DatasetLink &link = m->link;
    link.decideMode(m->statement);
    // A detail linked by parameters gets the master's current values as statement parameters
    // before its rows are fetched.
    if (link.byParameters)
        m->statement.copyValues(link.masterFieldNames(), link.masterValues());
    // Reading on demand is prepared only for a detail linked by rows.
    m->onDemand.prepare(m->statement, link.linked() && !link.byParameters, m->connection->dialect());
    if (m->onDemand.active)
        openOnDemand();
    else
        fetch();
    // The filter is bound again against the fields just fetched.
    if (!m->view.filterText().trimmed().isEmpty())
        m->view.bindFilter(m->table);
    m->view.resolveSort(m->table);
    link.applied = link.linked();
    link.key = link.linked() ? link.currentMasterKey() : QString();
    m->state = State::Browse;
    rebuildView();
    // Worked cases: an empty view gives row -1 with bof and eof both set; otherwise row 0 with bof
    // set and eof clear.
    moveToPosition(m->view.isEmpty() ? -1 : 0, true, m->view.isEmpty());
    emit stateChanged();
    emitReset();
    detailsApplyLink(true);
    notify(Event::AfterOpen);
    // AfterScroll follows only when there is a row to stand on.
    if (!m->view.isEmpty())
        notify(Event::AfterScroll);
}

void Dataset::close()
{
    if (!isActive())
        return;
    // Closing changes the state like any other step: details store their rows
    // while this row is still there to hang them on.
    detailsCheckBrowseMode();
    checkBrowseMode();
    notify(Event::BeforeClose);
    // The state changes only after BeforeClose, so a throwing handler leaves the dataset open,
    // though pending rows have already been posted.
    m->state = State::Inactive;
    resetRows();
    m->link.applied = false;
    emit stateChanged();
    emitReset();
    detailsApplyLink(true);
    notify(Event::AfterClose);
}

bool Dataset::isActive() const { return m->state != State::Inactive; }

void Dataset::setActive(bool active)
{
    if (active)
        open();
    else
        close();
}

void Dataset::refresh()
{
    checkActive();
    // Refusing here protects held changes, which resetRows() would drop.
    if (!m->held.isEmpty())
        throw DbError::notAllowed(QStringLiteral("尚有未保存的變更，請先保存或放棄後再更新。"));
    detailsCheckBrowseMode();
    checkBrowseMode();
    // Stay on the same row: by key when the rows have one, else by position.
    QVector<int> keyFields;
    for (int f = 0; f < m->table.fields.size(); ++f) {
        if (m->table.fields[f].primaryKey)
            keyFields << f;
    }
    QVariantList keyValues;
    const int oldRow = m->view.current();
    const int oldId = m->view.currentRowId();
    // Without a current row, keyValues stays empty and the position is used instead.
    if (oldId >= 0) {
        for (int f : std::as_const(keyFields))
            keyValues << m->table.store.value(oldId, f);
    }
    if (m->onDemand.active) {
        // The current document's lines are read again; the others stay as first read.
        m->onDemand.loaded.remove(m->link.key);
        loadDocument(m->link.key);
    } else {
        fetch();
    }
    rebuildView();
    // Worked case: the old row is 5, the key is not found, and 3 rows remain, giving min(5, 2) =
    // 2. With no rows the result is -1. An old row of -1 with rows present becomes 0.
    int row = -1;
    if (!keyFields.isEmpty() && !keyValues.isEmpty())
        row = findRow(keyFields, keyValues, NoLocateOptions);
    if (row < 0)
        row = qMin(oldRow, m->view.size() - 1);
    if (row < 0 && !m->view.isEmpty())
        row = 0;
    // bof and eof are set only when the view is empty.
    moveToPosition(row, m->view.isEmpty(), m->view.isEmpty());
    emitReset();
    detailsApplyLink(false);
    notify(Event::AfterRefresh);
}

void Dataset::fetch()
{
    if (!m->connection)
        throw DbError::notConnected();
    DatasetFetcher fetcher(*m->connection, m->statement);
    // adoptFields reports whether the columns changed. A filter or search bound to the old columns
    // is dropped then, and the writer is prepared again only then.
    const bool newShape = m->table.adoptFields(fetcher.fields());
    if (newShape) {
        m->view.unbindFilter();
        m->view.setSearch(RowSearch(), false); // its fields were the old ones
    }
    // The old rows go before fill, so rows from two reads never mix.
    resetRows();
    fetcher.fill(m->table);
    if (newShape)
        m->table.prepareWriting(*m->connection, m->statement.baseTable());
}

void Dataset::resetRows()
{
    m->table.clearRows();
    // The held changes refer to row ids that are about to be reused, so they are accepted
    // (dropped) with the rows.
    m->held.accept(); // row ids start afresh: rows held from the old rows are gone with them
    m->view.clear();
    m->link.index.clear();
}

Dataset::State Dataset::state() const { return m->state; }
bool Dataset::isEditing() const { return m->state == State::Edit || m->state == State::Insert; }
bool Dataset::modified() const { return isEditing() && m->buffer.modified(); }

// Once open, only a prepared writer allows writing; before opening, a nameable base table is
// enough.
bool Dataset::canModify() const
{
    if (m->readOnly || m->statement.kind == Kind::StoredProc)
        return false;
    if (isActive())
        return m->table.writer != nullptr;
    return !m->statement.baseTable().isEmpty();
}

QString Dataset::baseTableName() const { return m->statement.baseTable(); }

// Names are split on ';' with empty parts skipped. Once fields are described, each name is mapped
// to the dataset's own spelling, and an unknown name throws; before that, names are used as given.
// For example "code;kind" gives SELECT 1 FROM table WHERE code = ? AND kind = ?, with values bound
// in that order. No fields means no WHERE, so any row makes it true.
bool Dataset::storedRowExists(const QString &fields, const QVariantList &values) const
{
    const QString base = baseTableName();
    if (base.isEmpty() || !m->connection)
        throw DbError::notAllowed(QStringLiteral("這些資料不是來自單一資料表。"));
    Connection &connection = *m->connection;
    QStringList terms;
    for (const QString &name : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString column = m->table.fields.isEmpty() ? name.trimmed() : field(requireField(name.trimmed())).name;
        terms << connection.dialect().quoteIdentifier(column) + QStringLiteral(" = ?");
    }
    QString sql = QStringLiteral("SELECT 1 FROM ") + connection.quoteName(connection.resolveTableName(base));
    if (!terms.isEmpty())
        sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    return connection.execute(sql, values).next();
}

void Dataset::setReadOnly(bool readOnly) { m->readOnly = readOnly; }
bool Dataset::isReadOnly() const { return m->readOnly; }

void Dataset::checkActive() const
{
    if (m->state == State::Inactive)
        throw DbError::notAllowed(QStringLiteral("資料集尚未開啟。"));
}

void Dataset::checkEditing() const
{
    if (!isEditing())
        throw DbError::notAllowed(QStringLiteral("資料集不在編輯或新增狀態，不能修改資料。"));
}

void Dataset::checkCanModify() const
{
    if (!canModify())
        throw DbError::notAllowed(QStringLiteral("這些資料不能修改（唯讀，或不是來自單一資料表）。"));
}

// ---- Fields ---------------------------------------------------------------------------

int Dataset::fieldCount() const { return int(m->table.fields.size()); }

const Field &Dataset::field(int index) const
{
    // value() calls this as a range check, so a bad index throws here.
    if (index < 0 || index >= m->table.fields.size())
        throw DbError::refused(QStringLiteral("欄位編號 %1 超出範圍。").arg(index));
    return m->table.fields[index];
}

int Dataset::fieldIndex(const QString &name) const { return m->table.fieldIndex(name); }
int Dataset::requireField(const QString &name) const { return m->table.requireField(name); }

QStringList Dataset::fieldNames() const
{
    QStringList names;
    for (const Field &f : std::as_const(m->table.fields))
        names << f.name;
    return names;
}

void Dataset::setDisplayLabel(const QString &fieldName, const QString &label)
{
    // The table setter gives -1 for an unknown name, and then no signal is emitted; the same holds
    // for the two setters below.
    const int i = m->table.setDisplayLabel(fieldName, label);
    if (i >= 0)
        emit fieldDisplayChanged(i);
}

void Dataset::setAlignment(const QString &fieldName, Qt::Alignment alignment)
{
    const int i = m->table.setAlignment(fieldName, alignment);
    if (i >= 0)
        emit fieldDisplayChanged(i);
}

void Dataset::setComputed(const QString &fieldName, bool computed)
{
    const int i = m->table.setComputed(fieldName, computed);
    if (i >= 0)
        emit fieldDisplayChanged(i);
}

// ---- Current record ------------------------------------------------------------------

QVariant Dataset::value(int field) const
{
    checkActive();
    this->field(field); // range check
    // While editing, the buffer is read; otherwise the stored row is read, and no current row
    // gives null.
    if (isEditing())
        return m->buffer.value(field);
    const int id = m->view.currentRowId();
    return id < 0 ? QVariant() : m->table.store.value(id, field);
}

QVariant Dataset::value(const QString &fieldName) const
{
    return value(requireField(fieldName));
}

void Dataset::setValue(int field, const QVariant &value)
{
    checkActive();
    checkEditing();
    // The buffer checks the value against the field and may throw before any signal is emitted.
    // After the change, views and linked details follow the new value.
    m->buffer.setValue(field, value, this->field(field));
    emit fieldChanged(field);
    emit rowChanged(m->view.current());
    detailsApplyLink(false); // a link field of a master may have changed
}

void Dataset::setValue(const QString &fieldName, const QVariant &value)
{
    setValue(requireField(fieldName), value);
}

QVariant Dataset::valueAt(int row, int field) const
{
    // Unlike value(), out-of-range arguments give null instead of throwing.
    if (row < 0 || row >= m->view.size() || field < 0 || field >= m->table.fields.size())
        return QVariant();
    if (isEditing() && row == m->view.current())
        return m->buffer.value(field);
    return m->table.store.value(m->view.rowId(row), field);
}

// ---- Navigation ------------------------------------------------------------------------

int Dataset::recordCount() const { return m->view.size(); }
bool Dataset::isEmpty() const { return m->view.isEmpty(); }
// Maps an empty view to -1 whatever view.current() holds.
int Dataset::recNo() const { return m->view.isEmpty() ? -1 : m->view.current(); }
bool Dataset::bof() const { return m->view.bof(); }
bool Dataset::eof() const { return m->view.eof(); }
