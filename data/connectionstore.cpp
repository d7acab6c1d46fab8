#include "connectionstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <memory>

#ifdef Q_OS_UNIX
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
    Store store = openStore(scope);
    store.settings->setValue(store.key, connectionString);
    if (!finish(*store.settings))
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
