#include "rows/rowstore.h"

#include "rows/rowstoreparts.h"

#include <QDateTime>
#include <QStringDecoder>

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
        return QVariant(len ? decodedText(QByteArrayView(data, qsizetype(len))) : QStringLiteral(""));
    }
    }
    return QVariant();
}

QChar *RowStore::decodeText(QByteArrayView utf8, QChar *out)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decode.appendToBuffer(out, utf8);
}

QString RowStore::decodedText(QByteArrayView utf8)
{
    QString text(utf8.size(), Qt::Uninitialized);
    text.truncate(decodeText(utf8, text.data()) - text.constData());
    return text;
}

qint64 RowStore::bytesUsed() const
{
    qint64 total = m_arena->bytes();
    for (const auto &c : m_columns)
        total += qint64(c->nulls.capacity() * sizeof(quint64)) + c->ints.bytes() + c->doubles.bytes()
                 + c->bools.bytes() + c->texts.bytes();
    return total;
}
