#include "shell/programend.h"

#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "window/guard.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool endRequested = false;
int endCode = 0;
std::function<void(int)> &handler()
{
    static std::function<void(int)> h;
    return h;
}

// The signal handler may do next to nothing: it writes the signal's number
// into one end of this pair, and a socket notifier reads it in the event loop.
int signalPipe[2] = {-1, -1};

extern "C" void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &number, 1);
    errno = saved;
}

/// Rolls back what the program's connection has open and closes it; a
/// server that is gone is no reason to stop ending.
void dropConnection()
{
    if (!DataModule1 || !DataModule1->data_con)
        return;
    Connection *con = DataModule1->data_con;
    try {
        if (con->inTransaction())
            con->rollback();
    } catch (...) {
    }
    try {
        con->close();
    } catch (...) {
    }
}

} // namespace

void ProgramEnd::request(int exitCode)
{
    endRequested = true;
    endCode = exitCode;
    if (handler()) {
        handler()(exitCode);
        return;
    }
    // Leaves every running event loop, the modal ones included; a loop started
    // afterwards returns at once, and the entry point stops before exec().
    QCoreApplication::exit(exitCode);
}

bool ProgramEnd::requested()
{
    return endRequested;
}

int ProgramEnd::exitCode()
{
    return endCode;
}

void ProgramEnd::catchSignals()
{
    if (signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::perror("tavren: socketpair");
        return;
    }
    // A full pipe must never block the handler (a second signal is no news).
    ::fcntl(signalPipe[0], F_SETFL, ::fcntl(signalPipe[0], F_GETFL) | O_NONBLOCK);
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, guard([] {
        unsigned char number = 0;
        if (::read(signalPipe[1], &number, 1) == 1)
            endBySignal(number);
    }));

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void ProgramEnd::endBySignal(int signal)
{
    Q_UNUSED(signal);
    static bool ending = false;
    if (ending)
        return;
    ending = true;
    dropConnection();
    endRequested = true;
    endCode = 0;
    if (handler()) {
        handler()(0);
        ending = false;
        return;
    }
    // In the main loop nothing is half done: the program returns from it and
    // ends as usual, no window's close step running. A modal loop (a question,
    // a dialog) may have been opened in the middle of a save or a close step
    // that would go on writing after it returns: the process ends here instead.
    if (QThread::currentThread()->loopLevel() <= 1) {
        QCoreApplication::exit(0);
        return;
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

void ProgramEnd::setHandler(std::function<void(int)> h)
{
    handler() = std::move(h);
}

void ProgramEnd::reset()
{
    endRequested = false;
    endCode = 0;
}
