#include "sql/sqlitedialect.h"

#include "sql/connection.h"
#include "sql/connectionstring.h"
#include "sql/parameterdeclaration.h"
#include "sql/resultmapper.h"
#include "sql/sqliterows.h"
#include "sql/sqlscanner.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace {

sqlite3_stmt *sqliteStatement(const QSqlQuery &query)
{
    if (!query.result())
        return nullptr;
    const QVariant handle = query.result()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

FieldType typeFromMetaType(int id)
{
    switch (id) {
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QByteArray:
        return FieldType::Binary;
    default:
        return FieldType::String;
    }
}

/// One row of sys_procedure.
struct StandIn
{
    QString name;
    QList<Parameter> parameters;
    QString select;
};

StandIn findStandIn(Connection &connection, const SqliteDialect &dialect, const QString &procedure)
{
    QString name = dialect.qualify(procedure);
    const int semicolon = int(name.indexOf(QLatin1Char(';')));
    if (semicolon >= 0)
        name = name.left(semicolon).trimmed();
    if (!dialect.tableExists(connection, dialect.procedureTable()))
        throw DbError(QStringLiteral("找不到預存程序「%1」：SQLite 沒有預存程序，這個資料庫也沒有存放替代查詢的"
                                     "資料表 sys_procedure（tavren-admin init 會建立它，做法見 README）。").arg(procedure));
    // An exact spelling wins over one that differs in case only.
    QSqlQuery q = connection.execute(
        QStringLiteral("SELECT proc_name, param_list, select_text FROM sys_procedure"
                       " WHERE lower(proc_name) = lower(?) ORDER BY (proc_name = ?) DESC"),
        {name, name});
    if (!q.next())
        throw DbError(QStringLiteral("找不到預存程序「%1」。").arg(procedure));
    StandIn s;
    s.name = q.value(0).toString();
    s.select = q.value(2).toString();
    try {
        s.parameters = ParameterDeclaration::parse(q.value(1).toString());
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("預存程序「%1」在 sys_procedure 中的%2").arg(procedure, e.message()));
    }
    if (s.select.trimmed().isEmpty())
        throw DbError(QStringLiteral("預存程序「%1」在 sys_procedure 中沒有 SELECT 內容（select_text）。").arg(procedure));
    return s;
}

/// The parameter of \a list that \a name (from the SELECT, without ":") stands for, -1 when none.
int parameterIndex(const QList<Parameter> &list, const QString &name)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].direction != Parameter::Direction::ReturnValue
            && ParameterDeclaration::bareName(list[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

[[noreturn]] void otherLibrary(const QString &detail)
{
    throw DbError(QStringLiteral("Qt 的 SQLite 驅動程式使用的 SQLite 程式庫與本程式的不是同一個，"
                                 "無法正確判斷欄位型態（是非值、金額、日期會被當成文字）。"
                                 "請安裝使用系統 SQLite 程式庫的 Qt SQLite 驅動程式。"),
                  detail, QString(), DbError::Kind::Connection);
}

/// Whether the library Qt's driver runs on is the one linked here. The driver
/// plugin's own symbol table is asked where sqlite3_libversion lives: with the
/// system library it is ours; a plugin carrying its own copy answers with
/// another address or none.
bool driverUsesOurLibrary(const QSqlDriver *driver, QString *where)
{
#ifdef Q_OS_UNIX
    Dl_info info{};
    // The driver object's first word points into its class's table, inside the plugin.
    const void *vtable = *reinterpret_cast<void *const *>(driver);
    if (!dladdr(vtable, &info) || !info.dli_fname)
        return true; // the driver is built into Qt Sql itself: the version check decides
    void *plugin = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!plugin)
        return true;
    const void *theirs = dlsym(plugin, "sqlite3_libversion");
    dlclose(plugin);
    *where = QString::fromLocal8Bit(info.dli_fname);
    return theirs == reinterpret_cast<const void *>(&sqlite3_libversion);
#else
    Q_UNUSED(driver);
    Q_UNUSED(where);
    return true;
#endif
}

} // namespace

bool SqliteDialect::speaksProvider(const QString &provider) const
{
    return provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0;
}

