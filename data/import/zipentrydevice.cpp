/*
 * Reads one zip entry through libzip as a read-only sequential QIODevice that refuses oversized or
 * over-compressed entries. The constructor checks the sizes the directory declares before opening
 * the entry. readData then counts the bytes actually unpacked, chunk by chunk, against the same
 * limits. On the first failure it stores a refusal that makes every later read fail. close() and
 * the destructor release the open entry.
 */
#include "import/zipentrydevice.h"

#include "core/dberror.h"

#include <zip.h>

ZipEntryDevice::ZipEntryDevice(zip *archive, qint64 index, const QString &name, const ImportLimits &limits)
    : m_name(name), m_limits(limits)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) != 0)
        throw DbError::refused(QStringLiteral("Excel 檔的「%1」無法讀取，檔案可能已損壞。").arg(name));
    // Stays 0 when the directory gives no compressed size. Any declared size above ratioFloorBytes
    // then fails the ratio check below.
    m_packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
    // What the directory declares is checked before anything unpacks; what
    // unpacks is checked again as it comes (readData), since a declared size can lie.
    if ((st.valid & ZIP_STAT_SIZE) && qint64(st.size) > m_limits.maxEntryBytes)
        throw DbError::refused(QStringLiteral("Excel 檔的「%1」解壓後超過 %2 MB，為了安全不予匯入。")
                                   .arg(name)
                                   .arg(m_limits.maxEntryBytes / (1024 * 1024)));
    // Entries no larger than ratioFloorBytes skip the ratio test, so small, highly compressible
    // XML parts pass. For example, with maxRatio 100 and 10 KB packed, a declared 2 MB is refused.
    if ((st.valid & ZIP_STAT_SIZE) && qint64(st.size) > m_limits.ratioFloorBytes
        && qint64(st.size) > m_packed * m_limits.maxRatio)
        throw DbError::refused(
            QStringLiteral("Excel 檔的「%1」壓縮比異常（超過 %2 倍），可能是惡意的壓縮炸彈，不予匯入。")
                .arg(name)
                .arg(m_limits.maxRatio));
    m_file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!m_file)
        throw DbError::refused(QStringLiteral("Excel 檔的「%1」無法解壓，檔案可能已損壞或加密。").arg(name));
    // The device is opened only after the entry is, so a throw above leaves nothing open.
    QIODevice::open(QIODevice::ReadOnly);
}

ZipEntryDevice::~ZipEntryDevice()
{
    close();
}

void ZipEntryDevice::close()
{
    // m_file is reset, so close() from both the caller and the destructor frees the entry once.
    if (m_file) {
        zip_fclose(m_file);
        m_file = nullptr;
    }
    QIODevice::close();
}

qint64 ZipEntryDevice::readData(char *data, qint64 maxSize)
{
    // Once a refusal is stored, every later call fails, so a reader cannot continue past a limit.
    if (!m_file || !m_refusal.isEmpty())
        return -1;
    const zip_int64_t got = zip_fread(m_file, data, zip_uint64_t(maxSize));
    if (got < 0) {
        setErrorString(QString::fromUtf8(zip_error_strerror(zip_file_get_error(m_file))));
        m_refusal = QStringLiteral("Excel 檔的「%1」解壓失敗，檔案可能已損壞。").arg(m_name);
        return -1;
    }
    if (got == 0)
        return -1; // the end: a sequential device says so with -1
    m_unpacked += got;
    // m_unpacked sums all chunks so far. The chunk that crosses a limit is not handed back: -1 is
    // returned instead of got.
    if (m_unpacked > m_limits.maxEntryBytes) {
        m_refusal = QStringLiteral("Excel 檔的「%1」解壓後超過 %2 MB，為了安全不予匯入。")
                        .arg(m_name)
                        .arg(m_limits.maxEntryBytes / (1024 * 1024));
    } else if (m_unpacked > m_limits.ratioFloorBytes && m_unpacked > qMax<qint64>(m_packed, 1) * m_limits.maxRatio) {
        m_refusal = QStringLiteral("Excel 檔的「%1」壓縮比異常（超過 %2 倍），可能是惡意的壓縮炸彈，不予匯入。")
                        .arg(m_name)
                        .arg(m_limits.maxRatio);
    }
    if (!m_refusal.isEmpty()) {
        setErrorString(m_refusal);
        return -1;
    }
    return got;
}
