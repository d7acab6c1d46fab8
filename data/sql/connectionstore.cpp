#include "sql/connectionstore.h"

#include "sql/connectionstring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString valueName = QStringLiteral("datastring");
const QString sectionName = QStringLiteral("default");

QString overrideFile()
{
    return qEnvironmentVariable("TAVREN_REGISTRY");
}

bool useRegistry()
{
#ifdef Q_OS_WIN
    return overrideFile().isEmpty();
#else
    return false;
#endif
}

bool isRoot()
{
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

QString registryKey()
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Tavren\\default");
}

QString systemFile()
{
    const QString file = qEnvironmentVariable("TAVREN_SYSTEM_REGISTRY");
    return file.isEmpty() ? QStringLiteral("/etc/tavren/registry.ini") : file;
}

QString userFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
         + QStringLiteral("/tavren/registry.ini");
}

/// Whether a user's own file comes before the system store.
bool hasUserFile()
{
    return overrideFile().isEmpty() && !useRegistry() && !isRoot();
}

/// The settings file of \a scope (not used for the registry).
QString settingsFile(ConnectionStore::Scope scope)
{
    const QString file = overrideFile();
    if (!file.isEmpty())
        return file;
    if (scope == ConnectionStore::Scope::Default && hasUserFile())
        return userFile();
    return systemFile();
}

/// The settings object and the key of the value inside it.
struct Store
{
    std::unique_ptr<QSettings> settings;
    QString key;
};

Store openStore(ConnectionStore::Scope scope)
{
    Store store;
    if (useRegistry()) {
        store.settings = std::make_unique<QSettings>(registryKey(), QSettings::NativeFormat);
        store.key = valueName;
    } else {
        store.settings = std::make_unique<QSettings>(settingsFile(scope), QSettings::IniFormat);
        store.key = sectionName + QLatin1Char('/') + valueName;
    }
    return store;
}

bool finish(QSettings &settings)
{
    settings.sync();
    return settings.status() == QSettings::NoError;
}

/// The value's text as it stands in \a file when it was written by hand
/// without quotes and holds ";" or ",": settings files cut such a value at
/// the ";" (a comment) or make a list of it. Empty otherwise. Whatever the
/// program writes itself is quoted in that case, so it never gets here.
QString unquotedLine(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&f);
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            inSection = trimmed.compare(QLatin1Char('[') + sectionName + QLatin1Char(']'), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq < 0 || line.left(eq).trimmed().compare(valueName, Qt::CaseInsensitive) != 0)
            continue;
        const QString value = line.mid(eq + 1).trimmed();
        if (value.startsWith(QLatin1Char('"')))
            return QString();
        if (value.contains(QLatin1Char(';')) || value.contains(QLatin1Char(',')))
            return value;
        return QString();
    }
    return QString();
}

QString readFrom(ConnectionStore::Scope scope)
{
    Store store = openStore(scope);
    if (store.settings->status() != QSettings::NoError)
        return QString();
    if (!useRegistry()) {
        const QString raw = unquotedLine(settingsFile(scope));
        if (!raw.isEmpty())
            return raw;
    }
    return store.settings->value(store.key).toString();
}

#ifdef Q_OS_UNIX
/// The group id of \a name, or -1 when there is no such group.
gid_t groupId(const QString &name)
{
    const group *g = getgrnam(name.toLocal8Bit().constData());
    return g ? g->gr_gid : gid_t(-1);
}
#endif

/// Makes \a path a file only its owner can read before a password goes into
/// it: a new file is created 0600, an existing one is narrowed to 0600. The
/// settings writer replaces the file by a temporary one carrying the same
/// mode, so the text is never readable by others on the way.
void narrowBeforeWriting(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else
        ::chmod(name.constData(), 0600);
#else
    Q_UNUSED(path);
#endif
}

/// Gives \a path its final mode and group; false when they cannot be set.
/// A group that does not exist (or cannot be given) leaves the file to its
/// owner alone rather than readable by the writer's own group.
bool applyAccess(const QString &path, ConnectionStore::FileAccess access)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    if (!access.group.isEmpty()) {
        const gid_t gid = groupId(access.group);
        if (gid == gid_t(-1) || ::chown(name.constData(), uid_t(-1), gid) != 0)
            access.mode = 0600;
    }
    return ::chmod(name.constData(), mode_t(access.mode)) == 0;
