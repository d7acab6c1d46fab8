#include "rowstore.h"

#include <QDateTime>
#include <cstring>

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

struct TextRef
{
    quint32 pos;
    quint32 len;
};

/// Text the driver hands over as a QString (SQLite floats, PostgreSQL numerics) parsed as a number.
double toDouble(const QVariant &v, bool *ok)
{
    if (v.metaType().id() == QMetaType::QString)
        return QStringView(*static_cast<const QString *>(v.constData())).trimmed().toDouble(ok);
    return v.toDouble(ok);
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

/// Text bytes of all string, decimal and binary cells, in 1 MiB blocks.
/// A position is 32 bits: block index in the high 12 bits, offset in the low 20.
/// A value longer than a block gets a block of its own size and reserves as
/// many block indexes as it spans, so positions stay monotonic.
class RowStore::Arena
{
public:
    static constexpr quint32 BlockShift = 20;
    static constexpr quint32 BlockSize = 1u << BlockShift;
    static constexpr quint32 BlockMask = BlockSize - 1;

    /// Room for \a maxLen bytes; write them at the pointer, then call commit().
    char *reserve(quint32 maxLen, quint32 *pos)
    {
        const quint32 offset = m_next & BlockMask;
        if (m_blocks.empty() || offset + maxLen > BlockSize || m_bigPending) {
            const quint32 slot = quint32(m_blocks.size());
            const quint32 size = qMax(maxLen, BlockSize);
            m_blocks.emplace_back(new char[size]);
            m_bytes += size;
            const quint32 extra = (size - 1) >> BlockShift; // further slots a large value spans
            for (quint32 i = 0; i < extra; ++i)
                m_blocks.emplace_back(nullptr);
            m_next = slot << BlockShift;
            m_bigPending = extra > 0;
        }
        *pos = m_next;
        return m_blocks[m_next >> BlockShift].get() + (m_next & BlockMask);
    }
    void commit(quint32 len) { m_next += len; }
    const char *at(quint32 pos) const { return m_blocks[pos >> BlockShift].get() + (pos & BlockMask); }
    qint64 bytes() const { return m_bytes; }

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    quint32 m_next = 0;
    qint64 m_bytes = 0;
    bool m_bigPending = false;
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
    bool isNull(int row) const { return (nulls[size_t(row) >> 6] >> (row & 63)) & 1; }
    void setNull(int row, bool null)
    {
        if (null)
            nulls[size_t(row) >> 6] |= quint64(1) << (row & 63);
        else
            nulls[size_t(row) >> 6] &= ~(quint64(1) << (row & 63));
    }
};

RowStore::RowStore() : m_arena(new Arena) {}
RowStore::~RowStore() = default;

void RowStore::reset(const QVector<FieldType> &types)
{
    m_columns.clear();
    m_arena.reset(new Arena);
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

void RowStore::setNull(int row, int column)
{
    m_columns[size_t(column)]->setNull(row, true);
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
        return QVariant(QDateTime(QDate::fromJulianDay(key / MsPerDay),
                                  QTime::fromMSecsSinceStartOfDay(int(key % MsPerDay))));
    }
    case FieldType::Date:
        return QVariant(QDate::fromJulianDay(c.ints[row]));
    case FieldType::Binary: {
        const TextRef r = c.texts[row];
        return QVariant(QByteArray(r.len ? m_arena->at(r.pos) : "", qsizetype(r.len)));
    }
    case FieldType::String:
    case FieldType::Decimal: {
        const TextRef r = c.texts[row];
        // An empty text stays a non-null QString: drivers bind a null QString as SQL NULL,
        // and '' written back as NULL would never match the row again.
        return QVariant(r.len ? QString::fromUtf8(m_arena->at(r.pos), qsizetype(r.len)) : QStringLiteral(""));
    }
    }
    return QVariant();
}

void RowStore::setValue(int row, int column, const QVariant &v)
{
    Column &c = *m_columns[size_t(column)];
    if (v.isNull() || !v.isValid()) {
        c.setNull(row, true);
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
        else {
            n = v.toLongLong(&ok);
            if (!ok)
                n = qint64(toDouble(v, &ok));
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
        if (id == QMetaType::QDateTime)
            key = dateTimeKey(v.toDateTime());
        else if (id == QMetaType::QDate)
            key = v.toDate().toJulianDay() * MsPerDay;
        else if (id == QMetaType::QString)
            ok = parseDateTimeKey(*static_cast<const QString *>(v.constData()), &key);
        else
            ok = parseDateTimeKey(v.toString(), &key);
        c.ints[row] = c.type == FieldType::Date ? key / MsPerDay : key;
        break;
    }
    case FieldType::Binary: {
        const QByteArray bytes = v.toByteArray();
        TextRef r{0, quint32(bytes.size())};
        char *out = m_arena->reserve(r.len, &r.pos);
        if (r.len)
            std::memcpy(out, bytes.constData(), r.len);
        m_arena->commit(r.len);
        c.texts[row] = r;
        break;
    }
    case FieldType::String:
    case FieldType::Decimal: {
        if (id == QMetaType::QString) {
            // Encode straight into the arena: no temporary per cell.
            const QString &s = *static_cast<const QString *>(v.constData());
            TextRef r{0, 0};
            char *out = m_arena->reserve(quint32(s.size()) * 3, &r.pos);
            r.len = quint32(encodeUtf8(s, out));
            m_arena->commit(r.len);
            c.texts[row] = r;
        } else if (c.type == FieldType::Decimal && (id == QMetaType::Double || id == QMetaType::Float)) {
            setValue(row, column, decimalTextFromDouble(v.toDouble()));
            return;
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
