#pragma once

#include "window/baseform.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

/// "welcome to you !": the login dialog shown once at start.
///
/// The check itself is the main window's (it keeps the user for the rest of
/// the run). Three failed checks in one run end the program; so does Cancel.
/// After a successful login the login name is remembered in info.ini beside
/// the program and offered at the next start; the password is not kept there.
class Tf_login : public Tf_baseform
{
    Q_OBJECT
public:
    explicit Tf_login(QWidget *parent = nullptr);

    /// Failed checks in this run; never reset while the program runs.
    static int logincount;

    void FormCreate() override;
    void FormClose(CloseAction &action) override;

    void BitBtn1Click();  ///< OK: check, remember, hand the user to the main window
    void BitBtn2Click();  ///< Cancel: ends the program

    /// True once a login succeeded through this dialog.
    bool loggedIn() const { return m_loggedIn; }

    QLabel *Label1;
    QLabel *Image1;
    QLabel *Label2;
    QFrame *Panel1;
    QLabel *Label4;
    QLabel *Label5;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

private:
    /// Enter in the password field submits.
    void Edit3KeyPress();
    /// Leads a user whose password was reset through 修改密碼; true once he chose a new one.
    bool changeResetPassword(const QString &name);

    bool m_loggedIn = false;
    bool m_ending = false;
};
