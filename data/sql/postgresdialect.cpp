#include "sql/postgresdialect.h"

#include "sql/connection.h"
#include "sql/connectionstring.h"
#include "sql/parameterdeclaration.h"
#include "sql/pgdriver.h"
#include "sql/pgresult.h"
#include "sql/resultmapper.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <libpq-fe.h>
#include <sys/socket.h>

// Stored procedures.
//
// Business procedures are functions (or procedures) in schema dbo. Parameters
// come from pg_proc in declaration order with IN/OUT/INOUT; the columns of a
// RETURNS TABLE function are its result, not parameters. A function that
// returns one scalar value (not a set, not a row, not void, no OUT parameters)
// gets a leading "@RETURN_VALUE" parameter of that type, so forms treat it like
// a SQL Server return value; every other routine has none. Functions run as
// "SELECT * FROM dbo.name(?, ?)", which gives the rows of a set-returning
// function (and a one-row result for the others); procedures run as
// "CALL dbo.name(NULL)" with NULL in the places of their OUT parameters. The
// PostgreSQL driver prepares every statement that has bound values, and the
// server cannot prepare CALL: a procedure that takes input values is refused
// with a message that asks for a function instead. With several functions of
// one name, the oldest one is used. OUT and INOUT values come back as the
// columns of the one row a function or CALL returns, and a scalar function's
// value as its only column: they are read from the first row of the result.
// Parameter names are reported with one "@" in front, added when the function
// does not declare it so ("@keyword" stays as it is), because the forms take a
// parameter's short name as its name less the first character; the columns
// that carry output values are matched without it.

namespace {

const QString returnValueName = QStringLiteral("@RETURN_VALUE");

struct PgRoutine
{
    qlonglong oid = 0;
    QString schema;
    QString name;
    bool isProcedure = false;
    bool returnsSet = false;
    QString returnType; ///< pg_type.typname
};

FieldType typeFromMetaType(int id)
{
    switch (id) {
    case QMetaType::Bool: return FieldType::Boolean;
    case QMetaType::Int: case QMetaType::LongLong: return FieldType::Integer;
    case QMetaType::Double: return FieldType::Float;
    case QMetaType::QDateTime: return FieldType::DateTime;
    case QMetaType::QDate: return FieldType::Date;
    case QMetaType::QByteArray: return FieldType::Binary;
    default: return FieldType::String;
    }
}

/// PostgreSQL type OIDs (pg_type.oid), stable across server versions.
FieldType typeFromOid(int oid, FieldType fallback)
{
    switch (oid) {
    case 16: return FieldType::Boolean;
    case 20: case 21: case 23: case 26: return FieldType::Integer;
    case 700: case 701: return FieldType::Float;
    case 790: case 1700: return FieldType::Decimal;
    case 1082: return FieldType::Date;
    case 1114: case 1184: return FieldType::DateTime;
    case 17: return FieldType::Binary;
    case 18: case 19: case 25: case 1042: case 1043: case 2950: return FieldType::String;
    default: return fallback;
    }
}

PgRoutine findRoutine(Connection &connection, const QString &qualified, const QString &procedure)
{
    const int dot = int(qualified.indexOf(QLatin1Char('.')));
    const QString schema = dot >= 0 ? qualified.left(dot).trimmed() : QStringLiteral("dbo");
    QString name = dot >= 0 ? qualified.mid(dot + 1).trimmed() : qualified;
    if (name.size() > 1 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);

    // An exact spelling wins over one that differs in case only.
    QSqlQuery q = connection.execute(
        QStringLiteral("SELECT p.oid, n.nspname, p.proname, p.prokind, p.proretset, t.typname"
                       " FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
                       " JOIN pg_type t ON t.oid = p.prorettype"
                       " WHERE lower(n.nspname) = lower(?) AND lower(p.proname) = lower(?)"
                       " ORDER BY (p.proname = ?) DESC, p.oid"),
        {schema, name, name});
    if (!q.next())
        throw DbError(QStringLiteral("找不到預存程序「%1」。").arg(procedure));
    PgRoutine r;
    r.oid = q.value(0).toLongLong();
    r.schema = q.value(1).toString();
    r.name = q.value(2).toString();
    r.isProcedure = q.value(3).toString() == QLatin1String("p");
    r.returnsSet = q.value(4).toBool();
    r.returnType = q.value(5).toString();
    return r;
}

/// The arguments of a routine in declaration order: name, type name, mode
/// (i, o, b, v; t for the columns of RETURNS TABLE).
QSqlQuery routineArguments(Connection &connection, qlonglong oid)
{
    return connection.execute(
        QStringLiteral("SELECT a.name, t.typname, coalesce(a.mode, 'i'), a.pos"
                       " FROM pg_proc p CROSS JOIN LATERAL unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]),"
                       " coalesce(p.proargnames, '{}'::text[]), coalesce(p.proargmodes, '{}'::\"char\"[])::text[])"
                       " WITH ORDINALITY AS a(type, name, mode, pos)"
                       " JOIN pg_type t ON t.oid = a.type"
                       " WHERE p.oid = ? ORDER BY a.pos"),
        {oid});
}

bool isPassed(const Parameter &p)
{
    return p.direction == Parameter::Direction::Input || p.direction == Parameter::Direction::InputOutput;
}

QVariant outputValue(const QVariant &value, const Parameter &p)
{
    try {
        return coerceToFieldType(value, p.type, p.name);
    } catch (const DbError &) {
        return value; // shown as the server sent it rather than lost
    }
}

} // namespace

