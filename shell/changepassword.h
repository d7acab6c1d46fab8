#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

/// "修改密碼": the logged-in user changes his own password.
///
/// The login field is read-only and holds the logged-in user, so one user's
/// old password can never be used to change somebody else's. The dialog is
/// hidden, not freed, when it closes; the password fields are emptied every
/// time it is hidden so that no typed password stays behind in it. The two
/// new-password fields take no more characters than i_user.password holds.
class Tf_changepassword : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_changepassword(QWidget *parent = nullptr);

    /// Puts the logged-in user's login name into `Edit1`.
    void setLogin(const QString &login);

    /// OK: checks the old password against the logged-in user's, the two new
    /// ones against each other, and writes the new password.
    void BitBtn1Click();

    QFrame *Panel1;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLineEdit *Edit1;
    QLineEdit *oldpass;
    QLineEdit *newpass;
    QLineEdit *rnewpass;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

protected:
    /// FormKeyPress: Enter moves the focus on to the next field instead of pressing a button.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    /// Limits the new-password fields to the length of i_user.password.
    void fitPasswordsToColumn();
    void clearPasswords();
};
