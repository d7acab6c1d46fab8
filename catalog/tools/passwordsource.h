#pragma once

#include <QString>
#include <functional>
#include <optional>

/// Where a tavren-admin command takes the database password from: one rule for
/// every command that connects to a database or stores a connection string.
///
/// A command line is visible to every user of the machine (ps, /proc), so a
/// password should not travel on it. In order of precedence:
///   1. --password: asked on the terminal without echo; "--password -": the
///      first line of standard input (for scripts: a pipe, not an argument);
///   2. the environment variable TAVREN_PASSWORD, when not empty;
///   3. the Password of the connection string itself: the stored string, or
///      one given on the command line (still accepted, with a warning);
///   4. none: PostgreSQL then looks in ~/.pgpass or uses peer authentication.
/// The password found becomes the Password of the connection string.
class PasswordSource
{
public:
    /// What the command line asked for.
    enum class Request {
        None,          ///< no --password: the environment, else the string's own
        Terminal,      ///< --password
        StandardInput, ///< --password -
    };

    /// Where the password came from.
    enum class Origin { None, ConnectionString, Environment, StandardInput, Terminal };

    /// How the password is read; the real ones by default, replaced in tests.
    struct Readers
    {
        std::function<QString()> environment;
        /// The first line of standard input without its line end; nothing at end of input.
        std::function<std::optional<QString>()> standardInput;
        /// Asks \a prompt on the terminal without echo; nothing without a terminal.
        std::function<std::optional<QString>(const QString &prompt)> terminal;
    };
    static Readers systemReaders();

    /// The connection string with the password applied, or the reason there is none.
    struct Result
    {
        QString connectionString;
        Origin origin = Origin::None;
        QString error;  ///< not empty: no password could be read; nothing should run
    };

    /// Applies the rule to \a connectionString for \a request.
    static Result apply(const QString &connectionString, Request request, const Readers &readers = systemReaders());

    /// The warning for a password given on the command line.
    static QString commandLineWarning();
};
