#include "widgets/gridexportfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// An unlocked temporary younger than this may belong to an export that has
/// created it and not locked it yet.
constexpr qint64 staleSeconds = 60;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

GridExportFile::GridExportFile(const QString &target) : m_target(target) {}

GridExportFile::~GridExportFile()
{
    if (!m_committed && !m_temp.isEmpty())
        ::unlink(QFile::encodeName(m_temp).constData());
    if (m_fd >= 0)
        ::close(m_fd);
}

QString GridExportFile::tempTag()
{
    return QStringLiteral(".tavren-export-");
}

bool GridExportFile::open()
{
    // A link is followed: the file it leads to is replaced, the link stays.
    QFileInfo info(m_target);
    if (info.isSymLink() && !info.symLinkTarget().isEmpty()) {
        m_target = info.symLinkTarget();
        info = QFileInfo(m_target);
    }
    const QByteArray target = QFile::encodeName(m_target);
    struct stat existing;
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        m_error = QStringLiteral("「%1」不是一般檔案，不能覆寫。").arg(native(m_target));
        return false;
    }
    // access() lets the administrator write anything: a file marked read-only
    // for everyone is refused all the same, as the user meant it to be.
    if (exists && (::access(target.constData(), W_OK) != 0 || (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) {
        m_error = QStringLiteral("檔案「%1」是唯讀的，不能覆寫。").arg(native(m_target));
        return false;
    }
    const QString folder = info.absolutePath();
    removeStale(folder);
    // Created as a plain file is, so the umask decides the mode of a new file.
    const QString stem = folder + QStringLiteral("/.") + info.fileName().left(100) + tempTag();
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QString candidate = stem + QString::number(QRandomGenerator::global()->bounded(0x7fffffff), 36);
        m_fd = ::open(QFile::encodeName(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            m_temp = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_error = QStringLiteral("無法建立檔案「%1」：%2").arg(native(m_target), systemError());
        return false;
    }
    ::flock(m_fd, LOCK_EX | LOCK_NB); // a file system without locks: the age alone protects it
    if (exists && ::fchmod(m_fd, existing.st_mode & 07777) != 0) {
        m_error = QStringLiteral("無法建立檔案「%1」：%2").arg(native(m_target), systemError());
        return false;
    }
    return true;
}

bool GridExportFile::commit()
{
    if (m_fd < 0 || m_committed)
        return m_committed;
    if (::fsync(m_fd) != 0
        || ::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0) {
        m_error = QStringLiteral("無法寫入檔案「%1」：%2").arg(native(m_target), systemError());
        return false;
    }
    m_committed = true;
    ::close(m_fd); // lets go of the lock
    m_fd = -1;
    return true;
}

void GridExportFile::removeStale(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({QLatin1Char('*') + tempTag() + QLatin1Char('*')},
                                            QDir::Files | QDir::Hidden | QDir::System);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1Char('.')))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat before;
        if (::lstat(path.constData(), &before) != 0 || !S_ISREG(before.st_mode) || now - before.st_mtime < staleSeconds)
            continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // Locked: its export still runs. Unlocked: its export was killed.
        struct stat opened;
        struct stat current;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0
            && ::lstat(path.constData(), &current) == 0 && opened.st_dev == current.st_dev
            && opened.st_ino == current.st_ino)
            ::unlink(path.constData());
        ::close(fd);
    }
}
