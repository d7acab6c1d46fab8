/*
 * Base behaviour that the three product dialects share or override, and the three instances
 * themselves. of(), forProvider() and unconnected() hand out references to the same static
 * objects, so a dialect must not carry per-connection state. Catalog text goes through
 * readOnlyRefusal(), then readOnlyStatement() and executeReadOnly(), after which the caller reads
 * the rows and calls endReadOnly(). Declared type names are mapped by the free functions
 * fieldTypeFromDeclaration() and scaleFromDeclaration(), and values are bound through bindable().
 * Where a product has no stored procedures, the procedure methods throw through
 * procedureNotFound().
 */
#include "sql/sqldialect.h"

#include "sql/connection.h"
#include "sql/connectionstring.h"
#include "sql/derivedtable.h"
#include "sql/postgresdialect.h"
#include "sql/resultmapper.h"
#include "sql/sqlitedialect.h"
#include "sql/sqlscanner.h"
#include "sql/sqlserverdialect.h"

#include <QDateTime>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Built once for the life of the program; every lookup below returns one of these three.
const SqliteDialect sqliteDialect;
const PostgresDialect postgresDialect;
const SqlServerDialect sqlServerDialect;

} // namespace

const SqlDialect &SqlDialect::of(Backend backend)
{
    switch (backend) {
    case Backend::SQLite:
        return sqliteDialect;
    case Backend::PostgreSQL:
        return postgresDialect;
    case Backend::SqlServer:
        return sqlServerDialect;
    }
    // Reached only when backend holds a value outside the three enumerators; it falls back to
    // SQLite.
    return sqliteDialect;
}

const SqlDialect *SqlDialect::forProvider(const QString &provider)
{
    // Tried in this order, and the first dialect whose speaksProvider() accepts the name wins.
    for (const SqlDialect *d : {static_cast<const SqlDialect *>(&sqliteDialect),
                                static_cast<const SqlDialect *>(&postgresDialect),
                                static_cast<const SqlDialect *>(&sqlServerDialect)}) {
        if (d->speaksProvider(provider.trimmed()))
            return d;
    }
    return nullptr;
}

QString SqlDialect::connectionString(const ConnectionParams &params) const
{
    ConnectionString cs;
    cs.setValue(QStringLiteral("Provider"), providerName());
    QString source = params.host;
    // The port follows the host after a comma, so host "db1" with port 1433 gives "db1,1433". The
    // default port of -1, or 0, leaves the host alone.
    if (params.port > 0)
        source += QLatin1Char(',') + QString::number(params.port);
    cs.setValue(QStringLiteral("Data Source"), source);
    cs.setValue(QStringLiteral("Initial Catalog"), params.databaseName);
    cs.setValue(QStringLiteral("User ID"), params.user);
    cs.setValue(QStringLiteral("Password"), params.password);
    return cs.toString();
}

const SqlDialect &SqlDialect::unconnected()
{
    return sqliteDialect;
}

void SqlDialect::checkParams(const ConnectionParams &) const {}

void SqlDialect::setUpSession(Connection &) const {}

std::function<void()> SqlDialect::interrupter(const QSqlDatabase &) const
{
    return {};
}

void SqlDialect::muteNotices(Connection &) const {}

QString SqlDialect::lockForWrites(const QString &) const
{
    return QString();
}

QString SqlDialect::lockRows(const QString &table, const QStringList &columns) const
{
    QStringList terms;
    for (const QString &column : columns)
        terms << column + QStringLiteral("=?");
    // Columns a and b on table t give "select 1 from t where a=? and b=?". The base form is a
    // plain read with no lock clause.
    return QStringLiteral("select 1 from %1 where %2").arg(table, terms.join(QStringLiteral(" and ")));
}

