/*
 * Holds the state behind a Dataset and moves it between fetch, browse and edit. fetch() builds the
 * statement for a table, a query or a stored procedure, runs it and fills the column store; on a
 * new result shape, prepareWriting() decides which fields can be written back through a SqlWriter.
 * Table order (order with its seq numbers) is kept apart from the visible rows (view), which
 * rebuildView() derives through the master-detail link index, the filter and the sort keys.
 * startEdit() and startInsert() fill the edit buffer, writePending() writes it, and dropInsert()
 * or finishEdit() return to Browse.
 */
#include "datasetprivate.h"

#include "connection.h"
#include "datasource.h"
#include "fieldvalues.h"
#include "procedurecatalog.h"
#include "resultmapper.h"
#include "sqlwriter.h"
#include "tableinfo.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <numeric>

namespace {

// Gap between the seq numbers of fetched rows: each new row takes the midpoint of its neighbours,
// so about 20 rows inserted at the same spot fit before the gap falls below 2 and seqBefore()
// renumbers.
constexpr qint64 SeqStep = qint64(1) << 20;

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

/// Rewrites ":name" placeholders as "?" and lists the names in order. Quoted
/// text, quoted identifiers and PostgreSQL's "::" casts are left alone; doing it
/// here means every driver sees the same positional statement. With
/// \a dropOwner the "dbo." owner prefix goes too: SQL text kept in the catalog
/// names tables the SQL Server way, and SQLite has no owners.
QString toPositional(const QString &sql, QStringList *names, bool dropOwner = false)
{
    QString out;
    out.reserve(sql.size());
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // A quoted span is copied up to its closing quote, or to the end when it is never closed.
        // A doubled quote such as 'it''s' is read as two spans, 'it' and 's', which copies the
        // same text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = sql.indexOf(c, i + 1);
            const int stop = end < 0 ? sql.size() - 1 : end;
            out += QStringView(sql).mid(i, stop - i + 1);
            i = stop;
        } else if (dropOwner && (c == QLatin1Char('d') || c == QLatin1Char('D')) && (i == 0 || !isIdentChar(sql[i - 1]))
                   && QStringView(sql).mid(i, 4).compare(QLatin1String("dbo."), Qt::CaseInsensitive) == 0
                   && i + 4 < sql.size() && (isIdentChar(sql[i + 4]) || sql[i + 4] == QLatin1Char('"')
                                             || sql[i + 4] == QLatin1Char('['))) {
            i += 3;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char(':')) {
            out += QStringLiteral("::");
            ++i;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && isIdentChar(sql[i + 1])
                   && (i == 0 || !isIdentChar(sql[i - 1]))) {
            int j = i + 1;
            while (j < sql.size() && isIdentChar(sql[j]))
                ++j;
            names->append(sql.mid(i + 1, j - i - 1));
            out += QLatin1Char('?');
            // The loop's step then lands on the first character after the name.
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

QString bareName(const QString &name)
{
    QString n = name.trimmed();
    // One leading ':' or '@' is removed, so ":id", "@id" and "id" all match the same name.
    if (n.startsWith(QLatin1Char(':')) || n.startsWith(QLatin1Char('@')))
        n.remove(0, 1);
    return n;
}

QStringList splitFields(const QString &text)
{
    QStringList out;
    // Names are separated by semicolons, and blank parts are dropped: "ID; Code;" gives ID and
    // Code.
    const QStringList parts = text.split(QLatin1Char(';'));
    for (const QString &p : parts) {
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    }
    return out;
}

} // namespace

DatasetPrivate::DatasetPrivate(Dataset *q) : q(q) {}

QString DatasetPrivate::positionalSql(const QString &sql, QStringList *names, const Connection *connection)
{
    // The owner prefix is dropped only on SQLite; every other backend keeps it.
    return toPositional(sql, names, connection && connection->backend() == Backend::SQLite);
}

QString DatasetPrivate::bareParameterName(const QString &name)
{
    return bareName(name);
}
DatasetPrivate::~DatasetPrivate() = default;

void DatasetPrivate::checkActive() const
{
    if (state == Dataset::State::Inactive)
        throw DbError(QStringLiteral("資料集尚未開啟。"), QString(), QString(), DbError::Kind::State);
}

void DatasetPrivate::checkEditing() const
{
    if (state != Dataset::State::Edit && state != Dataset::State::Insert)
        throw DbError(QStringLiteral("資料集不在編輯或新增狀態，不能修改資料。"), QString(), QString(),
                      DbError::Kind::State);
}

void DatasetPrivate::checkCanModify() const
{
    if (!q->canModify())
        throw DbError(QStringLiteral("這些資料不能修改（唯讀，或不是來自單一資料表）。"), QString(), QString(),
                      DbError::Kind::State);
}

QVector<QVariant> DatasetPrivate::rowValues(int rowId) const
{
    QVector<QVariant> values(fields.size());
    for (int f = 0; f < fields.size(); ++f)
        values[f] = store.value(rowId, f);
    return values;
}

void DatasetPrivate::fetch()
{
    // Checked before any statement text is built, so an unconnected dataset fails without touching
    // its rows.
    if (!connection || !connection->connected())
        throw DbError(QStringLiteral("尚未連接資料庫。"), QString(), QString(), DbError::Kind::Connection);
    QString text;
    QVariantList binds;
    ProcedureCatalog::Call call;
    switch (kind) {
    case Dataset::Kind::Table:
        if (tableName.trimmed().isEmpty())
            throw DbError(QStringLiteral("沒有指定資料表。"), QString(), QString(), DbError::Kind::State);
        // A table is read whole, with its name resolved and quoted by the connection, and needs no
        // bound values.
        text = QStringLiteral("SELECT * FROM ") + connection->quoteName(connection->resolveTableName(tableName));
        break;
    case Dataset::Kind::Query: {
        if (sql.trimmed().isEmpty())
            throw DbError(QStringLiteral("沒有指定查詢內容。"), QString(), QString(), DbError::Kind::State);
        QStringList names;
        text = toPositional(sql, &names, connection->backend() == Backend::SQLite);
        // Values are bound in the order the placeholders appear, so a name used twice is bound
        // twice.
        for (const QString &name : names)
            binds << q->parameterValue(name);
        break;
    }
    case Dataset::Kind::StoredProc:
        if (procedureName.trimmed().isEmpty())
            throw DbError(QStringLiteral("沒有指定預存程序。"), QString(), QString(), DbError::Kind::State);
        call = ProcedureCatalog::call(*connection, procedureName, parameters);
        text = call.sql;
        binds = call.values;
        break;
    }

    QSqlQuery query = connection->newQuery();
    run(query, text, binds, call.directions);
    // The check comes after run(): only an executed query can say whether it returned a result
    // set.
    if (!query.isSelect() && kind == Dataset::Kind::Query)
        throw DbError(QStringLiteral("這個查詢不傳回資料，不能開啟；請改用執行。"), QString(), text,
                      DbError::Kind::State);
    // The first row is fetched before the procedure's output values are read; the loop below then
    // starts from this row instead of calling next() again.
    const bool hasRow = query.next();
    if (kind == Dataset::Kind::StoredProc)
        ProcedureCatalog::readOutputs(*connection, call, query, parameters);

    QVector<Field> described = ResultMapper::describe(*connection, query);
    // The shape counts as the same when the column names match in order, ignoring case; the fields
    // then keep the flags prepareWriting() gave them, and the writer stays.
    bool same = described.size() == fields.size();
    for (int i = 0; same && i < fields.size(); ++i)
        same = described[i].name.compare(fields[i].name, Qt::CaseInsensitive) == 0;
    if (!same) {
        // A new shape: labels and alignments set by name survive.
        for (Field &f : described) {
            const QString key = f.name.toLower();
            if (labelOverrides.contains(key))
                f.displayLabel = labelOverrides.value(key);
            if (alignOverrides.contains(key))
                f.alignment = alignOverrides.value(key);
        }
        fields = described;
        types.clear();
        for (const Field &f : std::as_const(fields))
            types << f.type;
        baseTable.clear();
        // The writer and the bound filter hold field positions of the old shape, so both are
        // dropped.
        writer.reset();
        filterBound = false;
    }

    // Every fetch starts from an empty store; clearing the link index marks it invalid, so
    // ensureLinkIndex() rebuilds it on its next use.
    store.reset(types);
    order.clear();
    seq.clear();
    view.clear();
    linkIndex.clear();
    const int columns = int(fields.size());
    if (hasRow) {
        // A do-while, because the first row was already fetched above.
        do {
            const int id = store.addRow();
            for (int c = 0; c < columns; ++c)
                store.setValue(id, c, query.value(c));
        } while (query.next());
        // An error that ended the reading early is thrown, not taken as the end of the rows.
        if (query.lastError().isValid())
            throw connection->errorFor(query);
    }
    const int rows = store.rowCount();
    order.resize(rows);
    // Fetched rows are numbered in the order read: row 2 has order position 2 and seq 2 * SeqStep.
    std::iota(order.begin(), order.end(), 0);
    seq.resize(rows);
    for (int i = 0; i < rows; ++i)
        seq[i] = i * SeqStep;
    // Writing is prepared again only when the shape changed.
    if (!same)
        prepareWriting();
}

void DatasetPrivate::run(QSqlQuery &query, const QString &text, const QVariantList &values,
                         const QList<QSql::ParamType> &directions) const
{
    // Without values the text is run as it is; otherwise it is prepared and bound by position,
    // each direction defaulting to In.
    if (values.isEmpty()) {
        if (!query.exec(text))
            throw connection->errorFor(query);
        return;
    }
    if (!query.prepare(text))
        throw connection->errorFor(query);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i), directions.value(i, QSql::In));
    if (!query.exec())
        throw connection->errorFor(query);
}

