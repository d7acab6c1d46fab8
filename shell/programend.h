#pragma once

#include <functional>

/// Ending the program from inside start-up or a dialog: Cancel in the setup or
/// login dialog, a third failed login, a database that cannot be reached.
///
/// The request is remembered (the entry point looks at it between start-up
/// steps) and every event loop that is running is told to finish, so the
/// modal dialog that asked returns at once. Tests install a handler instead
/// and look at requested(), so nothing really quits under them.
class ProgramEnd
{
public:
    /// Asks the program to end with \a exitCode.
    static void request(int exitCode = 0);
    /// True once request() was called (and not reset).
    static bool requested();
    static int exitCode();

    /// Tests: called instead of leaving the event loops (empty: leave them again).
    static void setHandler(std::function<void(int)> handler);
    /// Tests: forgets an earlier request.
    static void reset();
};
