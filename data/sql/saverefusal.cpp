/*
 * Turns a refused write into one sentence for the user. ServerRefusal::read() classifies the
 * error; an Explanation wraps the row being written and fills what the server's text leaves open
 * with catalog queries over the same connection; the static wording functions then build the
 * sentence. Captions come from the field's label first, then from the lookup set by setCaptions(),
 * then the bare name. A DbError thrown by a lookup, or an empty sentence, returns the original
 * error unchanged.
 */
#include "sql/saverefusal.h"

#include "core/datetext.h"
#include "core/fieldformat.h"
#include "core/fieldlimit.h"
#include "sql/serverrefusal.h"

#include <QSqlQuery>

namespace {

// Function-local static: one lookup shared by every call, empty until setCaptions() runs.
SaveRefusal::CaptionLookup &captions()
{
    static SaveRefusal::CaptionLookup lookup;
    return lookup;
}

/// "dbo.customer" or "public"."customer" as the bare table name.
QString bareName(QString name)
{
    // Quotes go first, so "public"."customer" and dbo.customer both end as customer; a name with
    // no dot comes back as it is.
    name.remove(QLatin1Char('"'));
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    return dot >= 0 ? name.mid(dot + 1) : name;
}

QString dictionaryCaption(const QString &name)
{
    const SaveRefusal::CaptionLookup &lookup = captions();
    // No lookup set: empty, so each caller falls back to the name itself.
    if (!lookup)
        return QString();
    // A throwing lookup must not hide the refusal, so any std::exception here just means no
    // caption.
    try {
        return lookup(name).trimmed();
    } catch (const std::exception &) {
        return QString(); // the name itself serves
    }
}

/// The write being explained, with what the wording needs of it.
class Explanation
{
public:
    // Holds references to the caller's fields and rows, so it lives only inside explain(), while
    // those vectors do.
    Explanation(Connection &connection, const QString &table, const QVector<Field> &fields,
                const QVector<QVariant> &values, const QVector<QVariant> &original)
        : m_connection(connection), m_table(table), m_fields(fields), m_values(values), m_original(original)
    {
    }