void DatasetPrivate::prepareWriting()
{
    // Every field starts read-only, so each early return below leaves the dataset unable to write.
    writable = QVector<bool>(fields.size(), false);
    writer.reset();
    baseTable.clear();
    QString table;
    if (kind == Dataset::Kind::Table)
        table = tableName;
    else if (kind == Dataset::Kind::Query)
        table = TableInfo::singleTableOf(sql);
    if (table.isEmpty())
        return;
    table = connection->resolveTableName(table);
    QVector<ColumnInfo> columns;
    try {
        columns = TableInfo::load(*connection, table);
    } catch (const DbError &) {
        return; // not a table we can describe: the rows stay read-only
    }
    if (columns.isEmpty())
        return;
    // Rows are found again by the table's key: without every key column among
    // the fields, matching the other values could change several rows.
    for (const ColumnInfo &ci : std::as_const(columns)) {
        // Any key column missing from the fields makes the whole dataset read-only.
        if (ci.primaryKey && std::none_of(fields.cbegin(), fields.cend(), [&](const Field &f) {
                return f.name.compare(ci.name, Qt::CaseInsensitive) == 0;
            }))
            return;
    }
    bool any = false;
    for (int i = 0; i < fields.size(); ++i) {
        Field &f = fields[i];
        auto it = std::find_if(columns.cbegin(), columns.cend(), [&](const ColumnInfo &c) {
            return c.name.compare(f.name, Qt::CaseInsensitive) == 0;
        });
        // A field with no column of that name, such as a computed expression in a query, is
        // read-only.
        if (it == columns.cend()) {
            f.readOnly = true;
            continue;
        }
        f.primaryKey = it->primaryKey;
        f.autoValue = it->autoValue;
        f.required = it->required;
        f.readOnly = it->computed;
        // Computed columns cannot be written; all other matched columns can.
        writable[i] = !it->computed;
        any = any || writable[i];
    }
    // With no writable field, no writer is made and baseTable stays empty.
    if (!any)
        return;
    baseTable = table;
    writer = std::make_unique<SqlWriter>(*connection, table, fields, writable);
}

