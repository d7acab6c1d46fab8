#pragma once

#include <QString>
#include <QVariant>
#include <Qt>

/// Value types a dataset field can have.
///
/// Decimal keeps money exact: its values travel as decimal text in a QString
/// ("1234.50"), never as double.
enum class FieldType { String, Integer, Float, Decimal, Boolean, DateTime, Date, Binary };

/// One column of a dataset, with what every control and grid showing it shares.
struct Field
{
    QString name;
    FieldType type = FieldType::String;
    QString displayLabel;           ///< title in grids; defaults to the name
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int size = 0;                   ///< declared length of strings, 0 when unknown
    /// Digits after the decimal point a Decimal column keeps ("decimal(12,2)": 2); -1 when unknown.
    int scale = -1;
    /// Set for SQL Server's 8-bit text (char, varchar): its length counts bytes
    /// of this code page (950, Big5: two for a Chinese character); 0 counts characters.
    int codePage = 0;
    bool required = false;          ///< NOT NULL without a default
    bool readOnly = false;          ///< not written back (computed, or not in the base table)
    bool autoValue = false;         ///< filled by the server (identity, serial, rowid)
    bool primaryKey = false;
    /// Filled by a catalog formula (sys_formula): written back like any value, never typed.
    bool computed = false;

    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

/// A parameter of a query or stored procedure.
struct Parameter
{
    enum class Direction { Input, Output, InputOutput, ReturnValue };

    QString name;                   ///< as the server names it, "@groupid" on SQL Server
    FieldType type = FieldType::String;
    Direction direction = Direction::Input;
    int size = 0;
    QVariant value;
};

/// Converts \a value to the representation the dataset keeps for \a type
/// (null stays null; Decimal becomes decimal text). Throws DbError(Field) when it does not fit.
QVariant coerceToFieldType(const QVariant &value, FieldType type, const QString &fieldName);

/// \a value as plain decimal text with at most 15 significant digits ("0.00001",
/// never "1e-05"): the form a Decimal field keeps, compares and sends.
QString decimalTextFromDouble(double value);

/// Writes into \a out (room for 40 bytes) the text decimalTextFromDouble()
/// gives for \a value, without a QString, when that text is plain with at most
/// fifteen significant digits; returns its length, or 0 for a value to leave to
/// decimalTextFromDouble() (zero, very small or large values).
int plainDecimalText(double value, char *out);

/// Maps a declared SQL type ("nvarchar(20)", "bit", "money", "datetime", ...) to a field type.
/// Used where the driver only reports text (SQLite) so that SQL Server style
/// declarations behave the same on every backend.
FieldType fieldTypeFromDeclaration(const QString &declaredType, int *size = nullptr);

/// The scale of a declared decimal type: "decimal(12,2)" 2, "numeric(10)" 0,
/// "money" 4 (as SQL Server keeps it); -1 for other types and a bare "decimal",
/// whose scale the declaration does not give.
int scaleFromDeclaration(const QString &declaredType);
