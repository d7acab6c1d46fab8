#include "sqlwriter.h"

#include "connection.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

SqlWriter::SqlWriter(Connection &connection, const QString &table, const QVector<Field> &fields,
                     const QVector<bool> &writable)
    : m_connection(connection), m_table(table), m_fields(fields), m_writable(writable)
{
    for (int i = 0; i < m_fields.size(); ++i)
        m_hasKey = m_hasKey || (m_writable[i] && m_fields[i].primaryKey);
}

QString SqlWriter::column(int field) const
{
    return m_connection.quoteName(m_fields[field].name);
}

QVariant SqlWriter::bindable(FieldType type, const QVariant &value) const
{
    return bindable(m_connection.backend(), type, value);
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
        if (m_connection.backend() != Backend::SqlServer)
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

QVector<QVariant> SqlWriter::insertRow(const QVector<QVariant> &values, const QVector<bool> &changed)
{
    const Backend backend = m_connection.backend();
    QStringList columns, marks, returned;
    QVector<int> returnedFields;
    QVariantList binds;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_writable[i])
            continue;
        returned << column(i);
        returnedFields << i;
        if (values[i].isNull() && (m_fields[i].autoValue || !changed[i]))
            continue; // let the server fill it
        columns << column(i);
        marks << QStringLiteral("?");
        binds << bindable(m_fields[i].type, values[i]);
    }
    const QString target = m_connection.quoteName(m_table);
    QString output;
    if (backend == Backend::SqlServer && !returned.isEmpty()) {
        QStringList inserted;
        for (const QString &c : returned)
            inserted << QStringLiteral("INSERTED.") + c;
        output = QStringLiteral(" OUTPUT ") + inserted.join(QStringLiteral(", "));
    }
    QString sql = QStringLiteral("INSERT INTO ") + target;
    if (columns.isEmpty())
        sql += output + QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')') + output
               + QStringLiteral(" VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (backend == Backend::PostgreSQL && !returned.isEmpty())
        sql += QStringLiteral(" RETURNING ") + returned.join(QStringLiteral(", "));

    QSqlQuery q = m_connection.execute(sql, binds);
    QVector<QVariant> result(m_fields.size());
    if (backend != Backend::SQLite) {
        if (q.next()) {
            for (int k = 0; k < returnedFields.size(); ++k)
                result[returnedFields[k]] = q.value(k);
        }
        return result;
    }
    // SQLite: read the stored row back by its rowid to learn the key and the defaults.
    const QVariant rowid = q.lastInsertId();
    if (!rowid.isValid() || returned.isEmpty())
        return result;
    try {
        QSqlQuery back = m_connection.execute(QStringLiteral("SELECT ") + returned.join(QStringLiteral(", "))
                                                  + QStringLiteral(" FROM ") + target
                                                  + QStringLiteral(" WHERE rowid = ?"),
                                              {rowid});
        if (back.next()) {
            for (int k = 0; k < returnedFields.size(); ++k)
                result[returnedFields[k]] = back.value(k);
        }
    } catch (const DbError &) {
        // A WITHOUT ROWID table: keep what was sent.
    }
    return result;
}

void SqlWriter::updateRow(const QVector<QVariant> &original, const QVector<QVariant> &values,
                          const QVector<bool> &changed)
{
    QStringList sets;
    QVariantList binds;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_writable[i] || !changed[i] || m_fields[i].autoValue)
            continue;
        sets << column(i) + QStringLiteral(" = ?");
        binds << bindable(m_fields[i].type, values[i]);
    }
    if (sets.isEmpty())
        return;
    QString sql = QStringLiteral("UPDATE ") + m_connection.quoteName(m_table) + QStringLiteral(" SET ")
                  + sets.join(QStringLiteral(", "));
    appendWhere(sql, binds, original, &changed);
    QSqlQuery q = m_connection.execute(sql, binds);
    checkOneRow(q.numRowsAffected(), sql);
}

void SqlWriter::deleteRow(const QVector<QVariant> &original)
{
    QString sql = QStringLiteral("DELETE FROM ") + m_connection.quoteName(m_table);
    QVariantList binds;
    appendWhere(sql, binds, original, nullptr);
    QSqlQuery q = m_connection.execute(sql, binds);
    checkOneRow(q.numRowsAffected(), sql);
}