#else
    Q_UNUSED(path);
    Q_UNUSED(access);
    return true;
#endif
}

} // namespace

QString ConnectionStore::read()
{
    if (hasUserFile()) {
        const QString own = readFrom(Scope::Default);
        if (!own.isEmpty())
            return own;
    }
    return readFrom(Scope::System);
}

bool ConnectionStore::write(const QString &connectionString, Scope scope)
{
    if (!useRegistry()) {
        // A settings file in a folder that does not exist yet cannot be written;
        // creating the folder needs the same rights as writing the file.
        const QFileInfo info(settingsFile(scope));
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        if (info.exists() && !info.isWritable())
            return false;
    }
    const QString path = useRegistry() ? QString() : settingsFile(scope);
    if (!path.isEmpty())
        narrowBeforeWriting(path);
    {
        Store store = openStore(scope);
        store.settings->setValue(store.key, connectionString);
        if (!finish(*store.settings))
            return false;
    }
    if (!path.isEmpty() && !applyAccess(path, accessFor(connectionString, scope)))
        return false;
    return readFrom(scope) == connectionString;
}

bool ConnectionStore::clear(Scope scope)
{
    if (!useRegistry()) {
        const QFileInfo info(settingsFile(scope));
        if (!info.exists())
            return true;
        if (!info.isWritable())
            return false;
    }
    Store store = openStore(scope);
    store.settings->remove(store.key);
    return finish(*store.settings) && readFrom(scope).isEmpty();
}

QString ConnectionStore::location(Scope scope)
{
    if (useRegistry())
        return registryKey() + QStringLiteral(" (") + valueName + QLatin1Char(')');
    return QDir::toNativeSeparators(settingsFile(scope)) + QStringLiteral(" [default] ") + valueName;
}

bool ConnectionStore::writesSystemFile(Scope scope)
{
    return !useRegistry() && overrideFile().isEmpty() && settingsFile(scope) == systemFile();
}

ConnectionStore::FileAccess ConnectionStore::accessFor(const QString &connectionString, Scope scope)
{
    if (!writesSystemFile(scope))
        return {0600, QString()};
    if (ConnectionString::parse(connectionString).hasPassword())
        return {0640, systemGroup()};
    return {0644, QString()};
}

QString ConnectionStore::systemGroup()
{
    const QString group = qEnvironmentVariable("TAVREN_SYSTEM_GROUP");
    return group.isEmpty() ? QStringLiteral("tavren") : group;
}

bool ConnectionStore::systemGroupExists()
{
#ifdef Q_OS_UNIX
    return groupId(systemGroup()) != gid_t(-1);
#else
    return false;
#endif
}

bool ConnectionStore::createSystemGroup(QString *error)
{
    // Debian's addgroup, as the package's own postinst uses it; groupadd elsewhere.
    QString failure;
    for (const auto &[program, arguments] :
         {std::pair{QStringLiteral("addgroup"), QStringList{QStringLiteral("--system"), systemGroup()}},
          std::pair{QStringLiteral("groupadd"), QStringList{QStringLiteral("--system"), systemGroup()}}}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        if (!p.waitForStarted()) {
            failure = program + QStringLiteral("：") + p.errorString();
            continue;
        }
        p.waitForFinished(60000);
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && systemGroupExists())
            return true;
        failure = program + QStringLiteral("：") + QString::fromLocal8Bit(p.readAll()).trimmed();
        break;
    }
    if (error)
        *error = failure;
    return false;
}

QString ConnectionStore::currentAccess(Scope scope)
{
#ifdef Q_OS_UNIX
    if (useRegistry())
        return QString();
    struct stat st {};
    if (::stat(QFile::encodeName(settingsFile(scope)).constData(), &st) != 0)
        return QString();
    const passwd *owner = getpwuid(st.st_uid);
    const group *g = getgrgid(st.st_gid);
    return QStringLiteral("%1 %2:%3")
        .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')),
             owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(st.st_uid),
             g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid));
#else
    Q_UNUSED(scope);
    return QString();
#endif
}
