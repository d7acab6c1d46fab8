#include "memoryprobe.h"

#include <QByteArray>
#include <QFile>
#include <malloc.h>

namespace {

/// A "VmXXX:   1234 kB" line of /proc/self/status, in bytes.
qint64 statusValue(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted(key);
    // /proc files have no size, so atEnd() is true at once: read it whole.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(wanted)) {
            const QByteArray digits = line.mid(wanted.size()).trimmed().split(' ').value(0);
            return digits.toLongLong() * 1024;
        }
    }
    return -1;
}

} // namespace

qint64 MemoryProbe::heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

void MemoryProbe::trim()
{
    malloc_trim(0);
}

qint64 MemoryProbe::residentBytes()
{
    return statusValue("VmRSS:");
}

bool MemoryProbe::resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write("5") == 1;
}

qint64 MemoryProbe::peakResidentBytes()
{
    return statusValue("VmHWM:");
}
