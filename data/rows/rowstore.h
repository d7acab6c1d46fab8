#pragma once

#include "core/field.h"

#include <QByteArrayView>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

/// The rows of an open dataset, column by column.
///
/// A dataset holds a whole table in memory, so the cost per row decides how
/// large a table the client can open. A QVariant per cell costs about sixty
/// bytes before the value itself; here each column keeps one plain array of its
/// own type (64-bit integers, doubles, bytes for booleans, dates as day and
/// millisecond counts) and text lives as UTF-8 in a shared arena, addressed by
/// offset and length. All arrays grow in fixed chunks, so a growing table never
/// copies what it already holds and the peak stays close to the final size.
///
/// Rows are addressed by a row id that never changes: sorting, filtering,
/// inserting and deleting rearrange a list of ids elsewhere, never the columns.
/// A changed string is written anew into the arena and its old bytes are
/// counted as garbage; once garbage is more than half of the arena, the live
/// text is copied into a fresh arena. Each compaction copies no more than was
/// thrown away since the last, so edits stay cheap however long a session runs.
///
/// Text positions are 40 bits (a terabyte), far past any table that fits in
/// memory; should the arena ever reach its limit, storing refuses with a
/// DbError and leaves every value as it was.
class RowStore
{
public:
    /// How the text arena is cut up: blocks of 2^blockShift bytes, at most
    /// maxBlocks of them. Tests set small blocks to reach the limits quickly.
    struct TextLimits
    {
        int blockShift = 20;
        qint64 maxBlocks = qint64(1) << 20;
    };

    RowStore();
    explicit RowStore(TextLimits limits);
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    /// Drops every row and sets up one column per type.
    void reset(const QVector<FieldType> &types);
    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return m_rows; }
    /// Adds a row whose values are all null; returns its id.
    int addRow();

    bool isNull(int row, int column) const;
    FieldType columnType(int column) const;
    /// Typed reads for sorting and filtering without a QVariant per cell; only
    /// for a cell that is not null, of the column type named.
    /// Integer columns: the number; Boolean: 0 or 1; Date and DateTime: dateTimeKey().
    qint64 integerKey(int row, int column) const;
    /// Float columns.
    double doubleAt(int row, int column) const;
    /// String, Decimal and Binary columns: the bytes held (UTF-8 for text), valid
    /// until the column is next written.
    QByteArrayView bytesAt(int row, int column) const;
    /// The value in the dataset's representation (see coerceToFieldType).
    QVariant value(int row, int column) const;
    /// Stores \a value, which may come straight from the driver (numbers as text,
    /// dates as text, ...) or already be in the dataset's representation. A number
    /// out of an integer column's range is kept as the nearest integer; one that is
    /// no number (NaN) as null. Throws DbError when the text arena is full,
    /// leaving the cell as it was.
    void setValue(int row, int column, const QVariant &value);
    void setNull(int row, int column);
    /// setValue() for a reader that has the database's own values rather than
    /// QVariants: each stores exactly what setValue() stores for a qlonglong, a
    /// double or a QString of the same value, without building one where the
    /// column's type allows. \a utf8 must be valid UTF-8.
    void setInteger(int row, int column, qint64 value);
    void setReal(int row, int column, double value);
    void setUtf8(int row, int column, const char *utf8, qsizetype len);

    /// Bytes held by the columns and the text arena, for the benchmark.
    qint64 bytesUsed() const;

    /// Text bytes as value() hands them out: decoded into \a out, which has
    /// room for utf8.size() units, every character kept (QString::fromUtf8()
    /// would drop a leading byte-order mark, which the database keeps).
    /// Returns the end of the units written.
    static QChar *decodeText(QByteArrayView utf8, QChar *out);
    /// The same as a QString.
    static QString decodedText(QByteArrayView utf8);

    /// Date-time as the store keeps it: Julian day times 86,400,000 plus milliseconds of the day.
    static qint64 dateTimeKey(const QDateTime &dt);
    /// Parses "yyyy-MM-dd[ T]hh:mm[:ss[.zzz]]" (and a plain date); false when it is not one.
    static bool parseDateTimeKey(QStringView text, qint64 *key);

private:
    static constexpr int ChunkShift = 12; ///< columns grow 4,096 cells at a time
    static constexpr int ChunkSize = 1 << ChunkShift;
    static constexpr int ChunkMask = ChunkSize - 1;
    static constexpr qint64 MsPerDay = 86400000;

    template <typename T>
    class Chunked;
    struct TextRef;
    struct Column;
    class Arena;
    void releaseText(Column &c, int row);
    /// Puts \a len bytes into the arena as the value of \a row (throws DbError when full).
    void storeBytes(Column &c, int row, const char *bytes, qint64 len);
    void compactIfWasteful();

    TextLimits m_limits;
    std::vector<std::unique_ptr<Column>> m_columns;
    std::unique_ptr<Arena> m_arena;
    qint64 m_garbage = 0; ///< arena bytes of replaced text
    int m_rows = 0;
};
