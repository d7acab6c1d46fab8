/*
 * Builds and runs the INSERT, UPDATE and DELETE statements that write single rows back to one
 * table, with every value bound and every row held as a vector indexed by field. The constructor
 * quotes names once and prepares the read-back that inserts start from. The statement builders
 * produce text plus binds, and appendWhere finds the row by its key or, without one, by its
 * original values. insertRow caches prepared queries by text, and insertStatement caches texts by
 * row shape. writeTogether sends many statements in one batch and matches the answers back to the
 * writes, while run puts a server refusal in the user's words through SaveRefusal.
 */
#include "sql/sqlwriter.h"

#include "sql/connection.h"
#include "sql/saverefusal.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

SqlWriter::SqlWriter(Connection &connection, const QString &table, const QVector<Field> &fields,
                     const QVector<bool> &writable)
    : SqlWriter(connection.backend(), table, fields, writable)
{
    // Set after delegation; the backend-only constructor leaves it null, so liveConnection()
    // throws there.
    m_connection = &connection;
}

SqlWriter::SqlWriter(Backend backend, const QString &table, const QVector<Field> &fields,
                     const QVector<bool> &writable)
    : m_dialect(&SqlDialect::of(backend)), m_table(table), m_fields(fields), m_writable(writable)
{
    // Names are quoted once: a writer runs for every row of an import or a paste.
    m_quotedTable = m_dialect->quoteName(m_table);
    for (int i = 0; i < m_fields.size(); ++i) {
        // Only a writable primary key counts; a key column that cannot be written leaves m_hasKey
        // false, and rows are then found by their original values.
        m_hasKey = m_hasKey || (m_writable[i] && m_fields[i].primaryKey);
        m_quotedColumns << m_dialect->quoteIdentifier(m_fields[i].name);
    }
    m_returned = returnedFields();
    m_readBackBase.table = m_quotedTable;
    // Starts true; readBack() clears it for each row whose key the server fills or that has no key
    // among the returned fields.
    m_readBackBase.keyComplete = true;
    for (int i : m_returned) {
        m_readBackBase.columns << column(i);
        // The first auto-valued writable field becomes the identity; later ones are read back only
        // as plain columns.
        if (m_fields[i].autoValue && m_readBackBase.identity.isEmpty())
            m_readBackBase.identity = column(i);
    }
}

SqlWriter::~SqlWriter() = default;

Connection &SqlWriter::liveConnection() const
{
    if (!m_connection)
        throw DbError::notConnected();
    return *m_connection;
}

QString SqlWriter::column(int field) const
{
    return m_quotedColumns[field];
}

QVector<int> SqlWriter::returnedFields() const
{
    QVector<int> out;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_writable[i])
            out << i;
    }
    return out;
}

QVariant SqlWriter::bindable(FieldType type, const QVariant &value) const
{
    return m_dialect->bindable(type, value);
}

void SqlWriter::appendWhere(QString &sql, QVariantList &binds, const QVector<QVariant> &original,
                            const QVector<bool> *alsoChanged) const
{
    QStringList terms;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_writable[i])
            continue;
        // With a key, a non-key field joins the WHERE only when it changed and can be compared.
        // Without a key, every comparable field joins. Example: fields id (key), name (changed)
        // and memo (changed, not comparable) give "id = ? AND" plus name's equalsOriginal term,
        // and memo is left out.
        const bool comparable = m_dialect->comparable(m_fields[i], original[i]);
        const bool key = m_hasKey && m_fields[i].primaryKey;
        const bool changed = alsoChanged && (*alsoChanged)[i] && comparable;
        if (!key && !changed && (m_hasKey || !comparable))
            continue;
        // A NULL original needs IS NULL, because "= ?" bound to NULL matches no row; this test
        // comes before the key branch, so a NULL key is matched the same way.
        if (original[i].isNull()) {
            terms << column(i) + QStringLiteral(" IS NULL");
        } else if (key) {
            terms << column(i) + QStringLiteral(" = ?"); // the key as it is: exact and indexed
            binds << bindable(m_fields[i].type, original[i]);
        } else {
            terms << m_dialect->equalsOriginal(m_fields[i], column(i), original[i], binds);
        }
    }
    // No terms means no key and no comparable column; the write is refused rather than sent
    // without a WHERE, which would touch every row.
    if (terms.isEmpty())
        throw DbError::notAllowed(QStringLiteral("無法辨識要寫回的資料列：資料表沒有主鍵，也沒有可比對的欄位。"));
    sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

