/*
 * Builds the login form and routes its actions into two handlers. OK and Enter in the password
 * field go to BitBtn1Click, and Cancel, Esc and the frame's close go to the program end. The check
 * is delegated to f_mainwindow->checklogin, which shows its own message on a failure. On success
 * the user is stored in the frame, may be forced through a password change, and the name is
 * written for the next start. m_loggedIn and m_ending make each outcome happen at most once.
 */
#include "shell/login_in.h"

#include "shell/artwork.h"
#include "shell/changepassword.h"
#include "window/guard.h"
#include "window/look.h"
#include "shell/mainwindw.h"
#include "window/messagebox.h"
#include "shell/programend.h"
#include "framework/pub_base.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>

// Static, so failures from every Tf_login instance add up in one counter.
int Tf_login::logincount = 0;

Tf_login::Tf_login(QWidget *parent)
    : Tf_baseform(parent)
{
    setObjectName(QStringLiteral("f_login"));
    setWindowTitle(QStringLiteral("welcome to you !"));
    // A dialog frame with a title but no buttons on it, centred, in its own size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowState(Qt::WindowNoState);
    setFixedSize(267, 174);
    // Centres on the available area. For example, an area of 1920×1040 at the origin has centre
    // (959,519), and this form's rect centre is (133,86), so it moves to (826,433).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Look::setBackground(this, Look::skyBlue());

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(4, 4, 57, 41);
    Image1->setScaledContents(true);
    Image1->setPixmap(Artwork::loginEmblem(Image1->size()));

    Label1 = new QLabel(QStringLiteral("登陸部分"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(Look::font(QStringLiteral("標楷體"), 32, true));
    Look::setTextColour(Label1, Look::blue());
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(5, 2, 257, 40);

    Label2 = new QLabel(QStringLiteral("version1.0"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(Look::font(QStringLiteral("MS Sans Serif"), 13));
    Look::setTextColour(Label2, Look::red());
    Label2->adjustSize();
    // Keeps the label's right edge at x=262 whatever its text width is. For example, a width of 70
    // puts it at x=192.
    Label2->move(262 - Label2->width(), 36);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(1, 52, 265, 89);
    Look::setBackground(Panel1, Look::moneyGreen());

    const QFont labelFont = Look::font(QStringLiteral("細明體"), 20, true);
    Label4 = new QLabel(QStringLiteral("用戶名"), Panel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(14, 13, 90, 26);
    Label5 = new QLabel(QStringLiteral("用戶密碼"), Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(14, 51, 90, 26);
    for (QLabel *l : {Label4, Label5}) {
        l->setFont(labelFont);
        Look::setTextColour(l, Look::blue());
    }

    Edit2 = new QLineEdit(Panel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setFont(Look::font(QStringLiteral("MS Sans Serif"), 16));
    Edit2->setGeometry(110, 12, 140, 27);
    Edit3 = new QLineEdit(Panel1);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Look::makePasswordField(Edit3);
    Edit3->setFont(Look::font(QStringLiteral("MS Sans Serif"), 16));
    Edit3->setGeometry(110, 50, 140, 27);

    const QFont buttonFont = Look::font(QStringLiteral("細明體"), 16, true);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(38, 145, 84, 27);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(145, 145, 84, 27);
    for (QPushButton *b : {BitBtn1, BitBtn2}) {
        b->setFont(buttonFont);
        Look::setTextColour(b, Look::blue());
        // A focused button answers Enter, as on the platform's dialogs.
        b->setAutoDefault(true);
    }

    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    connect(BitBtn1, &QPushButton::clicked, this, guard([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guard([this] { BitBtn2Click(); }));
    // The base form's key preview has already moved the focus on when Enter
    // reaches the password field; the field itself then submits.
    connect(Edit3, &QLineEdit::returnPressed, this, guard([this] { Edit3KeyPress(); }));
    // Esc takes the same path as Cancel, so it ends the program rather than only closing the form.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, guard([this] { BitBtn2Click(); }));
}

void Tf_login::FormCreate()
{
    Tf_baseform::FormCreate();
    // readlogin gives back the name that writelogin stored after the last successful login.
    Edit2->setText(readlogin());
    // The remembered name is selected, so that another user's typing replaces it.
    Edit2->selectAll();
    // The password always starts empty, whatever was typed before.
    Edit3->clear();
}

void Tf_login::FormClose(CloseAction &action)
{
    Tf_baseform::FormClose(action);
    // The frame's close command is no way around the login: it counts as Cancel.
    if (!m_loggedIn && !m_ending) {
        m_ending = true;
        ProgramEnd::request();
    }
}

void Tf_login::Edit3KeyPress()
{
    BitBtn1Click();
}

void Tf_login::BitBtn1Click()
{
    // Once the outcome is decided, another Enter or click does nothing.
    if (m_loggedIn || m_ending)
        return;
    const QString name = trimtext(Edit2->text());
    const QString pass = trimtext(Edit3->text());
    // With no main window, nothing is checked and the attempt counts as a failure.
    Tf_mainwindow *frame = f_mainwindow;
    if (frame && frame->checklogin(name, pass)) {
        // Stored before the must-change branch, so the frame already knows the user while the
        // change dialog runs.
        frame->setusercode(name);
        frame->setUserpass(pass);
        // mustChangePassword reflects checklogin's MustChange result.
        if (frame->mustChangePassword() && !changeResetPassword(name)) {
            // Not changed: no way into the program yet, but no failed attempt either.
            Edit3->clear();
            Edit3->setFocus();
            return;
        }
        // Only the login name is remembered; the password is not written anywhere.
        writelogin(name);
        m_loggedIn = true;
        setModalResult(mrOk);
        return;
    }
    // For example, failures one and two clear the password and return here with the count at 1 and
    // 2. The third reaches 3 and ends the program.
    ++logincount;
    if (logincount >= 3) {
        MessageBox::ask(this, {QStringLiteral("你已經試過三次,請與系統管理員聯系!"), QString(),
                               MessageBox::Icon::Critical, QMessageBox::Ok, QMessageBox::Ok});
        m_ending = true;
        // Unlike Cancel, this end is requested with 1, the same code connectAtStart uses when no
        // database can be opened.
        ProgramEnd::request(1);
        setModalResult(mrCancel);
        return;
    }
    Edit3->clear();
    // The name is kept and focused, since either field may have been the wrong one.
    Edit2->setFocus();
}

bool Tf_login::changeResetPassword(const QString &name)
{
    MessageBox::ask(this, {QStringLiteral("您的密碼已由系統管理員重新設定，請先設定新的密碼。"), QString(),
                           MessageBox::Icon::Information, QMessageBox::Ok, QMessageBox::Ok});
    // The dialog compares the old password with the one just typed and, on
    // success, stores the new one and clears must_change.
    Tf_changepassword dialog(this);
    dialog.setLogin(name);
    // Only an accepted dialog counts as a new password chosen. Closing it any other way returns
    // false.
    return dialog.exec() == QDialog::Accepted;
}

void Tf_login::BitBtn2Click()
{
    // A second Cancel, for example Esc after a click, is ignored once the end was requested.
    if (m_ending)
        return;
    m_ending = true;
    ProgramEnd::request();
    setModalResult(mrCancel);
}
