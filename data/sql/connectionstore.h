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
/// The string may hold the database password, so nobody but its readers may
/// read the file: a user's own file (and the TAVREN_REGISTRY file) is 0600
/// whatever the umask; the system file is 0640, owned by root and the group
/// systemGroup() whose members may run the client, when the string holds a
/// password, and 0644 otherwise. A file is 0600 from its creation until its
/// final mode is set, so no other user ever reads a password from it.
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

    /// Who may read a store file (Unix).
    struct FileAccess
    {
        int mode = 0600;  ///< permission bits
        QString group;    ///< the file's group; empty: the writer's own
        bool operator==(const FileAccess &other) const { return mode == other.mode && group == other.group; }
    };
    /// The access the file of \a scope gets when it holds \a connectionString.
    static FileAccess accessFor(const QString &connectionString, Scope scope = Scope::Default);
    /// True when \a scope writes the system file (not the registry, a user's
    /// own file or the TAVREN_REGISTRY file).
    static bool writesSystemFile(Scope scope);
    /// The group that may read a system file holding a password: "tavren"
    /// (TAVREN_SYSTEM_GROUP names another, for tests).
    static QString systemGroup();
    /// True when systemGroup() exists on this machine.
    static bool systemGroupExists();
    /// Creates systemGroup() as a system group (addgroup, else groupadd);
    /// false with the reason in \a error. Needs root.
    static bool createSystemGroup(QString *error);
    /// The mode, owner and group the file of \a scope has now, as "0640 root:tavren";
    /// empty when there is no such file.
    static QString currentAccess(Scope scope = Scope::Default);
};
