// Fuzz target: the stored connection value. Mode 0 reads whatever bytes lie in
// the settings file; mode 1 stores a value and reads it back, which must give
// exactly that value.

#include "sql/connectionstore.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <unistd.h>

namespace {
QString storeFile;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    storeFile = QDir::tempPath() + QStringLiteral("/tavren-fuzz-%1/registry.ini").arg(getpid());
    QDir().mkpath(QDir::tempPath() + QStringLiteral("/tavren-fuzz-%1").arg(getpid()));
    qputenv("TAVREN_REGISTRY", storeFile.toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] & 1) {
        const QString value = QString::fromUtf8(rest);
        if (ConnectionStore::write(value) && ConnectionStore::read() != value)
            std::abort();
    } else {
        QFile file(storeFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(rest);
        file.close();
        ConnectionStore::read();
    }
    return 0;
}