ConnectionParams SqliteDialect::connectionParams(const ConnectionString &cs) const
{
    ConnectionParams p;
    p.backend = backend();
    p.driver = QStringLiteral("QSQLITE");
    p.databaseName = cs.value(QStringLiteral("Data Source"));
    p.options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
    return p;
}

QString SqliteDialect::connectionString(const ConnectionParams &params) const
{
    ConnectionString cs;
    cs.setValue(QStringLiteral("Provider"), providerName());
    cs.setValue(QStringLiteral("Data Source"), params.databaseName);
    return cs.toString();
}

void SqliteDialect::checkParams(const ConnectionParams &params) const
{
    if (params.databaseName.trimmed().isEmpty())
        throw DbError::connectionFault(QStringLiteral("沒有指定資料庫檔案。"));
}

// describe() hands Qt's sqlite3_stmt* to the SQLite library this program links.
// That is only sound when both are one library: a statement of another copy
// (official Windows builds of Qt carry their own) would be read with the wrong
// code and layout. So the connection is refused unless the versions agree and
// the driver's plugin resolves SQLite to the very library linked here.
void SqliteDialect::setUpSession(Connection &connection) const
{
    const QSqlDatabase db = connection.database();
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        otherLibrary(QStringLiteral("driver handle: %1").arg(QString::fromLatin1(handle.typeName())));
    QSqlQuery version(db);
    const QString ours = QString::fromLatin1(sqlite3_libversion());
    if (!connection.run(version, QStringLiteral("select sqlite_version()")) || !version.next())
        otherLibrary(version.lastError().text());
    const QString theirs = version.value(0).toString();
    if (theirs != ours)
        otherLibrary(QStringLiteral("driver: SQLite %1, program: SQLite %2").arg(theirs, ours));
    QString plugin;
    if (!driverUsesOurLibrary(db.driver(), &plugin))
        otherLibrary(QStringLiteral("%1 does not use the SQLite library of this program").arg(plugin));
    QSqlQuery q(db);
    connection.run(q, QStringLiteral("PRAGMA foreign_keys = ON"));
}

QString SqliteDialect::qualify(const QString &name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive))
        return trimmed.mid(4);
    return trimmed;
}

QVector<Field> SqliteDialect::describe(const QSqlQuery &query) const
{
    const QSqlRecord record = query.record();
    sqlite3_stmt *stmt = sqliteStatement(query);
    const bool onRow = query.isValid();
    QVector<Field> fields;
    fields.reserve(record.count());
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField f = record.field(i);
        Field field;
        // Qt's driver drops '"' from column names ("q\"t" becomes "qt"); SQLite's own name is whole.
        const void *name = stmt ? sqlite3_column_name16(stmt, i) : nullptr;
        field.name = name ? QString::fromUtf16(static_cast<const char16_t *>(name)) : f.name();
        const char *decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
        if (decl && *decl) {
            int size = 0;
            const QString declared = QString::fromUtf8(decl);
            field.type = fieldType(declared, &size);
            field.size = size;
            if (field.type == FieldType::Decimal)
                field.scale = scaleFromDeclaration(declared);
        } else if (stmt && onRow) {
            // An expression: type it by the first row's value.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: field.type = FieldType::Integer; break;
            case SQLITE_FLOAT: field.type = FieldType::Float; break;
            case SQLITE_BLOB: field.type = FieldType::Binary; break;
            default: field.type = FieldType::String;
            }
        } else {
            field.type = typeFromMetaType(f.metaType().id());
        }
        field.alignment = ResultMapper::defaultAlignment(field.type);
        field.readOnly = f.isReadOnly();
        field.autoValue = f.isAutoValue();
        fields.append(field);
    }
    return fields;
}

bool SqliteDialect::readRows(Connection &connection, QSqlQuery &query, RowStore &store) const
{
    sqlite3_stmt *stmt = sqliteStatement(query);
    return stmt && SqliteRows::read(connection, query, stmt, store);
}

// Date-times are text on SQLite, written by anyone: "2024-05-01 10:00:00",
// "2024-05-01T10:00:00.000" and the like name one moment. julianday() reads
// them all and keeps milliseconds, the dataset's precision.
QString SqliteDialect::equalsOriginal(const Field &field, const QString &column, const QVariant &original,
                                      QVariantList &binds) const
{
    if (field.type != FieldType::DateTime)
        return SqlDialect::equalsOriginal(field, column, original, binds);
    binds << bindable(field.type, original);
    return QStringLiteral("julianday(") + column + QStringLiteral(") = julianday(?)");
}

