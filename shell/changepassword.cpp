#include "shell/changepassword.h"

#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "window/guard.h"
#include "window/look.h"
#include "window/mainframe.h"
#include "window/messagebox.h"
#include "framework/pub_base.h"
#include "catalog/userscatalog.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QValidator>

namespace {

/// Refuses any change that would make the text longer than the limit: typing
/// stops at it, and a longer paste is refused whole instead of being cut
/// (QLineEdit's maximum length cuts a paste without a word, and the cut
/// password would be stored while the user keeps typing the whole one).
class LengthLimit : public QValidator
{
public:
    LengthLimit(int limit, QObject *parent) : QValidator(parent), m_limit(limit) {}
    State validate(QString &input, int &) const override { return input.size() > m_limit ? Invalid : Acceptable; }

private:
    const int m_limit;
};

QLineEdit *passwordEdit(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    Look::makePasswordField(e);
    return e;
}

QLabel *greenLabel(QWidget *parent, const QString &name, const QString &text, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    Look::setTextColour(l, Look::green());
    l->move(left, top);
    l->adjustSize();
    return l;
}

} // namespace

Tf_changepassword::Tf_changepassword(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("f_changepassword"));
    setWindowTitle(QStringLiteral("修改密碼"));
    setFixedSize(256, 163);
    setFont(Look::font(QStringLiteral("MS Sans Serif"), 12));
    Look::setBackground(this, Look::skyBlue());

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(16, 8, 225, 121);

    // The labels sit in the panel level with their fields; the two new-password
    // fields belong to the form itself and lie over the panel's lower half.
    Label1 = greenLabel(Panel1, QStringLiteral("Label1"), QStringLiteral("用戶名:"), 16, 13);
    Label2 = greenLabel(Panel1, QStringLiteral("Label2"), QStringLiteral("舊密碼:"), 16, 39);
    Label3 = greenLabel(Panel1, QStringLiteral("Label3"), QStringLiteral("新密碼:"), 16, 63);
    Label4 = greenLabel(Panel1, QStringLiteral("Label4"), QStringLiteral("重輸新密碼:"), 16, 87);

    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setGeometry(96, 10, 121, 21);
    oldpass = passwordEdit(Panel1, QStringLiteral("oldpass"));
    oldpass->setGeometry(96, 36, 121, 21);
    newpass = passwordEdit(this, QStringLiteral("newpass"));
    newpass->setGeometry(112, 68, 121, 21);
    rnewpass = passwordEdit(this, QStringLiteral("rnewpass"));
    rnewpass->setGeometry(112, 92, 121, 21);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn1->setGeometry(48, 136, 75, 25);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BitBtn2->setGeometry(144, 136, 75, 25);

    setTabOrder(Edit1, oldpass);
    setTabOrder(oldpass, newpass);
    setTabOrder(newpass, rnewpass);
    setTabOrder(rnewpass, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    connect(BitBtn1, &QPushButton::clicked, this, guard([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void Tf_changepassword::setLogin(const QString &login)
{
    Edit1->setText(login);
}

void Tf_changepassword::BitBtn1Click()
{
    MainFrame *frame = mainFrame();
    const QString current = frame ? frame->userpass() : QString();
    if (trimtext(oldpass->text()) != current) {
        MessageBox::show(this, QStringLiteral("舊密碼錯誤!"));
        clearPasswords();
        return;
    }
    const QString fresh = trimtext(newpass->text());
    if (fresh != trimtext(rnewpass->text())) {
        MessageBox::show(this, QStringLiteral("新密碼有誤!"));
        clearPasswords();
        return;
    }

    if (UsersCatalog(*DataModule1->data_con).storePassword(trimtext(Edit1->text()), fresh) < 1) {
        // The user was removed since the login: nothing was changed, so say so.
        MessageBox::show(this, QStringLiteral("密碼修改失敗！用戶「%1」已不存在。").arg(trimtext(Edit1->text())));
        clearPasswords();
        return;
    }
    if (frame)
        frame->setUserpass(fresh);
    MessageBox::show(this, QStringLiteral("密碼修改成功!"));
    clearPasswords();
    accept();
}

void Tf_changepassword::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        guarded([this] { focusNextChild(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

void Tf_changepassword::showEvent(QShowEvent *event)
{
    guard([this] { fitPasswordsToColumn(); })();
    // The login field is fixed, so typing starts at the old password.
    guarded([this] { oldpass->setFocus(); });
    QDialog::showEvent(event);
}

void Tf_changepassword::hideEvent(QHideEvent *event)
{
    guarded([this] { clearPasswords(); });
    QDialog::hideEvent(event);
}

void Tf_changepassword::fitPasswordsToColumn()
{
    // A password longer than the column would only come back as the server's
    // "value too long"; stopping the typing at the column's length says it
    // earlier and plainly. Read at every showing: the column may be altered
    // while the program runs, and no limit is kept when the server sets none.
    // A catalog that keeps hashes stores the same length whatever is typed,
    // so there the column sets no limit.
    if (!DataModule1 || !DataModule1->data_con->connected())
        return;
    const UsersCatalog users(*DataModule1->data_con);
    const int limit = users.storesHashes() ? 0 : users.passwordLength();
    for (QLineEdit *field : {newpass, rnewpass}) {
        const QValidator *previous = field->validator();
        field->setValidator(limit > 0 ? new LengthLimit(limit, field) : nullptr);
        delete previous;
    }
}

void Tf_changepassword::clearPasswords()
{
    oldpass->clear();
    newpass->clear();
    rnewpass->clear();
}
