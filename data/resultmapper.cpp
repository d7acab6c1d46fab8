/*
 * Turns the columns of an executed QSqlQuery into Field descriptions carrying a type, a text size,
 * an alignment and read-only and auto-value flags. Each backend types columns its own way. SQLite
 * reads the declared column type from the underlying sqlite3 statement, PostgreSQL maps type OIDs,
 * and SQL Server maps ODBC codes. Each falls back to the Qt meta type of the field when its own
 * lookup gives nothing.
 */
#include "resultmapper.h"

#include "connection.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <sqlite3.h>

namespace {

// Reaches the driver's sqlite3 statement behind the query, or returns null when the query has no
// result or the handle is of another type; the type-name check keeps a handle from another driver
// from being read as a statement.
sqlite3_stmt *sqliteStatement(const QSqlQuery &query)
{
    if (!query.result())
        return nullptr;
    const QVariant handle = query.result()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    // The variant holds a pointer to the statement, so its data is read as a pointer and
    // dereferenced.
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

// Fallback typing from the value type Qt reports; anything not listed, text included, becomes
// String.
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

/// PostgreSQL type OIDs (pg_type.oid), stable across server versions.
FieldType typeFromPgOid(int oid, FieldType fallback)
{
    // Any OID not listed keeps the caller's fallback, which describe passes as the meta-type
    // typing.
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

} // namespace

// Integer, Float and Decimal columns align right, every other type left; both are centred
// vertically.
Qt::Alignment ResultMapper::defaultAlignment(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Decimal:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

QVector<Field> ResultMapper::describe(const Connection &connection, const QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    // The statement handle is only looked for on SQLite; the other backends type columns from the
    // record alone.
    sqlite3_stmt *stmt = connection.backend() == Backend::SQLite ? sqliteStatement(query) : nullptr;
    // Whether the query stands on a row decides if SQLite expression columns can be typed by a
    // value.
    const bool onRow = query.isValid();
    QVector<Field> fields;
    fields.reserve(record.count());
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField f = record.field(i);
        Field field;
        field.name = f.name();
        const FieldType byMeta = typeFromMetaType(f.metaType().id());
        switch (connection.backend()) {
        case Backend::SQLite: {
            // With no statement, or for a column that has no declared type, there is no
            // declaration and the branches below take over.
            const char *decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
            if (decl && *decl) {
                int size = 0;
                // The declaration text decides both the type and the size, through
                // fieldTypeFromDeclaration.
                field.type = fieldTypeFromDeclaration(QString::fromUtf8(decl), &size);
                field.size = size;
            } else if (stmt && onRow) {
                // An expression: type it by the first row's value.
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER: field.type = FieldType::Integer; break;
                case SQLITE_FLOAT: field.type = FieldType::Float; break;
                case SQLITE_BLOB: field.type = FieldType::Binary; break;
                // SQLITE_TEXT and SQLITE_NULL both land here, so a null in the first row types the
                // column as String.
                default: field.type = FieldType::String;
                }
            } else {
                // No statement or no current row: the Qt meta type is all there is.
                field.type = byMeta;
            }
            break;
        }
        case Backend::PostgreSQL:
            field.type = typeFromPgOid(f.typeID(), byMeta);
            // Only strings carry a size, and only when the driver reports a positive length; every
            // other type keeps 0.
            field.size = field.type == FieldType::String && f.length() > 0 ? f.length() : 0;
            break;
        case Backend::SqlServer:
            field.type = typeFromOdbc(f.typeID(), byMeta);
            field.size = field.type == FieldType::String && f.length() > 0 ? f.length() : 0;
            break;
        }
        field.alignment = defaultAlignment(field.type);
        // Read-only and auto-value come straight from the driver's field on every backend.
        field.readOnly = f.isReadOnly();
        field.autoValue = f.isAutoValue();
        fields.append(field);
    }
    return fields;
}