void SqlWriter::checkOneRow(int affected, const QString &sql) const
{
    // Only zero rows counts as a conflict; any other count passes.
    if (affected == 0)
        throw DbError::conflict(QStringLiteral("資料已被其他使用者修改或刪除，請重新整理後再試。"), sql);
}

InsertReadBack SqlWriter::readBack(const QVector<QVariant> &values) const
{
    // The table, columns and identity are the same for every row; only the key's values differ.
    InsertReadBack row = m_readBackBase;
    bool anyKey = false;
    for (int i : m_returned) {
        if (!m_fields[i].primaryKey)
            continue;
        anyKey = true;
        // A key the server fills is not yet known, so the read-back cannot look the row up by it.
        if (values[i].isNull()) { // filled by the server: cannot be found again
            row.keyComplete = false;
        } else {
            row.keyColumns << column(i);
            row.keyValues << bindable(m_fields[i].type, values[i]);
        }
    }
    // With no key among the returned fields, the row cannot be found by key at all.
    row.keyComplete = row.keyComplete && anyKey;
    return row;
}

SqlWriter::Statement SqlWriter::insertStatement(const QVector<QVariant> &values, const QVector<bool> &changed) const
{
    // The text depends only on which columns are sent and which key columns
    // are empty: rows alike (an import, a paste) share one text, built once.
    QByteArray shape(m_returned.size(), '0');
    QStringList columns, marks;
    Statement st;
    for (int k = 0; k < m_returned.size(); ++k) {
        const int i = m_returned[k];
        // A NULL is left out when the field is auto-valued or unchanged; a changed NULL in an
        // ordinary field is sent as an explicit NULL.
        if (values[i].isNull() && (m_fields[i].autoValue || !changed[i])) {
            if (m_fields[i].primaryKey)
                shape[k] = 'k';
            continue; // let the server fill it
        }
        // A NULL key that is sent is kept apart from '1' because readBack() drops it from
        // keyValues, which changes the read-back text.
        shape[k] = values[i].isNull() && m_fields[i].primaryKey ? 'n' : '1';
        st.values << bindable(m_fields[i].type, values[i]);
    }
    if (const auto kept = m_insertTexts.constFind(shape); kept != m_insertTexts.cend()) {
        st.sql = kept->sql;
        // On a hit the row's values are already bound; the read-back is built into a throwaway
        // string only for the values it appends, such as key values.
        if (kept->readBackValues > 0) {
            QString unused;
            m_dialect->appendReadBack(unused, st.values, readBack(values));
        }
        return st;
    }
    for (int k = 0; k < m_returned.size(); ++k) {
        if (shape[k] == '1' || shape[k] == 'n') {
            columns << column(m_returned[k]);
            marks << QStringLiteral("?");
        }
    }
    st.sql = QStringLiteral("INSERT INTO ") + m_quotedTable;
    // When every column is left to the server, the column list would be empty, so DEFAULT VALUES
    // is used.
    if (columns.isEmpty())
        st.sql += QStringLiteral(" DEFAULT VALUES");
    else
        st.sql += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                  + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    const int sent = int(st.values.size());
    m_dialect->appendReadBack(st.sql, st.values, readBack(values));
    // At most 64 shapes are kept; past that, texts are still built but no longer cached.
    if (m_insertTexts.size() < 64)
        m_insertTexts.insert(shape, {st.sql, int(st.values.size()) - sent});
    return st;
}

SqlWriter::Statement SqlWriter::updateStatement(const QVector<QVariant> &original, const QVector<QVariant> &values,
                                                const QVector<bool> &changed) const
{
    QStringList sets;
    Statement st;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_writable[i] || !changed[i] || m_fields[i].autoValue)
            continue;
        sets << column(i) + QStringLiteral(" = ?");
        st.values << bindable(m_fields[i].type, values[i]);
    }
    if (sets.isEmpty())
        return {};
    st.sql = QStringLiteral("UPDATE ") + m_quotedTable + QStringLiteral(" SET ")
             + sets.join(QStringLiteral(", "));
    appendWhere(st.sql, st.values, original, &changed);
    return st;
}

