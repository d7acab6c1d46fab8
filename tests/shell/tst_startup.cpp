// Start-up with and without a stored connection, and the setup dialog that
// asks for the server: driven through the real windows, offscreen.

#include "window/application.h"
#include "sql/connection.h"
#include "sql/connectionstore.h"
#include "dataset/datamodule.h"
#include "shell/mainwindw.h"
#include "shell/programend.h"
#include "shell/serversetup.h"
#include "sql/sqldialect.h"
#include "shelltest.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStackedWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QTest>

using namespace ShellFixture;
using namespace Qt::Literals::StringLiterals;

// Each slot starts the main window through start or createForm and answers f_serversetup from a
// whenShown handler, then checks the stored string, ProgramEnd and the message boxes that were
// asked.
class TestStartup : public ShellTest
{
    Q_OBJECT

private:
    /// Fills and clicks the setup dialog as \a steps say.
    static void driveSetup(Tf_serversetup *s, const QStringList &steps)
    {
        // Steps run in the order given, and a word that matches no branch is ignored.
        for (const QString &step : steps) {
            if (step == QLatin1String("good") || step == QLatin1String("bad")) {
                // The step word itself goes into the server field, so a row's server is literally
                // good or bad; the other three fields are fixed and match the string built at 334.
                s->server->setText(step);
                s->database->setText(QStringLiteral("db"));
                s->user->setText(QStringLiteral("sa"));
                s->password->setText(QStringLiteral("pw"));
            } else if (step == QLatin1String("ok")) {
                s->BitBtn1->click();
            } else if (step == QLatin1String("test")) {
                s->BitBtn2->click();
            } else if (step == QLatin1String("cancel")) {
                s->BitBtn3->click();
            } else if (step == QLatin1String("esc")) {
                // The key goes to a child field; the window's shortcut then handles it, which
                // needs the active-window check at 328.
                QTest::keyClick(s->server, Qt::Key_Escape);
            } else if (step == QLatin1String("frame")) {
                s->close();
            }
        }
    }

private slots:
    void startupWithStoredValue()
    {
        Boxes boxes;
        bool setupShown = false;
        whenShown(QStringLiteral("f_serversetup"), [&](QWidget *s) {
            setupShown = true;
            s->close();
        });
        // With a stored, working value, start-up must connect with exactly that string and never
        // show the setup dialog or a message box.
        Tf_mainwindow *w = start(m_fixture);
        QVERIFY(!setupShown);
        QVERIFY(w->startupConnected());
        QVERIFY(DataModule1->data_con->connected());
        QCOMPARE(DataModule1->data_con->connectionString(), m_fixture);
        QVERIFY(!ProgramEnd::requested());
        QVERIFY(boxes.texts().isEmpty());
    }

