#pragma once

#include <functional>

/// Ending the program from inside start-up or a dialog: Cancel in the setup or
/// login dialog, a third failed login, a database that cannot be reached.
///
/// The request is remembered (the entry point looks at it between start-up
/// steps) and every event loop that is running is told to finish, so the
/// modal dialog that asked returns at once. Tests install a handler instead
/// and look at requested(), so nothing really quits under them.
///
/// It also ends the program on SIGTERM and SIGINT (the session logging out,
/// an administrator stopping it, Ctrl+C in a terminal). Nobody is there to
/// answer a question then, so nothing is asked and nothing more is written:
/// what the forms hold unsaved (typing, a document's held lines) goes with
/// the program, and a save whose transaction is open is rolled back, never
/// left half-stored.
class ProgramEnd
{
public:
    /// Asks the program to end with \a exitCode.
    static void request(int exitCode = 0);
    /// True once request() was called (and not reset).
    static bool requested();
    static int exitCode();

    /// Makes SIGTERM and SIGINT end the program through endBySignal(). The
    /// signal handler only writes to a pipe; the event loop that runs then
    /// (the main one or any modal one) does the rest. Call once, after the
    /// application object exists.
    static void catchSignals();
    /// What a caught signal does: rolls back the open transaction of the
    /// program's connection and closes it, then ends the program with code 0
    /// without a question. From the main event loop the program leaves it as
    /// usual; from inside a modal loop the process ends there, since the code
    /// that opened the loop (perhaps a save) must not go on.
    static void endBySignal(int signal);

    /// Tests: called instead of leaving the event loops (empty: leave them again).
    static void setHandler(std::function<void(int)> handler);
    /// Tests: forgets an earlier request.
    static void reset();
};
