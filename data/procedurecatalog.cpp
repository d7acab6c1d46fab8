#include "procedurecatalog.h"

#include "connection.h"
#include "sqlwriter.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlRecord>

#include <QSqlQuery>
#include <algorithm>

// What the server reports, per backend.
//
// SQL Server: the parameters in sys.parameters order, preceded by
// "@RETURN_VALUE" (integer, ReturnValue) the way the classic parameter refresh
// reports every procedure. OUTPUT parameters come back as InputOutput because
// SQL Server passes them in as well. The statement names each parameter
// ("EXEC [dbo].[p] @a = ?, @b = ?") so a parameter left out does not shift the
// others.
//
// PostgreSQL: business procedures are functions (or procedures) in schema dbo.
// Parameters come from pg_proc in declaration order with IN/OUT/INOUT; the
// columns of a RETURNS TABLE function are its result, not parameters. A
// function that returns one scalar value (not a set, not a row, not void, no OUT
// parameters) gets a leading "@RETURN_VALUE" parameter of that type, so forms
// treat it like a SQL Server return value; every other routine has none.
// Functions run as "SELECT * FROM dbo.name(?, ?)", which gives the rows of a
// set-returning function (and a one-row result for the others); procedures run
// as "CALL dbo.name(NULL)" with NULL in the places of their OUT parameters.
// The PostgreSQL driver prepares every statement that has bound values, and
// the server cannot prepare CALL: a procedure that takes input values is
// refused with a message that asks for a function instead.
// With several functions of one name, the oldest one is used.
//
// A numbered SQL Server procedure ("checkgroup;1") is looked up without its number.
//
// Output values. PostgreSQL hands OUT and INOUT values back as the columns of
// the one row a function or CALL returns, and a scalar function's value as its
// only column: they are read from the first row of the result. On SQL Server
// they come back through the ODBC driver's output parameters, so a procedure
// with a return value or OUTPUT parameters runs in the ODBC call form
// "{? = CALL [dbo].[name](?, ?)}" with every parameter in declaration order
// and output placeholders bound as such. The driver fills output values only
// once every result set has been read: a procedure that returns rows and
// output values gives its output values after execute(), not after open().
// Input values are converted to the parameter's type first (a check box's
// 1 becomes true for a boolean parameter, which PostgreSQL insists on).