    void startupStoredValueFails()
    {
        Boxes boxes;
        bool setupShown = false;
        whenShown(QStringLiteral("f_serversetup"), [&](QWidget *s) {
            setupShown = true;
            s->close();
        });
        // The file lies under a folder that does not exist, so the stored string cannot be opened.
        const QString broken = QStringLiteral("Provider=SQLite;Data Source=") + m_dir.path()
                             + QStringLiteral("/no/such/folder/x.sqlite");
        Tf_mainwindow *w = start(broken);
        QVERIFY(!setupShown);
        QVERIFY(!w->startupConnected());
        QVERIFY(ProgramEnd::requested());
        // A failed stored connection ends the program with code 1, unlike a cancelled setup, which
        // ends with code 0 (339).
        QCOMPARE(ProgramEnd::exitCode(), 1);
        // Exactly one box must be asked, with this text, title and only an Ok button.
        const QList<MessageBox::Request> asked = boxes.requests();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].text, QStringLiteral("沒有可聯接的數據源"));
        QCOMPARE(asked[0].title, QStringLiteral("連接失敗"));
        QCOMPARE(asked[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The stored value is neither tested nor replaced.
        QCOMPARE(ConnectionStore::read(), broken);
    }

    void setupDialog_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("boxes");
        // stored: whether the string built from the typed fields ends up in ConnectionStore;
        // ended: whether ProgramEnd was requested; connected: the data module's final state.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("connected");
        const QString failed = QStringLiteral("連接失敗！");
        const QString fine = QStringLiteral("連接成功！");
        QTest::newRow("ok connects") << QStringList{u"good"_s, u"ok"_s} << QStringList{} << true << false << true;
        // A failed OK shows the failure box but keeps the dialog open, so the following cancel is
        // still delivered to it and ends the program.
        QTest::newRow("ok fails, dialog stays, cancel")
            << QStringList{u"bad"_s, u"ok"_s, u"cancel"_s} << QStringList{failed} << false << true << false;
        QTest::newRow("test connects, frame closed")
            << QStringList{u"good"_s, u"test"_s, u"frame"_s} << QStringList{fine} << false << false << true;
        // Two boxes in order: Test succeeds with the good fields, then OK fails with the changed
        // bad fields; nothing is stored because the last try failed.
        QTest::newRow("test connects, ok with changed fields fails")
            << QStringList{u"good"_s, u"test"_s, u"bad"_s, u"ok"_s, u"cancel"_s} << QStringList{fine, failed} << false << true << false;
        // One box only: the failed Test reports, while the successful OK is silent, as the ok
        // connects row shows with no boxes, and stores the good string.
        QTest::newRow("test fails, then ok connects")
            << QStringList{u"bad"_s, u"test"_s, u"good"_s, u"ok"_s} << QStringList{failed} << true << false << true;
        QTest::newRow("cancel") << QStringList{u"good"_s, u"cancel"_s} << QStringList{} << false << true << false;
        // Escape acts like Cancel: the program ends, nothing is stored and no box is asked.
        QTest::newRow("esc") << QStringList{u"esc"_s} << QStringList{} << false << true << false;
    }

    void setupDialog()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, boxes);
        QFETCH(bool, stored);
        QFETCH(bool, ended);
        QFETCH(bool, connected);

        Boxes asked;
        bool shown = false;
        whenShown(QStringLiteral("f_serversetup"), [&](QWidget *s) {
            shown = true;
            // Esc is a window shortcut: it only fires in the active window.
            QCOMPARE(QApplication::activeWindow(), s);
            driveSetup(static_cast<Tf_serversetup *>(s), steps);
        });
        // No string is stored here, so constructing the main window brings up the setup dialog,
        // and the handler above runs before createForm returns.
        createForm<Tf_mainwindow>();
        QVERIFY(shown);
        QCOMPARE(asked.texts(), boxes);
        // When stored is false the store must still be empty, so a failed or cancelled try never
        // writes a value.
        QCOMPARE(ConnectionStore::read(),
                 stored ? Tf_serversetup::buildConnectionString(QStringLiteral("good"), QStringLiteral("db"),
                                                                QStringLiteral("sa"), QStringLiteral("pw"))
                        : QString());
        QCOMPARE(ProgramEnd::requested(), ended);
        QCOMPARE(ProgramEnd::exitCode(), 0); // Cancel is no failure
        QCOMPARE(DataModule1->data_con->connected(), connected);
    }

    void setupClosedWithoutTrying()
    {
        // Nothing applied: start-up tries the initial string, which reaches no server here.
        Boxes asked;
        // An empty connector drops any test connector, so the real connection is tried, as at 377.
        Tf_serversetup::setConnector({});
        whenShown(QStringLiteral("f_serversetup"), [](QWidget *s) { s->close(); });
        createForm<Tf_mainwindow>();
        // Closing without applying leaves the data module on the initial string; its failure gives
        // the same box as a broken stored value, and nothing is written to the store.
        QCOMPARE(DataModule1->data_con->connectionString(), Tf_serversetup::initialConnectionString());
        QCOMPARE(asked.texts(), QStringList{QStringLiteral("沒有可聯接的數據源")});
        QVERIFY(ProgramEnd::requested());
        QVERIFY(ConnectionStore::read().isEmpty());
    }

    // The choice of database: SQLite and PostgreSQL connect for real; a failed
    // try shows the server's reason below the message.
    void setupReachesEveryDatabase_data()
    {
        QTest::addColumn<QString>("database");  // sqlite, postgres
        QTest::addColumn<QString>("target");    // fixture, missing, server, refused
        QTest::addColumn<bool>("connects");
        QTest::newRow("sqlite file") << u"sqlite"_s << u"fixture"_s << true;
        QTest::newRow("sqlite missing file") << u"sqlite"_s << u"missing"_s << false;
        QTest::newRow("postgres server") << u"postgres"_s << u"server"_s << true;
        QTest::newRow("postgres nobody listening") << u"postgres"_s << u"refused"_s << false;
    }

    void setupReachesEveryDatabase()
    {
        QFETCH(QString, database);
        QFETCH(QString, target);
        QFETCH(bool, connects);
        const QString pg = qEnvironmentVariable("TAVREN_TEST_PG");
        if (database == QLatin1String("postgres") && pg.isEmpty())
            QSKIP("TAVREN_TEST_PG is not set (./test.sh sets it)");
        Tf_serversetup::setConnector({}); // the real connection
        const QString missing = m_dir.filePath(QStringLiteral("nowhere/none.sqlite"));
        QString expected;

        Boxes asked;
        bool shown = false;
        whenShown(QStringLiteral("f_serversetup"), [&](QWidget *w) {
            shown = true;
            auto *s = static_cast<Tf_serversetup *>(w);
            QCOMPARE(s->chosenBackend(), Backend::SqlServer); // the default, as before
            if (database == QLatin1String("sqlite")) {
                s->kind->setCurrentIndex(s->kind->findText(QStringLiteral("SQLite")));
                QCOMPARE(s->pages->currentWidget()->objectName(), QStringLiteral("sqlitePage"));
                // Searching from index 9 skips the '=' after Provider: in Provider=SQLite;Data
                // Source=/tmp/f.sqlite the first '=' is at 8, the search finds the one at 27, and
                // mid(28) leaves /tmp/f.sqlite.
                const QString file = target == QLatin1String("fixture") ? m_fixture.mid(m_fixture.indexOf(u'=', 9) + 1)
                                                                        : missing;
                QTest::keyClicks(s->sqliteFile, file);
                expected = QStringLiteral("Provider=SQLite;Data Source=") + file;
            } else {
                s->kind->setCurrentIndex(s->kind->findText(QStringLiteral("PostgreSQL")));
                QCOMPARE(s->pages->currentWidget()->objectName(), QStringLiteral("postgresPage"));
                const ConnectionParams p = Connection::mapToQt(pg);
                s->pgHost->setText(p.host);
                // Port 1 keeps the other settings valid but points at a port where nobody listens,
                // giving the refused case.
                s->pgPort->setValue(target == QLatin1String("refused") ? 1 : p.port);
                s->pgDatabase->setText(p.databaseName);
                s->pgUser->setText(p.user);
                s->pgPassword->setText(p.password);
                // For PostgreSQL the expected value is the typed string parsed and rebuilt by the
                // dialect, so the check at 406 proves the typed string is already in that form.
                expected = SqlDialect::of(Backend::PostgreSQL).connectionString(
                    Connection::mapToQt(s->typedConnectionString()));
            }
            QCOMPARE(s->typedConnectionString(), expected);
            // Test then OK: on success Test gives the only box and OK connects silently; on
            // failure both give a failure box, and Cancel then ends the program.
            s->BitBtn2->click();
            s->BitBtn1->click();
            if (!connects)
                s->BitBtn3->click();
        });
        Tf_mainwindow *w = createForm<Tf_mainwindow>();
        QVERIFY(shown);
        const QList<MessageBox::Request> boxes = asked.requests();
        if (connects) {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].text, QStringLiteral("連接成功！"));
            QCOMPARE(ConnectionStore::read(), expected);
            QVERIFY(w->startupConnected());
            QCOMPARE(DataModule1->data_con->backend(),
                     database == QLatin1String("sqlite") ? Backend::SQLite : Backend::PostgreSQL);
        } else {
            // Each failure box must carry the server's reason in detail; for a missing SQLite file
            // the reason names the path.
            QCOMPARE(boxes.size(), 2); // Test and OK
            for (const MessageBox::Request &box : boxes) {
                QCOMPARE(box.text, QStringLiteral("連接失敗！"));
                QVERIFY2(!box.detail.isEmpty(), "no reason given");
            }
            if (target == QLatin1String("missing"))
                QVERIFY2(boxes[0].detail.contains(missing), qPrintable(boxes[0].detail));
            // A missing SQLite file is not created by the try.
            QVERIFY(!QFile::exists(missing));
            // A failed try stores nothing, so the next start shows the dialog again.
            QVERIFY(ConnectionStore::read().isEmpty());
            QVERIFY(ProgramEnd::requested());
        }
    }

    void sqlServerFailureGivesReason()
    {
        Boxes asked;
        whenShown(QStringLiteral("f_serversetup"), [&](QWidget *s) {
            // The bad server, tested then cancelled, gives one failure box whose detail is the
            // connector's reason text.
            driveSetup(static_cast<Tf_serversetup *>(s), {u"bad"_s, u"test"_s, u"cancel"_s});
        });
        createForm<Tf_mainwindow>();
        const QList<MessageBox::Request> boxes = asked.requests();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("連接失敗！"));
        QCOMPARE(boxes[0].detail, QStringLiteral("no such server"));
    }

    // "tavren --setup": the dialog comes up although a string is stored, filled
    // from it; closed by its frame, start-up goes on with the stored string.
    void setupAtStartWithStoredValue_data()
    {
        QTest::addColumn<QString>("stored");   // "fixture" or a string
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("sqlite") << u"fixture"_s << QStringList{};
        // Port 5433 in Data Source must come out as the separate port field, and each field is
        // compared in order host, port, database, user, password.
        QTest::newRow("postgres") << u"Provider=PostgreSQL;Data Source=db.example:5433;Initial Catalog=erp;User ID=u;Password=p"_s
                                  << QStringList{u"db.example"_s, u"5433"_s, u"erp"_s, u"u"_s, u"p"_s};
        QTest::newRow("sql server") << Tf_serversetup::buildConnectionString(u"srv"_s, u"erp"_s, u"sa"_s, u"pw"_s)
                                    << QStringList{u"srv"_s, u"erp"_s, u"sa"_s, u"pw"_s};
        // Reading on demand: the box ticked from the string, and the string built with it again.
        QTest::newRow("postgres on demand")
            << u"Provider=PostgreSQL;Data Source=db.example:5433;Initial Catalog=erp;User ID=u;Password=p;Load On Demand=Yes"_s
            << QStringList{u"db.example"_s, u"5433"_s, u"erp"_s, u"u"_s, u"p"_s};
        QTest::newRow("sql server on demand")
            << Tf_serversetup::buildConnectionString(u"srv"_s, u"erp"_s, u"sa"_s, u"pw"_s) + u";Load On Demand=Yes"_s
            << QStringList{u"srv"_s, u"erp"_s, u"sa"_s, u"pw"_s};
    }

    void setupAtStartWithStoredValue()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, fields);
        if (stored == QLatin1String("fixture"))
            stored = m_fixture;
        // The flag is static; the scope guard clears it on every exit from the test, even a failed
        // QCOMPARE, so later tests start without the dialog.
        Tf_mainwindow::setSetupAtStart(true);
        auto off = qScopeGuard([] { Tf_mainwindow::setSetupAtStart(false); });
        // The string is written before the main window is created, so the dialog is filled from
        // it.
        ConnectionStore::write(stored);
        bool shown = false;
        Boxes asked;
        whenShown(QStringLiteral("f_serversetup"), [&](QWidget *w) {
            shown = true;
            auto *s = static_cast<Tf_serversetup *>(w);
            switch (s->chosenBackend()) {
            case Backend::SQLite:
                QCOMPARE(s->sqliteFile->text(), m_fixture.mid(m_fixture.indexOf(u'=', 9) + 1));
                break;
            case Backend::PostgreSQL:
                QCOMPARE((QStringList{s->pgHost->text(), QString::number(s->pgPort->value()), s->pgDatabase->text(),
                                      s->pgUser->text(), s->pgPassword->text()}),
                         fields);
                break;
            case Backend::SqlServer:
                QCOMPARE((QStringList{s->server->text(), s->database->text(), s->user->text(), s->password->text()}),
                         fields);
                break;
            }
            // The Load On Demand box follows the stored string, and 500 shows the string is
            // rebuilt with or without the suffix as it was read.
            QCOMPARE(s->loadOnDemand->isChecked(), stored.contains(u"Load On Demand=Yes"_s));
            // Nothing changed: the same string is built again.
            QCOMPARE(s->typedConnectionString(), stored);
            s->close();
        });
        Tf_mainwindow *w = createForm<Tf_mainwindow>();
        QVERIFY(shown);
        // Closing the dialog by its frame applies nothing, so start-up uses the stored string
        // unchanged and leaves the store as it was.
        QCOMPARE(DataModule1->data_con->connectionString(), stored);
        QCOMPARE(ConnectionStore::read(), stored);
        if (stored == m_fixture)
            QVERIFY(w->startupConnected());
    }

    void sqliteFileChooser()
    {
        // The fake chooser returns a path only when the field is empty and an empty string
        // otherwise, so the second click acts as a cancelled chooser.
        Tf_serversetup::setFileChooser([this](QWidget *, const QString &current) {
            return current.isEmpty() ? m_dir.filePath(QStringLiteral("chosen.sqlite")) : QString();
        });
        auto restore = qScopeGuard([] { Tf_serversetup::setFileChooser({}); });
        auto *s = createForm<Tf_serversetup>();
        s->choose(Backend::SQLite);
        s->sqliteBrowse->click();
        // The chosen path is shown with native separators, so the comparison converts the expected
        // path the same way.
        QCOMPARE(s->sqliteFile->text(), QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("chosen.sqlite"))));
        // Cancelling the chooser keeps what was there.
        s->sqliteBrowse->click();
        QCOMPARE(s->sqliteFile->text(), QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("chosen.sqlite"))));
        QCOMPARE(s->sqliteBrowse->accessibleName(), QStringLiteral("選擇資料庫檔案"));
        // The form was created on its own, not as part of a main window, so the test deletes it.
        delete s;
    }

    void builtConnectionString_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("expected");
        // The built string keeps the fixed settings in this order, puts a value containing a space
        // in as it is, and ends with a trailing space; the empty row shows empty fields give empty
        // values, not dropped keys.
        QTest::newRow("typed") << QStringList{u"srv1"_s, u"erp"_s, u"sa"_s, u"p w"_s}
                               << QStringLiteral("Provider=SQLOLEDB.1;Password=p w;Persist Security Info=True;"
                                                 "User ID=sa;Initial Catalog=erp;Data Source=srv1;"
                                                 "Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
                                                 "Workstation ID=TAVREN-CLIENT;Use Encryption for Data=False;"
                                                 "Tag with column collation when possible=False ");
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
        // The initial string has no trailing space, unlike the strings buildConnectionString
        // returns.
        QCOMPARE(Tf_serversetup::initialConnectionString(),
                 QStringLiteral("Provider=SQLOLEDB.1;Password=kwod;Persist Security Info=True;User ID=sa;"
                                "Initial Catalog=test;Data Source=TAVREN-SERVER;Use Procedure for Prepare=1;"
                                "Auto Translate=True;Packet Size=4096;Workstation ID=TAVREN-CLIENT;"
                                "Use Encryption for Data=False;Tag with column collation when possible=False"));
    }
};

int main(int argc, char **argv)
{
    // The application object is created before qExec, because the tests build widgets.
    TavrenApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
