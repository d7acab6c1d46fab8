/*
 * A TCP relay on a loopback port forwards each client connection to a database server and lets a
 * test cut, freeze, slow down, or cut on a byte pattern. The constructor binds a kernel-chosen
 * loopback port and starts a worker thread running run(), and through() rewrites a connection
 * string to point at it. Calls from the test thread set flags under m_mutex and write a byte to
 * the wake pipe. The worker polls the pipe, the listener and every client/server pair, relays
 * bytes, and publishes m_handled so that cut() and freeze() can wait until it has acted.
 */
#include "cutproxy.h"

#include "sql/connectionstring.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Negative descriptors are ignored; shutdown before close makes the peer see the end at once.
void closeSocket(int fd)
{
    if (fd < 0)
        return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Loops over partial sends and retries on EINTR; MSG_NOSIGNAL keeps a closed peer from raising
// SIGPIPE, and any other error or zero-byte send returns false.
bool sendAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

CutProxy::CutProxy(const QString &host, int port) : m_host(host), m_targetPort(port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, read back with getsockname into m_port.
    addr.sin_port = 0;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listener, 16) != 0)
        throw std::runtime_error("relay: cannot listen on loopback");
    socklen_t len = sizeof addr;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // The pipe must exist before the thread starts, because run() polls m_wake[0].
    if (::pipe(m_wake) != 0)
        throw std::runtime_error("relay: no pipe");
    m_thread = std::thread([this] { run(); });
}

CutProxy::~CutProxy()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_quit is set under the lock, and the wake makes poll return, so the worker exits at its
        // next loop top; joining before closing keeps it from using closed descriptors.
        m_quit = true;
    }
    wake();
    m_thread.join();
    closeAll();
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

CutProxy *CutProxy::forConnection(const QString &connectionString)
{
    // Splits Data Source at its last colon: "db:6543" gives host db, port 6543; with no colon, or
    // one at position 0, the whole text is the host and the port is 5432. The caller owns the
    // returned proxy.
    const QString source = ConnectionString::parse(connectionString).value(QStringLiteral("Data Source")).trimmed();
    const int colon = int(source.lastIndexOf(QLatin1Char(':')));
    const QString host = colon > 0 ? source.left(colon) : source;
    const int port = colon > 0 ? source.mid(colon + 1).toInt() : 5432;
    return new CutProxy(host, port);
}

QString CutProxy::through(const QString &connectionString) const
{
    ConnectionString cs = ConnectionString::parse(connectionString);
    // Only Data Source is replaced; every other key of the connection string is kept.
    cs.setValue(QStringLiteral("Data Source"), QStringLiteral("127.0.0.1:%1").arg(m_port));
    return cs.toString();
}

void CutProxy::wake()
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
}

void CutProxy::cut()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_down = true;
    // Each request gets a new number. The worker copies m_requests into m_handled at its loop top,
    // after closing every pair if m_down is set, so once the wait ends the cut has taken effect.
    const int request = ++m_requests;
    lock.unlock();
    wake();
    lock.lock();
    m_done.wait(lock, [&] { return m_handled >= request; });
}

void CutProxy::freeze()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The wait ends at the worker's next loop top, after which pair sockets are no longer polled,
    // so no bytes move; new connections are still accepted.
    m_frozen = true;
    const int request = ++m_requests;
    lock.unlock();
    wake();
    lock.lock();
    m_done.wait(lock, [&] { return m_handled >= request; });
}

void CutProxy::restore()
{
    // Nothing is woken here; the worker picks up the cleared flags within its 200 ms poll timeout.
    // Pairs already cut stay closed.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_down = false;
    m_frozen = false;
    m_trigger.clear();
}

void CutProxy::setDelay(int milliseconds)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_delay = milliseconds;
    }
    // Waking makes poll recompute its timeout; the new delay applies only to bytes received
    // afterwards.
    wake();
}

int CutProxy::sendDue()
{
    const auto now = std::chrono::steady_clock::now();
    // Sends every held chunk whose time has come, in queue order, ignoring send failures.
    while (!m_held.empty() && m_held.front().due <= now) {
        const Held &h = m_held.front();
        sendAll(h.to, h.bytes.constData(), h.bytes.size());
        m_held.pop_front();
    }
    if (m_held.empty())
        return -1;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_held.front().due - now).count();
    // The wait is rounded up so poll does not return just before the next chunk is due: 12.4 ms
    // truncates to 12 and becomes 13.
    return int(wait) + 1;
}

void CutProxy::dropHeld(int fd)
{
    // Drops chunks queued for this descriptor so they are not sent to a closed or reused one.
    for (auto it = m_held.begin(); it != m_held.end();)
        it = it->to == fd ? m_held.erase(it) : it + 1;
}

