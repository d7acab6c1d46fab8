/*
 * Converts values between PostgreSQL's text format and Qt's values. metaTypeOf() maps a type OID
 * to a Qt type, and valueOf() parses a cell's text by that type. fieldOf() describes a column,
 * taking its length and precision from libpq's size and type modifier. parameter() goes the other
 * way and renders a bound value as text, or as raw bytes for a byte array. nulInText() and
 * numberedPlaceholders() prepare a statement before it is sent; the placeholders are found through
 * SqlScanner's tokens.
 */
#include "sql/pgvalues.h"

#include "sql/sqlscanner.h"

#include <QDateTime>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace PgValues {

// An OID not listed here is read as a QString, so valueOf() decodes it as UTF-8.
QMetaType metaTypeOf(unsigned oid)
{
    switch (oid) {
    case BoolOid:
        return QMetaType(QMetaType::Bool);
    case Int8Oid:
        return QMetaType(QMetaType::LongLong);
    case Int2Oid:
    case Int4Oid:
    case VoidOid: // where Qt's driver read "oid" (26 falls to text there, and here)
    case RegprocOid:
    case XidOid:
    case CidOid:
        return QMetaType(QMetaType::Int);
    case NumericOid:
    case Float4Oid:
    case Float8Oid:
        return QMetaType(QMetaType::Double);
    case DateOid:
        return QMetaType(QMetaType::QDate);
    case TimeOid:
    case TimeTzOid:
        return QMetaType(QMetaType::QTime);
    case TimestampOid:
    case TimestampTzOid:
        return QMetaType(QMetaType::QDateTime);
    case ByteaOid:
        return QMetaType(QMetaType::QByteArray);
    default:
        return QMetaType(QMetaType::QString);
    }
}

namespace {

/// A double from the server's text: its digits, NaN and the infinities; an
/// invalid QVariant for anything else.
QVariant doubleOf(const char *text)
{
    double d = 0;
    const char *end = text + std::strlen(text);
    // The whole text must parse for the value to be taken as it stands.
    const auto [ptr, ec] = std::from_chars(text, end, d);
    if (ec == std::errc() && ptr == end)
        return d;
    if (ec == std::errc::result_out_of_range)
        return std::strtod(text, nullptr); // what C gives: the infinity or the denormal
    // The match ignores case.
    if (qstricmp(text, "NaN") == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (qstricmp(text, "Infinity") == 0)
        return std::numeric_limits<double>::infinity();
    if (qstricmp(text, "-Infinity") == 0)
        return -std::numeric_limits<double>::infinity();
    return QVariant();
}

} // namespace

QVariant valueOf(const char *text, unsigned oid, QSql::NumericalPrecisionPolicy policy)
{
    switch (metaTypeOf(oid).id()) {
    case QMetaType::Bool:
        return text[0] == 't';
    case QMetaType::LongLong:
        // A leading minus picks the signed parse, and anything else the unsigned one, so the
        // QVariant holds either qlonglong or qulonglong. Text that does not parse gives 0.
        return text[0] == '-' ? QVariant(QByteArray::fromRawData(text, qstrlen(text)).toLongLong())
                              : QVariant(QByteArray::fromRawData(text, qstrlen(text)).toULongLong());
    case QMetaType::Int:
        // Text that is not a number gives 0.
        return std::atoi(text);
    case QMetaType::Double: {
        // Keeps the exact digits, with no rounding through double.
        if (oid == NumericOid && policy == QSql::HighPrecision)
            return QString::fromLatin1(text);
        const QVariant d = doubleOf(text);
        // float4 and float8 stay double under every policy; text that does not parse comes back
        // invalid.
        if (!d.isValid() || oid != NumericOid)
            return d;
        if (policy == QSql::LowPrecisionInt64)
            return qlonglong(d.toDouble());
        if (policy == QSql::LowPrecisionInt32)
            return int(d.toDouble());
        return d;
    }
    case QMetaType::QDate:
        return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    case QMetaType::QTime:
        return QTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    case QMetaType::QDateTime: {
        // A timestamp comes as the wall clock and is read as local time; a
        // timestamp with time zone carries its offset ("+08" or "+05:30") and
        // is turned into the local time of that moment.
        QString s = QString::fromLatin1(text);
        const qsizetype n = s.size();
        // An offset written as three characters ("+08") gets ":00" added so the ISO parse accepts
        // it. A "+05:30" has ':' at n - 3 and is left unchanged.
        if (n > 3 && (s.at(n - 3) == QLatin1Char('+') || s.at(n - 3) == QLatin1Char('-')) && n > 19)
            s += QLatin1String(":00");
        return QDateTime::fromString(s, Qt::ISODate).toLocalTime();
    }
    case QMetaType::QByteArray: {
        size_t len = 0;
        // libpq allocates the unescaped bytes; they are copied into the QByteArray and then freed
        // with PQfreemem.
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &len);
        QByteArray value(reinterpret_cast<const char *>(bytes), qsizetype(len));
        PQfreemem(bytes);
        return value;
    }
    default:
        return QString::fromUtf8(text);
    }
}

