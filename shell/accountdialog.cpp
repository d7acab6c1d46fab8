/*
 * Builds one of three small account forms from a Kind and only gathers what is typed; nothing is
 * written from here. The constructor creates just the fields its kind needs, and the other field
 * pointers stay null. The getters and problem() test those pointers to learn which fields exist.
 * Each line edit is wired through addEdit to check(), which reruns problem() on every change,
 * shows the reason under the fields and enables 確定 only while that reason is empty.
 */
#include "shell/accountdialog.h"

#include "filter/fieldvalues.h"
#include "window/look.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AccountDialog::AccountDialog(Kind kind, QWidget *parent, const QStringList &groups, const QString &login)
    : QDialog(parent), m_kind(kind)
{
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    outer->addLayout(form);
    // Each case creates only its own fields, so for example a ResetPassword dialog has null
    // m_login, m_name, m_group and m_groupId, and its login(), name() and group() return empty
    // strings.
    switch (kind) {
    case Kind::NewUser:
        setObjectName(QStringLiteral("f_newuser"));
        setWindowTitle(QStringLiteral("新增用戶"));
        m_login = addEdit(form, QStringLiteral("login"), QStringLiteral("登入名稱"));
        m_name = addEdit(form, QStringLiteral("username"), QStringLiteral("使用者名稱"));
        m_group = new QComboBox(this);
        m_group->setObjectName(QStringLiteral("group"));
        m_group->setAccessibleName(QStringLiteral("群組"));
        // With an empty group list the combo box has no current text, so problem() keeps 確定
        // disabled with 「請先新增一個群組。」.
        m_group->addItems(groups);
        form->addRow(QStringLiteral("群組"), m_group);
        m_password = addEdit(form, QStringLiteral("password"), QStringLiteral("密碼"), true);
        m_repeat = addEdit(form, QStringLiteral("repeat"), QStringLiteral("再輸入一次密碼"), true);
        break;
    case Kind::ResetPassword:
        setObjectName(QStringLiteral("f_resetpassword"));
        setWindowTitle(QStringLiteral("重設密碼"));
        {
            auto *who = new QLabel(QStringLiteral("為「%1」設定新密碼；他下次登入時必須改用自己的密碼。").arg(login), this);
            who->setObjectName(QStringLiteral("who"));
            // Plain text, so a login containing markup characters is shown exactly as stored.
            who->setTextFormat(Qt::PlainText);
            who->setWordWrap(true);
            form->addRow(who);
        }
        m_password = addEdit(form, QStringLiteral("password"), QStringLiteral("新密碼"), true);
        m_repeat = addEdit(form, QStringLiteral("repeat"), QStringLiteral("再輸入一次新密碼"), true);
        break;
    case Kind::NewGroup:
        setObjectName(QStringLiteral("f_newgroup"));
        setWindowTitle(QStringLiteral("新增群組"));
        m_groupId = addEdit(form, QStringLiteral("groupid"), QStringLiteral("群組代碼"));
        m_name = addEdit(form, QStringLiteral("groupname"), QStringLiteral("群組名稱"));
        break;
    }
    // check() writes to m_why and m_buttons, so both must exist before the first call at the end
    // of the constructor.
    m_why = new QLabel(this);
    m_why->setObjectName(QStringLiteral("why"));
    m_why->setTextFormat(Qt::PlainText);
    m_why->setAccessibleName(QStringLiteral("不能確定的原因"));
    Look::setTextColour(m_why, Qt::darkRed);
    outer->addWidget(m_why);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("確定"));
    m_buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    m_buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("確定"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    m_buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("取消"));
    outer->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(360);
    // The first check runs with every field empty, so the dialog opens with 確定 disabled and the
    // first missing item named.
    check();
}

QLineEdit *AccountDialog::addEdit(QFormLayout *form, const QString &objectName, const QString &label, bool secret)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(objectName);
    edit->setAccessibleName(label);
    if (secret)
        Look::makePasswordField(edit);
    form->addRow(label, edit);
    // Every field made here re-validates on each keystroke, whatever its kind.
    connect(edit, &QLineEdit::textChanged, this, &AccountDialog::check);
    return edit;
}

QString AccountDialog::login() const
{
    // The login and the group id go through FieldValues::trimmedText, the display name through
    // QString::trimmed, and the password is returned untouched.
    return m_login ? FieldValues::trimmedText(m_login->text()) : QString();
}

QString AccountDialog::name() const
{
    return m_name ? m_name->text().trimmed() : QString();
}

QString AccountDialog::group() const
{
    // The combo box exists only for NewUser, and the id edit only for NewGroup, so the same getter
    // serves both kinds.
    if (m_group)
        return m_group->currentText();
    return m_groupId ? FieldValues::trimmedText(m_groupId->text()) : QString();
}

QString AccountDialog::password() const
{
    return m_password ? m_password->text() : QString();
}

QString AccountDialog::problem() const
{
    // Rules are tested in order and the first failure is the only one reported: a NewUser form
    // with an empty login and two different passwords shows just 「請輸入登入名稱。」.
    if (m_login && login().isEmpty())
        return QStringLiteral("請輸入登入名稱。");
    if (m_group && group().isEmpty())
        return QStringLiteral("請先新增一個群組。");
    if (m_groupId && group().isEmpty())
        return QStringLiteral("請輸入群組代碼。");
    if (m_password) {
        // The login compares the typed password without blanks around it.
        if (FieldValues::trimmedText(m_password->text()).isEmpty())
            return QStringLiteral("請輸入密碼。");
        // m_repeat is created in every case that creates m_password. The comparison is on the raw
        // text, so "abc " and "abc" count as different.
        if (m_password->text() != m_repeat->text())
            return QStringLiteral("兩次輸入的密碼不一樣。");
    }
    return QString();
}

void AccountDialog::check()
{
    const QString why = problem();
    m_why->setText(why);
    // An empty reason both clears the label and enables 確定, so the dialog can only be accepted
    // while problem() finds nothing.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(why.isEmpty());
}