void DatasetPrivate::bindFilter()
{
    // Cleared first, so that a filter failing to parse or bind stays unbound and is tried again on
    // the next rebuildView().
    filterBound = false;
    filter = FilterExpression::parse(filterText);
    filter.bind([this](const QString &name) { return q->fieldIndex(name); });
    filterBound = true;
}

QVector<DatasetPrivate::SortKey> DatasetPrivate::parseSort(const QString &spec, bool resolve) const
{
    QVector<SortKey> keys;
    // "Name DESC, [Unit Price]" gives Name descending and Unit Price ascending. Brackets are
    // removed and inner spaces collapsed; with resolve false every field index is -1.
    const QStringList parts = spec.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QStringList words = part.simplified().split(QLatin1Char(' '));
        if (words.isEmpty() || words.first().isEmpty())
            continue;
        bool desc = false;
        if (words.size() > 1) {
            const QString dir = words.last().toUpper();
            if (dir == QLatin1String("DESC") || dir == QLatin1String("ASC")) {
                desc = dir == QLatin1String("DESC");
                words.removeLast();
            }
        }
        QString name = words.join(QLatin1Char(' '));
        name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        keys.append({resolve ? q->requireField(name) : -1, desc});
    }
    return keys;
}

void DatasetPrivate::sortRows(QVector<int> &rows) const
{
    // Read each key column once; comparing QVariants built on every comparison
    // would decode the same text many times.
    const int n = int(rows.size());
    QVector<QVector<QVariant>> keys(sortKeys.size());
    for (int k = 0; k < sortKeys.size(); ++k) {
        keys[k].resize(n);
        for (int i = 0; i < n; ++i)
            keys[k][i] = store.value(rows[i], sortKeys[k].field);
    }
    // Text columns order as text, as the server's ORDER BY does ("10" before
    // "9"); everything else by value, money included.
    QVector<bool> asText(sortKeys.size());
    for (int k = 0; k < sortKeys.size(); ++k)
        asText[k] = types[sortKeys[k].field] == FieldType::String;
    const auto compareText = [](const QVariant &x, const QVariant &y) {
        // A null or a non-string value counts as null and sorts first, so null, "10", "9" is
        // ascending order.
        const bool xNull = x.isNull() || x.metaType().id() != QMetaType::QString;
        const bool yNull = y.isNull() || y.metaType().id() != QMetaType::QString;
        if (xNull || yNull)
            return xNull == yNull ? 0 : (xNull ? -1 : 1);
        return QString::compare(FieldValues::textOf(x), FieldValues::textOf(y), Qt::CaseSensitive);
    };
    std::vector<int> idx(static_cast<size_t>(n));
    std::iota(idx.begin(), idx.end(), 0);
    // Sorting indexes into the prepared keys with a stable sort keeps rows with equal keys in the
    // order they came in, which is table order.
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
        for (int k = 0; k < sortKeys.size(); ++k) {
            int c = asText[k] ? compareText(keys[k][a], keys[k][b]) : compareFieldValues(keys[k][a], keys[k][b]);
            // Descending negates the comparison, so nulls then come last.
            if (sortKeys[k].descending)
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    QVector<int> sorted(n);
    for (int i = 0; i < n; ++i)
        sorted[i] = rows[idx[size_t(i)]];
    rows = sorted;
}

void DatasetPrivate::rebuildView()
{
    QVector<int> rows;
    // When the link works through parameters, fetch() has already read only the master's rows, so
    // the whole order is shown.
    if (linked() && !linkByParams) {
        ensureLinkIndex();
        rows = linkIndex.rows(linkKey); // already in table order
    } else {
        rows = order;
    }
    // The filter applies only while filtering is on and its text is not blank.
    if (filtered && !filterText.trimmed().isEmpty()) {
        if (!filterBound)
            bindFilter();
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [this](int id) {
                                      return !filter.matches([this, id](int f) { return store.value(id, f); });
                                  }),
                   rows.end());
    }
    if (!sortKeys.isEmpty())
        sortRows(rows);
    view = rows;
}

