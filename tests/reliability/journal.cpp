/*
 * Turns journal entries into tab-separated lines and back, and loads a whole journal file. toLine
 * writes eight fixed columns followed by the values. fromLine accepts a line only when it has at
 * least eight columns and a known outcome word. readJournal skips blank lines, tags each parsed
 * entry with the client number, and collects unparsable lines in badLines when it is given.
 */
#include "journal.h"

#include <QFile>
#include <QTextStream>

namespace {

QString outcomeName(JournalEntry::Outcome outcome)
{
    switch (outcome) {
    case JournalEntry::Outcome::Ack: return QStringLiteral("ack");
    case JournalEntry::Outcome::Conflict: return QStringLiteral("conflict");
    case JournalEntry::Outcome::Failure: return QStringLiteral("failure");
    }
    // Only reached for a value outside the three enumerators; the empty name it yields is rejected
    // by fromLine.
    return QString();
}

// Values never hold tabs or line breaks; a failure's message might.
QString clean(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

QString JournalEntry::toLine() const
{
    // Column order must match the indices fromLine reads, 0 through 7. The operation is not
    // cleaned.
    QStringList parts{outcomeName(outcome), operation, clean(key), clean(subkey), QString::number(startedUs),
                      typingKept ? QStringLiteral("kept") : QStringLiteral("lost"), QString::number(readUs),
                      QString::number(endedUs)};
    for (const QString &v : values)
        parts << clean(v);
    return parts.join(QLatin1Char('\t'));
}

bool JournalEntry::fromLine(const QString &line, JournalEntry &entry)
{
    const QStringList parts = line.split(QLatin1Char('\t'));
    if (parts.size() < 8)
        return false;
    if (parts[0] == QLatin1String("ack"))
        entry.outcome = Outcome::Ack;
    else if (parts[0] == QLatin1String("conflict"))
        entry.outcome = Outcome::Conflict;
    else if (parts[0] == QLatin1String("failure"))
        entry.outcome = Outcome::Failure;
    else
        return false;
    entry.operation = parts[1];
    entry.key = parts[2];
    entry.subkey = parts[3];
    bool ok = false;
    // Only the start time's parse decides success; an unparsable readUs or endedUs silently
    // becomes 0.
    entry.startedUs = parts[4].toLongLong(&ok);
    entry.typingKept = parts[5] == QLatin1String("kept");
    entry.readUs = parts[6].toLongLong();
    entry.endedUs = parts[7].toLongLong();
    // Everything from column 8 on is a value, including empty ones, since split keeps empty parts.
    entry.values = parts.mid(8);
    return ok;
}

QList<JournalEntry> readJournal(const QString &path, int client, QStringList *badLines)
{
    QList<JournalEntry> entries;
    QFile file(path);
    // A file that cannot be opened gives the same empty list as an empty journal.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        JournalEntry e;
        if (JournalEntry::fromLine(line, e)) {
            e.client = client;
            entries << e;
        } else if (badLines) {
            *badLines << line;
        }
    }
    return entries;
}
