#include "sql/sqlserverdialect.h"

#include "sql/connection.h"
#include "sql/connectionstring.h"
#include "sql/derivedtable.h"
#include "sql/resultmapper.h"
#include "sql/sqlscanner.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

// Reading back what an INSERT stored: an OUTPUT clause would be simplest, but
// SQL Server refuses OUTPUT without INTO on a table that has triggers, and
// business tables often do. So the INSERT and a SELECT of the new row go in one
// batch: by SCOPE_IDENTITY() when the table has an identity column (it ignores
// rows that triggers insert elsewhere), else by the primary key values just
// sent. A key filled by a default (NEWID(), a sequence) cannot be found that
// way; the row then keeps the values that were sent until the next refresh.
//
// Stored procedures: the parameters in sys.parameters order, preceded by
// "@RETURN_VALUE" (integer, ReturnValue) the way the classic parameter refresh
// reports every procedure. OUTPUT parameters come back as InputOutput because
// SQL Server passes them in as well. The statement names each parameter
// ("EXEC [dbo].[p] @a = ?, @b = ?") so a parameter left out does not shift the
// others. A numbered procedure ("checkgroup;1") is looked up without its
// number. Output values come back through the ODBC driver's output
// parameters, so a procedure with a return value or OUTPUT parameters runs in
// the ODBC call form "{? = CALL [dbo].[name](?, ?)}" with every parameter in
// declaration order and output placeholders bound as such. The driver fills
// output values only once every result set has been read: a procedure that
// returns rows and output values gives its output values after execute(), not
// after open().