qint64 DatasetPrivate::seqBefore(int position)
{
    // Seq for a row entering the order at position. At the end, after is last + 2 * SeqStep,
    // giving last + SeqStep; in an empty order the result is -SeqStep. Between seq 0 and SeqStep
    // the result is SeqStep / 2.
    const qint64 after = position < order.size() ? seq[order[position]] : (order.isEmpty() ? 0 : seq[order.last()] + 2 * SeqStep);
    const qint64 before = position > 0 ? seq[order[position - 1]] : after - 2 * SeqStep;
    if (after - before >= 2)
        return before + (after - before) / 2;
    // No room left between the neighbours: number the whole order afresh.
    for (int i = 0; i < order.size(); ++i)
        seq[order[i]] = i * SeqStep;
    // After renumbering, the neighbours hold (position - 1) * SeqStep and position * SeqStep, and
    // this value lies halfway between them.
    return position * SeqStep - SeqStep / 2;
}

// ---- Master-detail link ------------------------------------------------------

QStringList DatasetPrivate::masterFieldNames() const
{
    return splitFields(masterFieldsText);
}

QVector<int> DatasetPrivate::resolveDetailFields() const
{
    // Blank detail fields mean the detail uses the master's field names; each name must exist in
    // this dataset.
    const QStringList names = detailFieldsText.trimmed().isEmpty() ? masterFieldNames() : splitFields(detailFieldsText);
    QVector<int> idx;
    for (const QString &n : names)
        idx << q->requireField(n);
    return idx;
}

