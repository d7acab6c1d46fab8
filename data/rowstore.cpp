#include "rowstore.h"

#include "dberror.h"

#include <QDateTime>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int ChunkShift = 12;
constexpr int ChunkSize = 1 << ChunkShift;
constexpr int ChunkMask = ChunkSize - 1;
constexpr qint64 MsPerDay = 86400000;

/// A growable array in fixed chunks: growing never copies the existing elements.
template <typename T>
class Chunked
{
public:
    void grow(int size)
    {
        while (int(m_chunks.size()) * ChunkSize < size)
            m_chunks.emplace_back(new T[ChunkSize]());
    }
    T &operator[](int i) { return m_chunks[size_t(i >> ChunkShift)][i & ChunkMask]; }
    const T &operator[](int i) const { return m_chunks[size_t(i >> ChunkShift)][i & ChunkMask]; }
    qint64 bytes() const { return qint64(m_chunks.size()) * ChunkSize * qint64(sizeof(T)); }

private:
    std::vector<std::unique_ptr<T[]>> m_chunks;
};

/// Where a text, decimal or binary cell lives in the arena: a 40-bit position
/// and a 24-bit length in one word, so a cell costs 8 bytes like a number.
/// A value of 16 MiB or more keeps its length in 8 bytes in front of its bytes.
struct TextRef
{
    static constexpr int PosBits = 40;
    static constexpr quint64 PosMask = (quint64(1) << PosBits) - 1;
    static constexpr quint64 LongLen = (quint64(1) << (64 - PosBits)) - 1;

    quint64 bits;

    quint64 pos() const { return bits & PosMask; }
    bool isLong() const { return (bits >> PosBits) == LongLen; }
};

/// Text the driver hands over as a QString (SQLite floats, PostgreSQL numerics) parsed as a number.
double toDouble(const QVariant &v, bool *ok)
{
    if (v.metaType().id() == QMetaType::QString)
        return QStringView(*static_cast<const QString *>(v.constData())).trimmed().toDouble(ok);
    return v.toDouble(ok);
}

/// \a d as an integer column keeps it: out-of-range values become the nearest
/// integer, so they still sort above or below every other; NaN is no number at all.
qint64 wholeNumber(double d, bool *ok)
{
    if (std::isnan(d)) {
        *ok = false;
        return 0;
    }
    // 2^63 is exact as a double; every double below it and at or above -2^63 fits.
    constexpr double Limit = 9223372036854775808.0;
    if (d >= Limit)
        return std::numeric_limits<qint64>::max();
    if (d < -Limit)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

int digits(QStringView s, int from, int count, bool *ok)
{
    int n = 0;
    for (int i = from; i < from + count; ++i) {
        if (i >= s.size() || !isDigit(s[i])) {
            *ok = false;
            return 0;
        }
        n = n * 10 + (s[i].unicode() - '0');
    }
    return n;
}

/// UTF-8 of \a s into \a out (room for 3 bytes per UTF-16 unit); returns the length.
/// Most cells are ASCII, so the loop is written for that case.
qsizetype encodeUtf8(const QString &s, char *out)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(s.constData());
    const char16_t *end = p + s.size();
    char *o = out;
    while (p < end) {
        char32_t u = *p++;
        if (u < 0x80) {
            *o++ = char(u);
        } else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p)) {
            u = QChar::surrogateToUcs4(char16_t(u), *p++);
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        } else {
            if (QChar::isSurrogate(u))
                u = 0xFFFD; // a lone surrogate cannot be encoded
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    return o - out;
}

} // namespace

/// Text bytes of all string, decimal and binary cells, in blocks of
/// 2^blockShift bytes (1 MiB unless a test asks for less). A position is the
/// block index above the offset inside the block. A value longer than a block
/// gets a block of its own size, at offset 0, and the next value starts a new
/// block, so no offset ever passes the block size.
class RowStore::Arena
{
public:
    explicit Arena(const TextLimits &limits)
        : m_shift(qBound(4, limits.blockShift, 30)),
          m_maxBlocks(qBound(qint64(1), limits.maxBlocks, qint64(1) << (TextRef::PosBits - m_shift)))
    {
    }

