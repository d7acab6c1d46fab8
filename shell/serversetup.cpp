#include "serversetup.h"

#include "connection.h"
#include "connectionstore.h"
#include "datamodule.h"
#include "guard.h"
#include "look.h"
#include "messagebox.h"
#include "programend.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>

namespace {

Tf_serversetup::Connector &connector()
{
    static Tf_serversetup::Connector c;
    return c;
}

} // namespace

Tf_serversetup::Tf_serversetup(QWidget *parent)
    : Tf_baseform(parent)
{
    setObjectName(QStringLiteral("f_serversetup"));
    setWindowTitle(QStringLiteral("server setup"));
    // A dialog frame of fixed size, in its normal size in the middle of the screen.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setWindowState(Qt::WindowNoState);
    setFixedSize(263, 177);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Look::setBackground(this, Look::gradientActiveCaption());

    const QFont labelFont = Look::font(QStringLiteral("MS Sans Serif"), 16);
    const QFont editFont = Look::font(QStringLiteral("MS Sans Serif"), 13);
    const QFont buttonFont = Look::font(QStringLiteral("MS Sans Serif"), 11);

    auto label = [&](const QString &name, const QString &text, int left, int top) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setFont(labelFont);
        Look::setTextColour(l, Look::blue());
        l->move(left, top);
        l->adjustSize();
        return l;
    };
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Server："), 12, 11);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Database:"), 4, 43);
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("User："), 20, 75);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("Password："), 4, 107);

    auto edit = [&](const QString &name, int top) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setFont(editFont);
        Look::setTextColour(e, Look::blue());
        e->setGeometry(89, top, 145, 21);
        return e;
    };
    server = edit(QStringLiteral("server"), 8);
    database = edit(QStringLiteral("database"), 40);
    user = edit(QStringLiteral("user"), 72);
    password = edit(QStringLiteral("password"), 104);
    Look::makePasswordField(password);

    auto button = [&](const QString &name, const QString &text, QStyle::StandardPixmap glyph, int left, int width) {
        auto *b = new QPushButton(style()->standardIcon(glyph), text, this);
        b->setObjectName(name);
        b->setFont(buttonFont);
        Look::setTextColour(b, Look::green());
        b->setGeometry(left, 144, width, 25);
        b->setAutoDefault(true);
        return b;
    };
    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("OK"), QStyle::SP_DialogOkButton, 32, 75);
    BitBtn2 = button(QStringLiteral("BitBtn2"), QStringLiteral("Test"), QStyle::SP_DialogApplyButton, 112, 67);
    BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral("Cancel"), QStyle::SP_DialogCancelButton, 184, 75);

    setTabOrder(server, database);
    setTabOrder(database, user);
    setTabOrder(user, password);
    setTabOrder(password, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);

    connect(BitBtn1, &QPushButton::clicked, this, guard([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guard([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guard([this] { BitBtn3Click(); }));
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, guard([this] { BitBtn3Click(); }));
}

int Tf_serversetup::showsetup()
{
    auto *dialog = createForm<Tf_serversetup>();
    return dialog->showModal();
}

QString Tf_serversetup::serverHostName()
{
    return QStringLiteral("TAVREN-SERVER");
}

QString Tf_serversetup::workstationName()
{
    return QStringLiteral("TAVREN-CLIENT");
}

QString Tf_serversetup::buildConnectionString(const QString &server, const QString &database,
                                              const QString &user, const QString &password)
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + password + QStringLiteral(";Persist Security Info=True;")
         + QStringLiteral("User ID=") + user + QStringLiteral(";Initial Catalog=") + database
         + QStringLiteral(";Data Source=") + server
         + QStringLiteral(";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;Workstation ID=")
         + workstationName()
         + QStringLiteral(";Use Encryption for Data=False;Tag with column collation when possible=False ");
}

QString Tf_serversetup::initialConnectionString()
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=kwod;Persist Security Info=True;User ID=sa;"
                          "Initial Catalog=test;Data Source=")
         + serverHostName()
         + QStringLiteral(";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;Workstation ID=")
         + workstationName()
         + QStringLiteral(";Use Encryption for Data=False;Tag with column collation when possible=False");
}

void Tf_serversetup::setConnector(Connector c)
{
    connector() = std::move(c);
}

QString Tf_serversetup::tryTyped()
{
    const QString text = buildConnectionString(server->text(), database->text(), user->text(), password->text());
    Connection *con = DataModule1->data_con;
    // Whatever goes wrong here is told to the user as "連接失敗！" by the caller;
    // the driver's own text is of no use to someone at the setup dialog.
    try {
        con->setConnectionString(text);
        if (connector())
            connector()(*con);
        else
            con->open();
    } catch (...) {
    }
    return text;
}

void Tf_serversetup::BitBtn1Click()
{
    const QString text = tryTyped();
    if (!DataModule1->data_con->connected()) {
        MessageBox::show(this, QStringLiteral("連接失敗！"));
        return;
    }
    // A store that cannot be written only means the next start asks again.
    ConnectionStore::write(text);
    setModalResult(mrOk);
}

void Tf_serversetup::BitBtn2Click()
{
    tryTyped();
    MessageBox::show(this, DataModule1->data_con->connected() ? QStringLiteral("連接成功！")
                                                              : QStringLiteral("連接失敗！"));
}

void Tf_serversetup::BitBtn3Click()
{
    ProgramEnd::request();
    setModalResult(mrCancel);
}

void Tf_serversetup::FormClose(CloseAction &action)
{
    Tf_baseform::FormClose(action);
    action = caFree;
}
