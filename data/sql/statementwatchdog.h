#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/// A deadline for the one statement a connection is running.
///
/// A driver call blocks the client's thread until the server answers. When the
/// server process hangs (frozen, swapped out, stuck on a lock) its machine's
/// kernel still answers keepalives and a server-side statement timeout never
/// runs, so nothing ends the wait. The watchdog thread does: armed before the
/// call and disarmed after it, past the deadline it runs the dialect's
/// interrupter (which cuts the connection's socket), and the driver call
/// returns with the lost-connection error. The thread starts with the first
/// arm() and sleeps while nothing is armed.
class StatementWatchdog
{
public:
    StatementWatchdog() = default;
    ~StatementWatchdog();
    StatementWatchdog(const StatementWatchdog &) = delete;
    StatementWatchdog &operator=(const StatementWatchdog &) = delete;

    /// Runs \a onExpiry from the watchdog thread unless disarm() comes within \a deadline.
    void arm(std::chrono::milliseconds deadline, std::function<void()> onExpiry);
    void disarm();
    /// True when the deadline passed since the last arm() or reset().
    bool fired() const;
    /// Forgets a deadline that passed (a new connection).
    void reset();

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::chrono::steady_clock::time_point m_due;
    std::function<void()> m_onExpiry;
    bool m_armed = false;
    bool m_fired = false;
    bool m_quit = false;
};