QString SqlDialect::readOnlyRefusal(const QString &sql) const
{
    // An empty list gets the empty-query refusal, and more than one statement gets a refusal that
    // states the count.
    const QStringList statements = SqlScanner::statements(sql);
    if (statements.isEmpty())
        return QStringLiteral("查詢是空的。");
    if (statements.size() > 1)
        return QStringLiteral("含有 %1 個 SQL 陳述式，只能有一個。").arg(statements.size());
    // The first word of the code, past comments and opening parentheses.
    const QString code = SqlScanner::withoutTextAndComments(statements.first());
    int from = 0;
    // Spaces and opening parentheses are skipped, so "((select ..." is read as starting with
    // select.
    while (from < code.size() && (code[from].isSpace() || code[from] == QLatin1Char('(')))
        ++from;
    int to = from;
    // The word runs over letters, digits and underscores: "  (WITH x" gives "WITH".
    while (to < code.size() && (code[to].isLetterOrNumber() || code[to] == QLatin1Char('_')))
        ++to;
    const QString first = code.mid(from, to - from);
    if (first.compare(QLatin1String("select"), Qt::CaseInsensitive) != 0
        && first.compare(QLatin1String("with"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("不是以 SELECT 或 WITH 開頭的查詢。");
    return QString();
}

CatalogSqlRefused SqlDialect::refusedText(const QString &reason, const QString &sql)
{
    return CatalogSqlRefused(reason, sql);
}

QString SqlDialect::readOnlyStatement(const QString &sql) const
{
    const QString refusal = readOnlyRefusal(sql);
    if (!refusal.isEmpty())
        throw refusedText(refusal, sql);
    // Past the refusal check, exactly one statement exists, so constFirst() has something to
    // return.
    return SqlScanner::statements(sql).constFirst();
}

QSqlQuery SqlDialect::executeReadOnly(Connection &connection, const QString &sql, const QVariantList &values) const
{
    // In the base form the statement runs as an ordinary execute, and only the textual check keeps
    // it to reading.
    return connection.execute(readOnlyStatement(sql), values);
}

void SqlDialect::endReadOnly(Connection &) const {}

QString SqlDialect::notApprovedCondition(const QString &column, FieldType) const
{
    // Column c gives "(c <> 1 OR c IS NULL)". The IS NULL term is needed because "c <> 1" is
    // unknown, not true, for a NULL. The type is ignored here.
    return QLatin1Char('(') + column + QStringLiteral(" <> 1 OR ") + column + QStringLiteral(" IS NULL)");
}

QString SqlDialect::approvedCondition(const QString &column, FieldType) const
{
    return column + QStringLiteral(" = 1");
}

QString SqlDialect::containsPattern(const QString &text, const QString &special)
{
    // Each special character gets a backslash in front and the whole is wrapped in "%": "5%_x"
    // with special "%_\\" gives "%5\%\_x%".
    QString pattern(QLatin1Char('%'));
    for (const QChar c : text) {
        if (special.contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

QString SqlDialect::containsTextTerm(const QString &column, const QString &text, QVariantList &binds) const
{
    // The backslash escapes on every server; standard strings keep it one character.
    binds << containsPattern(text, QStringLiteral("%_\\"));
    return column + QStringLiteral(" LIKE ? ESCAPE '\\'");
}

QString SqlDialect::pageClause(int count, qint64 offset, QVariantList &binds) const
{
    // Count is bound before offset, matching the order of the two placeholders.
    binds << count << offset;
    return QStringLiteral("LIMIT ? OFFSET ?");
}

QString SqlDialect::linkValueTerm(const QString &column, const QVariant &value, QVariantList &binds) const
{
    // A null or invalid value binds nothing and becomes "IS NULL", so no typeless parameter is
    // ever compared.
    if (value.isNull() || !value.isValid())
        return column + QStringLiteral(" IS NULL");
    binds << value;
    return column + QStringLiteral(" = ?");
}

QString SqlDialect::derivedTableRefusal(const QString &statement) const
{
    QString inner, orderBy;
    // Only split()'s success matters here. The inner text and the ORDER BY it yields are
    // discarded.
    if (!DerivedTable::split(statement, &inner, &orderBy))
        return QStringLiteral("ORDER BY 之後還有 LIMIT、OFFSET、FETCH 等子句，不能移到外層。");
    return QString();
}

QString SqlDialect::derivedColumnsRefusal(const QStringList &) const
{
    return QString();
}

QString SqlDialect::qualify(const QString &name) const
{
    // The base form only trims whitespace and keeps any owner prefix.
    return name.trimmed();
}

QString SqlDialect::quoteIdentifier(const QString &part) const
{
    QString inner = part;
    // Embedded double quotes are doubled: a"b becomes "a""b".
    inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString SqlDialect::quoteName(const QString &name) const
{
    QStringList quoted;
    // Each dot-separated part is quoted on its own: dbo.orders gives "dbo"."orders".
    for (const QString &part : qualify(name).split(QLatin1Char('.')))
        quoted << quoteIdentifier(part);
    return quoted.join(QLatin1Char('.'));
}

QString SqlDialect::storedTableName(Connection &, const QString &, QVector<ColumnInfo> *) const
{
    return QString();
}

// One table of type names for every product: SQL Server style declarations
// ("bit", "money", "nvarchar(20)") behave the same on SQLite, and PostgreSQL's
// own names ("int4", "float8", "timestamptz") come through procedure
// parameters. Only SQL Server reads "timestamp" differently (a row version).
FieldType SqlDialect::fieldType(const QString &declaredType, int *size) const
{
    // Every product shares the one free function, so a type name maps the same way everywhere
    // unless a subclass overrides this.
    return fieldTypeFromDeclaration(declaredType, size);
}

FieldType fieldTypeFromDeclaration(const QString &declaredType, int *size)
{
    // Cleared first, so every return leaves 0 unless a text type carried a readable length.
    if (size)
        *size = 0;
    QString t = declaredType.trimmed().toLower();
    const int paren = int(t.indexOf(QLatin1Char('(')));
    if (paren >= 0) {
        if (size) {
            const int close = int(t.indexOf(QLatin1Char(')'), paren));
            // Only the first number in the parentheses counts: "nvarchar(20)" gives 20 and
            // "decimal(10,2)" gives 10. "varchar(max)" fails toInt and leaves 0.
            const QString inner = t.mid(paren + 1, close - paren - 1).section(QLatin1Char(','), 0, 0).trimmed();
            bool ok = false;
            const int n = inner.toInt(&ok);
            if (ok)
                *size = n;
        }
        // From here on only the bare type name is matched.
        t = t.left(paren).trimmed();
    }
    // Brackets are removed, so "[int]" matches like "int".
    t.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    t = t.simplified();
    // "unsigned " is nine characters, so "unsigned int" continues as "int".
    if (t.startsWith(QLatin1String("unsigned ")))
        t = t.mid(9);

    // The length in parentheses is a size only for text; for decimals it is the precision.
    const auto notText = [size](FieldType type) {
        if (size)
            *size = 0;
        return type;
    };
    if (t == QLatin1String("bit") || t == QLatin1String("bool") || t == QLatin1String("boolean"))
        return notText(FieldType::Boolean);
    // The "timestamp " prefix takes forms such as "timestamp with time zone".
    if (t == QLatin1String("datetime") || t == QLatin1String("smalldatetime") || t == QLatin1String("datetime2")
        || t == QLatin1String("timestamp") || t.startsWith(QLatin1String("timestamp "))
        || t == QLatin1String("timestamptz") || t == QLatin1String("datetimeoffset"))
        return notText(FieldType::DateTime);
    if (t == QLatin1String("date"))
        return notText(FieldType::Date);
    if (t == QLatin1String("money") || t == QLatin1String("smallmoney") || t == QLatin1String("decimal")
        || t == QLatin1String("numeric") || t == QLatin1String("number"))
        return notText(FieldType::Decimal);
    if (t == QLatin1String("float") || t == QLatin1String("real") || t == QLatin1String("double")
        || t == QLatin1String("double precision") || t == QLatin1String("float4") || t == QLatin1String("float8"))
        return notText(FieldType::Float);
    // Checked after the float and decimal names, so any name left that contains "int" counts as an
    // integer.
    if (t.contains(QLatin1String("int")) || t == QLatin1String("oid"))
        return notText(FieldType::Integer);
    if (t == QLatin1String("image") || t == QLatin1String("varbinary") || t == QLatin1String("binary")
        || t == QLatin1String("blob") || t == QLatin1String("bytea"))
        return notText(FieldType::Binary);
    // Anything unmatched is text and keeps the length parsed from its parentheses.
    return FieldType::String; // char, varchar, nchar, nvarchar, text, ntext, uniqueidentifier, ...
}

// Returns 4 for money and smallmoney. For decimal, numeric and number it returns the second number
// in the parentheses ("numeric(12, 3)" gives 3), or 0 when there is only one. It returns -1 for
// any other type, for a bare "decimal", or for an unreadable or negative scale.
int scaleFromDeclaration(const QString &declaredType)
{
    QString t = declaredType.trimmed().toLower();
    t.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const int paren = int(t.indexOf(QLatin1Char('(')));
    const QString name = (paren >= 0 ? t.left(paren) : t).simplified();
    if (name == QLatin1String("money") || name == QLatin1String("smallmoney"))
        return 4;
    if (name != QLatin1String("decimal") && name != QLatin1String("numeric") && name != QLatin1String("number"))
        return -1;
    if (paren < 0)
        return -1;
    const int close = int(t.indexOf(QLatin1Char(')'), paren));
    // With no closing parenthesis, everything after the opening one is read.
    const QStringList parts = t.mid(paren + 1, close < 0 ? -1 : close - paren - 1).split(QLatin1Char(','));
    if (parts.size() < 2)
        return 0; // "numeric(10)": whole numbers
    bool ok = false;
    const int scale = parts[1].trimmed().toInt(&ok);
    return ok && scale >= 0 ? scale : -1;
}

QString SqlDialect::dateTimeFormat() const
{
    return QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QString SqlDialect::dateFormat() const
{
    return QStringLiteral("yyyy-MM-dd");
}

QVariant SqlDialect::bindable(FieldType type, const QVariant &value) const
{
    // Null and invalid values both become a null of the C++ type that matches the field type, with
    // text as the fallback.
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
        QString format = dateTimeFormat();
        // Milliseconds are written only when nonzero: 12:30:05.250 keeps ".250", and 12:30:05.000
        // is written without a fraction.
        if (dt.time().msec() != 0)
            format += QStringLiteral(".zzz");
        return dt.toString(format);
    }
    case FieldType::Date:
        return value.toDate().toString(dateFormat());
    default:
        // Integers, floats, text and binary values are bound unchanged.
        return value;
    }
}

bool SqlDialect::comparable(const Field &, const QVariant &) const
{
    return true;
}

QString SqlDialect::equalsOriginal(const Field &field, const QString &column, const QVariant &original,
                                   QVariantList &binds) const
{
    // The original is converted with bindable(), so it is compared in the same form as a value
    // being written.
    binds << bindable(field.type, original);
    return column + QStringLiteral(" = ?");
}

void SqlDialect::appendReadBack(QString &, QVariantList &, const InsertReadBack &) const {}

QVariantList SqlDialect::readInserted(Connection &, QSqlQuery &query, const InsertReadBack &row) const
{
    QVariantList values;
    // Values are read only when the statement returned a result with a row. They are taken by
    // position, so column k of the result must be row.columns[k]. Otherwise the list stays empty.
    if (query.isSelect() && query.next()) {
        for (int k = 0; k < row.columns.size(); ++k)
            values << query.value(k);
    }
    return values;
}

QList<Parameter> SqlDialect::procedureParameters(Connection &, const QString &procedure) const
{
    // procedureNotFound() never returns, so these base forms need no return statement.
    procedureNotFound(procedure);
}

QString SqlDialect::callStatement(Connection &, const QString &procedure, const QList<Parameter> &) const
{
    procedureNotFound(procedure);
}

ProcedureCall SqlDialect::procedureCall(Connection &, const QString &procedure,
                                        const QList<Parameter> &) const
{
    procedureNotFound(procedure);
}

void SqlDialect::readOutputs(const ProcedureCall &, const QSqlQuery &, QList<Parameter> &) const {}

bool SqlDialect::procedureExists(Connection &, const QString &) const
{
    return false;
}

QString SqlDialect::dropProcedureStatement(const QString &) const
{
    return QString();
}

QString SqlDialect::widenTextColumnStatement(Connection &, const QString &, const QString &, int) const
{
    return QString();
}

QVariant SqlDialect::boundParameter(const Parameter &p) const
{
    // The value is converted to the parameter's type before it is formatted for binding.
    return bindable(p.type, coerceToFieldType(p.value, p.type, p.name));
}

QStringList SqlDialect::firstColumn(QSqlQuery query)
{
    QStringList result;
    // Rows are read from the query's current position, since the query is taken by value.
    while (query.next())
        result << query.value(0).toString();
    return result;
}

QString SqlDialect::withoutGroupNumber(const QString &procedure)
{
    QString name = procedure.trimmed();
    // Everything from the first semicolon is dropped and the rest trimmed: " p ; 2" gives "p".
    const int semicolon = int(name.indexOf(QLatin1Char(';')));
    if (semicolon >= 0)
        name.truncate(semicolon);
    return name.trimmed();
}

void SqlDialect::procedureNotFound(const QString &procedure)
{
    throw DbError(QStringLiteral("找不到預存程序「%1」。").arg(procedure));
}

bool SqlDialect::readRows(Connection &, QSqlQuery &, RowStore &) const
{
    return false;
}

QVector<Field> SqlDialect::describeFromDriver(const QSqlQuery &query,
                                              const std::function<FieldType(const QSqlField &)> &typeOf,
                                              bool binaryLengths)
{
    const QSqlRecord record = query.record();
    QVector<Field> fields;
    fields.reserve(record.count());
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField f = record.field(i);
        Field field;
        field.name = f.name();
        field.type = typeOf(f);
        // A size is kept only for text, or for binary when binaryLengths is set. A driver length
        // of 0 or below gives 0.
        const bool sized = field.type == FieldType::String || (binaryLengths && field.type == FieldType::Binary);
        field.size = sized && f.length() > 0 ? f.length() : 0;
        // The drivers report a numeric column's scale as its precision.
        if (field.type == FieldType::Decimal && f.precision() >= 0)
            field.scale = f.precision();
        field.alignment = ResultMapper::defaultAlignment(field.type);
        field.readOnly = f.isReadOnly();
        field.autoValue = f.isAutoValue();
        fields.append(field);
    }
    return fields;
}

SqlStatement SqlDialect::columnNamesRead(const QString &) const
{
    // An empty statement means columnNames() is not read ahead for this product.
    return {};
}
