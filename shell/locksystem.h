#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

/// "系統鎖定": blocks the program until the logged-in user types his password.
///
/// There is no close box and no cancel button, and Esc does nothing: the only
/// way out is the right password. The password field is empty every time the
/// dialog is shown, so a later lock cannot be undone by just pressing Enter.
/// While it is shown the frame's child windows are hidden, so that nobody
/// passing by reads them; they come back as they were when it closes.
class Tf_locksystem : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_locksystem(QWidget *parent = nullptr);

    /// Puts the logged-in user's login name into `MaskEdit1`.
    void setLogin(const QString &login);

    /// OK: closes the dialog when the typed password is the user's, else says so.
    void BitBtn1Click();

    QLabel *Label1;
    QLabel *Label2;
    QLineEdit *MaskEdit1;
    QLineEdit *MaskEdit2;
    QPushButton *BitBtn1;

    /// Esc: does nothing; the dialog has no cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<QWidget> m_covered; ///< the frame's window area, hidden while locked
};
