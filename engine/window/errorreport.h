#pragma once

#include <QString>
#include <exception>

/// What the error dialog shows of one error, taken from the exception whole.
///
/// The message is what the user reads first (for a DbError its fullText():
/// the program's text and the server's); the statement that failed and the
/// server's error code are for whoever looks into the fault and are shown
/// under the dialog's details. Kept as plain data so that the boundary that
/// catches the exception and the dialog that shows it share no exception types.
class ErrorReport
{
public:
    ErrorReport() = default;
    explicit ErrorReport(const QString &message, const QString &statement = QString(),
                         const QString &nativeCode = QString());

    /// The report of \a error: a DbError, and so a CatalogError or a
    /// ReportError, keeps its statement and native code;
    /// a standard exception gives its what() text, a thrown QString itself,
    /// anything else "未知的錯誤". Empty for no error and for AbortError,
    /// which stops an operation without a word.
    static ErrorReport from(std::exception_ptr error);

    /// The text of the dialog's message field.
    QString message() const { return m_message; }
    /// The statement that failed, possibly empty.
    QString statement() const { return m_statement; }
    /// The server's own error code, possibly empty.
    QString nativeCode() const { return m_nativeCode; }
    /// True for a database error that says the connection cannot be used
    /// (lost, cut by the statement deadline, or never made).
    bool connectionLost() const { return m_connectionLost; }

    /// True for the report of no error (or of a silent abort).
    bool isEmpty() const
    {
        return m_message.isEmpty() && m_statement.isEmpty() && m_nativeCode.isEmpty() && m_serverText.isEmpty();
    }
    /// The server's own text when the message puts it in other words, else empty.
    QString serverText() const { return m_serverText; }
    /// True when there is a statement or a code to show under the details.
    bool hasDetails() const { return !m_statement.isEmpty() || !m_nativeCode.isEmpty() || !m_serverText.isEmpty(); }
    /// The details as the dialog shows them: the server's text when the
    /// message is in other words, the code's line, then the statement, each
    /// only when known.
    QString detailsText() const;

private:
    QString m_message;
    QString m_statement;
    QString m_nativeCode;
    QString m_serverText;
    bool m_connectionLost = false;
};