SqlWriter::Statement SqlWriter::deleteStatement(const QVector<QVariant> &original) const
{
    Statement st;
    st.sql = QStringLiteral("DELETE FROM ") + m_quotedTable;
    appendWhere(st.sql, st.values, original, nullptr);
    return st;
}

QVector<QVariant> SqlWriter::insertRow(const QVector<QVariant> &values, const QVector<bool> &changed)
{
    Connection &connection = liveConnection();
    const Statement st = insertStatement(values, changed);
    const QVector<int> &back = m_returned;
    QVariantList stored;
    bool done = false;
    // A query is prepared only when the dialect allows reuse and there is something to bind.
    if (m_dialect->reusesPreparedInserts() && !st.values.isEmpty()) {
        connection.checkUsable(st.sql);
        // operator[] inserts an empty entry, so "fresh" means a text just added. That new entry
        // already counts in size(): with 8 kept, a ninth text makes 9 > 8, the hash is cleared,
        // and the retry prepares into an empty hash.
        std::shared_ptr<QSqlQuery> &kept = m_insertQueries[st.sql];
        const bool fresh = !kept;
        if (fresh) {
            // Rows leaving different columns empty have texts of their own;
            // a few are kept, more start the collection afresh.
            if (m_insertQueries.size() > maxKeptInserts) {
                m_insertQueries.clear();
                return insertRow(values, changed);
            }
            auto q = std::make_shared<QSqlQuery>(connection.newQuery());
            Connection::StatementScope scope(connection);
            if (!q->prepare(st.sql)) {
                // Removes the empty entry so a later row does not take it as prepared.
                m_insertQueries.remove(st.sql);
                throw SaveRefusal::explain(connection.errorFor(*q), connection, m_table, m_fields, values, {},
                                           SaveRefusal::Operation::Insert);
            }
            kept = q;
        }
        // This copy keeps the query alive even if m_insertQueries is cleared below while q is
        // still in use.
        const std::shared_ptr<QSqlQuery> held = kept;
        QSqlQuery &q = *held;
        for (int i = 0; i < st.values.size(); ++i)
            q.bindValue(i, st.values.at(i));
        bool ran = false;
        {
            Connection::StatementScope scope(connection);
            ran = connection.run(q);
        }
        if (ran) {
            stored = m_dialect->readInserted(connection, q, readBack(values));
            done = true;
        } else if (fresh) {
            const DbError error = connection.errorFor(q);
            m_insertQueries.remove(st.sql);
            // Said in the words of the form that wrote the row, naming its field.
            throw SaveRefusal::explain(error, connection, m_table, m_fields, values, {},
                                       SaveRefusal::Operation::Insert);
        } else {
            // A statement kept from before the connection was closed and
            // opened again runs no more: the row goes the ordinary way,
            // which also says why when the row itself is refused.
            m_insertQueries.clear();
        }
    }
    // This path covers dialects without reuse, inserts with no binds and a stale kept statement.
    if (!done) {
        QSqlQuery q = run(connection, st, values, {}, SaveRefusal::Operation::Insert);
        stored = m_dialect->readInserted(connection, q, readBack(values));
    }
    QVector<QVariant> result(m_fields.size());
    // stored follows m_returned order; fields the server did not report stay invalid.
    for (int k = 0; k < back.size() && k < stored.size(); ++k)
        result[back[k]] = stored[k];
    return result;
}

bool SqlWriter::writesTogether() const
{
    // A key is required because a keyless write needs its own twin-count query before it runs.
    return m_hasKey && m_connection && m_connection->sendsTogether();
}

