// Dataset: opening, fields, the current record, navigation, searching, filter
// and sort. Editing is in datasetediting.cpp, the master-detail link in
// datasetlinking.cpp; the parts they share are in datasetparts.h.

#include "dataset/dataset.h"

#include "sql/connection.h"
#include "dataset/datasetfetcher.h"
#include "dataset/datasetparts.h"
#include "sql/procedurecall.h"
#include "sql/sqlwriter.h"

#include <iterator>

Dataset::Dataset(Connection *connection, QObject *parent) : QObject(parent), m(new Parts)
{
    m->connection = connection;
}

Dataset::~Dataset()
{
    detachMaster();
}

Connection *Dataset::connection() const { return m->connection; }
void Dataset::setConnection(Connection *connection) { m->connection = connection; }

// ---- Event handlers ---------------------------------------------------------------

int Dataset::addHandler(Event event, std::function<void()> handler, QObject *context)
{
    return m->handlers.add(event, std::move(handler), context, this);
}

void Dataset::removeHandler(int id) { m->handlers.remove(id); }

void Dataset::notify(Event event)
{
    // The signals in the order of Event.
    static void (Dataset::*const signalOf[])() = {
        &Dataset::beforeOpen,   &Dataset::afterOpen,   &Dataset::beforeClose,  &Dataset::afterClose,
        &Dataset::beforeScroll, &Dataset::afterScroll, &Dataset::beforeInsert, &Dataset::afterInsert,
        &Dataset::beforeEdit,   &Dataset::afterEdit,   &Dataset::beforePost,   &Dataset::afterPost,
        &Dataset::beforeCancel, &Dataset::afterCancel, &Dataset::beforeDelete, &Dataset::afterDelete,
        &Dataset::afterRefresh, &Dataset::newRecord};
    static_assert(std::size(signalOf) == size_t(Event::NewRecord) + 1, "one signal per event");
    m->handlers.run(event);
    (this->*signalOf[int(event)])();
}

// ---- What to open -------------------------------------------------------------------

Dataset::Kind Dataset::kind() const { return m->statement.kind; }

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
    m->statement.parameters = m->connection->dialect().procedureParameters(*m->connection, m->statement.procedureName);
}

void Dataset::execute()
{
    if (!m->connection)
        throw DbError::notConnected();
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
    notify(Event::BeforeOpen);
    DatasetLink &link = m->link;
    link.decideMode(m->statement);
    if (link.byParameters)
        m->statement.copyValues(link.masterFieldNames(), link.masterValues());
    m->onDemand.prepare(m->statement, link.linked() && !link.byParameters, m->connection->dialect());
    if (m->onDemand.active)
        openOnDemand();
    else
        fetch();
    if (!m->view.filterText().trimmed().isEmpty())
        m->view.bindFilter(m->table);
    m->view.resolveSort(m->table);
    link.applied = link.linked();
    link.key = link.linked() ? link.currentMasterKey() : QString();
    m->state = State::Browse;
    rebuildView();
    moveToPosition(m->view.isEmpty() ? -1 : 0, true, m->view.isEmpty());
    emit stateChanged();
    emitReset();
    detailsApplyLink(true);
    notify(Event::AfterOpen);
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
    int row = -1;
    if (!keyFields.isEmpty() && !keyValues.isEmpty())
        row = findRow(keyFields, keyValues, NoLocateOptions);
    if (row < 0)
        row = qMin(oldRow, m->view.size() - 1);
    if (row < 0 && !m->view.isEmpty())
        row = 0;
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
    const bool newShape = m->table.adoptFields(fetcher.fields());
    if (newShape) {
        m->view.unbindFilter();
        m->view.setSearch(RowSearch(), false); // its fields were the old ones
    }
    resetRows();
    fetcher.fill(m->table);
    if (newShape)
        m->table.prepareWriting(*m->connection, m->statement.baseTable());
}

void Dataset::resetRows()
{
    m->table.clearRows();
    m->held.accept(); // row ids start afresh: rows held from the old rows are gone with them
    m->view.clear();
    m->link.index.clear();
}

Dataset::State Dataset::state() const { return m->state; }
bool Dataset::isEditing() const { return m->state == State::Edit || m->state == State::Insert; }
bool Dataset::modified() const { return isEditing() && m->buffer.modified(); }

bool Dataset::canModify() const
{
    if (m->readOnly || m->statement.kind == Kind::StoredProc)
        return false;
    if (isActive())
        return m->table.writer != nullptr;
    return !m->statement.baseTable().isEmpty();
}

QString Dataset::baseTableName() const { return m->statement.baseTable(); }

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

// ---- Current record ------------------------------------------------------------------

QVariant Dataset::value(int field) const
{
    checkActive();
    this->field(field); // range check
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
    if (row < 0 || row >= m->view.size() || field < 0 || field >= m->table.fields.size())
        return QVariant();
    if (isEditing() && row == m->view.current())
        return m->buffer.value(field);
    return m->table.store.value(m->view.rowId(row), field);
}

// ---- Navigation ------------------------------------------------------------------------

int Dataset::recordCount() const { return m->view.size(); }
bool Dataset::isEmpty() const { return m->view.isEmpty(); }
int Dataset::recNo() const { return m->view.isEmpty() ? -1 : m->view.current(); }
bool Dataset::bof() const { return m->view.bof(); }
bool Dataset::eof() const { return m->view.eof(); }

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
