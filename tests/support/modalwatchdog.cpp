#include "modalwatchdog.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

ModalWatchdog::ModalWatchdog(int seconds)
    : m_limitMs(qint64(seconds) * 1000)
{
    m_clock.start();
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start();
}

ModalWatchdog::~ModalWatchdog() = default;

void ModalWatchdog::poll()
{
    if (m_clock.elapsed() < m_limitMs)
        return;
    QStringList names;
    // Hidden, not closed: a window may refuse to close (the lock dialog does),
    // but a hidden window's modal loop always ends.
    while (QWidget *modal = QApplication::activeModalWidget()) {
        names << (modal->objectName().isEmpty() ? QString::fromLatin1(modal->metaObject()->className())
                                                : modal->objectName());
        modal->hide();
        if (names.size() > 20)
            break; // something keeps reopening them; the failure says enough
    }
    if (names.isEmpty())
        return;
    m_fired = true;
    const QByteArray message = "modal window still open after " + QByteArray::number(m_limitMs / 1000)
                             + " s, ended by the watchdog: " + names.join(QStringLiteral(", ")).toUtf8();
    QTest::qFail(message.constData(), __FILE__, __LINE__);
}
