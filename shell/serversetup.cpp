/*
 * Dialog that edits the database connection string. A combo box chooses the backend and flips a
 * stacked page of fields. fillFrom() spreads a stored string over the fields, and
 * typedConnectionString() rebuilds one from them. OK and Test both go through tryTyped(), which
 * sets the string on DataModule1's shared connection and opens it (or hands it to an installed
 * Connector), keeping the failure's reason in m_reason for showFailure(). OK stores the string and
 * closes with mrOk; Cancel or Escape asks the whole program to end. The Connector and FileChooser
 * hooks are process-wide and replace the real opening and the file dialog.
 */
#include "shell/serversetup.h"

#include "sql/connection.h"
#include "sql/connectionstore.h"
#include "sql/connectionstring.h"
#include "dataset/datamodule.h"
#include "core/dberror.h"
#include "window/guard.h"
#include "window/look.h"
#include "window/messagebox.h"
#include "shell/programend.h"
#include "sql/sqldialect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>

namespace {

// The settings pages start below the choice of database; PostgreSQL has one
// field more than SQL Server.
constexpr int pageTop = 36;
// Height of the PostgreSQL page's fifth row. It is added to both the page height and the dialog
// height.
constexpr int extraRow = 32;
// The reading option sits under the settings, above the buttons.
constexpr int optionRow = 24;

// Function-local static set by setConnector(); while it is empty, tryTyped() calls con->open()
// itself.
Tf_serversetup::Connector &connector()
{
    static Tf_serversetup::Connector c;
    return c;
}

// Set by setFileChooser(); while it is empty, browseClick() shows a QFileDialog.
Tf_serversetup::FileChooser &fileChooser()
{
    static Tf_serversetup::FileChooser c;
    return c;
}

QFont editFont()
{
    return Look::font(QStringLiteral("MS Sans Serif"), 13);
}

// adjustSize() fits the label to its text; only its top-left corner is placed.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(Look::font(QStringLiteral("MS Sans Serif"), 16));
    Look::setTextColour(l, Look::blue());
    l->move(left, top);
    l->adjustSize();
    return l;
}

// Every edit sits in the same column, x 89 and 145 wide. The SQLite page moves and widens its own
// edit afterwards.
QLineEdit *makeEdit(QWidget *parent, const QString &name, int top)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFont(editFont());
    Look::setTextColour(e, Look::blue());
    e->setGeometry(89, top, 145, 21);
    return e;
}

/// What the user reads below "連接失敗！": the server's own words where it gave any.
QString reasonOf(const DbError &e)
{
    // Example: a server message of only spaces trims to empty, so the connection's own message()
    // is shown instead.
    const QString server = e.serverMessage().trimmed();
    return server.isEmpty() ? e.message() : server;
}

} // namespace

