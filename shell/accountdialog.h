#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLineEdit;

/// The small questions of the 「使用者與權限」 window: a new user (login,
/// name, group and his first password), a new password for a user, a new
/// group (id and name).
///
/// A password is asked twice and 確定 is refused, with the reason under the
/// fields, while the two differ or are empty; it is never shown. The dialog
/// only gathers what was typed: the window writes it, so a refused write
/// (a login already taken) leaves the dialog's answers to be typed again.
class AccountDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { NewUser, ResetPassword, NewGroup };

    /// \a groups: the group ids the new user may join (NewUser); \a login: the
    /// user whose password is reset (ResetPassword).
    AccountDialog(Kind kind, QWidget *parent, const QStringList &groups = {}, const QString &login = QString());

    QString login() const;      ///< NewUser
    QString name() const;       ///< NewUser: the display name; NewGroup: the group's name
    QString group() const;      ///< NewUser: the chosen group; NewGroup: the new id
    QString password() const;   ///< NewUser, ResetPassword

    /// Why 確定 is refused now; empty when it is not.
    QString problem() const;

private:
    QLineEdit *addEdit(QFormLayout *form, const QString &objectName, const QString &label, bool secret = false);
    void check();

    Kind m_kind;
    QLineEdit *m_login = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_groupId = nullptr;
    QComboBox *m_group = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_repeat = nullptr;
    class QLabel *m_why = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