QVariantList DatasetPrivate::masterValues() const
{
    QVariantList values;
    // Without an active master the list is empty, and currentMasterKey() is then empty too.
    if (!master || !master->isActive())
        return values;
    const QStringList names = masterFieldNames();
    for (const QString &n : names)
        values << master->value(n);
    return values;
}

QString DatasetPrivate::rowLinkKey(int rowId) const
{
    QVariantList values;
    QVector<FieldType> t;
    for (int f : detailIdx) {
        values << store.value(rowId, f);
        t << types[f];
    }
    // The key is built the same way as currentMasterKey(), from values and types, so a detail row
    // and the master's current row compare as equal strings.
    return LinkIndex::keyOf(values, t);
}

QString DatasetPrivate::bufferLinkKey() const
{
    QVariantList values;
    QVector<FieldType> t;
    for (int f : detailIdx) {
        values << buffer[f];
        t << types[f];
    }
    return LinkIndex::keyOf(values, t);
}

void DatasetPrivate::ensureLinkIndex()
{
    // Built lazily, once per fetch, adding rows in table order so each key's row list follows that
    // order.
    if (linkIndex.isValid())
        return;
    detailIdx = resolveDetailFields();
    for (int id : std::as_const(order))
        linkIndex.add(rowLinkKey(id), id);
    linkIndex.setValid();
}

void DatasetPrivate::attachMaster()
{
    master = masterSource ? masterSource->dataset() : nullptr;
    // A dataset never becomes its own detail, and a detail is registered only once.
    if (master && master != q && !master->d->details.contains(q))
        master->d->details.append(q);
}

void DatasetPrivate::detachMaster()
{
    if (master)
        master->d->details.removeAll(QPointer<Dataset>(q));
    master = nullptr;
}

void DatasetPrivate::detailsCheckBrowseMode()
{
    // Last attached first: the pages of a document are stored from the last to the first.
    // A detail's own details go first, whether or not the detail itself has a
    // pending row: they hang on it and would otherwise be stored only after the
    // top master had already moved.
    const QList<QPointer<Dataset>> list = details;
    // Reversed, and recursive before the detail's own row, so the deepest and last attached rows
    // are stored first.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        Dataset *detail = *it;
        if (!detail || !detail->isActive())
            continue;
        detail->d->detailsCheckBrowseMode();
        if (detail->isEditing())
            detail->checkBrowseMode();
    }
}

void DatasetPrivate::detailsApplyLink(bool force)
{
    // A copy is iterated; entries whose dataset was destroyed are null and skipped.
    const QList<QPointer<Dataset>> list = details;
    for (const QPointer<Dataset> &detail : list) {
        if (detail)
            detail->d->applyLink(force);
    }
}

