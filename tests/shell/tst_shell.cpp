// The application shell driven through its real windows, offscreen: start-up
// with and without a stored connection, the setup dialog, the login, the menu
// tree and its rights, menu clicks, the small dialogs and the error boundary.

#include "about.h"
#include "application.h"
#include "changepassword.h"
#include "connection.h"
#include "connectionstore.h"
#include "datamodule.h"
#include "dataset.h"
#include "dberror.h"
#include "locksystem.h"
#include "login_in.h"
#include "mainwindw.h"
#include "programend.h"
#include "pub_base.h"
#include "serversetup.h"
#include "shellfixture.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace ShellFixture;
using namespace Qt::Literals::StringLiterals;

// Test suite that drives the real main window, setup dialog, login dialog and small dialogs
// offscreen against per-test copies of a SQLite fixture catalog; message boxes are captured by
// Boxes, and the program's end is recorded through ProgramEnd rather than taken.
class TestShell : public QObject
{
    Q_OBJECT

private:
    // Database helper passed to makeCatalog, which builds the catalogs; one instance serves the
    // whole run.
    TestDb m_db;
    // Temporary folder holding the registry file, the fixture template and each test's numbered
    // copy of it; removed with the suite.
    QTemporaryDir m_dir;
    // Connection string for the current test's own copy of the fixture, set in init and used as
    // the stored value or the setup target.
    QString m_fixture;
    QString m_fixtureTemplate; ///< the fixture catalog's SQLite file, built once
    // Running count of copies, so each test's catalog file gets a fresh name such as
    // fixture1.sqlite, fixture2.sqlite and so on.
    int m_copies = 0;

    /// Stores \a connection and creates the main window, whose creation step connects.
    Tf_mainwindow *start(const QString &connection)
    {
        // Written before the window is created because the creation step reads the stored value;
        // without this start-up would take the setup path instead.
        ConnectionStore::write(connection);
        return createForm<Tf_mainwindow>();
    }

    /// A main window after a successful login of \a login, shown (menu built).
    /// The boxes asked meanwhile (the fixture's skipped entries) are dropped unless \a keepBoxes.
    Tf_mainwindow *startShown(const QString &connection, const QString &login, const QString &password,
                              bool keepBoxes = false)
    {
        // Logs in through checklogin rather than the login dialog, so no login box is involved; a
        // failed check yields nullptr and the caller's QVERIFY(w) fails.
        Tf_mainwindow *w = start(connection);
        if (!w->checklogin(login, password))
            return nullptr;
        // The code and password are set by hand here, matching what a successful login dialog
        // stores, since checklogin alone is not relied on to set them.
        w->setusercode(login);
        w->setUserpass(password);
        // Showing the window builds the menu tree, so every menu test must go through this path
        // before looking up items.
        w->show();
        if (!keepBoxes)
            MessageBox::takeHistory();
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }

    static QString storedPassword(const QString &login)
    {
        // Reads the stored password straight from i_user with a bound parameter, so tests check
        // the table itself and not the window's cached userpass.
        QSqlQuery q = DataModule1->data_con->execute(
            QStringLiteral("select password from i_user where loginname=?"), {login});
        // A missing row gives the text "<no row>" instead of an empty string, so a deleted user
        // never compares equal to an expected empty password.
        return q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
    }

    /// An MDI child form with caption \a caption, freed when closed.
    static QMdiSubWindow *addChild(Tf_mainwindow *w, const QString &caption)
    {
        // A plain widget stands in for a form; only its title matters, because the menu code
        // matches open forms by caption.
        auto *form = new QWidget;
        form->setWindowTitle(caption);
        // Both the form and its sub-window delete on close, so closing the sub-window frees both
        // and later lookups by caption no longer find it.
        form->setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow *sub = w->mdiArea()->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
        return sub;
    }

