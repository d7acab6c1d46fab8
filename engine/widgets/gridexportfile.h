#pragma once

#include <QString>

/// The file an export writes: a temporary file beside the target, renamed
/// over the target only when complete, so a cancelled or failed export leaves
/// no half file and an older file of the same name stays as it was.
///
/// - A target the user cannot write, or one marked read-only (no write
///   permission for anyone), is refused before anything is written, for every
///   format alike: the rename would replace it otherwise.
/// - The finished file has the mode of the file it replaces, or, when new, the
///   mode a newly created file gets under the user's umask: the temporary is
///   created with 0666 and the umask applied, as the open of a plain file would.
/// - Temporaries are hidden files named ".<target>.tavren-export-XXXXXX". While
///   its export runs, a temporary is locked (flock); an export killed before
///   its end leaves it unlocked, and the next export into the same folder
///   removes every such temporary that is unlocked and older than a minute.
class GridExportFile
{
public:
    explicit GridExportFile(const QString &target);
    /// Removes the temporary unless commit() renamed it.
    ~GridExportFile();
    GridExportFile(const GridExportFile &) = delete;
    GridExportFile &operator=(const GridExportFile &) = delete;

    /// Checks the target and creates the temporary; false with errorString() set.
    bool open();
    /// The temporary's descriptor, open for reading and writing.
    int handle() const { return m_fd; }
    /// The temporary's path, for writers that open the file by name.
    QString tempPath() const { return m_temp; }
    /// Flushes the temporary to disk and renames it over the target.
    bool commit();
    QString errorString() const { return m_error; }

    /// Removes the temporaries of exports that ended without finishing from \a folder.
    static void removeStale(const QString &folder);
    /// The name part every temporary carries.
    static QString tempTag();

private:
    QString m_target;
    QString m_temp;
    QString m_error;
    int m_fd = -1;
    bool m_committed = false;
};