bool PostgresDialect::speaksProvider(const QString &provider) const
{
    return provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
}

ConnectionParams PostgresDialect::connectionParams(const ConnectionString &cs) const
{
    ConnectionParams p;
    p.backend = backend();
    p.driver = PgDriver::driverName();
    p.user = cs.value(QStringLiteral("User ID"));
    p.password = cs.value(QStringLiteral("Password"));
    p.databaseName = cs.value(QStringLiteral("Initial Catalog"));
    // "host", "host:port", "[v6-address]" or "[v6-address]:port".
    QString host = cs.value(QStringLiteral("Data Source")).trimmed();
    const int bracket = int(host.indexOf(QLatin1Char(']')));
    const int colon = int(host.lastIndexOf(QLatin1Char(':')));
    const bool hasPort = bracket >= 0 ? colon > bracket : (colon > 0 && host.count(QLatin1Char(':')) == 1);
    if (hasPort) {
        bool ok = false;
        const int port = host.mid(colon + 1).toInt(&ok);
        if (ok) {
            p.port = port;
            host.truncate(colon);
        }
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    p.host = host;
    // Keepalives find a server machine that died or a network that dropped
    // (nobody answers them); a frozen server process still has its kernel
    // answering, which is what the statement deadline is for.
    p.options = QStringLiteral("connect_timeout=10;keepalives=1;keepalives_idle=60;keepalives_interval=10;"
                               "keepalives_count=3");
    return p;
}

QString PostgresDialect::connectionString(const ConnectionParams &params) const
{
    QString source = params.host.trimmed();
    if (source.contains(QLatin1Char(':')))
        source = QLatin1Char('[') + source + QLatin1Char(']');
    if (params.port > 0)
        source += QLatin1Char(':') + QString::number(params.port);
    ConnectionString cs;
    cs.setValue(QStringLiteral("Provider"), providerName());
    cs.setValue(QStringLiteral("Data Source"), source);
    cs.setValue(QStringLiteral("Initial Catalog"), params.databaseName);
    cs.setValue(QStringLiteral("User ID"), params.user);
    cs.setValue(QStringLiteral("Password"), params.password);
    return cs.toString();
}

void PostgresDialect::setUpSession(Connection &connection) const
{
    QSqlQuery q(connection.database());
    connection.run(q, QStringLiteral("SET search_path TO dbo, public"));
}

namespace {

/// Whether the server holds a transaction open on \a connection, whoever began it.
bool serverInTransaction(const Connection &connection)
{
    const auto *pg = dynamic_cast<const PgDriver *>(connection.database().driver());
    return pg && pg->inTransaction();
}

} // namespace

// No more round trips than the statement alone: the begin goes with the
// statement, the end (endReadOnly()) with the next statement sent.
QSqlQuery PostgresDialect::executeReadOnly(Connection &connection, const QString &sql,
                                           const QVariantList &values) const
{
    const QString statement = readOnlyStatement(sql);
    connection.checkUsable(sql);
    if (connection.inTransaction() || serverInTransaction(connection))
        throw DbError::notAllowed(QStringLiteral("目錄中的查詢不能在寫入資料的交易中執行。"), sql);
    try {
        return connection.executeAfter(QStringLiteral("START TRANSACTION READ ONLY"), statement, values);
    } catch (const DbError &error) {
        endReadOnly(connection);
        // 25006: read_only_sql_transaction, the server refusing a write.
        if (error.nativeCode() == QLatin1String("25006"))
            throw refusedText(QStringLiteral("它試圖修改資料庫，伺服器已拒絕（%1）。").arg(error.serverMessage()), sql);
        throw;
    }
}

void PostgresDialect::endReadOnly(Connection &connection) const
{
    if (connection.isLost() || !connection.connected())
        return;
    try {
        connection.rollbackWithNext();
    } catch (const DbError &) {
        // Only reading was allowed: there is nothing whose end could be lost.
    }
}

// The socket is taken here, in the client's thread, while the connection is
// open; the watchdog thread only shuts it down. shutdown() (not close()) keeps
// the descriptor owned by libpq, so its number cannot be reused under it: the
// call waiting inside libpq sees the connection end and returns, and the
// driver reports a lost connection.
std::function<void()> PostgresDialect::interrupter(const QSqlDatabase &db) const
{
    const auto *pg = dynamic_cast<const PgDriver *>(db.driver());
    PGconn *conn = pg ? pg->connection() : nullptr;
    const int socket = conn ? PQsocket(conn) : -1;
    if (socket < 0)
        return {};
    return [socket] { ::shutdown(socket, SHUT_RDWR); };
}

void PostgresDialect::muteNotices(Connection &connection) const
{
    connection.execute(QStringLiteral("SET client_min_messages TO warning"));
}

QString PostgresDialect::lockForWrites(const QString &table) const
{
    return QStringLiteral("lock table %1 in share row exclusive mode").arg(table);
}

QString PostgresDialect::lockRows(const QString &table, const QStringList &columns) const
{
    return SqlDialect::lockRows(table, columns) + QStringLiteral(" for update");
}

// PostgreSQL folds unquoted names to lower case but matches quoted ones
// exactly, so the stored spelling is looked up (an exact match first).
namespace {

// The table a name means: without a schema the search path decides, dbo first, then public.
const char *const whichTable =
    " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
    " WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND lower(c.relname) = lower(?)"
    " AND (lower(n.nspname) = lower(?) OR (? = '' AND n.nspname IN ('dbo', 'public')))"
    " ORDER BY (c.relname = ?) DESC, (n.nspname = ?) DESC, (n.nspname = 'dbo') DESC LIMIT 1";

// A table's columns: name, not null, default, identity, generated, in the primary key.
const char *const columnsOf =
    "SELECT a.attname, a.attnotnull, pg_get_expr(d.adbin, d.adrelid), a.attidentity::text,"
    " a.attgenerated::text,"
    " EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary"
    "         AND a.attnum = ANY (i.indkey))"
    " FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum"
    " WHERE a.attrelid = %1 AND a.attnum > 0 AND NOT a.attisdropped"
    " ORDER BY a.attnum";

QVector<ColumnInfo> readColumns(QSqlQuery &q)
{
    QVector<ColumnInfo> cols;
    while (q.next()) {
        ColumnInfo ci;
        ci.name = q.value(0).toString();
        const QString def = q.value(2).toString();
        ci.autoValue = def.startsWith(QLatin1String("nextval(")) || !q.value(3).toString().trimmed().isEmpty();
        ci.computed = !q.value(4).toString().trimmed().isEmpty();
        ci.required = q.value(1).toBool() && q.value(2).isNull() && !ci.autoValue && !ci.computed;
        ci.primaryKey = q.value(5).toBool();
        ci.defaultText = def;
        cols.append(ci);
    }
    return cols;
}

} // namespace

QString PostgresDialect::storedTableName(Connection &connection, const QString &qualified,
                                         QVector<ColumnInfo> *columns) const
{
    const int dot = int(qualified.indexOf(QLatin1Char('.')));
    // An empty text, never a null one: bound as NULL, "? = ''" would be
    // unknown and a name without a schema never found (nor remembered).
    const QString schema = dot >= 0 ? qualified.left(dot).trimmed() : QStringLiteral("");
    const QString table = dot >= 0 ? qualified.mid(dot + 1).trimmed() : qualified;
    const QVariantList which{table, schema, schema, table, schema};
    const QString lookup = QStringLiteral("SELECT n.nspname, c.relname") + QLatin1String(whichTable);
    QSqlQuery q;
    if (columns && connection.sendsTogether()) {
        // The columns by the same lookup, in the same round trip.
        QVector<QSqlQuery> answers = connection.executeTogether(
            {{lookup, which},
             {QString::fromLatin1(columnsOf).arg(QStringLiteral("(SELECT c.oid") + QLatin1String(whichTable)
                                                 + QLatin1Char(')')),
              which}});
        q = std::move(answers[0]);
        if (!q.isActive())
            throw connection.errorFor(q);
        if (answers[1].isActive())
            *columns = readColumns(answers[1]);
    } else {
        q = connection.execute(lookup, which);
    }
    if (!q.next())
        return QString();
    return dot >= 0 ? q.value(0).toString() + QLatin1Char('.') + q.value(1).toString() : q.value(1).toString();
}

FieldType PostgresDialect::fieldType(const QString &typeName, int *size) const
{
    // Type names that hold "int" without being integers.
    const QString t = typeName.trimmed().toLower();
    if (t == QLatin1String("interval") || t == QLatin1String("point") || t == QLatin1String("tinterval")) {
        if (size)
            *size = 0;
        return FieldType::String;
    }
    return SqlDialect::fieldType(typeName, size);
}

bool PostgresDialect::readRows(Connection &connection, QSqlQuery &query, RowStore &store) const
{
    // The result is ours (PgDriver made it); QSqlQuery only hands it out as const.
    auto *result = dynamic_cast<PgResult *>(const_cast<QSqlResult *>(query.result()));
    if (!result)
        return false;
    bool read = false;
    try {
        read = result->readRows(connection, store);
    } catch (...) {
        query.finish();
        throw;
    }
    if (read)
        query.finish();
    return read;
}

QVector<Field> PostgresDialect::describe(const QSqlQuery &query) const
{
    return describeFromDriver(
        query, [](const QSqlField &f) { return typeFromOid(f.typeID(), typeFromMetaType(f.metaType().id())); },
        false);
}

// The server keeps microseconds, the dataset milliseconds: Qt rounds the
// server's text to the nearest millisecond (from its first four fraction
// digits). So a value read as m stands for anything in [m - 0.5 ms, m + 0.6 ms),
// and a row written with microseconds by a default, a trigger or another tool
// is still found. Both bounds are bound in the column's own type (the server
// infers it from the comparison).
QString PostgresDialect::equalsOriginal(const Field &field, const QString &column, const QVariant &original,
                                        QVariantList &binds) const
{
    if (field.type != FieldType::DateTime)
        return SqlDialect::equalsOriginal(field, column, original, binds);
    const QDateTime dt = original.toDateTime();
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    binds << dt.addMSecs(-1).toString(format) + QLatin1Char('5') << dt.toString(format) + QLatin1Char('6');
    return column + QStringLiteral(" >= ? AND ") + column + QStringLiteral(" < ?");
}

void PostgresDialect::appendReadBack(QString &sql, QVariantList &, const InsertReadBack &row) const
{
    if (!row.columns.isEmpty())
        sql += QStringLiteral(" RETURNING ") + row.columns.join(QStringLiteral(", "));
}

QList<Parameter> PostgresDialect::procedureParameters(Connection &connection, const QString &procedure) const
{
    const PgRoutine routine = findRoutine(connection, withoutGroupNumber(procedure), procedure);
    QList<Parameter> list;
    bool hasOutput = false;
    QSqlQuery q = routineArguments(connection, routine.oid);
    while (q.next()) {
        const QString mode = q.value(2).toString();
        if (mode == QLatin1String("t"))
            continue;
        Parameter p;
        p.name = q.value(0).toString();
        if (p.name.isEmpty())
            p.name = QStringLiteral("$%1").arg(q.value(3).toInt());
        p.name = ParameterDeclaration::reportedName(p.name);
        p.type = fieldType(q.value(1).toString());
        if (mode == QLatin1String("o"))
            p.direction = Parameter::Direction::Output;
        else if (mode == QLatin1String("b"))
            p.direction = Parameter::Direction::InputOutput;
        else
            p.direction = Parameter::Direction::Input;
        hasOutput = hasOutput || p.direction != Parameter::Direction::Input;
        list << p;
    }
    const bool scalar = !routine.isProcedure && !routine.returnsSet && !hasOutput
        && routine.returnType != QLatin1String("void") && routine.returnType != QLatin1String("record")
        && routine.returnType != QLatin1String("trigger");
    if (scalar) {
        Parameter ret;
        ret.name = returnValueName;
        ret.type = fieldType(routine.returnType);
        ret.direction = Parameter::Direction::ReturnValue;
        list.prepend(ret);
    }
    return list;
}

QString PostgresDialect::callStatement(Connection &connection, const QString &procedure,
                                       const QList<Parameter> &parameters) const
{
    const PgRoutine routine = findRoutine(connection, withoutGroupNumber(procedure), procedure);
    if (routine.isProcedure && std::any_of(parameters.cbegin(), parameters.cend(), isPassed))
        throw DbError(QStringLiteral("PostgreSQL 的程序（PROCEDURE）「%1」需要輸入參數，無法以繫結的值執行；"
                                     "請改寫為函數（FUNCTION）。").arg(procedure));
    QStringList args;
    for (const Parameter &p : parameters) {
        if (isPassed(p))
            args << QStringLiteral("?");
        else if (routine.isProcedure && p.direction == Parameter::Direction::Output)
            args << QStringLiteral("NULL");
    }
    const QString target = quoteIdentifier(routine.schema) + QLatin1Char('.') + quoteIdentifier(routine.name)
        + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
    return (routine.isProcedure ? QStringLiteral("CALL ") : QStringLiteral("SELECT * FROM ")) + target;
}

ProcedureCall PostgresDialect::procedureCall(Connection &connection, const QString &procedure,
                                             const QList<Parameter> &parameters) const
{
    ProcedureCall call;
    call.sql = callStatement(connection, procedure, parameters);
    for (int i = 0; i < parameters.size(); ++i) {
        if (!isPassed(parameters[i]))
            continue;
        call.values << boundParameter(parameters[i]);
        call.directions << QSql::In;
        call.parameterOf << i;
    }
    return call;
}

void PostgresDialect::readOutputs(const ProcedureCall &, const QSqlQuery &query,
                                  QList<Parameter> &parameters) const
{
    const QSqlRecord record = query.record();
    const bool onRow = query.isValid();
    for (Parameter &p : parameters) {
        int column = -1;
        if (p.direction == Parameter::Direction::ReturnValue) {
            column = record.count() > 0 ? 0 : -1;
        } else if (p.direction == Parameter::Direction::Output || p.direction == Parameter::Direction::InputOutput) {
            const QString bare = ParameterDeclaration::bareName(p.name);
            for (int c = 0; c < record.count() && column < 0; ++c) {
                if (ParameterDeclaration::bareName(record.fieldName(c)).compare(bare, Qt::CaseInsensitive) == 0)
                    column = c;
            }
        } else {
            continue;
        }
        p.value = onRow && column >= 0 ? outputValue(query.value(column), p) : QVariant();
    }
}

QVector<ColumnInfo> PostgresDialect::tableColumns(Connection &c, const QString &table) const
{
    QSqlQuery q = c.execute(QString::fromLatin1(columnsOf).arg(QStringLiteral("to_regclass(?)")),
                            {c.quoteName(c.resolveTableName(table))});
    return readColumns(q);
}

bool PostgresDialect::tableExists(Connection &connection, const QString &name) const
{
    // to_regclass follows the search path and folds the name like the client's statements do.
    QSqlQuery q = connection.execute(QStringLiteral("SELECT to_regclass(?::text) IS NOT NULL"), {name});
    return q.next() && q.value(0).toBool();
}

QStringList PostgresDialect::columnNames(Connection &connection, const QString &name) const
{
    const SqlStatement read = columnNamesRead(name);
    return firstColumn(connection.execute(read.sql, read.values));
}

SqlStatement PostgresDialect::columnNamesRead(const QString &name) const
{
    return {QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(?::text)"
                           " AND attnum > 0 AND NOT attisdropped ORDER BY attnum"),
            {name}};
}

