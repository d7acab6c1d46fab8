/*
 * Works out the database password for a connection string and writes it into the string's Password
 * through ConnectionString. An explicit terminal or standard-input request comes first, then a
 * non-empty environment variable, then the password the string already has. The three readers are
 * passed in as functions, so apply can be driven without a real terminal; systemReaders supplies
 * the environment lookup, one line of standard input and an echo-free prompt on the controlling
 * terminal. A failed explicit read returns the unchanged string with an error set; it does not
 * fall back to the other sources.
 */
#include "catalog/tools/passwordsource.h"

#include "sql/connectionstring.h"

#include <string>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <iostream>

namespace {

// getline has already dropped the '\n'; removing one trailing '\r' keeps a line piped from a CRLF
// file from ending the password with it.
QString withoutLineEnd(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}

std::optional<QString> readStandardInput()
{
    std::string line;
    // Only a stream that gave nothing counts as no password. An empty line gives an empty
    // password, and a last line with no '\n' is still taken, because getline then sets only eof
    // and not fail.
    if (!std::getline(std::cin, line) && line.empty())
        return std::nullopt;
    return withoutLineEnd(line);
}

/// Reads a line from the controlling terminal with echo off, so the password
/// is neither shown nor left in the scroll-back; the terminal is restored
/// whatever happens.
std::optional<QString> readTerminal(const QString &prompt)
{
#ifdef Q_OS_UNIX
    // The controlling terminal is opened directly, so prompting still works when standard input is
    // a pipe. O_NOCTTY stops the open from making it the controlling terminal, and a failed open
    // means there is no terminal to ask.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const QByteArray text = prompt.toLocal8Bit();
    // A prompt that fails to write does not stop the read.
    [[maybe_unused]] const ssize_t shown = ::write(fd, text.constData(), size_t(text.size()));
    termios saved{};
    // When the modes cannot be read, the line is read with echo left on, and nothing is restored
    // afterwards.
    const bool hasModes = tcgetattr(fd, &saved) == 0;
    if (hasModes) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the Enter, so the next output starts on a new line. TCSAFLUSH
        // discards anything typed before the prompt.
        quiet.c_lflag |= ECHONL;
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::string line;
    char c = 0;
    bool any = false;
    // Reading one byte at a time consumes nothing past the newline. End of input or a read error
    // also ends the line.
    while (::read(fd, &c, 1) == 1) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(c);
    }
    if (hasModes)
        tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    // Only a first read that returns nothing means no answer. Pressing Enter at once sets any and
    // gives an empty password.
    if (!any)
        return std::nullopt;
    return withoutLineEnd(line);
#else
    Q_UNUSED(prompt);
    return std::nullopt;
#endif
}

// Any Password already in the string is replaced.
QString withPassword(const QString &connectionString, const QString &password)
{
    ConnectionString cs = ConnectionString::parse(connectionString);
    cs.setValue(ConnectionString::passwordKey(), password);
    return cs.toString();
}

} // namespace

PasswordSource::Readers PasswordSource::systemReaders()
{
    return {[] { return qEnvironmentVariable("TAVREN_PASSWORD"); }, readStandardInput, readTerminal};
}

PasswordSource::Result PasswordSource::apply(const QString &connectionString, Request request, const Readers &readers)
{
    Result result;
    result.connectionString = connectionString;
    switch (request) {
    case Request::Terminal: {
        const ConnectionString cs = ConnectionString::parse(connectionString);
        const QString user = cs.value(QStringLiteral("User ID"));
        // The prompt names the User ID when the string has one.
        const QString prompt = user.isEmpty() ? QStringLiteral("資料庫密碼：")
                                              : QStringLiteral("資料庫使用者 %1 的密碼：").arg(user);
        const std::optional<QString> typed = readers.terminal(prompt);
        if (!typed) {
            result.error = QStringLiteral("沒有終端機可以詢問密碼；請用 --password -（從標準輸入讀取）或環境變數 TAVREN_PASSWORD。");
            return result;
        }
        result.connectionString = withPassword(connectionString, *typed);
        result.origin = Origin::Terminal;
        return result;
    }
    case Request::StandardInput: {
        const std::optional<QString> line = readers.standardInput();
        if (!line) {
            result.error = QStringLiteral("--password -：標準輸入沒有密碼（需要一行）。");
            return result;
        }
        result.connectionString = withPassword(connectionString, *line);
        result.origin = Origin::StandardInput;
        return result;
    }
    case Request::None:
        break;
    }
    // Request::None ends up here. An empty variable counts as unset, and the string is then kept
    // as given.
    const QString environment = readers.environment();
    if (!environment.isEmpty()) {
        result.connectionString = withPassword(connectionString, environment);
        result.origin = Origin::Environment;
    } else if (ConnectionString::parse(connectionString).hasPassword()) {
        // The string is left as it is; only where the password came from is recorded.
        result.origin = Origin::ConnectionString;
    }
    return result;
}

QString PasswordSource::commandLineWarning()
{
    return QStringLiteral("注意：命令列上的密碼，本機其他使用者在程式執行時可以用 ps 看到；"
                          "請改用環境變數 TAVREN_PASSWORD、--password（詢問）或 --password -（標準輸入）。");
}