    /// Room for up to \a maxLen bytes of one value; write them there, then call commit().
    /// Throws DbError when the arena has no block left, before anything changes.
    char *reserve(qint64 maxLen)
    {
        m_header = maxLen >= qint64(TextRef::LongLen) ? qint64(sizeof(qint64)) : 0;
        const qint64 need = maxLen + m_header;
        if (m_blocks.empty() || m_offset >= m_capacity || m_offset + need > m_capacity) {
            if (qint64(m_blocks.size()) >= m_maxBlocks)
                throw DbError(QStringLiteral("資料的文字內容超過程式可容納的上限，無法再讀入或儲存；"
                                             "請以篩選條件減少讀取的資料列。"));
            const qint64 blockSize = qint64(1) << m_shift;
            const qint64 size = qMax(need, blockSize);
            m_blocks.emplace_back(new char[size_t(size)]);
            m_bytes += size;
            m_offset = 0;
            m_capacity = size;
        }
        return m_blocks.back().get() + m_offset + m_header;
    }
    /// Keeps the \a len bytes written at the last reserve() and says where they are.
    TextRef commit(qint64 len)
    {
        const quint64 pos = (quint64(m_blocks.size() - 1) << m_shift) | quint64(m_offset);
        char *start = m_blocks.back().get() + m_offset;
        TextRef ref{pos | (quint64(len) << TextRef::PosBits)};
        if (m_header) {
            std::memcpy(start, &len, sizeof(len));
            ref.bits = pos | (TextRef::LongLen << TextRef::PosBits);
        }
        m_offset += m_header + len;
        m_used += m_header + len;
        if (m_capacity > (qint64(1) << m_shift))
            m_offset = m_capacity; // a block of its own holds nothing else
        return ref;
    }
    const char *data(TextRef r) const
    {
        const char *start = m_blocks[size_t(r.pos() >> m_shift)].get() + (r.pos() & ((quint64(1) << m_shift) - 1));
        return r.isLong() ? start + sizeof(qint64) : start;
    }
    static qint64 length(const char *data, TextRef r)
    {
        if (!r.isLong())
            return qint64(r.bits >> TextRef::PosBits);
        qint64 len;
        std::memcpy(&len, data - sizeof(qint64), sizeof(len));
        return len;
    }
    /// Arena bytes the value takes, its length in front included.
    qint64 footprint(TextRef r) const
    {
        return length(data(r), r) + (r.isLong() ? qint64(sizeof(qint64)) : 0);
    }
    /// Copies a value of \a other in.
    TextRef copy(const Arena &other, TextRef r)
    {
        const char *from = other.data(r);
        const qint64 len = length(from, r);
        char *to = reserve(len);
        if (len)
            std::memcpy(to, from, size_t(len));
        return commit(len);
    }
    qint64 bytes() const { return m_bytes; }
    qint64 used() const { return m_used; }
    qint64 blockSize() const { return qint64(1) << m_shift; }

private:
    const int m_shift;
    const qint64 m_maxBlocks;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    qint64 m_offset = 0;   // next free byte of the last block
    qint64 m_capacity = 0; // size of the last block
    qint64 m_header = 0;   // length prefix of the value being written
    qint64 m_bytes = 0;
    qint64 m_used = 0;
};

struct RowStore::Column
{
    FieldType type;
    std::vector<quint64> nulls; // bit set: 1 = null
    Chunked<qint64> ints;       // Integer, DateTime (key), Date (Julian day)
    Chunked<double> doubles;    // Float
    Chunked<quint8> bools;      // Boolean
    Chunked<TextRef> texts;     // String, Decimal, Binary