void DatasetPrivate::applyLink(bool force)
{
    if (state == Dataset::State::Inactive || !linked())
        return;
    const QVariantList values = masterValues();
    const QStringList names = masterFieldNames();
    const QString key = currentMasterKey();
    // Nothing to do when the master's key has not changed since the last pass and no refresh is
    // forced.
    if (!force && linkApplied && key == linkKey)
        return;
    if (q->isEditing())
        q->checkBrowseMode(); // the pending row goes before the rows change under it
    linkKey = key;
    linkApplied = true;
    if (linkByParams) {
        // Each parameter whose bare name matches a master field takes that field's value, or null
        // when the master gave no value, and the rows are fetched again.
        for (int i = 0; i < names.size(); ++i) {
            for (Parameter &p : parameters) {
                if (bareName(p.name).compare(names[i], Qt::CaseInsensitive) == 0)
                    p.value = i < values.size() ? values[i] : QVariant();
            }
        }
        fetch();
    }
    rebuildView();
    // Lands on the first visible row, or on nothing with both flags set when no row belongs to the
    // master.
    moveToPosition(view.isEmpty() ? -1 : 0, true, view.isEmpty());
    emitReset();
    // Details of this dataset follow its new current row in turn.
    detailsApplyLink(false);
    emit q->afterScroll();
}

QString DatasetPrivate::currentMasterKey() const
{
    const QVariantList values = masterValues();
    if (values.isEmpty())
        return QString();
    QVector<FieldType> masterTypes;
    const QStringList names = masterFieldNames();
    for (const QString &n : names)
        masterTypes << master->field(master->requireField(n)).type;
    return LinkIndex::keyOf(values, masterTypes);
}

void DatasetPrivate::computeLinkMode()
{
    linkByParams = false;
    if (kind != Dataset::Kind::Query || !linked())
        return;
    const QStringList names = masterFieldNames();
    for (const Parameter &p : std::as_const(parameters)) {
        for (const QString &n : names)
            linkByParams = linkByParams || bareName(p.name).compare(n, Qt::CaseInsensitive) == 0;
    }
}

// ---- State changes -----------------------------------------------------------

void DatasetPrivate::setState(Dataset::State s)
{
    if (state == s)
        return;
    // Set before the signal, so handlers already see the new state; an unchanged state emits
    // nothing.
    state = s;
    emit q->stateChanged();
}

void DatasetPrivate::startEdit()
{
    editRow = currentRowId();
    // The buffer starts as a copy of the current row, with no field marked changed.
    buffer = rowValues(editRow);
    changed = QVector<bool>(fields.size(), false);
    modified = false;
    setState(Dataset::State::Edit);
}

void DatasetPrivate::startInsert(bool append)
{
    // Remembered so that dropInsert() can return to the row the user was on.
    returnRow = currentRowId();
    const int id = store.addRow();
    int orderPos = int(order.size());
    int viewPos = int(view.size());
    // Without append, the new row goes before the current row; with no current row it goes at the
    // end.
    if (!append && cur >= 0 && cur < view.size()) {
        viewPos = cur;
        orderPos = int(order.indexOf(view[cur]));
    }
    // Computed before the insert, so the neighbours are order[orderPos - 1] and the row now at
    // orderPos: between seq 0 and SeqStep the new row gets SeqStep / 2.
    seq.append(seqBefore(orderPos));
    order.insert(orderPos, id);
    // Sent before the view changes, so an attached view can prepare for the new row.
    emit q->rowAboutToBeInserted(viewPos);
    view.insert(viewPos, id);
    moveToPosition(viewPos, false, false);
    editRow = id;
    buffer = QVector<QVariant>(fields.size());
    changed = QVector<bool>(fields.size(), false);
    pendingKey.clear();
    if (linked()) {
        // A new detail row belongs to the master's current row.
        const QVariantList values = masterValues();
        if (detailIdx.isEmpty())
            detailIdx = resolveDetailFields();
        // Link fields take the master's current values and are marked changed when not null, so
        // the insert writes them.
        for (int k = 0; k < detailIdx.size() && k < values.size(); ++k) {
            const int f = detailIdx[k];
            buffer[f] = coerceToFieldType(values[k], fields[f].type, fields[f].name);
            changed[f] = !buffer[f].isNull();
        }
        if (linkIndex.isValid() && !linkByParams) {
            // Indexed under the master's key right away, so the new row is visible among the
            // master's rows before it is written.
            pendingKey = bufferLinkKey();
            linkIndex.add(pendingKey, id, &seq);
        }
    }
    // Cleared after the link values were filled in: those values are not the user's typing.
    modified = false;
    setState(Dataset::State::Insert);
}

