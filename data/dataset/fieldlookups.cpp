/*
 * Fills fields of the record being edited from another table when a declared key field changes
 * value: the fill columns of the row whose key column equals the new value are read and copied
 * into their target fields. A failed or empty read emits hint() with text for the user instead of
 * throwing, and m_busy keeps the writes of one look-up from starting another.
 */
#include "dataset/fieldlookups.h"

#include "core/dberror.h"
#include "dataset/dataset.h"
#include "sql/connection.h"

#include <QSqlQuery>

FieldLookups::FieldLookups(Dataset *dataset, const QVector<Declared> &declared, QObject *parent)
    : QObject(parent), m_dataset(dataset), m_declared(declared)
{
    connect(dataset, &Dataset::fieldChanged, this, &FieldLookups::fieldChanged);
}

QString FieldLookups::statement(const Dataset &dataset, const Declared &lookup)
{
    Connection *connection = dataset.connection();
    const SqlDialect &dialect = connection->dialect();
    QStringList columns;
    for (const auto &fill : lookup.fills)
        columns << dialect.quoteIdentifier(fill.second);
    // With fills to column name, table t and key column code this yields "select name from t where
    // code=?", each name quoted by the dialect and the table resolved by the connection.
    return QStringLiteral("select %1 from %2 where %3=?")
        .arg(columns.join(QLatin1Char(',')), connection->quoteName(connection->resolveTableName(lookup.table)),
             dialect.quoteIdentifier(lookup.keyColumn));
}

void FieldLookups::fieldChanged(int field)
{
    // A target that is itself a key does not start another look-up from inside this one.
    if (m_busy || !m_dataset->isEditing() || field < 0 || field >= m_dataset->fieldCount())
        return;
    const QString name = m_dataset->field(field).name;
    for (const Declared &lookup : std::as_const(m_declared)) {
        if (lookup.keyField.compare(name, Qt::CaseInsensitive) != 0 || lookup.fills.isEmpty())
            continue;
        QVariant key = m_dataset->value(field);
        // String keys are trimmed, and a null or blank key starts no look-up.
        if (key.typeId() == QMetaType::QString)
            key = key.toString().trimmed();
        if (key.isNull() || key.toString().isEmpty())
            continue;
        run(lookup, key);
    }
}

void FieldLookups::run(const Declared &lookup, const QVariant &key)
{
    m_busy = true;
    try {
        Connection *connection = m_dataset->connection();
        QSqlQuery q = connection->execute(statement(*m_dataset, lookup), {key});
        if (!q.next()) {
            // m_busy is cleared on every exit path, before the hint is emitted.
            m_busy = false;
            emit hint(QStringLiteral("%1 中找不到「%2」。").arg(lookup.table, key.toString()));
            return;
        }
        QVariantList values;
        for (int i = 0; i < lookup.fills.size(); ++i)
            values << q.value(i);
        // All values are copied out before the query is finished, since the writes below can raise
        // further signals.
        q.finish();
        for (int i = 0; i < lookup.fills.size(); ++i) {
            const int target = m_dataset->fieldIndex(lookup.fills[i].first);
            // A target field that does not exist is skipped, and editing is checked again before
            // each write.
            if (target < 0 || !m_dataset->isEditing())
                continue;
            try {
                m_dataset->setValue(target, values[i]);
            } catch (const DbError &) {
                // A value the field cannot take (too long, another type): typed by hand instead.
            }
        }
    } catch (const DbError &error) {
        // A failed read ends the whole look-up; targets already set keep their new values.
        m_busy = false;
        emit hint(QStringLiteral("無法讀取 %1：%2").arg(lookup.table, error.message()));
        return;
    }
    m_busy = false;
}