QSqlField fieldOf(const PGresult *result, int column)
{
    const unsigned oid = PQftype(result, column);
    QSqlField f(QString::fromUtf8(PQfname(result, column)), metaTypeOf(oid));
    f.setSqlType(int(oid));
    // PQfsize gives -1 for a type of variable length, and PQfmod gives -1 when there is no type
    // modifier.
    int length = PQfsize(result, column);
    int precision = PQfmod(result, column);
    constexpr int headerSize = 4; // the length word the type modifier counts in
    switch (oid) {
    case TimestampOid:
    case TimestampTzOid:
        // Timestamps always report three fraction digits, whatever their modifier says.
        precision = 3;
        break;
    case NumericOid:
        if (precision != -1) {
            // The modifier holds the precision in its high 16 bits and the scale plus headerSize
            // in its low bits. numeric(10,2) has modifier 655366, which gives length 10 and
            // precision 2.
            length = precision >> 16;
            precision = (precision - headerSize) & 0xffff;
        }
        break;
    case 1560: // bit
    case 1562: // varbit
        // Here the modifier is the bit count itself, with no header added.
        length = precision;
        precision = -1;
        break;
    default:
        // A variable-length type whose modifier counts the header: a modifier of 24 gives length
        // 20 and precision -1.
        if (length == -1 && precision >= headerSize) {
            length = precision - headerSize;
            precision = -1;
        }
    }
    f.setLength(length);
    f.setPrecision(precision);
    return f;
}

QByteArray parameter(const QVariant &value, bool *binary)
{
    *binary = false;
    if (value.isNull() || !value.isValid())
        return QByteArray();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isnan(d))
            return QByteArrayLiteral("NaN");
        if (std::isinf(d))
            return d < 0 ? QByteArrayLiteral("-Infinity") : QByteArrayLiteral("Infinity");
        // The shortest text that reads back as the same double.
        return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return d.isValid() ? d.toString(Qt::ISODate).toLatin1() : QByteArray();
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        // An invalid time becomes a null array and so is sent as a null.
        return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() : QByteArray();
    }
    case QMetaType::QDateTime: {
        // The wall clock with the moment's offset: a timestamp column keeps the
        // time as the user typed it (the server drops the offset there), a
        // timestamp with time zone the moment itself.
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return QByteArray();
        // An offset of 19800 seconds is 330 minutes, giving "+05:30"; -3600 gives "-01:00".
        const int offset = dt.offsetFromUtc();
        const int minutes = std::abs(offset) / 60;
        return (dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                + QLatin1Char(offset < 0 ? '-' : '+')
                + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10,
                                                                                       QLatin1Char('0')))
            .toLatin1();
    }
    case QMetaType::QByteArray:
        *binary = true;
        // A null array is replaced by an empty one that is not null, so an empty byte array is not
        // taken for a null value.
        return value.toByteArray().isNull() ? QByteArray("", 0) : value.toByteArray();
    default:
        // Every other type is sent through toString(), so the int 42 becomes "42".
        return value.toString().toUtf8();
    }
}

QSqlError nulInText(const QVariantList &values)
{
    for (const QVariant &v : values) {
        // Only QString values are checked; byte arrays are sent in binary and may hold NUL bytes.
        if (v.metaType().id() == QMetaType::QString && v.toString().contains(QChar(0)))
            return QSqlError(QStringLiteral("Unable to send query"),
                             QStringLiteral("ERROR:  invalid byte sequence for encoding \"UTF8\": 0x00(22021)"),
                             QSqlError::StatementError, QStringLiteral("22021"));
    }
    return QSqlError();
}

QString numberedPlaceholders(const QString &sql, int *count)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    const QVector<SqlScanner::Token> tokens = SqlScanner::tokens(sql);
    for (const SqlScanner::Token &t : tokens) {
        const QStringView piece = QStringView(sql).mid(t.start, t.length);
        // Anything that is not code, such as a quoted string or a comment, is copied unchanged, so
        // a "?" inside it is kept as it is.
        if (t.kind != SqlScanner::Kind::Code) {
            out += piece;
            continue;
        }
        for (const QChar c : piece) {
            if (c == QLatin1Char('?'))
                out += QLatin1Char('$') + QString::number(++n);
            else
                out += c;
        }
    }
    *count = n;
    return out;
}

} // namespace PgValues
