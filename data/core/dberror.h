#pragma once

#include <QString>
#include <stdexcept>

/// The one error type of the data layer.
///
/// It keeps apart what the user is told, what the server said, the statement
/// that failed and the server's own error code: the error dialog shows the text
/// and offers the statement and the code as details, and a caller can tell a
/// duplicate key from a lost connection by the code instead of by the wording.
/// The data layer never opens a dialog itself: it throws, and where Qt enters
/// the program (guard() in engine/window/guard.h, TavrenApplication::notify() as the
/// last net) the error is caught and shown.
class DbError : public std::runtime_error
{
public:
    enum class Kind {
        General,    ///< any failure not listed below
        Connection, ///< cannot connect, or the connection was lost
        Conflict,   ///< an UPDATE/DELETE matched no row: someone else changed or removed it
        Filter,     ///< a filter text that cannot be parsed
        State,      ///< an operation that the dataset's state does not allow
        Field       ///< an unknown field name or a value that does not fit the field
    };

    explicit DbError(const QString &message, const QString &serverMessage = QString(),
                     const QString &sql = QString(), Kind kind = Kind::General,
                     const QString &nativeCode = QString());

    /// Text for the user (Traditional Chinese where the system words it, else the driver's).
    QString message() const { return m_message; }
    /// The driver's or server's own text, possibly empty.
    QString serverMessage() const { return m_serverMessage; }
    /// The statement that failed, possibly empty.
    QString sql() const { return m_sql; }
    Kind kind() const { return m_kind; }
    /// The server's own error code as the driver reports it (PostgreSQL's
    /// SQLSTATE such as "23505", SQLite's result code, the SQL Server number),
    /// empty when the error did not come from the server.
    QString nativeCode() const { return m_nativeCode; }
    /// message() followed by the server's text when that adds something.
    QString fullText() const;

private:
    QString m_message;
    QString m_serverMessage;
    QString m_sql;
    Kind m_kind;
    QString m_nativeCode;
};

/// A silent abort: thrown by an event handler (for example before-post) to stop
/// the operation without any message, like a user who answered "No".
class AbortError : public std::exception
{
public:
    const char *what() const noexcept override { return "aborted"; }
};