    /// Fills and clicks the setup dialog as \a steps say.
    static void driveSetup(Tf_serversetup *s, const QStringList &steps)
    {
        // Steps run in order, so a list such as good, test, bad, ok fills valid fields, tests
        // them, then overwrites the server with one the connector rejects before pressing OK.
        for (const QString &step : steps) {
            if (step == QLatin1String("good") || step == QLatin1String("bad")) {
                // The server field carries the step word itself; the connector installed in init
                // accepts only the server named good.
                s->server->setText(step);
                s->database->setText(QStringLiteral("db"));
                s->user->setText(QStringLiteral("sa"));
                s->password->setText(QStringLiteral("pw"));
            } else if (step == QLatin1String("ok")) {
                // BitBtn1 is OK, BitBtn2 is the connection test and BitBtn3 is Cancel, going by
                // the rows in setupDialog_data that use them.
                s->BitBtn1->click();
            } else if (step == QLatin1String("test")) {
                s->BitBtn2->click();
            } else if (step == QLatin1String("cancel")) {
                s->BitBtn3->click();
            } else if (step == QLatin1String("esc")) {
                // Escape is sent to a field in the dialog, which has to be active for the key to
                // reach it; setupDialog activates it first.
                QTest::keyClick(s->server, Qt::Key_Escape);
            } else if (step == QLatin1String("frame")) {
                // Closes the dialog through its frame instead of a button.
                s->close();
            }
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Points the program's registry file into the temporary folder, so stored values from one
        // run never leak into another or into the user's own settings.
        qputenv("TAVREN_REGISTRY", m_dir.filePath(QStringLiteral("registry.ini")).toUtf8());
        // Builds the SQLite fixture catalog once; the returned text is a connection string whose
        // Data Source part is the file path.
        const QString text = makeCatalog(m_db, QStringLiteral("sqlite"), false);
        // Twelve is the length of "Data Source=", so the path is everything after that key; this
        // assumes Data Source is the last key in the text.
        m_fixtureTemplate = text.mid(text.indexOf(QLatin1String("Data Source=")) + 12);
        QVERIFY(QFile::exists(m_fixtureTemplate));
    }

    void init()
    {
        // Resets the recorded end request and installs a handler that does nothing, so a test that
        // ends the program records the request and exit code without quitting.
        ProgramEnd::reset();
        ProgramEnd::setHandler([](int) {});
        // The static failed-login count survives between tests, so it is zeroed here; the
        // three-failure rule in loginAttempts depends on it starting at 0.
        Tf_login::logincount = 0;
        // Removing the info file makes each login test start with no remembered name and lets
        // tests check whether a login wrote it.
        QFile::remove(infoIniPath());
        ConnectionStore::clear();
        // A fresh data module per test; cleanup deletes it, so no connection or timer carries
        // over.
        DataModule1 = new TDataModule1;
        // The small dialogs are reached through registered openers, so this must run before any
        // menu click that opens one.
        Tf_mainwindow::registerDialogOpeners(); // as the program does at start
        // Every test works on its own copy of the fixture catalog.
        const QString file = m_dir.filePath(QStringLiteral("fixture%1.sqlite").arg(++m_copies));
        // Each test changes data, for example deleting users or menu rows, so it works on a copy
        // and the template stays untouched for the next test.
        QVERIFY(QFile::copy(m_fixtureTemplate, file));
        m_fixture = QStringLiteral("Provider=SQLite;Data Source=") + file;
        // Setup attempts connect to "good" (the fixture file) and fail for anything else.
        Tf_serversetup::setConnector([this](Connection &c) {
            const QString typed = c.connectionString();
            c.close();
            // Only a server named good matches, because built strings put ";Data Source=<server>;"
            // in the middle; any other server throws a connection DbError, as an unreachable
            // server would.
            if (!typed.contains(QLatin1String(";Data Source=good;")))
                throw DbError(QStringLiteral("no such server"), QString(), QString(), DbError::Kind::Connection);
            // Opening with the fixture string and then restoring the typed one leaves a live
            // connection that still reports the typed string, which is what the setup tests
            // compare with the stored value.
            c.setConnectionString(m_fixture);
            c.open();
            c.setConnectionString(typed);
        });
    }

    void cleanup()
    {
        // Drops any pending whenShown handlers so one test's handler never fires on a window of
        // the next.
        cancelPending();
        // The main window is deleted first, before the remaining top-level windows and the data
        // module it uses.
        delete f_mainwindow;
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        // Guarded pointers are used because deleting one top-level window can delete others it
        // owns; a deleted entry then reads as null and deleting null does nothing.
        QList<QPointer<QWidget>> left;
        for (QWidget *w : windows)
            left << w;
        for (const QPointer<QWidget> &w : left)
            delete w.data();
        // Flushes pending deferred deletes, such as windows closed with delete-on-close, before
        // the data module they may use is destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete DataModule1;
        DataModule1 = nullptr;
        // Every hook a test can install (form openers, exit action, setup connector, end handler)
        // is reset to empty here, so none of them leaks into the next test.
        unregisterFormOpeners();
        setExitAction({});
        Tf_serversetup::setConnector({});
        ProgramEnd::setHandler({});
        QFile::remove(infoIniPath());
    }

    // ---- Start-up and the setup dialog ----------------------------------------

    void startupWithStoredValue()
    {
        // With a working stored value, start-up connects directly and neither the setup dialog nor
        // any box appears.
        Boxes boxes;
        bool setupShown = false;
        whenShown(QStringLiteral("f_serversetup"), [&](QWidget *s) {
            setupShown = true;
            s->close();
        });
        Tf_mainwindow *w = start(m_fixture);
        QVERIFY(!setupShown);
        QVERIFY(w->startupConnected());
        QVERIFY(DataModule1->data_con->connected());
        // The connection keeps exactly the stored string, showing it was used as is rather than
        // rebuilt.
        QCOMPARE(DataModule1->data_con->connectionString(), m_fixture);
        QVERIFY(!ProgramEnd::requested());
        QVERIFY(boxes.texts().isEmpty());
    }

    void startupStoredValueFails()
    {
        // A stored value that fails to connect ends the program with code 1 after one box, and
        // does not fall back to the setup dialog.
        Boxes boxes;
        bool setupShown = false;
        whenShown(QStringLiteral("f_serversetup"), [&](QWidget *s) {
            setupShown = true;
            s->close();
        });
        // A path inside folders that do not exist, so SQLite cannot create the file and opening
        // fails.
        const QString broken = QStringLiteral("Provider=SQLite;Data Source=") + m_dir.path()
                             + QStringLiteral("/no/such/folder/x.sqlite");
        Tf_mainwindow *w = start(broken);
        QVERIFY(!setupShown);
        QVERIFY(!w->startupConnected());
        QVERIFY(ProgramEnd::requested());
        QCOMPARE(ProgramEnd::exitCode(), 1);
        const QList<MessageBox::Request> asked = boxes.requests();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].text, QStringLiteral("沒有可聯接的數據源"));
        QCOMPARE(asked[0].title, QStringLiteral("連接失敗"));
        // The box offers only OK, so no answer can keep the program running.
        QCOMPARE(asked[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The stored value is neither tested nor replaced.
        QCOMPARE(ConnectionStore::read(), broken);
    }

    void setupDialog_data()
    {
        // steps drives the dialog, boxes lists the expected box texts in order, stored says
        // whether the built string was saved, ended whether the program asked to end, and
        // connected whether a connection stays open.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("connected");
        const QString failed = QStringLiteral("連接失敗！");
        const QString fine = QStringLiteral("連接成功！");
        QTest::newRow("ok connects") << QStringList{u"good"_s, u"ok"_s} << QStringList{} << true << false << true;
        // A failed OK shows one box and keeps the dialog open; the following Cancel then ends the
        // program without saving anything.
        QTest::newRow("ok fails, dialog stays, cancel")
            << QStringList{u"bad"_s, u"ok"_s, u"cancel"_s} << QStringList{failed} << false << true << false;
        // A successful test alone saves nothing: closing the frame afterwards leaves the store
        // empty, yet the connection opened by the test stays live and the program goes on.
        QTest::newRow("test connects, frame closed")
            << QStringList{u"good"_s, u"test"_s, u"frame"_s} << QStringList{fine} << false << false << true;
        // OK re-tries the fields as they stand, not the ones the earlier test accepted, so
        // changing them to bad makes OK fail.
        QTest::newRow("test connects, ok with changed fields fails")
            << QStringList{u"good"_s, u"test"_s, u"bad"_s, u"ok"_s, u"cancel"_s} << QStringList{fine, failed} << false << true << false;
        // A failed test does not block a later OK with good fields, which connects and saves the
        // string.
        QTest::newRow("test fails, then ok connects")
            << QStringList{u"bad"_s, u"test"_s, u"good"_s, u"ok"_s} << QStringList{failed} << true << false << true;
        QTest::newRow("cancel") << QStringList{u"good"_s, u"cancel"_s} << QStringList{} << false << true << false;
        QTest::newRow("esc") << QStringList{u"esc"_s} << QStringList{} << false << true << false;
    }

    void setupDialog()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, boxes);
        QFETCH(bool, stored);
        QFETCH(bool, ended);
        QFETCH(bool, connected);

