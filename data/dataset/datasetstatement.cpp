/*
 * Holds what a dataset opens and runs it. setSql() rebuilds the parameter list from the names the
 * scanner finds in the text and keeps the values of names that stay. find() matches parameters by
 * bare name without regard to case, and value(), setValue(), copyValues() and hasAnyOf() all go
 * through it. run() builds and executes the statement for its kind: a table's SELECT with its
 * condition and order, SQL text turned into positional placeholders and bound in name order, or a
 * procedure call the dialect builds. A read-only run is ended by a guard on return or throw,
 * unless the caller takes over ending it through readOnlyOpen.
 */
#include "dataset/datasetstatement.h"

#include "sql/connection.h"
#include "sql/procedurecall.h"
#include "sql/sqlscanner.h"
#include "sql/tableinfo.h"

#include <algorithm>

// Trims, then strips one leading ':' or '@', so ' :Id' and '@Id' both give 'Id'; only the first
// sign is removed.
QString DatasetStatement::bareName(const QString &name)
{
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char(':')) || n.startsWith(QLatin1Char('@')))
        n.remove(0, 1);
    return n;
}

void DatasetStatement::setSql(const QString &text)
{
    kind = Dataset::Kind::Query;
    sql = text;
    const QStringList names = SqlScanner::parameterNames(text);
    QList<Parameter> params;
    for (const QString &name : names) {
        Parameter p;
        p.name = name;
        // find() still searches the old list here, because parameters is replaced only after the
        // loop; names not seen before start null.
        if (const Parameter *old = find(name))
            p.value = old->value;
        params << p;
    }
    parameters = params;
}