namespace {

const QString returnValueName = QStringLiteral("@RETURN_VALUE");

/// ODBC connection-string values with ';', '{' or '}' go in braces.
QString odbcValue(const QString &value)
{
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{'))
        && !value.contains(QLatin1Char('}')) && value.trimmed() == value)
        return value;
    QString inner = value;
    inner.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + inner + QLatin1Char('}');
}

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

/// ODBC SQL type codes, as QODBC reports them in QSqlField::typeID().
FieldType typeFromOdbc(int code, FieldType fallback)
{
    switch (code) {
    case -7: return FieldType::Boolean;                          // SQL_BIT
    case -6: case 5: case 4: case -5: return FieldType::Integer; // TINYINT SMALLINT INTEGER BIGINT
    case 2: case 3: return FieldType::Decimal;                   // NUMERIC DECIMAL (money too)
    case 6: case 7: case 8: return FieldType::Float;             // FLOAT REAL DOUBLE
    case 9: case 91: return FieldType::Date;
    case 11: case 93: return FieldType::DateTime;
    case -2: case -3: case -4: return FieldType::Binary;
    case 1: case 12: case -1: case -8: case -9: case -10: case -11: return FieldType::String;
    default: return fallback;
    }
}

/// char, varchar and text: 8-bit text, whose declared length counts bytes.
bool isByteText(int odbcCode)
{
    return odbcCode == 1 || odbcCode == 12 || odbcCode == -1; // SQL_CHAR SQL_VARCHAR SQL_LONGVARCHAR
}

/// The driver object's property that carries the database's code page.
constexpr char codePageProperty[] = "tavrenCodePage";

bool isPassed(const Parameter &p)
{
    return p.direction == Parameter::Direction::Input || p.direction == Parameter::Direction::InputOutput;
}

/// Room for an output value of \a p: the ODBC driver sizes its buffer from the bound value.
QVariant outputBuffer(const Parameter &p)
{
    switch (p.type) {
    case FieldType::Integer: return p.size > 4 ? QVariant(qlonglong(0)) : QVariant(int(0));
    case FieldType::Float: return QVariant(0.0);
    case FieldType::Boolean: return QVariant(false);
    case FieldType::DateTime:
    case FieldType::Date: return QVariant(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    case FieldType::Binary: return QVariant(QByteArray(p.size > 0 && p.size <= 8000 ? p.size : 8000, '\0'));
    case FieldType::Decimal: return QVariant(QString(40, QLatin1Char(' ')));
    case FieldType::String: break;
    }
    return QVariant(QString(p.size > 0 && p.size <= 4000 ? p.size : 4000, QLatin1Char(' ')));
}

/// "@name" as T-SQL wants it in "EXEC p @name = ?"; parameter names cannot be
/// quoted there, so anything but a plain name is refused rather than pasted.
QString parameterName(const Parameter &p)
{
    static const QRegularExpression plain(QStringLiteral("^@?[\\w@#$]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    const QString name = p.name.trimmed();
    if (!plain.match(name).hasMatch())
        throw DbError::refused(QStringLiteral("參數名稱「%1」不正確。").arg(p.name));
    return name.startsWith(QLatin1Char('@')) ? name : QLatin1Char('@') + name;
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

bool SqlServerDialect::speaksProvider(const QString &provider) const
{
    return provider.startsWith(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive)
        || provider.startsWith(QLatin1String("SQLNCLI"), Qt::CaseInsensitive)
        || provider.startsWith(QLatin1String("MSOLEDBSQL"), Qt::CaseInsensitive);
}

// "host,port" and "host\instance" are the two SQL Server ways of naming a
// server; FreeTDS wants them apart.
ConnectionParams SqlServerDialect::connectionParams(const ConnectionString &cs) const
{
    ConnectionParams p;
    p.backend = backend();
    p.driver = QStringLiteral("QODBC");
    p.user = cs.value(QStringLiteral("User ID"));
    p.password = cs.value(QStringLiteral("Password"));
    QString server = cs.value(QStringLiteral("Data Source")).trimmed();
    int port = 1433;
    QString instance;
    const int comma = int(server.indexOf(QLatin1Char(',')));
    if (comma >= 0) {
        bool ok = false;
        const int parsed = server.mid(comma + 1).trimmed().toInt(&ok);
        if (ok)
            port = parsed;
        server.truncate(comma);
    }
    const int slash = int(server.indexOf(QLatin1Char('\\')));
    if (slash >= 0) {
        instance = server.mid(slash + 1);
        server.truncate(slash);
    }
    // "tcp:" asks SQL Server clients for TCP, the only way FreeTDS talks anyway;
    // "." and "(local)" are their names for this machine, unknown to the resolver.
    server = server.trimmed();
    if (server.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        server = server.mid(4).trimmed();
    if (server == QLatin1String(".") || server.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        server = QStringLiteral("localhost");
    p.host = server;
    p.port = instance.isEmpty() ? port : -1;
    QStringList parts;
    parts << QStringLiteral("DRIVER={FreeTDS}") << QStringLiteral("SERVER=") + odbcValue(server);
    if (instance.isEmpty())
        parts << QStringLiteral("PORT=%1").arg(port);
    else
        parts << QStringLiteral("INSTANCE=") + odbcValue(instance);
    parts << QStringLiteral("DATABASE=") + odbcValue(cs.value(QStringLiteral("Initial Catalog")))
          << QStringLiteral("UID=") + odbcValue(p.user) << QStringLiteral("PWD=") + odbcValue(p.password)
          << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
    p.databaseName = parts.join(QLatin1Char(';'));
    p.options = QStringLiteral("SQL_ATTR_CONNECTION_TIMEOUT=10;SQL_ATTR_LOGIN_TIMEOUT=10");
    return p;
}

QString SqlServerDialect::quoteIdentifier(const QString &part) const
{
    QString inner = part;
    inner.replace(QLatin1String("]"), QLatin1String("]]"));
    return QLatin1Char('[') + inner + QLatin1Char(']');
}

FieldType SqlServerDialect::fieldType(const QString &typeName, int *size) const
{
    // "timestamp" is SQL Server's old name of rowversion: eight bytes, no date.
    const QString t = typeName.trimmed().toLower();
    if (t == QLatin1String("timestamp") || t == QLatin1String("rowversion")) {
        if (size)
            *size = 0;
        return FieldType::Binary;
    }
    return SqlDialect::fieldType(typeName, size);
}

// The code page of the database's 8-bit text (varchar), kept on the
// connection's driver object: the dialect itself holds no state, and describe()
// sees only the query. A database that does not say is taken for Big5, the
// code page this client's texts are written in.
void SqlServerDialect::setUpSession(Connection &connection) const
{
    QSqlDatabase db = connection.database();
    QSqlQuery q(db);
    int codePage = 950;
    if (connection.run(q, QStringLiteral("SELECT CAST(COLLATIONPROPERTY(CAST(DATABASEPROPERTYEX(DB_NAME(), 'Collation')"
                                         " AS nvarchar(128)), 'CodePage') AS int)"))
        && q.next() && q.value(0).toInt() > 0)
        codePage = q.value(0).toInt();
    if (db.driver())
        db.driver()->setProperty(codePageProperty, codePage);
}

QVector<Field> SqlServerDialect::describe(const QSqlQuery &query) const
{
    QVector<Field> fields = describeFromDriver(
        query, [](const QSqlField &f) { return typeFromOdbc(f.typeID(), typeFromMetaType(f.metaType().id())); },
        true);
    const QSqlRecord record = query.record();
    const QVariant codePage = query.driver() ? query.driver()->property(codePageProperty) : QVariant();
    for (int i = 0; i < fields.size() && i < record.count(); ++i) {
        if (isByteText(record.field(i).typeID()))
            fields[i].codePage = codePage.toInt() > 0 ? codePage.toInt() : 950;
    }
    return fields;
}

// text, ntext and image cannot be compared at all (a column without a length
// or with a huge one is taken for one of them); nvarchar(max) and
// varbinary(max) can, but look the same through ODBC.
bool SqlServerDialect::comparable(const Field &field, const QVariant &) const
{
    switch (field.type) {
    case FieldType::String:
        return field.size > 0 && field.size <= 4000;
    case FieldType::Binary:
        return field.size > 0 && field.size <= 8000;
    default:
        return true;
    }
}

QString SqlServerDialect::equalsOriginal(const Field &field, const QString &column, const QVariant &original,
                                         QVariantList &binds) const
{
    switch (field.type) {
    case FieldType::String:
        // QODBC binds a QString over 127 characters as ntext, which cannot be compared.
        binds << bindable(field.type, original);
        if (original.toString().size() > 127)
            return column + QStringLiteral(" = CAST(? AS nvarchar(max))");
        return column + QStringLiteral(" = ?");
    case FieldType::DateTime: {
        // datetime keeps 1/300 s and datetime2 more than the dataset's milliseconds:
        // the value read stands for the half millisecond around it (see the
        // PostgreSQL dialect), compared as datetime2 so the bounds are not rounded.
        const QDateTime dt = original.toDateTime();
        const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
        binds << dt.addMSecs(-1).toString(format) + QLatin1Char('5') << dt.toString(format) + QLatin1Char('6');
        return column + QStringLiteral(" >= CAST(? AS datetime2) AND ") + column
            + QStringLiteral(" < CAST(? AS datetime2)");
    }
    default:
        return SqlDialect::equalsOriginal(field, column, original, binds);
    }
}

void SqlServerDialect::appendReadBack(QString &sql, QVariantList &values, const InsertReadBack &row) const
{
    if (row.columns.isEmpty())
        return;
    QStringList where;
    if (!row.identity.isEmpty()) {
        where << row.identity + QStringLiteral(" = SCOPE_IDENTITY()");
    } else if (row.keyComplete) {
        for (const QString &key : row.keyColumns)
            where << key + QStringLiteral(" = ?");
    }
    if (where.isEmpty())
        return;
    sql += QStringLiteral("; SELECT ") + row.columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + row.table
        + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (row.identity.isEmpty())
        values += row.keyValues;
}

QVariantList SqlServerDialect::readInserted(Connection &connection, QSqlQuery &query, const InsertReadBack &row) const
{
    // The INSERT's row count (and any a trigger reports) come first; the row follows.
    while (!query.isSelect() && query.nextResult()) {
    }
    return SqlDialect::readInserted(connection, query, row);
}

QList<Parameter> SqlServerDialect::procedureParameters(Connection &connection, const QString &procedure) const
{
    const QString name = qualify(withoutGroupNumber(procedure));
    QSqlQuery exists = connection.execute(QStringLiteral("SELECT OBJECT_ID(?)"), {name});
    if (!exists.next() || exists.value(0).isNull())
        procedureNotFound(procedure);

    QList<Parameter> list;
    Parameter ret;
    ret.name = returnValueName;
    ret.type = FieldType::Integer;
    ret.direction = Parameter::Direction::ReturnValue;
    ret.size = 4;
    list << ret;

    // The base type of alias types: join on system_type_id.
    QSqlQuery q = connection.execute(
        QStringLiteral("SELECT p.name, t.name, p.is_output, p.max_length FROM sys.parameters p"
                       " JOIN sys.types t ON t.user_type_id = p.system_type_id"
                       " WHERE p.object_id = OBJECT_ID(?) AND p.parameter_id > 0 ORDER BY p.parameter_id"),
        {name});
    while (q.next()) {
        Parameter p;
        p.name = q.value(0).toString();
        const QString typeName = q.value(1).toString().toLower();
        p.type = fieldType(typeName);
        p.direction = q.value(2).toBool() ? Parameter::Direction::InputOutput : Parameter::Direction::Input;
        const int maxLength = q.value(3).toInt();
        if (maxLength < 0)
            p.size = 0; // varchar(max) and the like
        else if (typeName == QLatin1String("nchar") || typeName == QLatin1String("nvarchar"))
            p.size = maxLength / 2;
        else
            p.size = maxLength;
        list << p;
    }
    return list;
}

QString SqlServerDialect::callStatement(Connection &, const QString &procedure,
                                        const QList<Parameter> &parameters) const
{
    return execText(procedure, parameters);
}

// "EXEC [dbo].[p] @a = ?, @b = ?": inputs only, by name, so that a parameter
// left out keeps its default and does not shift the others.
QString SqlServerDialect::execText(const QString &procedure, const QList<Parameter> &parameters) const
{
    QStringList args;
    for (const Parameter &p : parameters) {
        if (isPassed(p))
            args << parameterName(p) + QStringLiteral(" = ?");
    }
    QString sql = QStringLiteral("EXEC ") + quoteName(withoutGroupNumber(procedure));
    if (!args.isEmpty())
        sql += QLatin1Char(' ') + args.join(QStringLiteral(", "));
    return sql;
}

ProcedureCall SqlServerDialect::procedureCall(Connection &, const QString &procedure,
                                              const QList<Parameter> &parameters) const
{
    return call(procedure, parameters);
}

ProcedureCall SqlServerDialect::call(const QString &procedure, const QList<Parameter> &parameters) const
{
    ProcedureCall call;
    const bool readBack = std::any_of(parameters.cbegin(), parameters.cend(), [](const Parameter &p) {
        return p.direction != Parameter::Direction::Input;
    });
    if (!readBack) {
        for (int i = 0; i < parameters.size(); ++i) {
            if (!isPassed(parameters[i]))
                continue;
            call.values << boundParameter(parameters[i]);
            call.directions << QSql::In;
            call.parameterOf << i;
        }
        call.sql = execText(procedure, parameters);
        return call;
    }
    bool hasReturn = false;
    for (int i = 0; i < parameters.size() && !hasReturn; ++i) {
        if (parameters[i].direction == Parameter::Direction::ReturnValue) {
            hasReturn = true;
            call.values << QVariant(int(0));
            call.directions << QSql::Out;
            call.parameterOf << i;
        }
    }
    QStringList marks;
    for (int i = 0; i < parameters.size(); ++i) {
        const Parameter &p = parameters[i];
        switch (p.direction) {
        case Parameter::Direction::ReturnValue:
            continue;
        case Parameter::Direction::Input:
            call.values << boundParameter(p);
            call.directions << QSql::In;
            break;
        case Parameter::Direction::InputOutput:
            // A null input still needs room for what comes back.
            call.values << (p.value.isNull() ? outputBuffer(p) : boundParameter(p));
            call.directions << QSql::InOut;
            break;
        case Parameter::Direction::Output:
            call.values << outputBuffer(p);
            call.directions << QSql::Out;
            break;
        }
        call.parameterOf << i;
        marks << QStringLiteral("?");
    }
    call.sql = QLatin1Char('{') + (hasReturn ? QStringLiteral("? = ") : QString()) + QStringLiteral("CALL ")
        + quoteName(withoutGroupNumber(procedure));
    if (!marks.isEmpty())
        call.sql += QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    call.sql += QLatin1Char('}');
    return call;
}

void SqlServerDialect::readOutputs(const ProcedureCall &call, const QSqlQuery &query,
                                   QList<Parameter> &parameters) const
{
    for (int k = 0; k < call.directions.size(); ++k) {
        if (!(call.directions[k] & QSql::Out))
            continue;
        Parameter &p = parameters[call.parameterOf[k]];
        p.value = outputValue(query.boundValue(k), p);
    }
}

QVector<ColumnInfo> SqlServerDialect::tableColumns(Connection &c, const QString &table) const
{
    QVector<ColumnInfo> cols;
    QSqlQuery q = c.execute(
        QStringLiteral("SELECT c.name, c.is_nullable, c.is_identity, c.is_computed,"
                       " CASE WHEN c.default_object_id = 0 THEN 0 ELSE 1 END,"
                       " CASE WHEN EXISTS (SELECT 1 FROM sys.indexes i JOIN sys.index_columns ic"
                       "   ON ic.object_id = i.object_id AND ic.index_id = i.index_id"
                       "   WHERE i.object_id = c.object_id AND i.is_primary_key = 1 AND ic.column_id = c.column_id)"
                       " THEN 1 ELSE 0 END,"
                       " (SELECT dc.definition FROM sys.default_constraints dc WHERE dc.object_id = c.default_object_id)"
                       " FROM sys.columns c WHERE c.object_id = OBJECT_ID(?) ORDER BY c.column_id"),
        {qualify(table)});
    while (q.next()) {
        ColumnInfo ci;
        ci.name = q.value(0).toString();
        ci.autoValue = q.value(2).toInt() != 0;
        ci.computed = q.value(3).toInt() != 0;
        ci.required = q.value(1).toInt() == 0 && q.value(4).toInt() == 0 && !ci.autoValue && !ci.computed;
        ci.primaryKey = q.value(5).toInt() != 0;
        ci.defaultText = q.value(6).toString();
        cols.append(ci);
    }
    return cols;
}

bool SqlServerDialect::tableExists(Connection &connection, const QString &name) const
{
    QSqlQuery q = connection.execute(QStringLiteral("SELECT OBJECT_ID(?)"), {QStringLiteral("dbo.") + name});
    return q.next() && !q.value(0).isNull();
}

QStringList SqlServerDialect::columnNames(Connection &connection, const QString &name) const
{
    return firstColumn(connection.execute(
        QStringLiteral("SELECT name FROM sys.columns WHERE object_id = OBJECT_ID(?) ORDER BY column_id"),
        {QStringLiteral("dbo.") + name}));
}

bool SqlServerDialect::procedureExists(Connection &connection, const QString &name) const
{
    QSqlQuery q = connection.execute(QStringLiteral("SELECT OBJECT_ID(?, 'P')"), {QStringLiteral("dbo.") + name});
    return q.next() && !q.value(0).isNull();
}

QString SqlServerDialect::dropProcedureStatement(const QString &name) const
{
    return QStringLiteral("DROP PROCEDURE IF EXISTS dbo.") + name;
}

QString SqlServerDialect::widenTextColumnStatement(Connection &connection, const QString &table,
                                                   const QString &column, int length) const
{
    // ALTER COLUMN restates the whole column: its type (national characters
    // or not) and its nullability, which would otherwise fall back to the
    // session's default.
    QSqlQuery q = connection.execute(QStringLiteral("SELECT DATA_TYPE, IS_NULLABLE FROM INFORMATION_SCHEMA.COLUMNS"
                                                    " WHERE TABLE_NAME = ? AND COLUMN_NAME = ?"),
                                     {table, column});
    if (!q.next())
        return QString();
    const bool national = q.value(0).toString().trimmed().startsWith(QLatin1Char('n'), Qt::CaseInsensitive);
    const bool nullable = q.value(1).toString().trimmed().compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0;
    return QStringLiteral("ALTER TABLE dbo.%1 ALTER COLUMN %2 %3(%4) %5")
        .arg(quoteIdentifier(table), quoteIdentifier(column),
             national ? QStringLiteral("nvarchar") : QStringLiteral("varchar"), QString::number(length),
             nullable ? QStringLiteral("NULL") : QStringLiteral("NOT NULL"));
}

// Reserved words of T-SQL that cannot name a column unquoted and begin a
// statement or a clause no read needs. A second statement in a batch needs no
// ";" on SQL Server, so each of them is refused wherever it stands in the code
// (quoted text, comments and [names] are not code). A second SELECT is harmless.
QString SqlServerDialect::readOnlyRefusal(const QString &sql) const
{
    const QString refusal = SqlDialect::readOnlyRefusal(sql);
    if (!refusal.isEmpty())
        return refusal;
    static const QSet<QString> forbidden{
        QStringLiteral("INTO"),       QStringLiteral("EXEC"),       QStringLiteral("EXECUTE"),
        QStringLiteral("OPENROWSET"), QStringLiteral("OPENQUERY"),  QStringLiteral("OPENDATASOURCE"),
        QStringLiteral("INSERT"),     QStringLiteral("UPDATE"),     QStringLiteral("DELETE"),
        QStringLiteral("MERGE"),      QStringLiteral("TRUNCATE"),   QStringLiteral("CREATE"),
        QStringLiteral("ALTER"),      QStringLiteral("DROP"),       QStringLiteral("GRANT"),
        QStringLiteral("REVOKE"),     QStringLiteral("DENY"),       QStringLiteral("DECLARE"),
        QStringLiteral("SET"),        QStringLiteral("USE"),        QStringLiteral("BEGIN"),
        QStringLiteral("COMMIT"),     QStringLiteral("ROLLBACK"),   QStringLiteral("SAVE"),
        QStringLiteral("DBCC"),       QStringLiteral("BACKUP"),     QStringLiteral("RESTORE"),
        QStringLiteral("BULK"),       QStringLiteral("KILL"),       QStringLiteral("SHUTDOWN"),
        QStringLiteral("RECONFIGURE"), QStringLiteral("WAITFOR"),   QStringLiteral("OPEN"),
        QStringLiteral("CLOSE"),      QStringLiteral("DEALLOCATE"), QStringLiteral("CHECKPOINT"),
        QStringLiteral("WRITETEXT"),  QStringLiteral("UPDATETEXT"), QStringLiteral("SETUSER"),
        QStringLiteral("REVERT"),     QStringLiteral("GOTO"),       QStringLiteral("WHILE"),
        QStringLiteral("IF"),         QStringLiteral("RETURN"),     QStringLiteral("PRINT"),
        QStringLiteral("RAISERROR")};
    static const QRegularExpression word(QStringLiteral("[A-Za-z_@#][A-Za-z0-9_@#$]*"));
    const QStringView text(sql);
    for (const SqlScanner::Token &t : SqlScanner::tokens(text)) {
        if (t.kind != SqlScanner::Kind::Code)
            continue;
        auto words = word.globalMatch(text.mid(t.start, t.length));
        while (words.hasNext()) {
            const QString found = words.next().captured(0).toUpper();
            if (forbidden.contains(found))
                return QStringLiteral("含有「%1」；在 SQL Server 上，目錄中的查詢不能含有寫入資料、執行其他程式或"
                                      "連到其他伺服器的語法（INTO、EXEC、OPENROWSET、OPENQUERY、OPENDATASOURCE 等）。")
                    .arg(found);
        }
    }
    return QString();
}

QString SqlServerDialect::derivedTableRefusal(const QString &statement) const
{
    const QString refusal = SqlDialect::derivedTableRefusal(statement);
    if (!refusal.isEmpty())
        return refusal;
    const QString code = SqlScanner::withoutTextAndComments(statement).trimmed();
    if (code.startsWith(QLatin1String("with"), Qt::CaseInsensitive)
        && (code.size() == 4 || !(code[4].isLetterOrNumber() || code[4] == QLatin1Char('_'))))
        return QStringLiteral("以 WITH 開頭的查詢不能放進衍生資料表。");
    QString inner, orderBy;
    DerivedTable::split(statement, &inner, &orderBy);
    const QStringList names = DerivedTable::selectListNames(inner);
    QSet<QString> seen;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].isEmpty())
            return QStringLiteral("結果的第 %1 欄沒有名稱（請用 AS 命名）。").arg(i + 1);
        if (names[i] == QLatin1String("*"))
            continue;
        if (seen.contains(names[i].toLower()))
            return QStringLiteral("結果中有兩個欄位都叫「%1」。").arg(names[i]);
        seen.insert(names[i].toLower());
    }
    return QString();
}

QString SqlServerDialect::containsTextTerm(const QString &column, const QString &text, QVariantList &binds) const
{
    binds << containsPattern(text, QStringLiteral("%_[\\"));
    return column + QStringLiteral(" LIKE ? ESCAPE '\\'");
}

QString SqlServerDialect::pageClause(int count, qint64 offset, QVariantList &binds) const
{
    binds << offset << count;
    return QStringLiteral("OFFSET ? ROWS FETCH NEXT ? ROWS ONLY");
}
