#pragma once

#include "journal.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <random>

class QTextStream;
class QToolButton;
class QWidget;
class Tf_masterdetail;
class Tf_single;

/// One workstation of the concurrency test: the real single-table form over
/// customer and the real document form over orders/orderline, opened through
/// the dispatcher and driven through their buttons, edit boxes and navigator
/// like a user would. Every message box is answered through the seam (Yes to
/// every question); every error dialog is read and closed by a poll.
///
/// It journals what the user was told: a save that came back without an error
/// dialog and with nothing pending is acknowledged; an error dialog saying
/// another user changed the row is a conflict, with whether the typing was
/// still on screen; any other error dialog is a failure.
class ClientDriver
{
public:
    ClientDriver(int client, quint32 seed, QTextStream &journal);
    ~ClientDriver();

    /// Opens both forms; false (and a failure journalled) when one did not open.
    bool openForms();
    /// \a operations operations chosen by the seeded generator.
    void runRandom(int operations);
    /// One scripted command (see driver_main.cpp); false for an unknown one.
    bool runCommand(const QStringList &command);

    int acknowledged() const { return m_acks; }
    int conflicts() const { return m_conflicts; }
    int failures() const { return m_failures; }

private:
    // The single-table form.
    void addCustomer();
    /// Types \a value into \a field of customer \a custno; saves when \a save.
    void editCustomer(const QString &custno, const QString &field, const QString &value, bool save);
    void saveCustomerEdit();
    void deleteCustomer(const QString &custno);

    // The document form.
    void newOrder();
    /// Modify, then a new quantity on line \a lineId (any line when empty); saves when \a save.
    /// Reads the orders again and moves to \a ordno; false when it is gone.
    bool findOrder(const QString &ordno);
    /// Presses 修改 on the current order; false when that failed, the
    /// conflict or failure journalled and the window read again.
    bool claimOrder(const QString &ordno);
    void modifyLine(const QString &ordno, const QString &lineId, int qty, bool save);
    void saveOrderEdit();
    void deleteOrder(const QString &ordno);

    bool clickButton(QToolButton *button);
    /// Lets the event loop run a little: another workstation may write meanwhile.
    void pause(int maxMs);
    /// Error dialogs since the last call.
    QStringList takeErrors();
    static bool isConflict(const QString &message);
    void journal(JournalEntry entry);
    void fail(const QString &operation, const QString &key, const QString &message);
    QStringList keysOf(const QString &field, bool own) const;
    QStringList orderKeys(bool own) const;
    void pollErrorDialog();

    int m_client;
    std::mt19937 m_random;
    QTextStream &m_journal;
    QPointer<Tf_single> m_single;
    QPointer<Tf_masterdetail> m_orders;
    QTimer m_errorPoll;
    QStringList m_errors;
    int m_serial = 0;
    int m_acks = 0, m_conflicts = 0, m_failures = 0;

    /// A pending scripted edit, saved by a later command.
    struct Pending
    {
        JournalEntry entry;
        QString field;
        qint64 lineRow = -1;
    } m_pending;
};
