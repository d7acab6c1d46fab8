#include "connectionstore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <memory>

namespace {

const QString valueName = QStringLiteral("datastring");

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

QString registryKey()
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Tavren\\default");
}

QString settingsFile()
{
    const QString file = overrideFile();
    if (!file.isEmpty())
        return file;
    return QStringLiteral("/etc/tavren/registry.ini");
}

/// The settings object and the key of the value inside it.
struct Store
{
    std::unique_ptr<QSettings> settings;
    QString key;
};

Store openStore()
{
    Store store;
    if (useRegistry()) {
        store.settings = std::make_unique<QSettings>(registryKey(), QSettings::NativeFormat);
        store.key = valueName;
    } else {
        store.settings = std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat);
        store.key = QStringLiteral("default/") + valueName;
    }
    return store;
}

bool finish(QSettings &settings)
{
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

QString ConnectionStore::read()
{
    Store store = openStore();
    if (store.settings->status() != QSettings::NoError)
        return QString();
    return store.settings->value(store.key).toString();
}

bool ConnectionStore::write(const QString &connectionString)
{
    if (!useRegistry()) {
        // A settings file in a folder that does not exist yet cannot be written;
        // creating the folder needs the same rights as writing the file.
        const QFileInfo info(settingsFile());
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        if (info.exists() && !info.isWritable())
            return false;
    }
    Store store = openStore();
    store.settings->setValue(store.key, connectionString);
    if (!finish(*store.settings))
        return false;
    return read() == connectionString;
}

bool ConnectionStore::clear()
{
    if (!useRegistry()) {
        const QFileInfo info(settingsFile());
        if (!info.exists())
            return true;
        if (!info.isWritable())
            return false;
    }
    Store store = openStore();
    store.settings->remove(store.key);
    return finish(*store.settings) && read().isEmpty();
}

QString ConnectionStore::location()
{
    if (useRegistry())
        return registryKey() + QStringLiteral(" (") + valueName + QLatin1Char(')');
    return QDir::toNativeSeparators(settingsFile()) + QStringLiteral(" [default] ") + valueName;
}
