// Dataset: reading a detail's lines on demand, a document at a time (see
// DetailOnDemand). The class is declared in dataset.h; its parts are in
// datasetparts.h.

#include "dataset/dataset.h"

#include "dataset/datasetfetcher.h"
#include "dataset/datasetparts.h"
#include "sql/connection.h"

#include <exception>

namespace {

/// \a values converted as \a types bind them.
QVariantList bindableValues(const SqlDialect &dialect, const QVariantList &values, const QVector<FieldType> &types)
{
    QVariantList out;
    for (int i = 0; i < values.size(); ++i)
        out << dialect.bindable(types.value(i, FieldType::String), values[i]);
    return out;
}

} // namespace

void Dataset::setReadOnDemand(bool on) { m->onDemand.wanted = on; }
bool Dataset::readOnDemand() const { return m->onDemand.wanted; }
bool Dataset::readsOnDemand() const { return isActive() && m->onDemand.active; }
QString Dataset::wholeReadReason() const { return m->onDemand.wanted ? m->onDemand.reason : QString(); }

void Dataset::setServerCondition(const QString &condition, const QVariantList &values)
{
    m->statement.condition = condition;
    m->statement.conditionValues = values;
}

void Dataset::setServerOrder(const QString &order, const QVariantList &values)
{
    m->statement.order = order;
    m->statement.orderValues = values;
}

void Dataset::openOnDemand()
{
    DatasetLink &link = m->link;
    const SqlDialect &dialect = m->connection->dialect();
    // The master's current document first, then the ones it lists first; a
    // document whose link holds a NULL has no lines to show.
    QVector<QVariantList> documents;
    QSet<QString> keys;
    Dataset *master = link.master;
    if (master && master->isActive()) {
        QVector<int> fields;
        QVector<FieldType> types;
        for (const QString &name : link.masterFieldNames()) {
            fields << master->requireField(name);
            types << master->field(fields.last()).type;
        }
        auto add = [&](const std::function<QVariant(int)> &valueOf) {
            QVariantList values;
            for (int f : std::as_const(fields))
                values << valueOf(f);
            const QString key = LinkIndex::keyOf(values, types);
            if (key.isEmpty() || keys.contains(key))
                return;
            keys.insert(key);
            documents << bindableValues(dialect, values, types);
        };
        if (master->recNo() >= 0)
            add([master](int f) { return master->value(f); });
        for (int row = 0; row < master->recordCount() && keys.size() < DetailOnDemand::FirstDocuments; ++row)
            add([master, row](int f) { return master->valueAt(row, f); });
    }
    try {
        readDocuments(documents, keys, true);
    } catch (const DbError &error) {
        // Wrapped, the select did not run (a column the server cannot name,
        // a link column spelled otherwise): it is read whole, as without the option.
        if (error.kind() == DbError::Kind::Connection)
            throw;
        m->onDemand.fallBack(QStringLiteral("包成衍生資料表後無法執行：") + error.message());
        fetch();
    }
}

void Dataset::readDocuments(const QVector<QVariantList> &documents, const QSet<QString> &keys, bool opening)
{
    Connection &connection = *m->connection;
    const SqlDialect &dialect = connection.dialect();
    DatasetLink &link = m->link;
    DatasetTable &table = m->table;
    // The link columns as the result spells them once it is known; before the
    // first read, as the link names them (the master's spelling).
    QStringList columns;
    if (opening) {
        const QStringList names = link.detailFieldsText.trimmed().isEmpty()
            ? link.masterFieldNames()
            : link.detailFieldsText.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &name : names) {
            QString spelled = name.trimmed();
            if (link.master && link.detailFieldsText.trimmed().isEmpty()) {
                const int f = link.master->fieldIndex(spelled);
                if (f >= 0)
                    spelled = link.master->field(f).name;
            }
            columns << dialect.quoteIdentifier(spelled);
        }
    } else {
        for (int f : link.detailFields(table))
            columns << dialect.quoteIdentifier(table.fields[f].name);
    }
    DatasetStatement statement = m->onDemand.statementFor(m->statement, dialect, columns, documents);
    DatasetFetcher fetcher(connection, statement);
    if (opening) {
        QStringList names;
        for (const Field &f : fetcher.fields())
            names << f.name;
        const QString refusal = dialect.derivedColumnsRefusal(names);
        if (!refusal.isEmpty())
            throw DbError::refused(refusal);
    }
    bool newShape = false;
    if (opening) {
        newShape = table.adoptFields(fetcher.fields());
        if (newShape) {
            m->view.unbindFilter();
            m->view.setSearch(RowSearch(), false);
        }
        resetRows();
    } else {
        const QVector<Field> &fields = fetcher.fields();
        bool same = fields.size() == table.fields.size();
        for (int i = 0; same && i < fields.size(); ++i)
            same = fields[i].name.compare(table.fields[i].name, Qt::CaseInsensitive) == 0;
        if (!same)
            throw DbError::refused(QStringLiteral("明細查詢傳回的欄位已和開啟時不同，請關閉視窗後重新開啟。"));
    }
    const int first = table.store.rowCount();
    fetcher.append(table);
    // The link index decides what belongs to a document, as it does for rows
    // read whole: rows the server matched more loosely are left out.
    link.ensureIndex(table);
    QVector<int> kept;
    for (int id = first; id < table.store.rowCount(); ++id) {
        if (keys.contains(link.rowKey(table, id)))
            kept << id;
    }
    table.adoptFetched(kept);
    for (int id : std::as_const(kept))
        link.index.add(link.rowKey(table, id), id, &table.seq);
    for (const QString &key : keys)
        m->onDemand.loaded.insert(key);
    if (newShape)
        table.prepareWriting(connection, m->statement.baseTable());
}

void Dataset::loadDocument(const QString &key)
{
    DetailOnDemand &onDemand = m->onDemand;
    DatasetLink &link = m->link;
    if (!onDemand.active || key.isEmpty() || onDemand.loaded.contains(key) || !link.master)
        return;
    // Inside the document's save (a new document getting its key): a catalog
    // text does not run in a write transaction; the lines are read at the
    // next visit, the ones just saved read again with them.
    if (m->connection->inTransaction())
        return;
    DatasetTable &table = m->table;
    link.ensureIndex(table);
    // Rows already under the key came from this window (lines saved with a
    // key the server gave the document): the stored ones are read again, and
    // a document with changes held keeps what the user is working on.
    const QVector<int> there = link.index.rows(key, m->view.sortKeys(), table.store, table.seq);
    HeldWrites::Kind kind;
    for (int id : there) {
        if (m->held.kindOf(id, &kind)) {
            onDemand.loaded.insert(key);
            return;
        }
    }
    for (int id : there) {
        link.index.remove(key, id);
        table.removeRow(id);
    }
    QVector<FieldType> types;
    for (int f : link.detailFields(table))
        types << table.types[f];
    readDocuments({bindableValues(m->connection->dialect(), link.masterValues(), types)}, {key}, false);
}