// The new rowid, then a SELECT of the row by it to learn the key and the defaults.
void SqliteDialect::appendReadBack(QString &sql, QVariantList &, const InsertReadBack &row) const
{
    if (!row.columns.isEmpty())
        sql += QStringLiteral(" RETURNING ") + row.columns.join(QStringLiteral(", "));
}

QVariantList SqliteDialect::readInserted(Connection &connection, QSqlQuery &query, const InsertReadBack &row) const
{
    if (query.isSelect()) {
        QVariantList values;
        if (query.next()) {
            for (int k = 0; k < row.columns.size(); ++k)
                values << query.value(k);
        }
        // The statement ends here, so that it holds nothing open until the
        // transaction's end and can run again.
        query.finish();
        return values;
    }
    const QVariant rowid = query.lastInsertId();
    if (!rowid.isValid() || row.columns.isEmpty())
        return {};
    QVariantList values;
    try {
        QSqlQuery back = connection.execute(QStringLiteral("SELECT ") + row.columns.join(QStringLiteral(", "))
                                                + QStringLiteral(" FROM ") + row.table
                                                + QStringLiteral(" WHERE rowid = ?"),
                                            {rowid});
        if (back.next()) {
            for (int k = 0; k < row.columns.size(); ++k)
                values << back.value(k);
        }
    } catch (const DbError &) {
        // A WITHOUT ROWID table: keep what was sent.
    }
    return values;
}

QList<Parameter> SqliteDialect::procedureParameters(Connection &connection, const QString &procedure) const
{
    return findStandIn(connection, *this, procedure).parameters;
}

// Every ":name" of the SELECT must be declared: an undeclared one would
// silently run with NULL.
QString SqliteDialect::callStatement(Connection &connection, const QString &procedure,
                                     const QList<Parameter> &) const
{
    const StandIn standIn = findStandIn(connection, *this, procedure);
    QStringList names;
    const QString text = SqlScanner::toPositional(standIn.select, &names, true);
    for (const QString &name : std::as_const(names)) {
        if (parameterIndex(standIn.parameters, name) < 0)
            throw DbError(QStringLiteral("預存程序「%1」的 SELECT 用到參數「:%2」，但 param_list 沒有宣告它。")
                              .arg(procedure, name));
    }
    return text;
}

// The values come from the caller's list (a refresh gave it); a parameter the
// caller does not have is bound as NULL of its declared type.
ProcedureCall SqliteDialect::procedureCall(Connection &connection, const QString &procedure,
                                           const QList<Parameter> &parameters) const
{
    const StandIn standIn = findStandIn(connection, *this, procedure);
    ProcedureCall call;
    call.sql = callStatement(connection, procedure, parameters);
    call.readOnly = true;
    QStringList names;
    SqlScanner::toPositional(standIn.select, &names, true);
    for (const QString &name : std::as_const(names)) {
        const int given = parameterIndex(parameters, name);
        const Parameter &p = given >= 0 ? parameters[given] : standIn.parameters[parameterIndex(standIn.parameters, name)];
        QVariant value = given >= 0 ? boundParameter(p) : bindable(p.type, QVariant());
        // SQLite keeps decimals as numbers, and in an expression it orders any
        // number before any text: money is compared as a number.
        if (p.type == FieldType::Decimal && !value.isNull())
            value = value.toDouble();
        call.values << value;
        call.directions << QSql::In;
        call.parameterOf << given;
    }
    return call;
}

