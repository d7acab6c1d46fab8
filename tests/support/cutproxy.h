#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

/// A relay on loopback between the client and a database server that a test
/// can cut, freeze and restore: the server going away and coming back,
/// without touching the server itself.
///
/// It runs on a thread of its own because the client's driver blocks the
/// test's thread while it waits for an answer; a relay on the test's event
/// loop would never pass that answer on. Cut, every relayed connection ends at
/// once (the client reads end-of-file, as from a server that stopped) and new
/// ones are accepted and closed straight away (a server that refuses).
/// Frozen, the connections stay open but nothing is passed on, as with a
/// server that hangs: only the client's statement deadline ends the wait.
class CutProxy
{
public:
    /// Listens on 127.0.0.1 (a free port) and relays to \a host : \a port.
    CutProxy(const QString &host, int port);
    ~CutProxy();
    CutProxy(const CutProxy &) = delete;
    CutProxy &operator=(const CutProxy &) = delete;

    int port() const { return m_port; }
    /// \a connectionString with its "Data Source" pointed at this relay.
    QString through(const QString &connectionString) const;
    /// A relay for the server of \a connectionString ("Data Source" host:port).
    static CutProxy *forConnection(const QString &connectionString);

    /// Ends every relayed connection and refuses new ones; returns when done.
    void cut();
    /// Stops passing bytes on, keeping the connections open.
    void freeze();
    /// Relays again (new connections; the cut ones stay gone).
    void restore();
    /// Holds every byte \a milliseconds before passing it on, each way: a
    /// line to a server far away (5 each way is a 10 ms round trip). 0: none.
    void setDelay(int milliseconds);
    /// Cuts the moment the client sends bytes holding \a pattern (a statement's
    /// text), before they reach the server.
    void cutWhenClientSends(const QByteArray &pattern);
    bool isCut() const;

private:
    struct Pair
    {
        int client;
        int server;
    };
    /// Bytes held back by the delay, to go to \a to once \a due.
    struct Held
    {
        std::chrono::steady_clock::time_point due;
        int to;
        QByteArray bytes;
    };
    /// Sends what is due; returns the milliseconds until the next is, or -1.
    int sendDue();
    /// Drops what is held for \a fd, which is being closed.
    void dropHeld(int fd);
    void run();
    void closeAll();
    void wake();
    bool relay(int from, int to, bool fromClient);

    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    QString m_host;
    int m_targetPort = 0;
    std::vector<Pair> m_pairs;  ///< the relay thread's own
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_down = false;
    bool m_frozen = false;
    bool m_quit = false;
    int m_requests = 0;      ///< commands sent to the thread
    int m_handled = 0;       ///< commands it carried out
    QByteArray m_trigger;
    int m_delay = 0;
    std::deque<Held> m_held;  ///< the relay thread's own, in the order received
    std::thread m_thread;
};
