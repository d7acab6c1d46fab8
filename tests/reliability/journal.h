#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// One line of a client driver's journal: what one workstation was told.
///
/// A line is tab-separated: outcome, operation, the row's key, then the
/// operation's values, and the moment (microseconds since the epoch) at which
/// the save began. Only "ack" entries claim that something is stored: the
/// checker replays them in the order of their start, which is the order in
/// which they reached the server for any one field, because a save that began
/// before another one committed has read the older value and is refused as a
/// conflict.
struct JournalEntry
{
    enum class Outcome { Ack, Conflict, Failure };

    Outcome outcome = Outcome::Ack;
    /// "customer-add", "customer-edit", "customer-delete", "order-new",
    /// "line-add", "line-qty", "line-delete", "order-modify", "order-delete".
    QString operation;
    QString key;          ///< customer number, order number
    QString subkey;       ///< field name (customer-edit) or line id (line-*)
    QStringList values;   ///< the values written or typed
    qint64 startedUs = 0;
    /// Edits: when the row was last read before typing; and when the save returned.
    qint64 readUs = 0;
    qint64 endedUs = 0;
    bool typingKept = true; ///< conflicts: the typed values were still on screen afterwards
    int client = 0;

    QString toLine() const;
    /// Parses a line written by toLine(); false when it is not one.
    static bool fromLine(const QString &line, JournalEntry &entry);
};

/// Reads every entry of the journal file \a path, tagged with \a client.
QList<JournalEntry> readJournal(const QString &path, int client, QStringList *badLines = nullptr);