bool PostgresDialect::procedureExists(Connection &connection, const QString &name) const
{
    QSqlQuery q = connection.execute(
        QStringLiteral("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
                       " WHERE n.nspname = 'dbo' AND p.proname = lower(?)"),
        {name});
    return q.next() && q.value(0).toInt() > 0;
}

QString PostgresDialect::dropProcedureStatement(const QString &name) const
{
    return QStringLiteral("DROP FUNCTION IF EXISTS dbo.") + name;
}

QString PostgresDialect::widenTextColumnStatement(Connection &, const QString &table, const QString &column,
                                                  int length) const
{
    // varchar keeps NULLs and the column's other settings; a char(n) column
    // becomes varchar, which only drops the padding blanks nobody compares.
    return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE varchar(%3)")
        .arg(quoteIdentifier(table), quoteIdentifier(column))
        .arg(length);
}

QString PostgresDialect::notApprovedCondition(const QString &column, FieldType type) const
{
    if (type != FieldType::Boolean)
        return SqlDialect::notApprovedCondition(column, type);
    return QLatin1Char('(') + column + QStringLiteral(" <> true OR ") + column + QStringLiteral(" IS NULL)");
}

QString PostgresDialect::approvedCondition(const QString &column, FieldType type) const
{
    if (type != FieldType::Boolean)
        return SqlDialect::approvedCondition(column, type);
    return column + QStringLiteral(" = true");
}

QString PostgresDialect::containsTextTerm(const QString &column, const QString &text, QVariantList &binds) const
{
    QString term = SqlDialect::containsTextTerm(column, text, binds);
    term.replace(QStringLiteral(" LIKE "), QStringLiteral(" ILIKE "));
    return term;
}
