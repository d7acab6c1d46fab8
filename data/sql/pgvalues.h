#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QSqlError>
#include <QSqlField>
#include <QString>
#include <QVariant>
#include <QtSql/qtsqlglobal.h>
#include <libpq-fe.h>

/// How values cross between PostgreSQL's text format and Qt's values.
///
/// The program read PostgreSQL through Qt's own driver for years, and every
/// layer above (the row store, the dialect's describe(), the catalog readers)
/// was written against the QVariants that driver builds: integers as int or
/// qlonglong, numeric as exact text under high precision, timestamps as local
/// date-times rounded to the millisecond, bytea unescaped. The statements now
/// travel through libpq directly (PgDriver), so these functions build exactly
/// those values from the server's text; a test reads the same tables through
/// both drivers and compares every cell.
///
/// Values going the other way are sent as text parameters for the server to
/// parse in the type it infers from the statement, as it would for a
/// prepared statement; byte arrays go in binary, unescaped.
namespace PgValues {

/// Type OIDs the program tells apart (PostgreSQL's pg_type.h).
enum Oid : unsigned {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    RegprocOid = 24,
    XidOid = 28,
    CidOid = 29,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    TimeTzOid = 1266,
    NumericOid = 1700,
    VoidOid = 2278,
};

/// The Qt type a column of type \a oid is read as.
QMetaType metaTypeOf(unsigned oid);

/// The value of a cell that is not null: \a text is the server's text of a
/// value of type \a oid, NUL-terminated. Numeric comes as text under
/// QSql::HighPrecision and as a number under the other policies.
QVariant valueOf(const char *text, unsigned oid, QSql::NumericalPrecisionPolicy policy);

/// Column \a column of \a result as a record field: name, type, length and precision.
QSqlField fieldOf(const PGresult *result, int column);

/// \a value as a text parameter, or, for a byte array, as its raw bytes with
/// *\a binary set. A null value comes back as a null QByteArray.
QByteArray parameter(const QVariant &value, bool *binary);

/// The error the server gives for text holding a NUL character, which it
/// cannot store; libpq would cut such a text short at the NUL instead, so
/// values are checked before they are sent. No error when none of \a values has one.
QSqlError nulInText(const QVariantList &values);

/// \a sql with its "?" placeholders (outside quotes and comments) numbered
/// "$1", "$2", ...; *\a count receives how many there were.
QString numberedPlaceholders(const QString &sql, int *count);

} // namespace PgValues
