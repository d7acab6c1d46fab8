#include "sqlwriter.h"

#include "connection.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

// Reading back what an INSERT stored, per backend.
//
// PostgreSQL: "INSERT ... RETURNING" every written column.
// SQLite: the new rowid, then a SELECT of the row by it.
// SQL Server: an OUTPUT clause would be simplest, but SQL Server refuses
// OUTPUT without INTO on a table that has triggers, and business tables often
// do. So the INSERT and a SELECT of the new row go in one batch: by
// SCOPE_IDENTITY() when the table has an identity column (it ignores rows
// that triggers insert elsewhere), else by the primary key values just sent.
// A key filled by a default (NEWID(), a sequence) cannot be found that way; the
// row then keeps the values that were sent until the next refresh.

SqlWriter::SqlWriter(Connection &connection, const QString &table, const QVector<Field> &fields,
                     const QVector<bool> &writable)
    : SqlWriter(connection.backend(), table, fields, writable)
{
    m_connection = &connection;
}

SqlWriter::SqlWriter(Backend backend, const QString &table, const QVector<Field> &fields,
                     const QVector<bool> &writable)
    : m_backend(backend), m_table(table), m_fields(fields), m_writable(writable)
{
    for (int i = 0; i < m_fields.size(); ++i)
        m_hasKey = m_hasKey || (m_writable[i] && m_fields[i].primaryKey);
}

Connection &SqlWriter::liveConnection() const
{
    if (!m_connection)
        throw DbError(QStringLiteral("尚未連接資料庫。"), QString(), QString(), DbError::Kind::Connection);
    return *m_connection;
}

QString SqlWriter::column(int field) const
{
    return Connection::quoteName(m_backend, m_fields[field].name);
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
    return bindable(m_backend, type, value);
}

QVariant SqlWriter::bindable(Backend backend, FieldType type, const QVariant &value)
{
    if (value.isNull() || !value.isValid()) {
        // A typed null: some drivers pick the parameter type from it.
        switch (type) {
        case FieldType::Integer: return QVariant(QMetaType::fromType<qlonglong>());
        case FieldType::Float: return QVariant(QMetaType::fromType<double>());
        case FieldType::Boolean: return QVariant(QMetaType::fromType<bool>());
        case FieldType::Binary: return QVariant(QMetaType::fromType<QByteArray>());
        default: return QVariant(QMetaType::fromType<QString>());
        }
    }
    switch (type) {
    case FieldType::Boolean:
        return value.toBool(); // PostgreSQL refuses an integer for a boolean column
    case FieldType::Decimal:
        return value.toString(); // exact: the server converts the text
    case FieldType::DateTime: {
        // Text in a form each server reads the same way whatever its language settings.
        const QDateTime dt = value.toDateTime();
        const bool ms = dt.time().msec() != 0;
        QString format = backend == Backend::SqlServer ? QStringLiteral("yyyy-MM-ddTHH:mm:ss")
                                                       : QStringLiteral("yyyy-MM-dd HH:mm:ss");
        if (ms)
            format += QStringLiteral(".zzz");
        return dt.toString(format);
    }
    case FieldType::Date:
        return value.toDate().toString(backend == Backend::SqlServer ? QStringLiteral("yyyyMMdd")
                                                                     : QStringLiteral("yyyy-MM-dd"));
    default:
        return value;
    }
}

bool SqlWriter::comparable(int field, const QVariant &original) const
{
    switch (m_fields[field].type) {
    case FieldType::Float:    // binary floating point does not survive a text round trip reliably
    case FieldType::Binary:
    case FieldType::DateTime: // servers keep finer fractions than the dataset does
        return false;
    case FieldType::String:
        // QODBC binds a QString over 127 characters as ntext, which SQL Server cannot
        // compare; text and ntext columns (no length, or a huge one) cannot be compared at all.
        if (m_backend != Backend::SqlServer)
            return true;
        return original.toString().size() <= 127 && m_fields[field].size > 0 && m_fields[field].size <= 4000;
    default:
        return true;
    }
}

void SqlWriter::appendWhere(QString &sql, QVariantList &binds, const QVector<QVariant> &original,
                            const QVector<bool> *alsoChanged) const
{
    QStringList terms;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_writable[i])
            continue;
        const bool key = m_hasKey ? m_fields[i].primaryKey : comparable(i, original[i]);
        const bool changed = alsoChanged && (*alsoChanged)[i] && comparable(i, original[i]);
        if (!key && !changed)
            continue;
        if (original[i].isNull()) {
            terms << column(i) + QStringLiteral(" IS NULL");
        } else {
            terms << column(i) + QStringLiteral(" = ?");
            binds << bindable(m_fields[i].type, original[i]);
        }
    }
    if (terms.isEmpty())
        throw DbError(QStringLiteral("無法辨識要寫回的資料列：資料表沒有主鍵，也沒有可比對的欄位。"), QString(),
                      QString(), DbError::Kind::State);
    sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

void SqlWriter::checkOneRow(int affected, const QString &sql) const
{
    if (affected == 0)
        throw DbError(QStringLiteral("資料已被其他使用者修改或刪除，請重新整理後再試。"), QString(), sql,
                      DbError::Kind::Conflict);
}

