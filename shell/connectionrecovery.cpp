/*
 * Offers to reconnect when the database connection is lost. The constructor installs offer as the
 * application's connection-lost handler and the destructor removes it, so losses are handled for
 * as long as this object lives under the main frame's widget. offer decides whether the connection
 * really is down and asks the user. reconnect reopens the connection, then checks the remembered
 * login again before work may go on.
 */
#include "shell/connectionrecovery.h"

#include "window/application.h"
#include "sql/connection.h"
#include "window/errorreport.h"
#include "window/mainframe.h"
#include "window/messagebox.h"
#include "shell/programend.h"
#include "catalog/userscatalog.h"

#include <QApplication>

ConnectionRecovery::ConnectionRecovery(Connection *connection, MainFrame *frame)
    : QObject(frame->frameWidget()), m_connection(connection), m_frame(frame)
{
    TavrenApplication::setConnectionLostHandler([this](const ErrorReport &report) { offer(report); });
}

ConnectionRecovery::~ConnectionRecovery()
{
    TavrenApplication::setConnectionLostHandler({});
}

void ConnectionRecovery::offer(const ErrorReport &report)
{
    // A connection that works (the error came from elsewhere), or an error
    // while this very offer runs: the plain error dialog.
    if (m_busy || !m_connection || (m_connection->connected() && !m_connection->isLost())) {
        TavrenApplication::showReport(report);
        return;
    }
    // Busy sets m_busy for the rest of offer and clears it on every exit, including an exception.
    // An error raised while the dialogs below are open therefore gets the plain error dialog
    // instead of a second offer.
    struct Busy
    {
        explicit Busy(bool &flag) : flag(flag) { flag = true; }
        ~Busy() { flag = false; }
        bool &flag;
    } busy(m_busy);
    // The reason once per loss; the actions after it only ask.
    if (!m_reasonShown) {
        m_reasonShown = true;
        TavrenApplication::showReport(report);
    }
    MessageBox::Request question;
    question.text = QStringLiteral("與資料庫的連接已中斷。要重新連接嗎?");
    question.title = QStringLiteral("連接中斷");
    question.icon = MessageBox::Icon::Question;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::Yes;
    if (MessageBox::ask(MessageBox::frontWindow(m_frame->frameWidget()), question) == QMessageBox::Yes)
        reconnect();
}

bool ConnectionRecovery::reconnect()
{
    QWidget *parent = MessageBox::frontWindow(m_frame->frameWidget());
    try {
        m_connection->reopen();
    } catch (const DbError &error) {
        MessageBox::ask(parent, {QStringLiteral("無法重新連接資料庫。請確認伺服器已啟動、網路暢通後再試一次。"),
                                 QStringLiteral("連接失敗"), MessageBox::Icon::Warning, QMessageBox::Ok,
                                 QMessageBox::Ok, error.fullText()});
        return false;
    }
    // Reset as soon as the connection reopens, even if the login check below then fails.
    m_reasonShown = false;
    LoginCheck check = LoginCheck::NoUser;
    try {
        // Uses the code and password the frame remembers from the login; MustChange is let through
        // like Ok.
        check = UsersCatalog(*m_connection).verifylogin(m_frame->usercode(), m_frame->userpass());
    } catch (const DbError &error) {
        // Connected, yet the user table cannot be read: nobody is let in unchecked.
        m_connection->close();
        MessageBox::ask(parent, {QStringLiteral("已重新連接資料庫，但無法核對您的登入資料，請稍後再試一次。"),
                                 QStringLiteral("連接失敗"), MessageBox::Icon::Warning, QMessageBox::Ok,
                                 QMessageBox::Ok, error.fullText()});
        return false;
    }
    // Any other answer closes the connection again and ends the program. NoUser gets its own
    // reason, and every other result is reported as a changed password.
    if (check != LoginCheck::Ok && check != LoginCheck::MustChange) {
        m_connection->close();
        const QString why = check == LoginCheck::NoUser
                                ? QStringLiteral("您的登入名稱已不在使用者名單中")
                                : QStringLiteral("您的密碼已被更改");
        MessageBox::ask(parent, {why + QStringLiteral("，無法繼續使用。程式將結束，請重新啟動並登入。"),
                                 QStringLiteral("登入失效"), MessageBox::Icon::Warning, QMessageBox::Ok,
                                 QMessageBox::Ok});
        ProgramEnd::request(0);
        return false;
    }
    MessageBox::ask(parent, {QStringLiteral("已重新連接資料庫。剛才的操作沒有完成，請再做一次。"), QString(),
                             MessageBox::Icon::Information, QMessageBox::Ok, QMessageBox::Ok});
    // True only on this path: reopened and the login still valid.
    return true;
}
