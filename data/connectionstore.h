#pragma once

#include <QString>

/// Where the client and tavren-admin keep the connection string: the value
/// "datastring" under "\Software\Tavren\default".
///
/// On Windows that is the machine's registry under HKEY_LOCAL_MACHINE, which
/// only an administrator may write. Elsewhere it is a settings file in the
/// system configuration folder (/etc/tavren/registry.ini, section "default",
/// key "datastring"), which likewise only root may write. The environment
/// variable TAVREN_REGISTRY, when set, names another settings file of the same
/// form, on every platform; tests and per-user installations use it.
///
/// The value is kept exactly: the strings the setup dialog builds end in a
/// blank, and captions or passwords may hold Chinese text.
class ConnectionStore
{
public:
    /// The stored connection string; empty when there is none or the store cannot be read.
    static QString read();
    /// Stores \a connectionString; false when the store cannot be written
    /// (typically missing administrator rights).
    static bool write(const QString &connectionString);
    /// Removes the stored value; false when the store cannot be written.
    static bool clear();
    /// The store in words, for messages: a registry key or a file path.
    static QString location();
};