Tf_serversetup::Tf_serversetup(QWidget *parent)
    : Tf_baseform(parent)
{
    setObjectName(QStringLiteral("f_serversetup"));
    setWindowTitle(QStringLiteral("server setup"));
    // A dialog frame of fixed size, in its normal size in the middle of the screen.
    // The settings of SQL Server keep their places below the choice of database;
    // the dialog is as tall as the longest page (PostgreSQL's five fields).
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setWindowState(Qt::WindowNoState);
    // Height 177 + 36 + 32 + 24 = 269 pixels, which fits the buttons' bottom edge at 236 + 25 =
    // 261.
    setFixedSize(263, 177 + pageTop + extraRow + optionRow);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Look::setBackground(this, Look::gradientActiveCaption());

    kindLabel = makeLabel(this, QStringLiteral("kindLabel"), QStringLiteral("連接到："), 12, 9);
    kind = new QComboBox(this);
    kind->setObjectName(QStringLiteral("kind"));
    kind->setFont(editFont());
    Look::setTextColour(kind, Look::blue());
    kind->setGeometry(89, 6, 145, 23);
    kindLabel->setBuddy(kind);

    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    // The pages run from y 36 to 36 + 172 = 208. The check box follows at 210 and the buttons at
    // 236.
    pages->setGeometry(0, pageTop, 263, 140 + extraRow);
    // The order of the choices is the order of the pages; SQL Server first, as before.
    for (const Backend b : {Backend::SqlServer, Backend::PostgreSQL, Backend::SQLite})
        kind->addItem(SqlDialect::of(b).displayName(), int(b));
    pages->addWidget(buildSqlServerPage());
    pages->addWidget(buildPostgresPage());
    pages->addWidget(buildSqlitePage());

    loadOnDemand = new QCheckBox(QStringLiteral("單據明細按需讀取（歷史資料多時）"), this);
    loadOnDemand->setObjectName(QStringLiteral("loadOnDemand"));
    loadOnDemand->setToolTip(QStringLiteral("單據視窗只讀取未審核的單據，每張單據的明細在第一次查看時才讀取"));
    Look::setTextColour(loadOnDemand, Look::blue());
    // As wide as its caption needs, in whatever font the platform gives it.
    loadOnDemand->setGeometry(12, 142 + pageTop + extraRow, qMax(240, loadOnDemand->sizeHint().width()), 20);

    const QFont buttonFont = Look::font(QStringLiteral("MS Sans Serif"), 11);
    const int buttonTop = 144 + pageTop + extraRow + optionRow;
    auto button = [&](const QString &name, const QString &text, QStyle::StandardPixmap glyph, int left, int width) {
        auto *b = new QPushButton(style()->standardIcon(glyph), text, this);
        b->setObjectName(name);
        b->setFont(buttonFont);
        Look::setTextColour(b, Look::green());
        b->setGeometry(left, buttonTop, width, 25);
        // With autoDefault set, Enter presses whichever button has the focus.
        b->setAutoDefault(true);
        return b;
    };
    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("OK"), QStyle::SP_DialogOkButton, 32, 75);
    BitBtn2 = button(QStringLiteral("BitBtn2"), QStringLiteral("Test"), QStyle::SP_DialogApplyButton, 112, 67);
    BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral("Cancel"), QStyle::SP_DialogCancelButton, 184, 75);

    // Fields of hidden pages drop out of the chain by themselves.
    const QList<QWidget *> chain{kind,   server,     database, user,       password,     pgHost,  pgPort, pgDatabase,
                                 pgUser, pgPassword, sqliteFile, sqliteBrowse, loadOnDemand, BitBtn1, BitBtn2, BitBtn3};
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
    // The SQL Server page is the first one shown, so its first field starts with the focus.
    server->setFocus();

    connect(kind, &QComboBox::currentIndexChanged, this, guard([this](int index) {
        pages->setCurrentIndex(index);
        // The focus moves only while the dialog is visible, so choose() called from fillFrom()
        // before the dialog is shown changes the page without setting the focus.
        if (QWidget *first = pages->currentWidget()->nextInFocusChain(); first && isVisible())
            first->setFocus();
    }));
    connect(BitBtn1, &QPushButton::clicked, this, guard([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guard([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guard([this] { BitBtn3Click(); }));
    connect(sqliteBrowse, &QPushButton::clicked, this, guard([this] { browseClick(); }));
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape does exactly what Cancel does, which ends the program.
    connect(esc, &QShortcut::activated, this, guard([this] { BitBtn3Click(); }));
}

QWidget *Tf_serversetup::buildSqlServerPage()
{
    // The places of the four settings as they always were, now on a page of their own.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("sqlServerPage"));
    Label1 = makeLabel(page, QStringLiteral("Label1"), QStringLiteral("Server："), 12, 11);
    Label2 = makeLabel(page, QStringLiteral("Label2"), QStringLiteral("Database:"), 4, 43);
    Label3 = makeLabel(page, QStringLiteral("Label3"), QStringLiteral("User："), 20, 75);
    Label4 = makeLabel(page, QStringLiteral("Label4"), QStringLiteral("Password："), 4, 107);
    server = makeEdit(page, QStringLiteral("server"), 8);
    database = makeEdit(page, QStringLiteral("database"), 40);
    user = makeEdit(page, QStringLiteral("user"), 72);
    // The four rows lie 32 pixels apart, at y 8, 40, 72 and 104.
    password = makeEdit(page, QStringLiteral("password"), 104);
    Look::makePasswordField(password);
    Label1->setBuddy(server);
    Label2->setBuddy(database);
    Label3->setBuddy(user);
    Label4->setBuddy(password);
    return page;
}

QWidget *Tf_serversetup::buildPostgresPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("postgresPage"));
    // Five rows 32 pixels apart; the fifth, at y 136, is the reason for extraRow.
    pgHost = makeEdit(page, QStringLiteral("pgHost"), 8);
    pgPort = new QSpinBox(page);
    pgPort->setObjectName(QStringLiteral("pgPort"));
    pgPort->setRange(1, 65535);
    // The port starts at the dialect's default and accepts only 1 to 65535.
    pgPort->setValue(SqlDialect::of(Backend::PostgreSQL).defaultPort());
    pgPort->setFont(editFont());
    Look::setTextColour(pgPort, Look::blue());
    pgPort->setGeometry(89, 40, 145, 21);
    pgDatabase = makeEdit(page, QStringLiteral("pgDatabase"), 72);
    pgUser = makeEdit(page, QStringLiteral("pgUser"), 104);
    pgPassword = makeEdit(page, QStringLiteral("pgPassword"), 136);
    Look::makePasswordField(pgPassword);
    pgHost->setText(QStringLiteral("localhost"));
    makeLabel(page, QStringLiteral("pgHostLabel"), QStringLiteral("主機："), 12, 11)->setBuddy(pgHost);
    makeLabel(page, QStringLiteral("pgPortLabel"), QStringLiteral("連接埠："), 12, 43)->setBuddy(pgPort);
    makeLabel(page, QStringLiteral("pgDatabaseLabel"), QStringLiteral("資料庫："), 12, 75)->setBuddy(pgDatabase);
    makeLabel(page, QStringLiteral("pgUserLabel"), QStringLiteral("使用者："), 12, 107)->setBuddy(pgUser);
    makeLabel(page, QStringLiteral("pgPasswordLabel"), QStringLiteral("密碼："), 12, 139)->setBuddy(pgPassword);
    return page;
}

QWidget *Tf_serversetup::buildSqlitePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("sqlitePage"));
    QLabel *label = makeLabel(page, QStringLiteral("sqliteFileLabel"), QStringLiteral("資料庫檔案："), 12, 11);
    sqliteFile = makeEdit(page, QStringLiteral("sqliteFile"), 40);
    // Starts at x 12 and is 204 wide, leaving room for the browse button at x 220.
    sqliteFile->setGeometry(12, 40, 204, 21);
    sqliteBrowse = new QPushButton(QStringLiteral("..."), page);
    sqliteBrowse->setObjectName(QStringLiteral("sqliteBrowse"));
    sqliteBrowse->setAccessibleName(QStringLiteral("選擇資料庫檔案"));
    sqliteBrowse->setToolTip(QStringLiteral("選擇資料庫檔案"));
    sqliteBrowse->setGeometry(220, 39, 30, 23);
    label->setBuddy(sqliteFile);
    return page;
}

