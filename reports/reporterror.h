#pragma once

#include <QString>
#include <stdexcept>

/// A report that cannot be loaded, saved or printed: a missing or broken
/// template file, a refused template name. The message is the user's text,
/// in Traditional Chinese, naming the file and the fault; what() gives it as
/// UTF-8 for the error dialog.
class ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString &message)
        : std::runtime_error(message.toUtf8().toStdString()), m_message(message) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};
