#pragma once

#include "core/aborterror.h"

#include <QString>
#include <stdexcept>

/// The base of the program's errors, and the data layer's own.
///
/// It keeps apart what the user is told, what the server said, the statement
/// that failed and the server's own error code: the error dialog shows the text
/// and offers the statement and the code as details, and a caller can tell a
/// duplicate key from a lost connection by the code instead of by the wording.
/// The catalog's error (CatalogError, naming the table or columns at fault)
/// and the report engine's (ReportError, naming the template file) derive from
/// it, so one catch of DbError carries any of them whole to the dialog; a
/// handler that treats one of them apart catches it before the base.
/// The data layer never opens a dialog itself: it throws, and where Qt enters
/// the program (guard() in engine/window/guard.h, TavrenApplication::notify() as the
/// last net) the error is caught and shown.
///
/// The common cases have named constructors (notConnected(), conflict(),
/// refused(), ...); the full constructor is for errors that carry the server's
/// text and code.
class DbError : public std::runtime_error
{
public:
    enum class Kind {
        General,    ///< any failure not listed below
        Connection, ///< cannot connect, or the connection was lost
        Conflict,   ///< an UPDATE/DELETE matched no row: someone else changed or removed it
        Filter,     ///< a filter text that cannot be parsed
        State,      ///< an operation that the dataset's state does not allow
        Field       ///< an unknown field or parameter name, a value that does not fit its field,
                    ///< or a control name made from such a name that cannot be used
    };

    /// What a server says of a refused statement beyond its text, where it
    /// says it field by field (PostgreSQL's error fields): the constraint, the
    /// table and the column at fault, and the detail line ("Key (cust_no)=(C001)
    /// already exists."). Empty parts were not given.
    struct Diagnostics
    {
        QString constraint;
        QString table;
        QString column;
        QString detail;
    };

    explicit DbError(const QString &message, const QString &serverMessage = QString(),
                     const QString &sql = QString(), Kind kind = Kind::General,
                     const QString &nativeCode = QString());

    /// "尚未連接資料庫。": there is no connection to run \a sql (possibly empty) on.
    static DbError notConnected(const QString &sql = QString());
    /// The connection cannot be made or used, for the reason \a message gives (Kind::Connection).
    static DbError connectionFault(const QString &message, const QString &sql = QString());
    /// Someone else changed or removed the row or document being written (Kind::Conflict).
    static DbError conflict(const QString &message, const QString &sql = QString());
    /// A field, parameter or control name, or a value, that is refused (Kind::Field).
    static DbError refused(const QString &message, const QString &sql = QString());
    /// A step the current state does not allow (Kind::State).
    static DbError notAllowed(const QString &message, const QString &sql = QString());
    /// A filter text that cannot be used (Kind::Filter).
    static DbError badFilter(const QString &message);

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

    /// The server's error fields, where its driver gives them (PostgreSQL).
    const Diagnostics &diagnostics() const { return m_diagnostics; }
    void setDiagnostics(const Diagnostics &diagnostics) { m_diagnostics = diagnostics; }

    /// The server's refusal of a write put in the user's words: \a message
    /// names the field by its caption ("客戶編號「C001」已經存在"), while the
    /// server's text, the statement and the code of \a server are kept for the
    /// error dialog's details (Kind::Field).
    static DbError explained(const QString &message, const DbError &server);
    /// True for an error made by explained(): its message stands alone and the
    /// server's text belongs under the details.
    bool isExplained() const { return m_explained; }

private:
    QString m_message;
    QString m_serverMessage;
    QString m_sql;
    Kind m_kind;
    QString m_nativeCode;
    Diagnostics m_diagnostics;
    bool m_explained = false;
};
