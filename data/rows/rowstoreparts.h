#pragma once

// The inside of RowStore, shared by its two sources (rowstore.cpp: rows, reads
// and the text arena's upkeep; rowstorewrites.cpp: turning values into cells).
// Nothing outside the row store includes this.

#include "core/dberror.h"
#include "rows/rowstore.h"

#include <cstring>
#include <memory>
#include <vector>

/// A growable array in fixed chunks: growing never copies the existing elements.
template <typename T>
class RowStore::Chunked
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
struct RowStore::TextRef
{
    static constexpr int PosBits = 40;
    static constexpr quint64 PosMask = (quint64(1) << PosBits) - 1;
    static constexpr quint64 LongLen = (quint64(1) << (64 - PosBits)) - 1;

    quint64 bits;

    quint64 pos() const { return bits & PosMask; }
    bool isLong() const { return (bits >> PosBits) == LongLen; }
};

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

inline bool RowStore::Column::holdsText() const
{
    return type == FieldType::String || type == FieldType::Decimal || type == FieldType::Binary;
}