SqlWriter::Statement SqlWriter::insertStatement(const QVector<QVariant> &values, const QVector<bool> &changed) const
{
    QStringList columns, marks, returned;
    Statement st;
    const QVector<int> back = returnedFields();
    for (int i : back)
        returned << column(i);
    for (int i : back) {
        if (values[i].isNull() && (m_fields[i].autoValue || !changed[i]))
            continue; // let the server fill it
        columns << column(i);
        marks << QStringLiteral("?");
        st.values << bindable(m_fields[i].type, values[i]);
    }
    const QString target = Connection::quoteName(m_backend, m_table);
    st.sql = QStringLiteral("INSERT INTO ") + target;
    if (columns.isEmpty())
        st.sql += QStringLiteral(" DEFAULT VALUES");
    else
        st.sql += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                  + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (returned.isEmpty())
        return st;
    if (m_backend == Backend::PostgreSQL) {
        st.sql += QStringLiteral(" RETURNING ") + returned.join(QStringLiteral(", "));
    } else if (m_backend == Backend::SqlServer) {
        int identity = -1;
        for (int i : back) {
            if (m_fields[i].autoValue && identity < 0)
                identity = i;
        }
        QStringList where;
        QVariantList keyValues;
        if (identity >= 0) {
            where << column(identity) + QStringLiteral(" = SCOPE_IDENTITY()");
        } else {
            for (int i : back) {
                if (!m_fields[i].primaryKey)
                    continue;
                if (values[i].isNull()) { // filled by the server: cannot be found again
                    where.clear();
                    break;
                }
                where << column(i) + QStringLiteral(" = ?");
                keyValues << bindable(m_fields[i].type, values[i]);
            }
        }
        if (!where.isEmpty()) {
            st.sql += QStringLiteral("; SELECT ") + returned.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                      + target + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
            st.values += keyValues;
        }
    }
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
    st.sql = QStringLiteral("UPDATE ") + Connection::quoteName(m_backend, m_table) + QStringLiteral(" SET ")
             + sets.join(QStringLiteral(", "));
    appendWhere(st.sql, st.values, original, &changed);
    return st;
}

SqlWriter::Statement SqlWriter::deleteStatement(const QVector<QVariant> &original) const
{
    Statement st;
    st.sql = QStringLiteral("DELETE FROM ") + Connection::quoteName(m_backend, m_table);
    appendWhere(st.sql, st.values, original, nullptr);
    return st;
}

QVector<QVariant> SqlWriter::insertRow(const QVector<QVariant> &values, const QVector<bool> &changed)
{
    Connection &connection = liveConnection();
    const Statement st = insertStatement(values, changed);
    const QVector<int> back = returnedFields();
    QSqlQuery q = connection.execute(st.sql, st.values);
    QVector<QVariant> result(m_fields.size());
    if (m_backend == Backend::SqlServer) {
        // The INSERT's row count (and any a trigger reports) come first; the row follows.
        while (!q.isSelect() && q.nextResult()) {
        }
    }
    if (m_backend != Backend::SQLite) {
        if (q.isSelect() && q.next()) {
            for (int k = 0; k < back.size(); ++k)
                result[back[k]] = q.value(k);
        }
        return result;
    }
    // SQLite: read the stored row back by its rowid to learn the key and the defaults.
    const QVariant rowid = q.lastInsertId();
    if (!rowid.isValid() || back.isEmpty())
        return result;
    QStringList returned;
    for (int i : back)
        returned << column(i);
    try {
        QSqlQuery row = connection.execute(QStringLiteral("SELECT ") + returned.join(QStringLiteral(", "))
                                               + QStringLiteral(" FROM ") + Connection::quoteName(m_backend, m_table)
                                               + QStringLiteral(" WHERE rowid = ?"),
                                           {rowid});
        if (row.next()) {
            for (int k = 0; k < back.size(); ++k)
                result[back[k]] = row.value(k);
        }
    } catch (const DbError &) {
        // A WITHOUT ROWID table: keep what was sent.
    }
    return result;
}

void SqlWriter::checkNoTwins(const QVector<QVariant> &original, const QVector<bool> *changed) const
{
    if (m_hasKey)
        return;
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + Connection::quoteName(m_backend, m_table);
    QVariantList binds;
    appendWhere(sql, binds, original, changed);
    QSqlQuery q = liveConnection().execute(sql, binds);
    const int matches = q.next() ? q.value(0).toInt() : 0;
    if (matches > 1)
        throw DbError(QStringLiteral("資料表「%1」有 %2 筆資料與這一筆相同，無法確定要寫入哪一筆；"
                                     "資料表需要主鍵才能分辨。").arg(m_table).arg(matches),
                      QString(), sql, DbError::Kind::State);
}

void SqlWriter::updateRow(const QVector<QVariant> &original, const QVector<QVariant> &values,
                          const QVector<bool> &changed)
{
    const Statement st = updateStatement(original, values, changed);
    if (st.sql.isEmpty())
        return;
    checkNoTwins(original, &changed);
    QSqlQuery q = liveConnection().execute(st.sql, st.values);
    checkOneRow(q.numRowsAffected(), st.sql);
}

void SqlWriter::deleteRow(const QVector<QVariant> &original)
{
    const Statement st = deleteStatement(original);
    checkNoTwins(original, nullptr);
    QSqlQuery q = liveConnection().execute(st.sql, st.values);
    checkOneRow(q.numRowsAffected(), st.sql);
}