        // With no stored value, creating the main window always shows the setup dialog; the
        // handler drives it while it is shown.
        Boxes asked;
        bool shown = false;
        whenShown(QStringLiteral("f_serversetup"), [&](QWidget *s) {
            shown = true;
            // Activation lets the Escape key step reach the dialog's field.
            s->activateWindow();
            driveSetup(static_cast<Tf_serversetup *>(s), steps);
        });
        createForm<Tf_mainwindow>();
        QVERIFY(shown);
        QCOMPARE(asked.texts(), boxes);
        // When saved, the store holds the string built from the four typed fields, the same
        // builder the dialog uses; otherwise it stays empty.
        QCOMPARE(ConnectionStore::read(),
                 stored ? Tf_serversetup::buildConnectionString(QStringLiteral("good"), QStringLiteral("db"),
                                                                QStringLiteral("sa"), QStringLiteral("pw"))
                        : QString());
        QCOMPARE(ProgramEnd::requested(), ended);
        // Every row ends, if at all, with code 0, including those that end after a failed OK,
        // because leaving setup by Cancel, Escape or the frame is not treated as an error.
        QCOMPARE(ProgramEnd::exitCode(), 0); // Cancel is no failure
        QCOMPARE(DataModule1->data_con->connected(), connected);
    }

    void setupClosedWithoutTrying()
    {
        // Nothing applied: start-up tries the initial string, which reaches no server here.
        Boxes asked;
        // With the connector cleared, the real connect step runs, so the initial string is tried
        // against a server that cannot be reached here.
        Tf_serversetup::setConnector({});
        whenShown(QStringLiteral("f_serversetup"), [](QWidget *s) { s->close(); });
        createForm<Tf_mainwindow>();
        // Closing the dialog untouched leaves the connection on the initial string, whose failure
        // then gives the usual no-data-source box and the end request.
        QCOMPARE(DataModule1->data_con->connectionString(), Tf_serversetup::initialConnectionString());
        QCOMPARE(asked.texts(), QStringList{QStringLiteral("沒有可聯接的數據源")});
        QVERIFY(ProgramEnd::requested());
        QVERIFY(ConnectionStore::read().isEmpty());
    }

    void builtConnectionString_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("expected");
        // The fields go into fixed slots of the SQLOLEDB template in the order password, user,
        // catalog, server, with no escaping, so the blank inside "p w" stays as typed.
        QTest::newRow("typed") << QStringList{u"srv1"_s, u"erp"_s, u"sa"_s, u"p w"_s}
                               << QStringLiteral("Provider=SQLOLEDB.1;Password=p w;Persist Security Info=True;"
                                                 "User ID=sa;Initial Catalog=erp;Data Source=srv1;"
                                                 "Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
                                                 "Workstation ID=TAVREN-CLIENT;Use Encryption for Data=False;"
                                                 "Tag with column collation when possible=False ");
        // Empty fields leave their keys with empty values rather than dropping them; the trailing
        // blank after False is part of the built text in both rows.
        QTest::newRow("empty") << QStringList{u""_s, u""_s, u""_s, u""_s}
                               << QStringLiteral("Provider=SQLOLEDB.1;Password=;Persist Security Info=True;"
                                                 "User ID=;Initial Catalog=;Data Source=;"
                                                 "Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
                                                 "Workstation ID=TAVREN-CLIENT;Use Encryption for Data=False;"
                                                 "Tag with column collation when possible=False ");
    }

    void builtConnectionString()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, expected);
        QCOMPARE(Tf_serversetup::buildConnectionString(fields[0], fields[1], fields[2], fields[3]), expected);
        // The initial string differs from a built one in its values and in having no trailing
        // blank.
        QCOMPARE(Tf_serversetup::initialConnectionString(),
                 QStringLiteral("Provider=SQLOLEDB.1;Password=kwod;Persist Security Info=True;User ID=sa;"
                                "Initial Catalog=test;Data Source=TAVREN-SERVER;Use Procedure for Prepare=1;"
                                "Auto Translate=True;Packet Size=4096;Workstation ID=TAVREN-CLIENT;"
                                "Use Encryption for Data=False;Tag with column collation when possible=False"));
    }

    // ---- Login ---------------------------------------------------------------------

    void login_data()
    {
        // name and password are typed into the login dialog; box is the single expected message,
        // and an empty box means the login must succeed.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("box"); // empty: the login succeeds
        const QString badName = QStringLiteral("用戶名有誤!!");
        const QString badPass = QStringLiteral("密碼有誤!");
        QTest::newRow("exact") << u"boss"_s << u"Secret"_s << QString();
        // Blanks and tabs around both fields are ignored, matching how QString::trimmed treats
        // whitespace.
        QTest::newRow("blanks around both") << u"  boss "_s << u"\tSecret  "_s << QString();
        // Control characters at either end are ignored too, so they are stripped along with
        // whitespace.
        QTest::newRow("control characters around both") << u"\x01" "boss\x1f"_s << u"\x1bSecret\x02"_s << QString();
        // The ideographic space at the end is kept and makes the password wrong, so only some
        // kinds of blank are stripped.
        QTest::newRow("full-width blank is part of the password") << u"boss"_s << u"Secret\u3000"_s << badPass;
        // A leading no-break space is likewise kept, making the name unknown.
        QTest::newRow("no-break space is part of the name") << u"\u00a0boss"_s << u"Secret"_s << badName;
        QTest::newRow("password case differs") << u"boss"_s << u"secret"_s << badPass;
        QTest::newRow("password blank inside") << u"boss"_s << u"Sec ret"_s << badPass;
        QTest::newRow("wrong name") << u"bosss"_s << u"Secret"_s << badName;
        QTest::newRow("empty name") << u""_s << u""_s << badName;
        // Quotes in the name are treated as literal characters, so an unknown name results rather
        // than any matching row.
        QTest::newRow("injection in name") << u"' or '1'='1"_s << u"Secret"_s << badName;
        // The name is checked first: when both are wrong, only the name box appears.
        QTest::newRow("injection in both") << u"boss' --"_s << u"' or '1'='1"_s << badName;
        QTest::newRow("injection in password") << u"boss"_s << u"' or '1'='1"_s << badPass;
    }

    void login()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, box);

        Boxes boxes;
        // The main window must exist first, because a successful login writes the code, password
        // and user name into it.
        Tf_mainwindow *w = start(m_fixture);
        auto *dialog = createForm<Tf_login>();
        dialog->show();
        dialog->Edit2->setText(name);
        dialog->Edit3->setText(password);
        // BitBtn1 is the dialog's OK button.
        dialog->BitBtn1->click();

        const QList<MessageBox::Request> asked = boxes.requests();
        QVERIFY(!ProgramEnd::requested());
        if (box.isEmpty()) {
            QVERIFY(asked.isEmpty());
            QVERIFY(dialog->loggedIn());
            QCOMPARE(w->usercode(), QStringLiteral("boss"));
            QCOMPARE(w->userpass(), QStringLiteral("Secret"));
            QCOMPARE(w->username(), QStringLiteral("老闆"));
            QSettings ini(infoIniPath(), QSettings::IniFormat);
            // A successful login remembers the name in the info file, but writes the password key
            // with an empty value and never the password's text.
            QCOMPARE(ini.value(QStringLiteral("user/login")).toString(), QStringLiteral("boss"));
            QVERIFY(ini.contains(QStringLiteral("user/password")));
            QCOMPARE(ini.value(QStringLiteral("user/password")).toString(), QString());
            QFile raw(infoIniPath());
            QVERIFY(raw.open(QIODevice::ReadOnly));
            // Reads the raw file to make sure the password appears nowhere, not even under another
            // key.
            QVERIFY(!raw.readAll().contains("Secret"));
        } else {
            // A failed attempt gives exactly one information box, counts once, clears only the
            // password field and keeps the name for the next try.
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked[0].text, box);
            QCOMPARE(asked[0].icon, MessageBox::Icon::Information);
            QVERIFY(!dialog->loggedIn());
            QVERIFY(dialog->isVisible());
            QCOMPARE(Tf_login::logincount, 1);
            QVERIFY(dialog->Edit3->text().isEmpty());
            QCOMPARE(dialog->Edit2->text(), name);
            QVERIFY(w->usercode().isEmpty());
            QVERIFY(w->userpass().isEmpty());
            // A failed login writes no info file at all.
            QVERIFY(!QFile::exists(infoIniPath()));
        }
    }

    void loginAttempts_data()
    {
        QTest::addColumn<QStringList>("passwords"); // "!name" types a wrong login name
        QTest::addColumn<bool>("ended");
        // Each entry is one OK press; "!name" types the unknown login nobody, the others type boss
        // with that password, so the lowercase secret fails as well.
        QTest::newRow("three failures") << QStringList{u"x"_s, u"!name"_s, u"secret"_s} << true;
        QTest::newRow("two failures, then success") << QStringList{u"x"_s, u"!name"_s, u"Secret"_s} << false;
    }

    void loginAttempts()
    {
        QFETCH(QStringList, passwords);
        QFETCH(bool, ended);
        Boxes boxes;
        Tf_mainwindow *w = start(m_fixture);
        auto *dialog = createForm<Tf_login>();
        dialog->show();
        for (const QString &p : passwords) {
            // Wrong names and wrong passwords count toward the same limit.
            dialog->Edit2->setText(p == QLatin1String("!name") ? QStringLiteral("nobody") : QStringLiteral("boss"));
            dialog->Edit3->setText(p);
            dialog->BitBtn1->click();
        }
        const QList<MessageBox::Request> asked = boxes.requests();
        QCOMPARE(ProgramEnd::requested(), ended);
        if (ended) {
            // Three failures give four boxes: one per failure, then a critical box before the
            // program ends with code 1.
            QCOMPARE(asked.size(), 4);
            QCOMPARE(asked[2].text, QStringLiteral("密碼有誤!"));
            QCOMPARE(asked[3].text, QStringLiteral("你已經試過三次,請與系統管理員聯系!"));
            QCOMPARE(asked[3].icon, MessageBox::Icon::Critical);
            QCOMPARE(ProgramEnd::exitCode(), 1);
            QVERIFY(!QFile::exists(infoIniPath()));
            QVERIFY(w->usercode().isEmpty());
        } else {
            QCOMPARE(asked.size(), 2);
            QVERIFY(dialog->loggedIn());
            QCOMPARE(w->usercode(), QStringLiteral("boss"));
            // After two failures a correct login still succeeds, and the count stays at the two
            // failures.
            QCOMPARE(Tf_login::logincount, 2);
        }
    }

    void loginKeysAndRememberedName()
    {
        Boxes boxes;
        // A remembered name is filled in when the dialog is created, with the password field left
        // empty.
        writelogin(QStringLiteral("boss"));
        Tf_mainwindow *w = start(m_fixture);
        auto *dialog = createForm<Tf_login>();
        QCOMPARE(dialog->Edit2->text(), QStringLiteral("boss"));
        QVERIFY(dialog->Edit3->text().isEmpty());
        dialog->show();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        dialog->Edit2->setFocus();
        // Return in the name field moves focus to the password field instead of pressing OK.
        QTest::keyClick(dialog->Edit2, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dialog->Edit3);
        QTest::keyClicks(dialog->Edit3, QStringLiteral("Secret"));
        // Return in the password field does submit, so a full login can be done from the keyboard
        // alone.
        QTest::keyClick(dialog->Edit3, Qt::Key_Return);
        QVERIFY(boxes.texts().isEmpty());
        QVERIFY(dialog->loggedIn());
        QCOMPARE(w->usercode(), QStringLiteral("boss"));
    }

    void loginCancelEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel button") << u"cancel"_s;
        QTest::newRow("frame close") << u"frame"_s;
    }

    void loginCancelEnds()
    {
        QFETCH(QString, how);
        start(m_fixture);
        auto *dialog = createForm<Tf_login>();
        // The handler is set before showModal so that it runs while the modal dialog is open and
        // can end it by Cancel or the frame.
        whenShown(QStringLiteral("f_login"), [how](QWidget *d) {
            auto *login = static_cast<Tf_login *>(d);
            if (how == QLatin1String("cancel"))
                login->BitBtn2->click();
            else
                login->close();
        });
        // Either way of leaving the login dialog without logging in requests the program's end.
        dialog->showModal();
        QVERIFY(ProgramEnd::requested());
    }

    // ---- Menu tree -------------------------------------------------------------------

    void demoMenuRights_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("login");
        // Top-level entries are always enabled, so enabled refers only to entries below the top
        // level.
        QTest::addColumn<bool>("enabled"); // the demo groups have a browse right on every entry
        // Every backend gets the same rows: three groups with rights on every entry and a guest
        // group with none.
        for (const QString &backend : TestDb::backends()) {
            for (const char *login : {"admin", "clerk", "viewer"})
                QTest::addRow("%s %s", qPrintable(backend), login) << backend << QString::fromLatin1(login) << true;
            QTest::addRow("%s group without rights", qPrintable(backend)) << backend << QStringLiteral("guest") << false;
        }
    }

    void demoMenuRights()
    {
        QFETCH(QString, backend);
        QFETCH(QString, login);
        QFETCH(bool, enabled);
        Boxes boxes;
        // The demo catalogs use each login as its own password.
        Tf_mainwindow *w = startShown(makeCatalog(m_db, backend, true), login, login);
        QVERIFY(w);
        QVERIFY(boxes.texts().isEmpty());
        // The demo catalog has no entries the menu builder rejects, so no skipped entries and no
        // box.
        QVERIFY(w->skippedEntries().isEmpty());

        const QList<QAction *> top = w->menuBar()->actions();
        QStringList names;
        for (QAction *a : top) {
            names << a->objectName();
            QVERIFY(a->isEnabled());
        }
        QCOMPARE(names, (QStringList{u"basic"_s, u"sales"_s, u"purchase"_s, u"system"_s, u"Help"_s}));
        // Below the top level everything follows the group's rights, sub-menus included.
        int checked = 0;
        // Recursive walk over every action below the top level, sub-menus included; checked counts
        // them so that an empty menu cannot pass by accident.
        std::function<void(QMenu *)> walk = [&](QMenu *menu) {
            const QList<QAction *> items = menu->actions();
            for (QAction *a : items) {
                QVERIFY2(a->isEnabled() == enabled, qPrintable(a->objectName()));
                ++checked;
                if (a->menu())
                    walk(a->menu());
            }
        };
        for (QAction *a : top)
            walk(a->menu());
        // The demo tree holds 15 entries below its top level across all menus.
        QCOMPARE(checked, 15);
    }

    void fixtureMenuTree_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("enabled");
        // enabled lists the nested entries the user may use; every other nested entry must be
        // disabled. bogus appears here so that the commands test can click it.
        QTest::newRow("partial rights") << u"boss"_s << u"Secret"_s
                                        << QStringList{u"orders"_s, u"mixed"_s, u"m_deep"_s, u"m_leaf"_s, u"changepassword"_s,
                                                       u"locksystem"_s, u"close"_s, u"closeall"_s, u"exit"_s, u"bogus"_s, u"about"_s};
        QTest::newRow("no rights") << u"norights"_s << u"pw"_s << QStringList{};
    }

    void fixtureMenuTree()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QStringList, enabled);
        Boxes boxes;
        // keepBoxes is true so the one box reporting bad entry names, raised while the menu is
        // built, stays in boxes.
        Tf_mainwindow *w = startShown(m_fixture, login, password, true);
        QVERIFY(w);

        // Top level: in tag order, captions trimmed, always enabled.
        QStringList captions;
        const QList<QAction *> top = w->menuBar()->actions();
        for (QAction *a : top) {
            captions << a->text();
            QVERIFY(a->isEnabled());
        }
        // The captions are the entries' captions trimmed, in tag order, so this also checks
        // ordering.
        QCOMPARE(captions, (QStringList{u"檔案"_s, u"直接開啟"_s, u"系統"_s, u"說明"_s}));
        // The direct entry has no sub-menu and an empty hint, showing a top-level entry can itself
        // be a leaf.
        QVERIFY(!w->menuItem(QStringLiteral("direct"))->menu());
        QVERIFY(w->menuItem(QStringLiteral("direct"))->statusTip().isEmpty());

        const QStringList nested{u"orders"_s, u"reports"_s, u"r_print"_s, u"r_none"_s, u"mixed"_s, u"m_off"_s, u"m_deep"_s, u"m_leaf"_s,
                                 u"changepassword"_s, u"locksystem"_s, u"close"_s, u"closeall"_s, u"exit"_s, u"bogus"_s, u"about"_s};
        // Each nested name must exist, and be enabled exactly when it is in the row's list.
        for (const QString &name : nested) {
            QAction *item = w->menuItem(name);
            QVERIFY2(item, qPrintable(name));
            QVERIFY2(item->isEnabled() == enabled.contains(name), qPrintable(name));
        }
        QStringList fileItems;
        const QList<QAction *> fileActions = w->menuItem(QStringLiteral("file"))->menu()->actions();
        for (QAction *a : fileActions)
            fileItems << a->objectName();
        // Only the file menu's direct children are listed, in order; entries such as r_print sit
        // in the reports sub-menu.
        QCOMPARE(fileItems, (QStringList{u"orders"_s, u"reports"_s, u"mixed"_s}));
        // The hint is kept as stored, blanks included, unlike the trimmed captions.
        QCOMPARE(w->menuItem(QStringLiteral("m_leaf"))->statusTip(), QStringLiteral(" 只有修改權 "));

        // The bad names are left out, all reported in one box.
        for (const char *bad : {"1bad", "ORDERS", "has space", "n1"})
            QVERIFY2(!w->menuItem(QString::fromLatin1(bad)), bad);
        const QStringList texts = boxes.texts();
        QCOMPARE(texts.size(), 1);
        for (const char *bad : {"1bad", "ORDERS", "has space", "n1"})
            QVERIFY2(texts[0].contains(QString::fromLatin1(bad)), bad);
    }

    void hintsAndWindowMenu()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        QStatusTipEvent tip(QStringLiteral("維護訂單"));
        // A status-tip event sent to the window shows its text in panel 4 with six dots appended,
        // and an empty tip clears the panel instead of showing six dots.
        QCoreApplication::sendEvent(w, &tip);
        QCOMPARE(w->statusPanel(4)->text(), QStringLiteral("維護訂單......"));
        QStatusTipEvent none{QString()};
        QCoreApplication::sendEvent(w, &none);
        QVERIFY(w->statusPanel(4)->text().isEmpty());

        addChild(w, QStringLiteral("甲表"));
        QMenu *help = w->menuItem(QStringLiteral("Help"))->menu();
        QVERIFY(help);
        // Emitting aboutToShow stands in for opening the menu, which rebuilds the Help menu with
        // About first and the open child windows last.
        emit help->aboutToShow();
        QStringList texts;
        const QList<QAction *> items = help->actions();
        for (QAction *a : items)
            texts << a->text();
        QCOMPARE(texts.first(), QStringLiteral("關於"));
        QVERIFY(texts.last().endsWith(QStringLiteral("甲表")));
    }

    void menuPaintingColours()
    {
        // The frame's menus: lime bar, and a blue icon column in the drop-downs
        // (the other windows' menus keep the desktop colour there).
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        // Lets pending paint work run so the grabs below show the painted menus.
        QCoreApplication::processEvents(); // the show step paints the menus built after it, too
        const QImage bar = w->menuBar()->grab().toImage();
        // Samples near the bar's right end, past the last item, where only the bar's own
        // background shows.
        QCOMPARE(QColor(bar.pixel(bar.width() - 2, bar.height() / 2)), QColor(0, 255, 0));
        QMenu *menu = w->menuItem(QStringLiteral("sys"))->menu();
        menu->adjustSize();
        const QImage drop = menu->grab().toImage();
        // Samples three pixels from the left edge, inside the icon column, halfway down the
        // drop-down.
        const QColor column(drop.pixel(3, drop.height() / 2));
        QVERIFY2(column.blue() > 200 && column.red() < 40 && column.green() < 40, qPrintable(column.name()));
    }

    void statusBarAndClock()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("企業管理"));
        QCOMPARE(w->statusPanel(0)->text(), QStringLiteral("歡迎使用本系統"));
        // Panel 1 shows the user name from the user table, not the login.
        QCOMPARE(w->statusPanel(1)->text(), QStringLiteral("用戶名:老闆"));
        // The clock panel must read as a date and time with two-digit hours from 00 to 23 and
        // minutes and seconds from 00 to 59.
        const QRegularExpression clock(
            QStringLiteral("^時間:(\\d{4})年(\\d{2})月(\\d{2})日([01]\\d|2[0-3])點([0-5]\\d)分([0-5]\\d)秒$"));
        QVERIFY2(clock.match(w->statusPanel(2)->text()).hasMatch(), qPrintable(w->statusPanel(2)->text()));
        // Panels 0 to 3 have fixed widths of 150, 150, 200 and 150 pixels, panel 3 aligned right
        // for the count other code sets through setStatusPanelText.
        const int widths[] = {150, 150, 200, 150};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(w->statusPanel(i)->width(), widths[i]);
        QVERIFY(w->statusPanel(3)->alignment() & Qt::AlignRight);
        w->setStatusPanelText(3, QStringLiteral("12條記錄"));
        QCOMPARE(w->statusPanel(3)->text(), QStringLiteral("12條記錄"));
        QVERIFY(DataModule1->sys_lanagle->isActive());
    }

    // ---- Menu clicks -----------------------------------------------------------------

    void openOnceByCaption()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        QList<OpenRequest> requests;
        // The opener receives the entry's caption, name, form type, the logged-in user and the
        // dataset, and must return the form it opened.
        registerFormOpener(QStringLiteral("Tf_single"), [&](const OpenRequest &r) -> QWidget * {
            requests << r;
            return addChild(w, r.caption)->widget();
        });

        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].caption, QStringLiteral("訂單"));
        QCOMPARE(requests[0].name, QStringLiteral("orders"));
        QCOMPARE(requests[0].formType, QStringLiteral("Tf_single"));
        QCOMPARE(requests[0].login, QStringLiteral("boss"));
        QCOMPARE(requests[0].dataset, QStringLiteral("orders"));
        QMdiSubWindow *first = w->mdiArea()->subWindowList().constFirst();

        // A second child makes the first one no longer active, so the re-click below has to find
        // it again.
        addChild(w, QStringLiteral("別的"));
        // A form whose caption matches is brought forward instead of being opened twice: the
        // opener is not called, and the match is maximized and made active.
        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(requests.size(), 1);
        QVERIFY(first->isMaximized());
        QCOMPARE(w->mdiArea()->activeSubWindow(), first);

        w->menuItem(QStringLiteral("direct"))->trigger(); // a top-level leaf opens as well
        QCOMPARE(requests.size(), 2);

        // After the form is closed and its deferred deletion flushed, no caption matches and the
        // next click opens it again.
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(requests.size(), 3);
        QVERIFY(boxes.texts().isEmpty());
    }

    void clickClosesStayOnTopAndNeedsItsRow()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        int opened = 0;
        // The opener returns nullptr, so nothing is added and the counts show only whether it was
        // called.
        registerFormOpener(QStringLiteral("Tf_single"), [&](const OpenRequest &) -> QWidget * {
            ++opened;
            return nullptr;
        });
        auto *picker = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        picker->setWindowTitle(QStringLiteral("選取"));
        picker->show();
        // A stay-on-top window that is open when an entry is clicked is closed before the form is
        // opened.
        w->menuItem(QStringLiteral("orders"))->trigger();
        QVERIFY(!picker->isVisible());
        QCOMPARE(opened, 1);
        delete picker;

        // With the entry's menu row deleted, the click finds no form data, shows the no-form box
        // and never calls the opener.
        DataModule1->data_con->execute(QStringLiteral("delete from sys_menuitem where menu_name=?"),
                                       {QStringLiteral("orders")});
        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(opened, 1);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("沒有可聯接的窗體")});
    }

    void clickWalksFormsLastCreatedFirst()
    {
        // The record picker is opened from a form, so it comes after it: a
        // click on that form's entry passes the picker (closing it) before it
        // finds the form. A stay-on-top window older than the match stays.
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        int opened = 0;
        registerFormOpener(QStringLiteral("Tf_single"), [&](const OpenRequest &r) -> QWidget * {
            ++opened;
            return addChild(w, r.caption)->widget();
        });
        auto *older = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        older->setWindowTitle(QStringLiteral("較早的"));
        older->show();
        // Shown and hidden once so it exists as a window created before the form, then shown again
        // only after the form opens.
        older->hide(); // seen once, hidden before the form opens
        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(opened, 1);
        older->show();
        QMdiSubWindow *form = w->mdiArea()->subWindowList().constFirst();
        // The picker is a window owned by the form, so it is created after it.
        auto *picker = new QWidget(form->widget(), Qt::Window | Qt::WindowStaysOnTopHint);
        picker->setWindowTitle(QStringLiteral("記錄選取"));
        picker->show();

        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(opened, 1);
        // The search closes the picker it passes, then stops at the form, leaving the older
        // stay-on-top window open.
        QVERIFY(!picker->isVisible());
        QVERIFY(older->isVisible());
        QVERIFY(form->isMaximized());
        QVERIFY(boxes.texts().isEmpty());
        delete older;
    }

    void commands_data()
    {
        QTest::addColumn<QString>("entry");
        // answer is the button the next box returns, left the sub-window titles expected
        // afterwards in creation order, and exited whether the exit action ran.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("exited");
        const QStringList all{u"甲"_s, u"乙"_s, u"丙"_s};
        const QStringList none;
        // close closes only the active child, the middle one, without asking.
        QTest::newRow("close") << u"close"_s << int(QMessageBox::Ok) << QStringList{u"甲"_s, u"丙"_s} << none << false;
        QTest::newRow("closeall") << u"closeall"_s << int(QMessageBox::Ok) << QStringList{} << none << false;
        // exit asks first; OK runs the exit action and Cancel does not, and in both cases the
        // children stay open.
        QTest::newRow("exit, OK") << u"exit"_s << int(QMessageBox::Ok) << all << QStringList{u"你真的要退出嗎?"_s} << true;
        QTest::newRow("exit, Cancel") << u"exit"_s << int(QMessageBox::Cancel) << all << QStringList{u"你真的要退出嗎?"_s}
                                      << false;
        // The bogus entry names a form type that matches a known one only in case, so no form is
        // found and a box says so.
        QTest::newRow("type in other case") << u"bogus"_s << int(QMessageBox::Ok) << all
                                            << QStringList{u"沒有窗體可連接"_s} << false;
    }

    void commands()
    {
        QFETCH(QString, entry);
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        QFETCH(QStringList, boxes);
        QFETCH(bool, exited);
        Boxes asked;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        bool exitCalled = false;
        // Replaces the real exit so the test can see it was reached without quitting.
        setExitAction([&] { exitCalled = true; });
        addChild(w, QStringLiteral("甲"));
        QMdiSubWindow *second = addChild(w, QStringLiteral("乙"));
        addChild(w, QStringLiteral("丙"));
        // The middle child is made active so that close can be told apart from closing the first
        // or last.
        w->mdiArea()->setActiveSubWindow(second);

        // Set before the click, so the box raised by the entry gets this answer at once instead of
        // waiting.
        asked.answerNext(QMessageBox::StandardButton(answer));
        w->menuItem(entry)->trigger();
        // Closed children delete themselves later, so the deferred deletes are flushed before
        // listing what is left.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList open;
        const QList<QMdiSubWindow *> subs = w->mdiArea()->subWindowList(QMdiArea::CreationOrder);
        for (QMdiSubWindow *s : subs)
            open << s->windowTitle();
        QCOMPARE(open, left);
        QCOMPARE(asked.texts(), boxes);
        QCOMPARE(exitCalled, exited);
    }

    // ---- The small dialogs -------------------------------------------------------------

    void dialogsOpenOnceAndShowAgain_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("objectName");
        QTest::newRow("about") << u"about"_s << u"f_about"_s;
        QTest::newRow("change password") << u"changepassword"_s << u"f_changepassword"_s;
        QTest::newRow("lock") << u"locksystem"_s << u"f_locksystem"_s;
    }

    void dialogsOpenOnceAndShowAgain()
    {
        QFETCH(QString, entry);
        QFETCH(QString, objectName);
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        QList<QPointer<QWidget>> seen;
        // Two clicks of the same entry; the handler is registered again each round and records the
        // dialog it sees.
        for (int round = 0; round < 2; ++round) {
            whenShown(objectName, [&](QWidget *d) {
                seen << d;
                // The lock dialog shows the login read-only and an empty password; typing the
                // right password and pressing OK closes it without a box.
                if (auto *lock = qobject_cast<Tf_locksystem *>(d)) {
                    QCOMPARE(lock->MaskEdit1->text(), QStringLiteral("boss"));
                    QVERIFY(lock->MaskEdit1->isReadOnly());
                    QVERIFY(lock->MaskEdit2->text().isEmpty());
                    lock->MaskEdit2->setText(QStringLiteral("Secret"));
                    lock->BitBtn1->click();
                } else if (auto *change = qobject_cast<Tf_changepassword *>(d)) {
                    QCOMPARE(change->Edit1->text(), QStringLiteral("boss"));
                    QVERIFY(change->Edit1->isReadOnly());
                    change->oldpass->setText(QStringLiteral("typed"));
                    change->BitBtn2->click();
                } else {
                    static_cast<QDialog *>(d)->accept();
                }
            });
            w->menuItem(entry)->trigger();
        }
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[0]);
        // Both clicks show the very same dialog object, and lastOpenedForm names it.
        QCOMPARE(seen[0], seen[1]);
        QCOMPARE(lastOpenedForm(), seen[0].data());
        QVERIFY(boxes.texts().isEmpty());
        if (auto *change = qobject_cast<Tf_changepassword *>(seen[0].data()))
            QVERIFY(change->oldpass->text().isEmpty()); // cleared by the cancel
    }

    void aboutTitleScrolls()
    {
        Tf_about about;
        // The timer is stopped so only the explicit calls below move the label, one step each.
        about.Timer1->stop();
        QCOMPARE(about.Timer1->interval(), 40);
        QCOMPARE(about.windowTitle(), QStringLiteral("關於"));
        QCOMPARE(about.Label2->pos(), QPoint(123, 8));
        auto ticks = [&](int n) {
            for (int i = 0; i < n; ++i)
                about.Timer1Timer();
            return about.Label2->x();
        };
        // The label moves 2 pixels left per tick: 123 − 2 × 157 = −191.
        QCOMPARE(ticks(157), -191);
        // The next tick wraps the label to x 332 instead of moving it further left.
        QCOMPARE(ticks(1), 332);
        // From 332, 262 ticks give 332 − 524 = −192, after which it wraps to 332 again; the
        // vertical position never changes.
        QCOMPARE(ticks(262), -192);
        QCOMPARE(ticks(1), 332);
        QCOMPARE(about.Label2->y(), 8);
    }

    void changePassword_data()
    {
        // after is the user's password expected both in the main window and in the table once OK
        // has been pressed.
        QTest::addColumn<QString>("oldpass");
        QTest::addColumn<QString>("newpass");
        QTest::addColumn<QString>("rnewpass");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("after"); // the user's password afterwards
        const QString ok = QStringLiteral("密碼修改成功!");
        // Blanks around the old and new passwords are trimmed, so " neu " matches the repeated
        // "neu" and "neu" is stored.
        QTest::newRow("changed") << u" Secret "_s << u" neu "_s << u"neu"_s << ok << u"neu"_s;
        // A quote in the new password is stored literally.
        QTest::newRow("quote in new password") << u"Secret"_s << u"a'b"_s << u"a'b"_s << ok << u"a'b"_s;
        // An empty new password entered twice is accepted.
        QTest::newRow("empty new password twice") << u"Secret"_s << u""_s << u""_s << ok << u""_s;
        // The old-password check is case-sensitive, so a wrong case gives its own box and changes
        // nothing.
        QTest::newRow("old password case differs") << u"secret"_s << u"neu"_s << u"neu"_s << u"舊密碼錯誤!"_s << u"Secret"_s;
        QTest::newRow("repetition differs") << u"Secret"_s << u"neu"_s << u"neu2"_s << u"新密碼有誤!"_s << u"Secret"_s;
    }

    void changePassword()
    {
        QFETCH(QString, oldpass);
        QFETCH(QString, newpass);
        QFETCH(QString, rnewpass);
        QFETCH(QString, box);
        QFETCH(QString, after);
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        auto *dialog = new Tf_changepassword;
        dialog->setLogin(QStringLiteral("boss"));
        dialog->show();
        dialog->oldpass->setText(oldpass);
        dialog->newpass->setText(newpass);
        dialog->rnewpass->setText(rnewpass);
        dialog->BitBtn1->click();

        QCOMPARE(boxes.texts(), QStringList{box});
        // All three fields are cleared whatever the outcome.
        QVERIFY(dialog->oldpass->text().isEmpty());
        QVERIFY(dialog->newpass->text().isEmpty());
        QVERIFY(dialog->rnewpass->text().isEmpty());
        QCOMPARE(w->userpass(), after);
        // Compared after trimming the value read from the table, so only the text matters, not any
        // padding.
        QCOMPARE(storedPassword(QStringLiteral("boss")).trimmed(), after);
        // Success hides the dialog; each failing row keeps Secret and leaves the dialog open.
        QCOMPARE(dialog->isVisible(), after == QLatin1String("Secret"));
        // The update touches only the user's own row; another user's password stays pw.
        QCOMPARE(storedPassword(QStringLiteral("norights")), QStringLiteral("pw"));

        // The lock dialog now wants the password just confirmed.
        auto *lock = new Tf_locksystem;
        lock->show();
        // When the password changed, the old one is now refused with the lock's error box.
        if (after != QLatin1String("Secret")) {
            lock->MaskEdit2->setText(QStringLiteral("Secret"));
            lock->BitBtn1->click();
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("密碼錯誤,請重新輸入!")});
        }
        lock->MaskEdit2->setText(after);
        lock->BitBtn1->click();
        QVERIFY(!lock->isVisible());
    }

    void changePasswordOfRemovedUser()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        // The user's row is deleted under the logged-in window, so the update matches no row.
        DataModule1->data_con->execute(QStringLiteral("delete from i_user where loginname=?"), {QStringLiteral("boss")});
        auto *dialog = new Tf_changepassword;
        dialog->setLogin(QStringLiteral("boss"));
        dialog->show();
        dialog->oldpass->setText(QStringLiteral("Secret"));
        dialog->newpass->setText(QStringLiteral("neu"));
        dialog->rnewpass->setText(QStringLiteral("neu"));
        dialog->BitBtn1->click();
        const QStringList texts = boxes.texts();
        QCOMPARE(texts.size(), 1);
        // The failure box starts with a fixed prefix; the rest of its text is not checked.
        QVERIFY(texts[0].startsWith(QStringLiteral("密碼修改失敗")));
        // A failed update leaves the cached password and the open dialog as they were.
        QCOMPARE(w->userpass(), QStringLiteral("Secret"));
        QVERIFY(dialog->isVisible());
    }

    void changePasswordEnterMovesOn()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        // Enter is tested alone, so no login is set and the OK button is never pressed.
        auto *dialog = new Tf_changepassword;
        dialog->show();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        dialog->oldpass->setFocus();
        const QList<QWidget *> order{dialog->newpass, dialog->rnewpass, dialog->BitBtn1};
        // Each Return moves focus one field on: old password, new password, repeat, then the OK
        // button.
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QVERIFY(dialog->isVisible());
        QVERIFY(boxes.texts().isEmpty()); // Enter in a field never pressed OK
    }

    void lockDialog()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        auto *lock = new Tf_locksystem;
        lock->setLogin(QStringLiteral("boss"));
        QCOMPARE(lock->windowTitle(), QStringLiteral("系統鎖定"));
        // The lock window has no close button in its frame.
        QVERIFY(!(lock->windowFlags() & Qt::WindowCloseButtonHint));
        lock->show();
        lock->MaskEdit2->setText(QStringLiteral("secret"));
        lock->BitBtn1->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("密碼錯誤,請重新輸入!")});
        QVERIFY(lock->MaskEdit2->text().isEmpty());
        // Neither Esc nor a frame close gets past the lock; only the right password does.
        lock->reject();   // Esc
        lock->close();    // the window manager's close
        QVERIFY(lock->isVisible());
        // Blanks around the password are trimmed here as at login.
        lock->MaskEdit2->setText(QStringLiteral("  Secret "));
        lock->BitBtn1->click();
        QVERIFY(!lock->isVisible());
        // Shown again: the password that unlocked it last time is gone.
        lock->show();
        // Showing the lock again clears the password field, while the login field keeps its value.
        QVERIFY(lock->MaskEdit2->text().isEmpty());
        QCOMPARE(lock->MaskEdit1->text(), QStringLiteral("boss"));
    }

    // ---- Errors --------------------------------------------------------------------------

    void errorInHandlerReachesErrorDialog()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        // The child's caption is what the error dialog should report as the window the error came
        // from.
        QMdiSubWindow *sub = addChild(w, QStringLiteral("訂單"));
        auto *button = new QPushButton(QStringLiteral("存檔"), sub->widget());
        button->show();
        // A DbError thrown straight out of a click slot, with a message and a detail text.
        QObject::connect(button, &QPushButton::clicked, [] {
            throw DbError(QStringLiteral("無法存檔"), QStringLiteral("constraint failed"));
        });
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // The error dialog takes its caption from the active child, so that child is activated
        // first.
        w->mdiArea()->setActiveSubWindow(sub);

        QStringList captions;
        QString memo;
        auto answer = [&](QWidget *d) {
            // The error dialog's fields are found by object name: Edit2 holds the window caption
            // and Memo1 the message text.
            captions << d->findChild<QLineEdit *>(QStringLiteral("Edit2"))->text();
            memo = d->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText();
            d->close();
        };
        whenShown(QStringLiteral("f_errormes"), answer);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(captions, QStringList{QStringLiteral("訂單")});
        QVERIFY(memo.contains(QStringLiteral("無法存檔")));
        // The program goes on: the next error gets a dialog of its own.
        whenShown(QStringLiteral("f_errormes"), answer);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(captions.size(), 2);
        QVERIFY(w->isVisible());
    }
};

int main(int argc, char **argv)
{
    // The suite runs under the application class from application.h so that program-wide
    // behaviour, such as the error boundary, is present in the tests.
    TavrenApplication app(argc, argv);
    TestShell test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