    void grow(int rows)
    {
        const size_t words = size_t((rows + 63) / 64);
        if (nulls.size() < words)
            nulls.resize(words + words / 2 + 16, ~quint64(0));
        switch (type) {
        case FieldType::Integer:
        case FieldType::DateTime:
        case FieldType::Date:
            ints.grow(rows);
            break;
        case FieldType::Float:
            doubles.grow(rows);
            break;
        case FieldType::Boolean:
            bools.grow(rows);
            break;
        default:
            texts.grow(rows);
        }
    }
    bool holdsText() const;
    bool isNull(int row) const { return (nulls[size_t(row) >> 6] >> (row & 63)) & 1; }
    void setNull(int row, bool null)
    {
        if (null)
            nulls[size_t(row) >> 6] |= quint64(1) << (row & 63);
        else
            nulls[size_t(row) >> 6] &= ~(quint64(1) << (row & 63));
    }
};

RowStore::RowStore() : RowStore(TextLimits()) {}
RowStore::RowStore(TextLimits limits) : m_limits(limits), m_arena(new Arena(limits)) {}
RowStore::~RowStore() = default;

void RowStore::reset(const QVector<FieldType> &types)
{
    m_columns.clear();
    m_arena.reset(new Arena(m_limits));
    m_garbage = 0;
    m_rows = 0;
    for (FieldType t : types) {
        auto c = std::make_unique<Column>();
        c->type = t;
        m_columns.push_back(std::move(c));
    }
}

int RowStore::addRow()
{
    const int row = m_rows++;
    if ((row & ChunkMask) == 0 || row == 0) {
        for (auto &c : m_columns)
            c->grow(row + ChunkSize);
    }
    return row;
}

bool RowStore::isNull(int row, int column) const
{
    return m_columns[size_t(column)]->isNull(row);
}

FieldType RowStore::columnType(int column) const
{
    return m_columns[size_t(column)]->type;
}

qint64 RowStore::integerKey(int row, int column) const
{
    const Column &c = *m_columns[size_t(column)];
    switch (c.type) {
    case FieldType::Boolean:
        return c.bools[row];
    case FieldType::Date:
        return c.ints[row] * MsPerDay;
    default:
        return c.ints[row];
    }
}

double RowStore::doubleAt(int row, int column) const
{
    return m_columns[size_t(column)]->doubles[row];
}

QByteArrayView RowStore::bytesAt(int row, int column) const
{
    const TextRef r = m_columns[size_t(column)]->texts[row];
    const char *data = m_arena->data(r);
    return QByteArrayView(data, qsizetype(Arena::length(data, r)));
}

void RowStore::setNull(int row, int column)
{
    Column &c = *m_columns[size_t(column)];
    releaseText(c, row);
    c.setNull(row, true);
    compactIfWasteful();
}

bool RowStore::Column::holdsText() const
{
    return type == FieldType::String || type == FieldType::Decimal || type == FieldType::Binary;
}

void RowStore::releaseText(Column &c, int row)
{
    if (c.holdsText() && !c.isNull(row))
        m_garbage += m_arena->footprint(c.texts[row]);
}

void RowStore::storeBytes(Column &c, int row, const char *bytes, qint64 len)
{
    char *out = m_arena->reserve(len);
    if (len)
        std::memcpy(out, bytes, size_t(len));
    const TextRef r = m_arena->commit(len);
    releaseText(c, row);
    c.texts[row] = r;
}

void RowStore::compactIfWasteful()
{
    // Half of the arena is garbage: copying the live half costs no more than the
    // edits that threw the other half away. Small arenas are left alone.
    if (m_garbage < m_arena->blockSize() || m_garbage * 2 < m_arena->used())
        return;
    auto fresh = std::make_unique<Arena>(m_limits);
    std::vector<std::pair<Column *, std::vector<TextRef>>> moved;
    for (auto &c : m_columns) {
        if (!c->holdsText())
            continue;
        std::vector<TextRef> refs(size_t(m_rows), TextRef{0});
        for (int row = 0; row < m_rows; ++row) {
            if (!c->isNull(row))
                refs[size_t(row)] = fresh->copy(*m_arena, c->texts[row]);
        }
        moved.emplace_back(c.get(), std::move(refs));
    }
    // Nothing above changed the store; from here on nothing can fail.
    for (auto &[c, refs] : moved) {
        for (int row = 0; row < m_rows; ++row) {
            if (!c->isNull(row))
                c->texts[row] = refs[size_t(row)];
        }
    }
    m_arena = std::move(fresh);
    m_garbage = 0;
}