int Tf_serversetup::showsetup(const QString &current)
{
    auto *dialog = createForm<Tf_serversetup>();
    // An empty \a current leaves the fields as the constructor set them.
    if (!current.isEmpty())
        dialog->fillFrom(current);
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
    // The values are put in exactly as typed, with no trimming or quoting. workstationName()
    // supplies the Workstation ID.
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + password + QStringLiteral(";Persist Security Info=True;")
         + QStringLiteral("User ID=") + user + QStringLiteral(";Initial Catalog=") + database
         + QStringLiteral(";Data Source=") + server
         + QStringLiteral(";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;Workstation ID=")
         + workstationName()
         + QStringLiteral(";Use Encryption for Data=False;Tag with column collation when possible=False ");
}

QString Tf_serversetup::initialConnectionString()
{
    // The default string before any setup: fixed settings with serverHostName() as the data
    // source.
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

void Tf_serversetup::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

Backend Tf_serversetup::chosenBackend() const
{
    return Backend(kind->currentData().toInt());
}

void Tf_serversetup::choose(Backend backend)
{
    // Selecting the item fires currentIndexChanged, which switches the page.
    kind->setCurrentIndex(kind->findData(int(backend)));
}

void Tf_serversetup::fillFrom(const QString &connectionString)
{
    const ConnectionString cs = ConnectionString::parse(connectionString);
    const SqlDialect *dialect = SqlDialect::forProvider(cs.value(QStringLiteral("Provider")));
    // A provider that no dialect knows leaves every field unchanged.
    if (!dialect)
        return;
    choose(dialect->backend());
    // The load-on-demand flag is read for every backend, before the per-backend fields.
    loadOnDemand->setChecked(cs.isOn(ConnectionString::loadOnDemandKey()));
    if (dialect->backend() == Backend::SqlServer) {
        // The fields as they went into the string, untouched.
        server->setText(cs.value(QStringLiteral("Data Source")));
        database->setText(cs.value(QStringLiteral("Initial Catalog")));
        user->setText(cs.value(QStringLiteral("User ID")));
        password->setText(cs.value(QStringLiteral("Password")));
        return;
    }
    const ConnectionParams p = dialect->connectionParams(cs);
    if (dialect->isFileDatabase()) {
        sqliteFile->setText(p.databaseName);
        return;
    }
    pgHost->setText(p.host);
    // A port of 0 or less in the string (none given) falls back to the dialect's default.
    pgPort->setValue(p.port > 0 ? p.port : dialect->defaultPort());
    pgDatabase->setText(p.databaseName);
    pgUser->setText(p.user);
    pgPassword->setText(p.password);
}

QString Tf_serversetup::typedConnectionString() const
{
    const QString settings = typedSettings();
    // Only when ticked: without it the string is exactly what it always was.
    if (!loadOnDemand->isChecked())
        return settings;
    // Example: with the box ticked the result is the settings, then ";", then the key, then
    // "=Yes".
    return settings + QLatin1Char(';') + ConnectionString::loadOnDemandKey() + QStringLiteral("=Yes");
}

QString Tf_serversetup::typedSettings() const
{
    const Backend backend = chosenBackend();
    // SQL Server keeps the full string of its own that other tools read.
    if (backend == Backend::SqlServer)
        return buildConnectionString(server->text(), database->text(), user->text(), password->text());
    const SqlDialect &dialect = SqlDialect::of(backend);
    ConnectionParams p;
    if (dialect.isFileDatabase()) {
        // These fields are trimmed, unlike the SQL Server ones; the PostgreSQL password is never
        // trimmed.
        p.databaseName = sqliteFile->text().trimmed();
    } else {
        p.host = pgHost->text().trimmed();
        p.port = pgPort->value();
        p.databaseName = pgDatabase->text().trimmed();
        p.user = pgUser->text().trimmed();
        p.password = pgPassword->text();
    }
    return dialect.connectionString(p);
}

QString Tf_serversetup::tryTyped()
{
    // The string is returned even when the connection fails; callers judge success by connected().
    const QString text = typedConnectionString();
    Connection *con = DataModule1->data_con;
    // Cleared on every try, so an earlier failure's reason is never shown again.
    m_reason.clear();
    // Whatever goes wrong is told to the user as "連接失敗！" by the caller,
    // with the server's reason below it.
    try {
        // The string is set on the connection before any check, so a failed try still leaves it on
        // the connection.
        con->setConnectionString(text);
        const SqlDialect &dialect = SqlDialect::of(chosenBackend());
        // isFile() is false both for a missing path and for a directory.
        if (dialect.isFileDatabase() && !QFileInfo(sqliteFile->text().trimmed()).isFile()) {
            // Opening a missing file would create an empty database without a catalog.
            con->close();
            const QString file = sqliteFile->text().trimmed();
            throw DbError::connectionFault(file.isEmpty() ? QStringLiteral("沒有指定資料庫檔案。")
                                                          : QStringLiteral("找不到資料庫檔案 %1。").arg(file));
        }
        if (connector())
            connector()(*con);
        else
            con->open();
    } catch (const DbError &e) {
        m_reason = reasonOf(e);
    } catch (const std::exception &e) {
        // Any other exception's text becomes the reason. The catch-all after it leaves the reason
        // empty, so the message shows no detail.
        m_reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return text;
}

void Tf_serversetup::showFailure()
{
    MessageBox::Request request;
    request.text = QStringLiteral("連接失敗！");
    request.detail = m_reason;
    MessageBox::ask(this, request);
}

void Tf_serversetup::BitBtn1Click()
{
    const QString text = tryTyped();
    // Success is judged by the connection's state, not by whether tryTyped() caught anything.
    if (!DataModule1->data_con->connected()) {
        showFailure();
        return;
    }
    // A store that cannot be written only means the next start asks again.
    ConnectionStore::write(text);
    setModalResult(mrOk);
}

void Tf_serversetup::BitBtn2Click()
{
    tryTyped();
    if (DataModule1->data_con->connected())
        MessageBox::show(this, QStringLiteral("連接成功！"));
    else
        showFailure();
}

void Tf_serversetup::BitBtn3Click()
{
    // The end request is recorded before the dialog closes, so the caller of showModal() already
    // sees ProgramEnd::requested().
    ProgramEnd::request();
    setModalResult(mrCancel);
}

void Tf_serversetup::browseClick()
{
    const QString current = sqliteFile->text().trimmed();
    QString chosen;
    if (fileChooser()) {
        chosen = fileChooser()(this, current);
    } else {
        // The dialog starts in the folder of the file already typed, when there is one.
        chosen = QFileDialog::getOpenFileName(this, QStringLiteral("選擇資料庫檔案"),
                                              current.isEmpty() ? QString() : QFileInfo(current).absolutePath(),
                                              QStringLiteral("SQLite 資料庫 (*.sqlite *.sqlite3 *.db);;所有檔案 (*)"));
    }
    // A cancelled choice (empty) keeps the typed path.
    if (!chosen.isEmpty())
        sqliteFile->setText(QDir::toNativeSeparators(chosen));
}

void Tf_serversetup::FormClose(CloseAction &action)
{
    Tf_baseform::FormClose(action);
    // Set after the base step, overriding whatever it chose, so the dialog is freed once it
    // closes.
    action = caFree;
}