namespace {

/// Denies what a catalog read must not do and sqlite3_stmt_readonly() lets
/// through; \a denied is set when it denied something.
int denyOutsideReading(void *denied, int action, const char *, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_PRAGMA:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        *static_cast<bool *>(denied) = true;
        return SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

sqlite3 *sqliteHandle(const Connection &connection)
{
    const QSqlDatabase db = connection.database();
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

} // namespace

// The authorizer is consulted while a statement is compiled, by prepare()
// and by a step that compiles it again after a schema change; it stays on
// until the first step has run and is taken off before anything else runs.
QSqlQuery SqliteDialect::executeReadOnly(Connection &connection, const QString &sql, const QVariantList &values) const
{
    const QString statement = readOnlyStatement(sql);
    connection.checkUsable(sql);
    sqlite3 *handle = sqliteHandle(connection);
    if (!handle)
        throw refusedText(QStringLiteral("無法取得 SQLite 連接，不能確認它只讀取資料。"), sql);
    bool denied = false;
    sqlite3_set_authorizer(handle, denyOutsideReading, &denied);
    struct Off
    {
        sqlite3 *handle;
        ~Off() { sqlite3_set_authorizer(handle, nullptr, nullptr); }
    } off{handle};
    QSqlQuery q = connection.newQuery();
    Connection::StatementScope scope(connection);
    if (!q.prepare(statement)) {
        if (denied)
            throw refusedText(QStringLiteral("含有 ATTACH、DETACH、PRAGMA 或交易陳述式。"), sql);
        throw connection.errorFor(q);
    }
    sqlite3_stmt *stmt = sqliteStatement(q);
    if (!stmt || !sqlite3_stmt_readonly(stmt))
        throw refusedText(QStringLiteral("它會修改資料庫。"), sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!connection.run(q)) {
        if (denied)
            throw refusedText(QStringLiteral("含有 ATTACH、DETACH、PRAGMA 或交易陳述式。"), sql);
        throw connection.errorFor(q);
    }
    return q;
}

void SqliteDialect::readOutputs(const ProcedureCall &, const QSqlQuery &, QList<Parameter> &parameters) const
{
    for (Parameter &p : parameters) {
        if (p.direction == Parameter::Direction::ReturnValue)
            p.value = 0;
    }
}

bool SqliteDialect::procedureExists(Connection &connection, const QString &name) const
{
    if (!tableExists(connection, procedureTable()))
        return false;
    QSqlQuery q = connection.execute(
        QStringLiteral("SELECT count(*) FROM sys_procedure WHERE lower(proc_name) = lower(?)"), {qualify(name)});
    return q.next() && q.value(0).toInt() > 0;
}

QStringList SqliteDialect::procedureTableColumns() const
{
    return {QStringLiteral("proc_name"), QStringLiteral("param_list"), QStringLiteral("select_text")};
}

QVector<ColumnInfo> SqliteDialect::tableColumns(Connection &c, const QString &table) const
{
    QVector<ColumnInfo> cols;
    QSqlQuery q = c.execute(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"),
                            {qualify(table)});
    int keyCount = 0;
    int integerKey = -1;
    while (q.next()) {
        ColumnInfo ci;
        ci.name = q.value(0).toString();
        ci.primaryKey = q.value(4).toInt() > 0;
        ci.required = q.value(2).toInt() != 0 && q.value(3).isNull();
        ci.defaultText = q.value(3).toString();
        if (ci.primaryKey) {
            ++keyCount;
            if (q.value(1).toString().trimmed().compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0)
                integerKey = int(cols.size());
        }
        cols.append(ci);
    }
    // A single INTEGER PRIMARY KEY is the rowid: SQLite fills it.
    if (keyCount == 1 && integerKey >= 0) {
        cols[integerKey].autoValue = true;
        cols[integerKey].required = false;
    }
    return cols;
}

bool SqliteDialect::tableExists(Connection &connection, const QString &name) const
{
    QSqlQuery q = connection.execute(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') AND lower(name) = lower(?)"),
        {name});
    return q.next() && q.value(0).toInt() > 0;
}

QStringList SqliteDialect::columnNames(Connection &connection, const QString &name) const
{
    return firstColumn(connection.execute(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {name}));
}

QString SqliteDialect::derivedColumnsRefusal(const QStringList &names) const
{
    for (const QString &name : names) {
        const int colon = name.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0 || colon == name.size() - 1)
            continue;
        bool number = false;
        name.mid(colon + 1).toInt(&number);
        if (number && names.contains(name.left(colon), Qt::CaseInsensitive))
            return QStringLiteral("結果中有兩個欄位都叫「%1」。").arg(name.left(colon));
    }
    return QString();
}