// Linear search over bare names compared case-insensitively, so ':a' and '@A' are one parameter
// and the first match wins. The pointer points into the list, and anything that changes the list,
// such as setSql() or setValue() adding a parameter, can invalidate it.
Parameter *DatasetStatement::find(const QString &name)
{
    const QString bare = bareName(name);
    for (Parameter &p : parameters) {
        if (bareName(p.name).compare(bare, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

const Parameter *DatasetStatement::find(const QString &name) const
{
    // The const overload reuses the mutable search, which only reads.
    return const_cast<DatasetStatement *>(this)->find(name);
}

QVariant DatasetStatement::value(const QString &name) const
{
    if (const Parameter *p = find(name))
        return p->value;
    throw DbError::refused(QStringLiteral("找不到參數「%1」。").arg(name));
}

void DatasetStatement::setValue(const QString &name, const QVariant &value)
{
    if (Parameter *p = find(name)) {
        p->value = value;
        return;
    }
    // With no match the name is added as given, prefix included; later lookups still find it by
    // its bare name.
    Parameter p;
    p.name = name;
    p.value = value;
    parameters << p;
}

void DatasetStatement::copyValues(const QStringList &names, const QVariantList &values)
{
    // Names without a parameter are skipped, and values.value(i) gives a null QVariant when values
    // is shorter than names.
    for (int i = 0; i < names.size(); ++i) {
        if (Parameter *p = find(names[i]))
            p->value = values.value(i);
    }
}

bool DatasetStatement::hasAnyOf(const QStringList &names) const
{
    return std::any_of(names.cbegin(), names.cend(), [this](const QString &n) { return find(n) != nullptr; });
}

// A stored procedure never names a base table; a query names one only when
// TableInfo::singleTableOf() finds one in its text.
QString DatasetStatement::baseTable() const
{
    if (kind == Dataset::Kind::Table)
        return tableName;
    if (kind == Dataset::Kind::Query)
        return TableInfo::singleTableOf(sql);
    return QString();
}

QSqlQuery DatasetStatement::run(Connection &connection, bool *hasRow, bool *readOnlyOpen)
{
    bool readOnlyRun = false;
    // Guard that ends a read-only run when run() leaves, by return or by exception, unless kept
    // says the caller ends it.
    struct EndUnlessKept
    {
        Connection &connection;
        bool &open;
        bool kept = false;
        ~EndUnlessKept()
        {
            if (open && !kept)
                connection.dialect().endReadOnly(connection);
        }
    } end{connection, readOnlyRun};
    if (readOnlyOpen)
        *readOnlyOpen = false;
    connection.checkUsable(QString());
    // The first row is read under the same deadline as the statement itself.
    Connection::StatementScope scope(connection);
    QSqlQuery query;
    switch (kind) {
    case Dataset::Kind::Table:
        if (tableName.trimmed().isEmpty())
            throw DbError::notAllowed(QStringLiteral("沒有指定資料表。"));
        // Condition values are bound before order values, matching their places in the text, where
        // WHERE comes before the ORDER BY or page clause.
        query = connection.executeRows(QStringLiteral("SELECT * FROM ")
                                       + connection.quoteName(connection.resolveTableName(tableName))
                                       + (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition)
                                       + (order.isEmpty() ? QString() : QLatin1Char(' ') + order),
                                   conditionValues + orderValues);
        break;
    case Dataset::Kind::Query: {
        if (sql.trimmed().isEmpty())
            throw DbError::notAllowed(QStringLiteral("沒有指定查詢內容。"));
        QStringList names;
        // Named parameters become '?' and their names are collected in order, and each one is
        // bound through value(), which throws for a name without a parameter. A positional text is
        // bound with positionalValues as they stand.
        const QString text = positional ? sql : SqlScanner::toPositional(sql, &names, !connection.dialect().hasOwners());
        QVariantList binds = positional ? positionalValues : QVariantList();
        for (const QString &name : std::as_const(names))
            binds << value(name);
        if (readOnly) {
            query = connection.dialect().executeReadOnly(connection, text, binds);
            readOnlyRun = true;
        } else {
            query = connection.executeRows(text, binds);
        }
        break;
    }
    case Dataset::Kind::StoredProc: {
        if (procedureName.trimmed().isEmpty())
            throw DbError::notAllowed(QStringLiteral("沒有指定預存程序。"));
        const ProcedureCall call = connection.dialect().procedureCall(connection, procedureName, parameters);
        // Any parameter that is not input-only means the call is bound with directions through
        // runCall(); otherwise a plain execute is enough.
        const bool outputs = std::any_of(call.directions.cbegin(), call.directions.cend(),
                                         [](QSql::ParamType d) { return d != QSql::In; });
        if (call.readOnly) {
            try {
                query = connection.dialect().executeReadOnly(connection, call.sql, call.values);
            } catch (const DbError &error) {
                if (error.kind() == DbError::Kind::Connection)
                    throw;
                // Errors other than connection errors are thrown again with a message naming the
                // procedure and the dialect's procedure table, keeping the server message, SQL,
                // kind and native code.
                throw DbError(QStringLiteral("預存程序「%1」在 %2 中的查詢無法執行：")
                                      .arg(procedureName, connection.dialect().procedureTable())
                                  + error.message(),
                              error.serverMessage(), error.sql(), error.kind(), error.nativeCode());
            }
            readOnlyRun = true;
        } else {
            query = outputs ? runCall(connection, call.sql, call.values, call.directions)
                            : connection.execute(call.sql, call.values);
        }
        *hasRow = query.isSelect() && query.next();
        // Outputs are read after the first row is fetched, so the query already stands on that row
        // when the dialect reads them into the parameters.
        connection.dialect().readOutputs(call, query, parameters);
        break;
    }
    }
    // Procedures set hasRow in their own branch, so the first row is not fetched a second time
    // here.
    if (kind != Dataset::Kind::StoredProc)
        *hasRow = query.isSelect() && query.next();
    // The read stays open only when the caller passed readOnlyOpen; kept then stops the guard from
    // ending it on return.
    if (readOnlyOpen) {
        *readOnlyOpen = readOnlyRun;
        end.kept = true;
    }
    return query;
}

QSqlQuery DatasetStatement::runCall(Connection &connection, const QString &text, const QVariantList &values,
                                    const QList<QSql::ParamType> &directions)
{
    // Each value is bound by position with its direction, and a value past the end of directions
    // is bound as input. A failed prepare or run is thrown as the connection's error for the
    // query.
    QSqlQuery query = connection.newQuery();
    if (!query.prepare(text))
        throw connection.errorFor(query);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i), directions.value(i, QSql::In));
    if (!connection.run(query))
        throw connection.errorFor(query);
    return query;
}