QVariant RowStore::value(int row, int column) const
{
    const Column &c = *m_columns[size_t(column)];
    if (c.isNull(row))
        return QVariant();
    switch (c.type) {
    case FieldType::Integer:
        return QVariant(qlonglong(c.ints[row]));
    case FieldType::Float:
        return QVariant(c.doubles[row]);
    case FieldType::Boolean:
        return QVariant(bool(c.bools[row]));
    case FieldType::DateTime: {
        const qint64 key = c.ints[row];
        const QDate date = QDate::fromJulianDay(key / MsPerDay);
        const QTime time = QTime::fromMSecsSinceStartOfDay(int(key % MsPerDay));
        // The column holds a wall-clock time without a zone. One that the local
        // zone skips (the hour clocks jump in spring) is no valid local time: it
        // is handed out in UTC, which has no gaps, so it still shows, compares
        // and is written back as the value the server holds.
        const QDateTime local(date, time);
        return QVariant(local.isValid() ? local : QDateTime(date, time, Qt::UTC));
    }
    case FieldType::Date:
        return QVariant(QDate::fromJulianDay(c.ints[row]));
    case FieldType::Binary: {
        const TextRef r = c.texts[row];
        const char *data = m_arena->data(r);
        return QVariant(QByteArray(data, qsizetype(Arena::length(data, r))));
    }
    case FieldType::String:
    case FieldType::Decimal: {
        const TextRef r = c.texts[row];
        const char *data = m_arena->data(r);
        const qint64 len = Arena::length(data, r);
        // An empty text stays a non-null QString: drivers bind a null QString as SQL NULL,
        // and '' written back as NULL would never match the row again.
        return QVariant(len ? QString::fromUtf8(data, qsizetype(len)) : QStringLiteral(""));
    }
    }
    return QVariant();
}