void DatasetPrivate::writePending()
{
    checkCanModify();
    // Say which field is missing in the user's words rather than the server's.
    for (int f = 0; f < fields.size(); ++f) {
        const Field &fd = fields[f];
        // A required field that the server does not fill must have a value on a new row, or on a
        // changed row when this field was changed.
        if (fd.required && !fd.autoValue && writable[f] && buffer[f].isNull()
            && (state == Dataset::State::Insert || changed[f]))
            throw DbError(QStringLiteral("欄位「%1」必須有值。").arg(fd.label()), QString(), QString(),
                          DbError::Kind::Field);
    }
    const bool indexed = linked() && !linkByParams && linkIndex.isValid();
    if (state == Dataset::State::Insert) {
        // The writer returns what the server stored; an invalid entry means no value came back,
        // and the buffer's value is kept.
        const QVector<QVariant> stored = writer->insertRow(buffer, changed);
        for (int f = 0; f < fields.size(); ++f)
            store.setValue(editRow, f, stored[f].isValid() ? stored[f] : buffer[f]);
        if (indexed) {
            // The row moves from its provisional key to the key of what was actually stored.
            linkIndex.remove(pendingKey, editRow);
            linkIndex.add(rowLinkKey(editRow), editRow, &seq);
        }
    } else if (modified) {
        // Read before the store changes, because after that the row already carries its new key.
        const QString oldKey = indexed ? rowLinkKey(editRow) : QString();
        // The values before the edit identify the row; only fields marked changed are written and
        // copied back into the store.
        writer->updateRow(rowValues(editRow), buffer, changed);
        for (int f = 0; f < fields.size(); ++f) {
            if (changed[f])
                store.setValue(editRow, f, buffer[f]);
        }
        if (indexed) {
            const QString newKey = rowLinkKey(editRow);
            // The index changes only when a link field actually moved the row to another master.
            if (newKey != oldKey) {
                linkIndex.remove(oldKey, editRow);
                linkIndex.add(newKey, editRow, &seq);
            }
        }
    }
    finishEdit();
}

int DatasetPrivate::dropInsert()
{
    const int id = editRow;
    // Only a new row indexed in startInsert() has a pending key to take out.
    if (!pendingKey.isEmpty())
        linkIndex.remove(pendingKey, id);
    order.removeOne(id);
    // -1 when the new row was not visible, for instance when the filter hides it.
    const int pos = int(view.indexOf(id));
    if (pos >= 0) {
        emit q->rowAboutToBeRemoved(pos);
        view.remove(pos);
    }
    // Back to the row the user left when it is still visible; otherwise the position is clamped
    // into the view.
    const int back = returnRow >= 0 ? int(view.indexOf(returnRow)) : -1;
    if (back >= 0)
        cur = back;
    else if (cur >= view.size())
        cur = int(view.size()) - 1;
    if (cur < 0 && !view.isEmpty())
        cur = 0;
    // Back on a row the user can see, or on nothing at all: both flags say which.
    bof = eof = view.isEmpty();
    finishEdit();
    // The position the row had in the view, or -1, which emitRowRemoved() uses to emit only
    // recordChanged.
    return pos;
}

void DatasetPrivate::finishEdit()
{
    buffer.clear();
    changed.clear();
    modified = false;
    editRow = -1;
    pendingKey.clear();
    setState(Dataset::State::Browse);
}

void DatasetPrivate::moveToPosition(int row, bool setBof, bool setEof)
{
    cur = row;
    bof = setBof;
    eof = setEof;
}

void DatasetPrivate::emitReset()
{
    // rowsReset comes first, so views rebuild before listeners read the current record.
    emit q->rowsReset();
    emit q->recordChanged();
}

void DatasetPrivate::emitRowInserted(int row)
{
    emit q->rowInserted(row);
    emit q->recordChanged();
}

void DatasetPrivate::emitRowRemoved(int row)
{
    // A new row that was never visible changed nothing a view shows.
    if (row >= 0)
        emit q->rowRemoved(row);
    emit q->recordChanged();
}
