/*
 * Keeps one statement's deadline on a background thread that the first arm() starts. run() holds
 * the one mutex except while it waits, and every other member takes that mutex too. Each state
 * change is followed by a notify so run() reads m_due and m_armed again. The expiry callback runs
 * with the mutex held, so it must not call back into the watchdog.
 */
#include "sql/statementwatchdog.h"

StatementWatchdog::~StatementWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so run() cannot miss the flag between its check and its wait.
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void StatementWatchdog::arm(std::chrono::milliseconds deadline, std::function<void()> onExpiry)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_due = std::chrono::steady_clock::now() + deadline;
        m_onExpiry = std::move(onExpiry);
        m_armed = true;
        m_fired = false;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

void StatementWatchdog::disarm()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = false;
    m_onExpiry = nullptr;
}

bool StatementWatchdog::fired() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fired;
}

void StatementWatchdog::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = false;
    m_fired = false;
    m_onExpiry = nullptr;
}

void StatementWatchdog::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        if (!m_armed) {
            m_wake.wait(lock);
            continue;
        }
        if (m_wake.wait_until(lock, m_due) != std::cv_status::timeout)
            continue; // disarmed, re-armed or quitting: look again
        if (!m_armed || std::chrono::steady_clock::now() < m_due)
            continue;
        // Cleared before the callback, so one arm() fires at most once.
        m_armed = false;
        m_fired = true;
        // Run under the lock: disarm() then cannot return while the socket is being cut.
        if (m_onExpiry)
            m_onExpiry();
        m_onExpiry = nullptr;
    }
}