void CutProxy::cutWhenClientSends(const QByteArray &pattern)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The trigger fires once; relay() clears it on a match.
    m_trigger = pattern;
}

bool CutProxy::isCut() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_down;
}

void CutProxy::closeAll()
{
    // Runs only on the worker thread, or in the destructor after the join.
    m_held.clear();
    for (const Pair &p : m_pairs) {
        closeSocket(p.client);
        closeSocket(p.server);
    }
    m_pairs.clear();
}

bool CutProxy::relay(int from, int to, bool fromClient)
{
    char buffer[65536];
    const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    if (n <= 0)
        return false;
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The pattern is searched within a single recv chunk, so a pattern split across two reads
        // is not matched. A match sets m_down and reports failure, and run() then closes every
        // pair.
        if (fromClient && !m_trigger.isEmpty() && QByteArray::fromRawData(buffer, int(n)).contains(m_trigger)) {
            m_trigger.clear();
            m_down = true;
            return false; // the caller cuts everything
        }
        delay = m_delay;
    }
    // Once anything is held, later chunks queue too, even with zero delay, so bytes never overtake
    // earlier ones.
    if (delay > 0 || !m_held.empty()) {
        m_held.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delay), to,
                          QByteArray(buffer, int(n))});
        return true;
    }
    return sendAll(to, buffer, n);
}

void CutProxy::run()
{
    for (;;) {
        bool down, frozen;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_quit)
                return;
            down = m_down;
            frozen = m_frozen;
            if (down)
                closeAll();
            // Updated after closeAll, which is what cut() relies on when its wait ends.
            m_handled = m_requests;
        }
        m_done.notify_all();

        // Index 0 is the wake pipe and 1 the listener; pair i sits at 2+2i (client) and 3+2i
        // (server).
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        if (!frozen) {
            for (const Pair &p : m_pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
        }
        // Sends due chunks first, then waits until the next one is due or at most 200 ms, so flag
        // changes made without a wake are still seen.
        const int due = sendDue();
        if (::poll(fds.data(), fds.size(), due >= 0 ? due : 200) <= 0)
            continue;
        if (fds[0].revents) {
            char drain[64];
            [[maybe_unused]] const ssize_t n = ::read(m_wake[0], drain, sizeof drain);
        }
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client >= 0) {
                std::unique_lock<std::mutex> lock(m_mutex);
                // While cut, new clients are accepted and closed at once, so they see a dropped
                // connection rather than a hang.
                const bool refuse = m_down;
                lock.unlock();
                int server = -1;
                if (!refuse) {
                    server = ::socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in addr{};
                    addr.sin_family = AF_INET;
                    addr.sin_port = htons(quint16(m_targetPort));
                    ::inet_pton(AF_INET, m_host == QLatin1String("localhost") ? "127.0.0.1" : m_host.toLatin1().constData(),
                                &addr.sin_addr);
                    if (::connect(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
                        ::close(server);
                        server = -1;
                    }
                }
                if (server < 0) {
                    closeSocket(client);
                } else {
                    // Nagle is turned off on both ends so small messages pass at once and only the
                    // set delay shapes timing.
                    const int yes = 1;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                    m_pairs.push_back({client, server});
                }
            }
        }
        // Pairs added just now were not polled; the revents cover the first ones only.
        const size_t polledPairs = (fds.size() - 2) / 2;
        std::vector<size_t> ended;
        bool cutNow = false;
        for (size_t i = 0; i < polledPairs && !cutNow; ++i) {
            const pollfd &c = fds[2 + 2 * i];
            const pollfd &s = fds[3 + 2 * i];
            bool ok = true;
            if (c.revents & (POLLIN | POLLHUP | POLLERR))
                ok = relay(m_pairs[i].client, m_pairs[i].server, true);
            if (ok && (s.revents & (POLLIN | POLLHUP | POLLERR)))
                ok = relay(m_pairs[i].server, m_pairs[i].client, false);
            if (!ok) {
                std::lock_guard<std::mutex> lock(m_mutex);
                // A failed relay either ended the pair or hit the trigger; m_down tells the two
                // apart.
                cutNow = m_down;
                ended.push_back(i);
            }
        }
        if (cutNow) {
            // After a cut, every pair is closed and the loop restarts, where m_handled is brought
            // up to date.
            closeAll();
            continue;
        }
        // Erasing from the highest index down keeps the indices still to be erased valid.
        for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
            dropHeld(m_pairs[*it].client);
            dropHeld(m_pairs[*it].server);
            closeSocket(m_pairs[*it].client);
            closeSocket(m_pairs[*it].server);
            m_pairs.erase(m_pairs.begin() + long(*it));
        }
    }
}
