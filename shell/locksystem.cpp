/*
 * Builds and runs the lock dialog. The OK click compares the trimmed typed password with the
 * frame's userpass() and accepts only on a match. reject does nothing, and a close request is
 * ignored while the dialog is visible. showEvent hides the frame's window area and keeps it in
 * m_covered, and hideEvent shows it again and forgets it, so the two work as a pair.
 */
#include "shell/locksystem.h"

#include "window/guard.h"
#include "window/look.h"
#include "window/mainframe.h"
#include "window/messagebox.h"
#include "framework/pub_base.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QStyle>

Tf_locksystem::Tf_locksystem(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("f_locksystem"));
    setWindowTitle(QStringLiteral("系統鎖定"));
    setFixedSize(234, 108);
    setFont(Look::font(QStringLiteral("MS Sans Serif"), 12));
    Look::setBackground(this, Look::buttonFace());

    Label1 = new QLabel(QStringLiteral("用戶代碼:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(12, 12);
    Label2 = new QLabel(QStringLiteral("用戶密碼::"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(12, 44);
    for (QLabel *l : {Label1, Label2}) {
        Look::setTextColour(l, Look::green());
        l->adjustSize();
    }

    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    // Filled only through setLogin, so the user cannot change whose password is checked.
    MaskEdit1->setReadOnly(true);
    MaskEdit1->setGeometry(88, 8, 121, 21);
    MaskEdit2 = new QLineEdit(this);
    MaskEdit2->setObjectName(QStringLiteral("MaskEdit2"));
    Look::makePasswordField(MaskEdit2);
    MaskEdit2->setGeometry(88, 40, 121, 21);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn1->setGeometry(80, 80, 75, 25);
    BitBtn1->setDefault(true);

    // Tab goes from the password to OK, then to the read-only login field.
    setTabOrder(MaskEdit2, BitBtn1);
    setTabOrder(BitBtn1, MaskEdit1);

    connect(BitBtn1, &QPushButton::clicked, this, guard([this] { BitBtn1Click(); }));
}

void Tf_locksystem::setLogin(const QString &login)
{
    MaskEdit1->setText(login);
}

void Tf_locksystem::BitBtn1Click()
{
    MainFrame *frame = mainFrame();
    const QString expected = frame ? frame->userpass() : QString();
    // Both sides are trimmed, because the login stored its own trimmed password through
    // setUserpass.
    if (trimtext(MaskEdit2->text()) == expected) {
        accept();
        return;
    }
    MessageBox::show(this, QStringLiteral("密碼錯誤,請重新輸入!"));
    // A wrong attempt leaves nothing behind to resubmit, and the focus is ready for typing again.
    MaskEdit2->clear();
    MaskEdit2->setFocus();
}

void Tf_locksystem::reject()
{
    // Esc must not unlock the program: only the right password does.
}

void Tf_locksystem::showEvent(QShowEvent *event)
{
    guarded([this] {
        MaskEdit2->clear();
        MaskEdit2->setFocus();
        // Hidden, not closed: the windows keep their places, states and typing.
        if (QWidget *area = mainFrame() ? mainFrame()->mdiArea() : nullptr; area && area->isVisible()) {
            area->hide();
            m_covered = area;
        }
    });
    QDialog::showEvent(event);
}

void Tf_locksystem::hideEvent(QHideEvent *event)
{
    guarded([this] {
        MaskEdit2->clear();
        // m_covered is a QPointer, so it is null if the area was destroyed while locked.
        if (m_covered)
            m_covered->show();
        m_covered = nullptr;
    });
    QDialog::hideEvent(event);
}

void Tf_locksystem::closeEvent(QCloseEvent *event)
{
    // Nor does the window manager's close command (Alt+F4).
    if (isVisible()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
