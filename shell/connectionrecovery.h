#pragma once

#include <QObject>
#include <QPointer>

class Connection;
class ErrorReport;
class MainFrame;

/// Getting the one connection back after the server went away.
///
/// Drivers never reconnect on their own, so without this every action after a
/// dropped connection failed until the program was restarted. While it lives
/// it takes over the errors that say the connection cannot be used (see
/// TavrenApplication::setConnectionLostHandler): the first one of a loss is
/// shown in the error dialog with its reason, then the user is asked whether
/// to connect again. Yes re-opens the same Connection object, so the forms
/// and datasets opened before the loss keep working, and checks the login
/// again, as the user might have been removed or his password changed while
/// the program could not see the catalog; then the session ends. No leaves
/// the connection as it is, and the next action asks again.
class ConnectionRecovery : public QObject
{
public:
    /// Installs itself as the handler of lost-connection errors for \a connection,
    /// with \a frame's login; uninstalls itself when destroyed. Lives as long
    /// as \a frame's window.
    ConnectionRecovery(Connection *connection, MainFrame *frame);
    ~ConnectionRecovery() override;

    /// What the error boundary does with a lost-connection \a report.
    void offer(const ErrorReport &report);
    /// Re-opens the connection and checks the login again; true when the
    /// session goes on. Tells the user what happened either way.
    bool reconnect();

private:
    QPointer<Connection> m_connection;
    MainFrame *m_frame;
    bool m_reasonShown = false; ///< the reason of the present loss was shown
    bool m_busy = false;        ///< inside offer(): errors of its own are shown plainly
};
