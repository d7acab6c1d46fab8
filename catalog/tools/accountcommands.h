#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Connection;
class QTextStream;
struct ConnectionParams;

/// The tavren-admin commands that keep users, groups and rights, bring an
/// older catalog up to date, and back the database up and restore it:
/// "user", "group", "rights", "upgrade", "backup" and "restore".
///
/// A user's new password never comes from the command line, where every
/// user of the machine can read it (ps): it is taken from the environment
/// variable TAVREN_NEW_PASSWORD, else from the first line of standard input
/// when that is no terminal, else asked twice on the terminal without echo.
class AccountCommands
{
public:
    /// Where a new password is read; the real ones by default, replaced in tests.
    struct Readers
    {
        std::function<QString()> environment;
        std::function<bool()> inputIsTerminal;
        std::function<std::optional<QString>()> standardInput;
        std::function<std::optional<QString>(const QString &prompt)> terminal;
    };
    static Readers systemReaders();

    /// True when \a command is one of these commands.
    static bool handles(const QString &command);
    /// True when \a command takes --force (restore).
    static bool takesForce(const QString &command);
    /// What is wrong with the arguments, before anything connects; empty when they fit.
    static QString usageError(const QString &command, const QStringList &positional);

    /// Runs \a command on the open \a connection; returns the exit status
    /// (0 done, 1 failed or refused). Throws DbError on a database failure.
    static int run(Connection &connection, const ConnectionParams &params, const QString &command,
                   const QStringList &positional, bool force, QTextStream &out, QTextStream &err,
                   const Readers &readers = systemReaders());

    /// The help text of these commands, for "tavren-admin --help".
    static QString helpText();
};
