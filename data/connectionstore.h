#pragma once

#include <QString>

/// Where the client and tavren-admin keep the connection string: the value
/// "datastring" under "\Software\Tavren\default".
///
/// On Windows that is the machine's registry under HKEY_LOCAL_MACHINE, which
/// only an administrator may write. Elsewhere there are two settings files of
/// the same form (section "default", key "datastring"): the system one,
/// /etc/tavren/registry.ini, which only root may write, and a user's own,
/// registry.ini in ~/.config/tavren/ (the XDG configuration folder). A user
/// other than root reads his own file first and falls back to the system one,
/// and writes his own: the setup dialog works without administrator rights,
/// while an administrator still sets the string for everybody (Scope::System).
///
/// The environment variable TAVREN_REGISTRY, when set, names the one file used
/// instead of both, on every platform; tests and per-user installations use
/// it. TAVREN_SYSTEM_REGISTRY names another system file (tests).
///
/// The value is kept exactly: the strings the setup dialog builds end in a
/// blank, and captions or passwords may hold Chinese text. A value written into
/// a file by hand, without quotes, is read whole even where it holds ";" or ","
/// (which a settings file would otherwise read as a comment or a list).
class ConnectionStore
{
public:
    /// Which store a write or clear goes to.
    enum class Scope {
        Default, ///< the user's own file, or the system store for root and on Windows
        System,  ///< the system store, for every user of the machine
    };

    /// The stored connection string; empty when there is none or the store cannot be read.
    static QString read();
    /// Stores \a connectionString; false when the store cannot be written
    /// (typically missing administrator rights for the system store).
    static bool write(const QString &connectionString, Scope scope = Scope::Default);
    /// Removes the stored value; false when the store cannot be written.
    static bool clear(Scope scope = Scope::Default);
    /// The store in words, for messages: a registry key or a file path.
    static QString location(Scope scope = Scope::Default);
};
