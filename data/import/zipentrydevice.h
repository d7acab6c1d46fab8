#pragma once

#include "import/importlimits.h"

#include <QIODevice>

struct zip;
struct zip_file;

/// One entry of a zip archive, read as it unpacks.
///
/// The sizes a zip's directory declares are the packer's word: a bomb
/// declares a small entry and unpacks into gigabytes. So the limits are kept
/// here, on the bytes actually unpacked, chunk by chunk: past the entry limit,
/// or past the ratio limit against the packed size, reading stops with an
/// error and refusal() says why. The XML readers read from this device, so no
/// entry is ever held whole.
class ZipEntryDevice : public QIODevice
{
public:
    /// Opens entry \a index of \a archive for reading; throws DbError when it cannot.
    ZipEntryDevice(zip *archive, qint64 index, const QString &name, const ImportLimits &limits);
    ~ZipEntryDevice() override;

    bool isSequential() const override { return true; }
    void close() override;
    /// The reason reading stopped on a limit, in the user's words; empty otherwise.
    QString refusal() const { return m_refusal; }
    /// Bytes unpacked so far.
    qint64 unpacked() const { return m_unpacked; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file *m_file = nullptr;
    QString m_name;
    ImportLimits m_limits;
    qint64 m_packed = 0;
    qint64 m_unpacked = 0;
    QString m_refusal;
};
