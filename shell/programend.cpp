#include "programend.h"

#include <QCoreApplication>

namespace {

bool endRequested = false;
int endCode = 0;
std::function<void(int)> &handler()
{
    static std::function<void(int)> h;
    return h;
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

void ProgramEnd::setHandler(std::function<void(int)> h)
{
    handler() = std::move(h);
}

void ProgramEnd::reset()
{
    endRequested = false;
    endCode = 0;
}