void SqlWriter::writeTogether(const QVector<Write> &writes,
                              const std::function<void(int, const QVector<QVariant> &)> &written)
{
    Connection &connection = liveConnection();
    QVector<Statement> built;
    QVector<Connection::Statement> statements;
    for (const Write &w : writes) {
        Statement st = w.kind == Write::Kind::Insert   ? insertStatement(w.values, w.changed)
                       : w.kind == Write::Kind::Update ? updateStatement(w.original, w.values, w.changed)
                                                       : deleteStatement(w.original);
        // An update that changes nothing sends no statement, so `next` below advances only over
        // statements that were sent.
        if (!st.sql.isEmpty())
            statements.append({st.sql, st.values});
        built.append(st);
    }
    QVector<QSqlQuery> answers = connection.executeTogether(statements);
    const QVector<int> back = returnedFields();
    int next = 0;
    for (int i = 0; i < writes.size(); ++i) {
        if (built[i].sql.isEmpty()) {
            written(i, {}); // an update that changes nothing
            continue;
        }
        QSqlQuery &q = answers[next++];
        // An inactive answer is a failure. Writes before it were already reported through
        // `written`, and no answers after it are examined.
        if (!q.isActive()) {
            const Write &w = writes[i];
            // A delete has no new values, so its original row is what the refusal describes.
            throw SaveRefusal::explain(connection.errorFor(q), connection, m_table, m_fields,
                                       w.kind == Write::Kind::Delete ? w.original : w.values, w.original,
                                       w.kind == Write::Kind::Insert   ? SaveRefusal::Operation::Insert
                                       : w.kind == Write::Kind::Update ? SaveRefusal::Operation::Update
                                                                       : SaveRefusal::Operation::Delete);
        }
        // Updates and deletes get the same zero-row conflict check as updateRow() and deleteRow();
        // only inserts read back.
        if (writes[i].kind != Write::Kind::Insert) {
            checkOneRow(q.numRowsAffected(), built[i].sql);
            written(i, {});
            continue;
        }
        const QVariantList stored = m_dialect->readInserted(connection, q, readBack(writes[i].values));
        QVector<QVariant> row(m_fields.size());
        for (int k = 0; k < back.size() && k < stored.size(); ++k)
            row[back[k]] = stored[k];
        written(i, row);
    }
}

void SqlWriter::checkNoTwins(const QVector<QVariant> &original, const QVector<bool> *changed) const
{
    // With a key, the WHERE names one row, so twins cannot occur.
    if (m_hasKey)
        return;
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + m_quotedTable;
    QVariantList binds;
    appendWhere(sql, binds, original, changed);
    QSqlQuery q = liveConnection().execute(sql, binds);
    // No result row counts as no match; only more than one match is refused here.
    const int matches = q.next() ? q.value(0).toInt() : 0;
    if (matches > 1)
        throw DbError::notAllowed(QStringLiteral("資料表「%1」有 %2 筆資料與這一筆相同，無法確定要寫入哪一筆；"
                                                 "資料表需要主鍵才能分辨。").arg(m_table).arg(matches), sql);
}

void SqlWriter::updateRow(const QVector<QVariant> &original, const QVector<QVariant> &values,
                          const QVector<bool> &changed)
{
    const Statement st = updateStatement(original, values, changed);
    if (st.sql.isEmpty())
        return;
    // Runs after the statement is built, so an update that changes nothing costs no count query.
    checkNoTwins(original, &changed);
    QSqlQuery q = run(liveConnection(), st, values, original, SaveRefusal::Operation::Update);
    checkOneRow(q.numRowsAffected(), st.sql);
}

void SqlWriter::deleteRow(const QVector<QVariant> &original)
{
    const Statement st = deleteStatement(original);
    checkNoTwins(original, nullptr);
    // A delete passes its original row as the values the refusal reports.
    QSqlQuery q = run(liveConnection(), st, original, original, SaveRefusal::Operation::Delete);
    checkOneRow(q.numRowsAffected(), st.sql);
}

QSqlQuery SqlWriter::run(Connection &connection, const Statement &st, const QVector<QVariant> &values,
                         const QVector<QVariant> &original, SaveRefusal::Operation operation) const
{
    try {
        // Only a DbError is put in the user's words; other exceptions pass through unchanged.
        return connection.execute(st.sql, st.values);
    } catch (const DbError &error) {
        // Said in the words of the form that wrote the row, naming its field.
        throw SaveRefusal::explain(error, connection, m_table, m_fields, values, original, operation);
    }
}

void SqlWriter::setLabel(int field, const QString &label)
{
    // Indexes out of range are ignored; the label goes into the writer's own copy of the fields,
    // which refusals read.
    if (field >= 0 && field < m_fields.size())
        m_fields[field].displayLabel = label;
}