namespace {

const QString returnValueName = QStringLiteral("@RETURN_VALUE");

[[noreturn]] void noProcedures(const QString &procedure)
{
    throw DbError(QStringLiteral("SQLite 資料庫沒有預存程序，無法執行「%1」。").arg(procedure));
}

[[noreturn]] void notFound(const QString &procedure)
{
    throw DbError(QStringLiteral("找不到預存程序「%1」。").arg(procedure));
}

/// "dbo.checkgroup;1" -> "dbo.checkgroup".
QString withoutGroupNumber(const QString &procedure)
{
    QString name = procedure.trimmed();
    const int semicolon = name.indexOf(QLatin1Char(';'));
    if (semicolon >= 0)
        name.truncate(semicolon);
    return name.trimmed();
}

// ---- SQL Server --------------------------------------------------------------

FieldType sqlServerType(const QString &typeName)
{
    const QString t = typeName.toLower();
    if (t == QLatin1String("bit"))
        return FieldType::Boolean;
    if (t == QLatin1String("int") || t == QLatin1String("smallint") || t == QLatin1String("tinyint")
        || t == QLatin1String("bigint"))
        return FieldType::Integer;
    if (t == QLatin1String("decimal") || t == QLatin1String("numeric") || t == QLatin1String("money")
        || t == QLatin1String("smallmoney"))
        return FieldType::Decimal;
    if (t == QLatin1String("float") || t == QLatin1String("real"))
        return FieldType::Float;
    if (t == QLatin1String("datetime") || t == QLatin1String("smalldatetime") || t == QLatin1String("datetime2")
        || t == QLatin1String("datetimeoffset"))
        return FieldType::DateTime;
    if (t == QLatin1String("date"))
        return FieldType::Date;
    if (t == QLatin1String("binary") || t == QLatin1String("varbinary") || t == QLatin1String("image")
        || t == QLatin1String("timestamp") || t == QLatin1String("rowversion"))
        return FieldType::Binary;
    return FieldType::String;
}

QList<Parameter> sqlServerParameters(Connection &connection, const QString &procedure)
{
    const QString name = connection.qualify(withoutGroupNumber(procedure));
    QSqlQuery exists = connection.execute(QStringLiteral("SELECT OBJECT_ID(?)"), {name});
    if (!exists.next() || exists.value(0).isNull())
        notFound(procedure);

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
        p.type = sqlServerType(typeName);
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

// ---- PostgreSQL --------------------------------------------------------------

struct PgRoutine
{
    qlonglong oid = 0;
    QString schema;
    QString name;
    bool isProcedure = false;
    bool returnsSet = false;
    QString returnType; ///< pg_type.typname
};

FieldType postgresType(const QString &typname)
{
    if (typname == QLatin1String("bool"))
        return FieldType::Boolean;
    if (typname == QLatin1String("int2") || typname == QLatin1String("int4") || typname == QLatin1String("int8")
        || typname == QLatin1String("oid"))
        return FieldType::Integer;
    if (typname == QLatin1String("numeric") || typname == QLatin1String("money"))
        return FieldType::Decimal;
    if (typname == QLatin1String("float4") || typname == QLatin1String("float8"))
        return FieldType::Float;
    if (typname == QLatin1String("timestamp") || typname == QLatin1String("timestamptz"))
        return FieldType::DateTime;
    if (typname == QLatin1String("date"))
        return FieldType::Date;
    if (typname == QLatin1String("bytea"))
        return FieldType::Binary;
    return FieldType::String;
}

PgRoutine findPgRoutine(Connection &connection, const QString &procedure)
{
    const QString qualified = withoutGroupNumber(procedure);
    const int dot = qualified.indexOf(QLatin1Char('.'));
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
        notFound(procedure);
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
QSqlQuery pgArguments(Connection &connection, qlonglong oid)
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

QList<Parameter> postgresParameters(Connection &connection, const QString &procedure)
{
    const PgRoutine routine = findPgRoutine(connection, procedure);
    QList<Parameter> list;
    bool hasOutput = false;
    QSqlQuery q = pgArguments(connection, routine.oid);
    while (q.next()) {
        const QString mode = q.value(2).toString();
        if (mode == QLatin1String("t"))
            continue;
        Parameter p;
        p.name = q.value(0).toString();
        if (p.name.isEmpty())
            p.name = QStringLiteral("$%1").arg(q.value(3).toInt());
        p.type = postgresType(q.value(1).toString());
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
        ret.type = postgresType(routine.returnType);
        ret.direction = Parameter::Direction::ReturnValue;
        list.prepend(ret);
    }
    return list;
}

QString pgIdentifier(const QString &name)
{
    QString inner = name;
    inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

bool isPassed(const Parameter &p)
{
    return p.direction == Parameter::Direction::Input || p.direction == Parameter::Direction::InputOutput;
}

/// A parameter's value as it is bound: typed as the parameter wants it.
QVariant boundValue(Backend backend, const Parameter &p)
{
    return SqlWriter::bindable(backend, p.type, coerceToFieldType(p.value, p.type, p.name));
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
QString sqlServerParameterName(const Parameter &p)
{
    static const QRegularExpression plain(QStringLiteral("^@?[\\w@#$]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    const QString name = p.name.trimmed();
    if (!plain.match(name).hasMatch())
        throw DbError(QStringLiteral("參數名稱「%1」不正確。").arg(p.name), QString(), QString(), DbError::Kind::Field);
    return name.startsWith(QLatin1Char('@')) ? name : QLatin1Char('@') + name;
}

/// "EXEC [dbo].[p] @a = ?, @b = ?": inputs only, by name, so that a parameter
/// left out keeps its default and does not shift the others.
ProcedureCatalog::Call sqlServerExec(const QString &procedure, const QList<Parameter> &parameters)
{
    ProcedureCatalog::Call call;
    QStringList args;
    for (int i = 0; i < parameters.size(); ++i) {
        const Parameter &p = parameters[i];
        if (!isPassed(p))
            continue;
        args << sqlServerParameterName(p) + QStringLiteral(" = ?");
        call.values << boundValue(Backend::SqlServer, p);
        call.directions << QSql::In;
        call.parameterOf << i;
    }
    call.sql = QStringLiteral("EXEC ") + Connection::quoteName(Backend::SqlServer, withoutGroupNumber(procedure));
    if (!args.isEmpty())
        call.sql += QLatin1Char(' ') + args.join(QStringLiteral(", "));
    return call;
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

ProcedureCatalog::Call ProcedureCatalog::sqlServerCall(const QString &procedure, const QList<Parameter> &parameters)
{
    const bool readBack = std::any_of(parameters.cbegin(), parameters.cend(), [](const Parameter &p) {
        return p.direction != Parameter::Direction::Input;
    });
    if (!readBack)
        return sqlServerExec(procedure, parameters);
    Call call;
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
            call.values << boundValue(Backend::SqlServer, p);
            call.directions << QSql::In;
            break;
        case Parameter::Direction::InputOutput:
            // A null input still needs room for what comes back.
            call.values << (p.value.isNull() ? outputBuffer(p) : boundValue(Backend::SqlServer, p));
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
        + Connection::quoteName(Backend::SqlServer, withoutGroupNumber(procedure));
    if (!marks.isEmpty())
        call.sql += QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    call.sql += QLatin1Char('}');
    return call;
}

ProcedureCatalog::Call ProcedureCatalog::call(Connection &connection, const QString &procedure,
                                              const QList<Parameter> &parameters)
{
    switch (connection.backend()) {
    case Backend::SqlServer:
        return sqlServerCall(procedure, parameters);
    case Backend::PostgreSQL: {
        Call call;
        call.sql = callStatement(connection, procedure, parameters);
        for (int i = 0; i < parameters.size(); ++i) {
            if (!isPassed(parameters[i]))
                continue;
            call.values << boundValue(Backend::PostgreSQL, parameters[i]);
            call.directions << QSql::In;
            call.parameterOf << i;
        }
        return call;
    }
    case Backend::SQLite:
        break;
    }
    noProcedures(procedure);
}

void ProcedureCatalog::readOutputs(const Connection &connection, const Call &call, const QSqlQuery &query,
                                   QList<Parameter> &parameters)
{
    if (connection.backend() == Backend::SqlServer) {
        for (int k = 0; k < call.directions.size(); ++k) {
            if (!(call.directions[k] & QSql::Out))
                continue;
            Parameter &p = parameters[call.parameterOf[k]];
            p.value = outputValue(query.boundValue(k), p);
        }
        return;
    }
    if (connection.backend() != Backend::PostgreSQL)
        return;
    const QSqlRecord record = query.record();
    const bool onRow = query.isValid();
    for (Parameter &p : parameters) {
        int column = -1;
        if (p.direction == Parameter::Direction::ReturnValue) {
            column = record.count() > 0 ? 0 : -1;
        } else if (p.direction == Parameter::Direction::Output || p.direction == Parameter::Direction::InputOutput) {
            for (int c = 0; c < record.count() && column < 0; ++c) {
                if (record.fieldName(c).compare(p.name, Qt::CaseInsensitive) == 0)
                    column = c;
            }
        } else {
            continue;
        }
        p.value = onRow && column >= 0 ? outputValue(query.value(column), p) : QVariant();
    }
}

QList<Parameter> ProcedureCatalog::parameters(Connection &connection, const QString &procedure)
{
    switch (connection.backend()) {
    case Backend::SqlServer:
        return sqlServerParameters(connection, procedure);
    case Backend::PostgreSQL:
        return postgresParameters(connection, procedure);
    case Backend::SQLite:
        break;
    }
    noProcedures(procedure);
}

QString ProcedureCatalog::callStatement(Connection &connection, const QString &procedure,
                                        const QList<Parameter> &parameters)
{
    auto passed = [](const Parameter &p) {
        return p.direction == Parameter::Direction::Input || p.direction == Parameter::Direction::InputOutput;
    };
    switch (connection.backend()) {
    case Backend::SqlServer:
        return sqlServerExec(procedure, parameters).sql;
    case Backend::PostgreSQL: {
        const PgRoutine routine = findPgRoutine(connection, procedure);
        if (routine.isProcedure && std::any_of(parameters.cbegin(), parameters.cend(), passed))
            throw DbError(QStringLiteral("PostgreSQL 的程序（PROCEDURE）「%1」需要輸入參數，無法以繫結的值執行；"
                                         "請改寫為函數（FUNCTION）。").arg(procedure));
        QStringList args;
        for (const Parameter &p : parameters) {
            if (passed(p))
                args << QStringLiteral("?");
            else if (routine.isProcedure && p.direction == Parameter::Direction::Output)
                args << QStringLiteral("NULL");
        }
        const QString target = pgIdentifier(routine.schema) + QLatin1Char('.') + pgIdentifier(routine.name)
            + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
        return (routine.isProcedure ? QStringLiteral("CALL ") : QStringLiteral("SELECT * FROM ")) + target;
    }
    case Backend::SQLite:
        break;
    }
    noProcedures(procedure);
}
