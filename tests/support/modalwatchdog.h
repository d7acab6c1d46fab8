#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

/// Fails the running test instead of letting it hang in a modal loop.
///
/// A test that opens a modal window relies on something (a scripted click, a
/// key, a catcher) to end its loop; when that never comes, as with a key sent
/// before the window was active, QTest would wait for CTest's timeout. Once
/// \a seconds have passed since the watchdog was made, every modal window
/// still open is hidden (which ends its loop), and the test fails with the
/// windows' names. It keeps watching until it is destroyed, so a second
/// modal window opened after the first is ended too.
///
/// Made per test: a member set up in init() and reset in cleanup(), or a
/// local at the top of the test function.
class ModalWatchdog : public QObject
{
public:
    explicit ModalWatchdog(int seconds = 30);
    ~ModalWatchdog() override;

    /// True once a modal window had to be ended.
    bool fired() const { return m_fired; }

private:
    void poll();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_limitMs;
    bool m_fired = false;
};