void RowStore::setValue(int row, int column, const QVariant &v)
{
    Column &c = *m_columns[size_t(column)];
    if (v.isNull() || !v.isValid()) {
        releaseText(c, row);
        c.setNull(row, true);
        compactIfWasteful();
        return;
    }
    const int id = v.metaType().id();
    bool ok = true;
    switch (c.type) {
    case FieldType::Integer: {
        qint64 n = 0;
        if (id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::ULongLong
            || id == QMetaType::UInt)
            n = v.toLongLong();
        else if (id == QMetaType::Bool)
            n = v.toBool() ? 1 : 0;
        else if (id == QMetaType::Double || id == QMetaType::Float)
            n = wholeNumber(std::round(v.toDouble()), &ok);
        else {
            n = v.toLongLong(&ok);
            if (!ok) {
                const double d = toDouble(v, &ok);
                if (ok)
                    n = wholeNumber(d, &ok);
            }
        }
        c.ints[row] = n;
        break;
    }
    case FieldType::Float:
        c.doubles[row] = toDouble(v, &ok);
        break;
    case FieldType::Boolean: {
        bool b = false;
        if (id == QMetaType::Bool)
            b = v.toBool();
        else if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed().toLower();
            b = s == QLatin1String("1") || s == QLatin1String("t") || s == QLatin1String("true")
                || s == QLatin1String("y") || s == QLatin1String("yes");
        } else
            b = toDouble(v, &ok) != 0;
        c.bools[row] = b ? 1 : 0;
        break;
    }
    case FieldType::DateTime:
    case FieldType::Date: {
        qint64 key = 0;
        if (id == QMetaType::QDateTime) {
            // A driver's local time in the hour the zone skips is "invalid" but
            // still carries the date and time the server sent: keep those.
            const QDateTime dt = v.toDateTime();
            ok = dt.date().isValid() && dt.time().isValid();
            key = ok ? dateTimeKey(dt) : 0;
        } else if (id == QMetaType::QDate) {
            ok = v.toDate().isValid();
            key = ok ? v.toDate().toJulianDay() * MsPerDay : 0;
        }
        else if (id == QMetaType::QString)
            ok = parseDateTimeKey(*static_cast<const QString *>(v.constData()), &key);
        else
            ok = parseDateTimeKey(v.toString(), &key);
        c.ints[row] = c.type == FieldType::Date ? key / MsPerDay : key;
        break;
    }
    case FieldType::Binary: {
        const QByteArray bytes = v.toByteArray();
        storeBytes(c, row, bytes.constData(), bytes.size());
        break;
    }
    case FieldType::String:
    case FieldType::Decimal: {
        if (id == QMetaType::QString) {
            // Encode straight into the arena: no temporary per cell.
            const QString &s = *static_cast<const QString *>(v.constData());
            char *out = m_arena->reserve(qint64(s.size()) * 3);
            const TextRef r = m_arena->commit(encodeUtf8(s, out));
            releaseText(c, row);
            c.texts[row] = r;
        } else if (c.type == FieldType::Decimal && (id == QMetaType::Double || id == QMetaType::Float)) {
            char text[40];
            const int len = plainDecimalText(v.toDouble(), text);
            if (len == 0) {
                setValue(row, column, decimalTextFromDouble(v.toDouble()));
                return;
            }
            storeBytes(c, row, text, len);
        } else if (c.type == FieldType::Decimal && (id == QMetaType::LongLong || id == QMetaType::Int)) {
            char text[24];
            const char *end = std::to_chars(text, text + sizeof text, qint64(v.toLongLong())).ptr;
            storeBytes(c, row, text, end - text);
        } else if (id == QMetaType::QDateTime) {
            setValue(row, column, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            return;
        } else {
            setValue(row, column, v.toString());
            return;
        }
        break;
    }
    }
    c.setNull(row, !ok);
    compactIfWasteful();
}

qint64 RowStore::bytesUsed() const
{
    qint64 total = m_arena->bytes();
    for (const auto &c : m_columns)
        total += qint64(c->nulls.capacity() * sizeof(quint64)) + c->ints.bytes() + c->doubles.bytes()
                 + c->bools.bytes() + c->texts.bytes();
    return total;
}

qint64 RowStore::dateTimeKey(const QDateTime &dt)
{
    return dt.date().toJulianDay() * MsPerDay + dt.time().msecsSinceStartOfDay();
}

bool RowStore::parseDateTimeKey(QStringView text, qint64 *key)
{
    const QStringView s = text.trimmed();
    bool ok = true;
    if (s.size() < 10 || (s[4] != u'-' && s[4] != u'/') || s[7] != s[4])
        return false;
    const int y = digits(s, 0, 4, &ok), mo = digits(s, 5, 2, &ok), d = digits(s, 8, 2, &ok);
    if (!ok)
        return false;
    const QDate date(y, mo, d);
    if (!date.isValid())
        return false;
    int ms = 0;
    if (s.size() > 10) {
        if ((s[10] != u' ' && s[10] != u'T') || s.size() < 16 || s[13] != u':')
            return false;
        const int h = digits(s, 11, 2, &ok), mi = digits(s, 14, 2, &ok);
        int sec = 0, frac = 0;
        if (s.size() >= 19 && s[16] == u':') {
            sec = digits(s, 17, 2, &ok);
            if (s.size() > 20 && s[19] == u'.') {
                int scale = 100;
                for (int i = 20; i < s.size() && isDigit(s[i]); ++i, scale /= 10)
                    frac += (s[i].unicode() - '0') * scale;
            }
        }
        if (!ok || h > 23 || mi > 59 || sec > 59)
            return false;
        ms = ((h * 60 + mi) * 60 + sec) * 1000 + frac;
    }
    *key = date.toJulianDay() * MsPerDay + ms;
    return true;
}