    // Case-insensitive, as a server may report a column in another case than the field's name; -1
    // when no field has it.
    int fieldIndex(const QString &column) const
    {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].name.compare(column, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    /// The caption the form shows for \a column: the field's title, else the dictionary's, else the name.
    QString caption(const QString &column) const
    {
        const int i = fieldIndex(column);
        // A label that only repeats the column name, in any case, counts as no title, so the
        // dictionary is asked next.
        if (i >= 0 && !m_fields[i].displayLabel.trimmed().isEmpty()
            && m_fields[i].displayLabel.compare(m_fields[i].name, Qt::CaseInsensitive) != 0)
            return m_fields[i].displayLabel.trimmed();
        const QString found = dictionaryCaption(column);
        return found.isEmpty() ? column : found;
    }

    QString tableCaption(const QString &table) const
    {
        const QString bare = bareName(table);
        const QString found = dictionaryCaption(bare);
        return found.isEmpty() ? bare : found;
    }

    QString valueText(const QString &column, const QVector<QVariant> &row) const
    {
        const int i = fieldIndex(column);
        // A column outside the fields, or a row shorter than the fields, gives empty text.
        if (i < 0 || i >= row.size())
            return QString();
        return FieldFormat::text(m_fields[i], row[i], FieldFormat::Mode::Edit);
    }

    QString duplicate(ServerRefusal r) const
    {
        // The server named a constraint but no columns: the catalog is asked for its key columns.
        if (r.columns.isEmpty() && !r.constraint.isEmpty())
            r.columns = keyColumns(r.constraint);
        if (r.columns.isEmpty())
            return QString();
        QStringList names, values;
        for (int k = 0; k < r.columns.size(); ++k) {
            names << caption(r.columns[k]);
            // The server's values are used only when there is one per column; otherwise each value
            // is formatted from the row being written, as the form edits it.
            values << (r.values.size() == r.columns.size() ? r.values[k] : valueText(r.columns[k], m_values));
        }
        return SaveRefusal::duplicate(names, values);
    }

    QString tooLong(const ServerRefusal &r) const
    {
        // When the server named the column it is used directly; otherwise the string fields are
        // searched for the one value over the limit.
        int at = r.columns.isEmpty() ? -1 : fieldIndex(r.columns.first());
        if (at < 0) {
            // The server did not say which: the one written text longer than the length it names.
            for (int i = 0; i < m_fields.size() && i < m_values.size(); ++i) {
                const Field &f = m_fields[i];
                // The server's length wins over the field's size; example: server says 10, field
                // size 20, a 12-character value is the one over.
                const int limit = r.length > 0 ? r.length : f.size;
                if (f.type != FieldType::String || limit <= 0 || m_values[i].isNull())
                    continue;
                if (FieldLimit::length(m_values[i].toString(), f) > limit) {
                    // A second value over the limit makes the choice ambiguous, so no sentence is
                    // built.
                    if (at >= 0)
                        return QString(); // two of them: the server's text says more
                    at = i;
                }
            }
        }
        if (at < 0)
            return QString();
        Field f = m_fields[at];
        f.displayLabel = caption(f.name);
        // The limit in the sentence is the one the server enforced, not the field's declared size.
        if (r.length > 0)
            f.size = r.length;
        return f.size > 0 ? FieldLimit::tooLong(f) : QString();
    }

    QString inUse(const ServerRefusal &r, SaveRefusal::Operation operation) const
    {
        QString from = r.referencing;
        // Only when the server left the referring table unnamed is SQLite's catalog searched for
        // it.
        if (from.isEmpty() && m_connection.backend() == Backend::SQLite) {
            from = sqliteReferrer(operation);
            // SQLite says the same of a changed row that now refers to nothing:
            // only a changed key that another table still holds is "in use".
            if (from.isEmpty() && operation == SaveRefusal::Operation::Update)
                return QString();
        }
        return SaveRefusal::inUse(from.isEmpty() ? QString() : tableCaption(from));
    }

private:
    QStringList keyColumns(const QString &constraint) const
    {
        const Backend backend = m_connection.backend();
        // An aborted PostgreSQL transaction answers nothing until it ends.
        if (backend == Backend::PostgreSQL && m_connection.inTransaction())
            return {};
        // On SQLite the statement is empty, so no query runs.
        const Connection::Statement st = SaveRefusal::keyColumnsStatement(backend, m_table, constraint);
        if (st.sql.isEmpty())
            return {};
        QStringList out;
        // A failing query throws DbError, which explain() catches to keep the server's text.
        QSqlQuery q = m_connection.execute(st.sql, st.values);
        // Rows come in key order, so the column list follows the key.
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    /// The table holding a row that refers to the row being removed or rekeyed.
    QString sqliteReferrer(SaveRefusal::Operation operation) const
    {
        // One foreign key of a referring table: from[k] in that table refers to to[k] in the table
        // being written.
        struct Key
        {
            QString table;
            QStringList from, to;
        };
        QVector<Key> keys;
        const Connection::Statement st = SaveRefusal::referringKeysStatement(bareName(m_table));
        QSqlQuery q = m_connection.execute(st.sql, st.values);
        QString lastTable;
        int lastId = -1;
        while (q.next()) {
            // Rows arrive ordered by table, key id and position; a new Key starts when table or id
            // changes. Example: rows (order, 0, cust, id) and (order, 0, branch, br) give one Key
            // with from [cust, branch].
            if (keys.isEmpty() || q.value(0).toString() != lastTable || q.value(1).toInt() != lastId)
                keys.append({q.value(0).toString(), {}, {}});
            lastTable = q.value(0).toString();
            lastId = q.value(1).toInt();
            keys.last().from << q.value(2).toString();
            keys.last().to << q.value(3).toString();
        }
        // The referring rows hold the key as it was read; without an original row the written
        // values serve.
        const QVector<QVariant> &row = m_original.isEmpty() ? m_values : m_original;
        for (Key &key : keys) {
            QVariantList values;
            QStringList keyFields;
            // Primary key fields in field order, used where the foreign key names no referred
            // column.
            for (const Field &f : m_fields) {
                if (f.primaryKey)
                    keyFields << f.name;
            }
            bool keyChanged = false;
            for (int k = 0; k < key.to.size(); ++k) {
                // A key that names no column refers to the primary key, column by column.
                const QString to = key.to[k].isEmpty() && k < keyFields.size() ? keyFields[k] : key.to[k];
                const int i = fieldIndex(to);
                // A referred column the row lacks makes this key unchecked: emptied values fail
                // the size test below.
                if (i < 0 || i >= row.size()) {
                    values.clear();
                    break;
                }
                values << row[i];
                // On update only a key whose referred values changed can leave referring rows
                // behind.
                keyChanged = keyChanged || (i < m_values.size() && m_values[i] != row[i]);
            }
            if (operation == SaveRefusal::Operation::Update && !keyChanged)
                continue; // the rows referring to it still find it
            if (values.size() != key.from.size()) {
                // A delete with a single referring table can only be refused because of that
                // table, checked or not.
                if (keys.size() == 1 && operation == SaveRefusal::Operation::Delete)
                    return key.table; // cannot check, but there is no other
                continue;
            }
            // Example: from [cust], values [C001] gives SELECT 1 FROM "order" WHERE "cust" = ?
            // LIMIT 1 with C001 bound; a row found names this table.
            const Connection::Statement exists =
                SaveRefusal::rowExistsStatement(Backend::SQLite, key.table, key.from, values);
            QSqlQuery found = m_connection.execute(exists.sql, exists.values);
            if (found.next())
                return key.table;
        }
        return QString();
    }

    Connection &m_connection;
    QString m_table;
    const QVector<Field> &m_fields;
    const QVector<QVariant> &m_values;
    const QVector<QVariant> &m_original;
};

} // namespace

void SaveRefusal::setCaptions(CaptionLookup lookup)
{
    captions() = std::move(lookup);
}

DbError SaveRefusal::explain(const DbError &error, Connection &connection, const QString &table,
                             const QVector<Field> &fields, const QVector<QVariant> &values,
                             const QVector<QVariant> &original, Operation operation)
{
    // Errors that are not the server's own refusals give Reason::None and pass through untouched.
    const ServerRefusal r = ServerRefusal::read(error, connection.backend());
    if (r.reason == ServerRefusal::Reason::None)
        return error;
    const Explanation e(connection, table, fields, values, original);
    QString sentence;
    // Only DbError is caught, as the lookups run queries through the connection.
    try {
        switch (r.reason) {
        case ServerRefusal::Reason::None:
            break;
        case ServerRefusal::Reason::Duplicate:
            sentence = e.duplicate(r);
            break;
        case ServerRefusal::Reason::Missing:
            // Without a named column there is nothing to name, so the sentence stays empty and the
            // server's text stands.
            if (!r.columns.isEmpty())
                sentence = missing(e.caption(r.columns.first()));
            break;
        case ServerRefusal::Reason::TooLong:
            sentence = e.tooLong(r);
            break;
        case ServerRefusal::Reason::InUse:
            // SQLite says the same of a new row that refers to nothing.
            if (operation != Operation::Insert)
                sentence = e.inUse(r, operation);
            break;
        case ServerRefusal::Reason::BadDate:
            sentence = DateText::refusal();
            break;
        }
    } catch (const DbError &) {
        return error; // the lookup failed: the server's own text still says what happened
    }
    // explained() keeps the server's error for the dialog's details.
    return sentence.isEmpty() ? error : DbError::explained(sentence, error);
}

Connection::Statement SaveRefusal::keyColumnsStatement(Backend backend, const QString &table,
                                                      const QString &constraint)
{
    switch (backend) {
    // The index name alone can repeat across tables, so to_regclass narrows it to this table;
    // array_position keeps the key's column order.
    case Backend::PostgreSQL:
        // A unique constraint is kept as an index of its name; a unique index is one.
        return {QStringLiteral("SELECT a.attname FROM pg_index i"
                               " JOIN pg_class x ON x.oid = i.indexrelid"
                               " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey)"
                               " WHERE x.relname = ? AND i.indrelid = to_regclass(CAST(? AS text))"
                               " ORDER BY array_position(i.indkey::int2[], a.attnum)"),
                {constraint, table}};
    // key_ordinal orders the columns and included columns are left out; values bind table then
    // constraint, the reverse of the PostgreSQL text, matching each text's placeholders.
    case Backend::SqlServer:
        return {QStringLiteral("SELECT c.name FROM sys.indexes i"
                               " JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id"
                               " JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id"
                               " WHERE i.object_id = OBJECT_ID(?) AND i.name = ? AND ic.is_included_column = 0"
                               " ORDER BY ic.key_ordinal"),
                {table, constraint}};
    // SQLite's message names the columns, so it gets an empty statement.
    case Backend::SQLite:
        break;
    }
    return {};
}

Connection::Statement SaveRefusal::referringKeysStatement(const QString &table)
{
    return {QStringLiteral("SELECT m.name, f.id, f.\"from\", f.\"to\" FROM sqlite_master m"
                           " JOIN pragma_foreign_key_list(m.name) f"
                           " WHERE m.type = 'table' AND f.\"table\" = ? COLLATE NOCASE"
                           " ORDER BY m.name, f.id, f.seq"),
            {table}};
}

Connection::Statement SaveRefusal::rowExistsStatement(Backend backend, const QString &table,
                                                     const QStringList &columns, const QVariantList &values)
{
    // Names are quoted by the backend's dialect while the values stay bound; SQL Server takes TOP
    // 1, the others LIMIT 1.
    const SqlDialect &dialect = SqlDialect::of(backend);
    QStringList terms;
    for (const QString &c : columns)
        terms << dialect.quoteIdentifier(c) + QStringLiteral(" = ?");
    const QString where = terms.join(QStringLiteral(" AND "));
    const QString sql = backend == Backend::SqlServer
        ? QStringLiteral("SELECT TOP 1 1 FROM %1 WHERE %2").arg(dialect.quoteName(table), where)
        : QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(dialect.quoteName(table), where);
    return {sql, values};
}

QString SaveRefusal::duplicate(const QStringList &captions, const QStringList &values)
{
    // Captions and values are joined with the same separator, so a key of several columns reads as
    // two matching lists.
    return QStringLiteral("%1「%2」已經存在").arg(captions.join(QStringLiteral("、")), values.join(QStringLiteral("、")));
}

QString SaveRefusal::missing(const QString &caption)
{
    return QStringLiteral("請輸入") + caption;
}

QString SaveRefusal::inUse(const QString &tableCaption)
{
    // No referring table known: the sentence names none.
    if (tableCaption.isEmpty())
        return QStringLiteral("此記錄仍被其他資料使用，無法刪除");
    return QStringLiteral("此記錄仍被「%1」使用，無法刪除").arg(tableCaption);
}
