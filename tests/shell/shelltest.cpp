/*
 * Supplies the set-up and tear-down that every shell test class inherits. initTestCase builds one
 * SQLite fixture catalog in a temporary directory and keeps its file path. init copies that file
 * for each test, resets the process-wide shell state and installs a fake server connector, and
 * cleanup undoes each of these. start() and startShown() create the main window against a
 * connection string; startShown() also logs in and shows it.
 */
#include "shelltest.h"

#include "sql/connection.h"
#include "sql/connectionstore.h"
#include "dataset/datamodule.h"
#include "core/dberror.h"
#include "window/localsettings.h"
#include "shell/login_in.h"
#include "shell/mainwindw.h"
#include "shell/programend.h"
#include "framework/pub_base.h"
#include "shell/serversetup.h"

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSqlQuery>
#include <QTest>

using namespace ShellFixture;

ShellTest::ShellTest() = default;
ShellTest::~ShellTest() = default;

Tf_mainwindow *ShellTest::start(const QString &connection)
{
    // Written before the window exists, because creating the window reads the stored connection
    // and connects.
    ConnectionStore::write(connection);
    return createForm<Tf_mainwindow>();
}

Tf_mainwindow *ShellTest::startShown(const QString &connection, const QString &login, const QString &password,
                                     bool keepBoxes)
{
    Tf_mainwindow *w = start(connection);
    // A rejected window is handed to no one; cleanup's sweep of top-level widgets removes it.
    if (!w->checklogin(login, password))
        return nullptr;
    w->setusercode(login);
    w->setUserpass(password);
    w->show();
    if (!keepBoxes)
        MessageBox::takeHistory();
    return QTest::qWaitForWindowExposed(w) ? w : nullptr;
}

QString ShellTest::storedPassword(const QString &login)
{
    QSqlQuery q = DataModule1->data_con->execute(QStringLiteral("select password from i_user where loginname=?"),
                                                 {login});
    return q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
}

QMdiSubWindow *ShellTest::addChild(Tf_mainwindow *w, const QString &caption)
{
    auto *form = new QWidget;
    form->setWindowTitle(caption);
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = w->mdiArea()->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    return sub;
}

void ShellTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("TAVREN_REGISTRY", m_dir.filePath(QStringLiteral("registry.ini")).toUtf8());
    // info.ini of its own: the shell's test programs share one build folder
    // and CTest runs them side by side.
    LocalSettings::overrideProgramFolder(m_dir.path(), true);
    const QString text = makeCatalog(m_db, QStringLiteral("sqlite"), false);
    // The catalog's file is whatever follows 'Data Source=' (12 characters), so
    // 'Provider=SQLite;Data Source=/tmp/d/x.sqlite' gives '/tmp/d/x.sqlite'. If that key is
    // missing, indexOf gives -1, the result names no file, and the check below fails.
    m_fixtureTemplate = text.mid(text.indexOf(QLatin1String("Data Source=")) + 12);
    QVERIFY(QFile::exists(m_fixtureTemplate));
}

void ShellTest::init()
{
    m_watchdog = std::make_unique<ModalWatchdog>();
    ProgramEnd::reset();
    ProgramEnd::setHandler([](int) {});
    Tf_login::logincount = 0;
    QFile::remove(infoIniPath());
    ConnectionStore::clear();
    DataModule1 = new TDataModule1;
    Tf_mainwindow::registerDialogOpeners(); // as the program does at start
    // Every test works on its own copy of the fixture catalog.
    const QString file = m_dir.filePath(QStringLiteral("fixture%1.sqlite").arg(++m_copies));
    QVERIFY(QFile::copy(m_fixtureTemplate, file));
    m_fixture = QStringLiteral("Provider=SQLite;Data Source=") + file;
    // Setup attempts connect to "good" (the fixture file) and fail for anything else.
    Tf_serversetup::setConnector([this](Connection &c) {
        const QString typed = c.connectionString();
        c.close();
        // With a semicolon on each side, 'good' matches only as a whole field that is not the last
        // one in the string.
        if (!typed.contains(QLatin1String(";Data Source=good;")))
            throw DbError(QStringLiteral("no such server"), QString(), QString(), DbError::Kind::Connection);
        c.setConnectionString(m_fixture);
        c.open();
        // The fixture file is opened first and the typed string is put back afterwards, so the
        // caller reads its own string while the connection is on the fixture.
        c.setConnectionString(typed);
    });
}

void ShellTest::cleanup()
{
    // Waits are cancelled first, so no polling timer fires on a window that is being deleted
    // below.
    cancelPending();
    delete f_mainwindow;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    // Deleting one top-level widget can delete others it owns. QPointer turns those to null, and
    // deleting null does nothing.
    QList<QPointer<QWidget>> left;
    for (QWidget *w : windows)
        left << w;
    for (const QPointer<QWidget> &w : left)
        delete w.data();
    // Runs pending deleteLater() calls while the data module still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete DataModule1;
    DataModule1 = nullptr;
    unregisterFormOpeners();
    setExitAction({});
    Tf_serversetup::setConnector({});
    ProgramEnd::setHandler({});
    QFile::remove(infoIniPath());
    // The watchdog goes last, so the whole tear-down still runs under it.
    m_watchdog.reset();
}
