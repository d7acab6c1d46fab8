// Start-up with and without a stored connection, and the setup dialog that
// asks for the server: driven through the real windows, offscreen.

#include "application.h"
#include "connection.h"
#include "connectionstore.h"
#include "datamodule.h"
#include "mainwindw.h"
#include "programend.h"
#include "serversetup.h"
#include "shelltest.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace ShellFixture;
using namespace Qt::Literals::StringLiterals;

class TestStartup : public ShellTest
{
    Q_OBJECT

private:
    /// Fills and clicks the setup dialog as \a steps say.
    static void driveSetup(Tf_serversetup *s, const QStringList &steps)
    {
        for (const QString &step : steps) {
            if (step == QLatin1String("good") || step == QLatin1String("bad")) {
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
        QCOMPARE(asked[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The stored value is neither tested nor replaced.
        QCOMPARE(ConnectionStore::read(), broken);
    }

    void setupDialog_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("connected");
        const QString failed = QStringLiteral("連接失敗！");
        const QString fine = QStringLiteral("連接成功！");
        QTest::newRow("ok connects") << QStringList{u"good"_s, u"ok"_s} << QStringList{} << true << false << true;
        QTest::newRow("ok fails, dialog stays, cancel")
            << QStringList{u"bad"_s, u"ok"_s, u"cancel"_s} << QStringList{failed} << false << true << false;
        QTest::newRow("test connects, frame closed")
            << QStringList{u"good"_s, u"test"_s, u"frame"_s} << QStringList{fine} << false << false << true;
        QTest::newRow("test connects, ok with changed fields fails")
            << QStringList{u"good"_s, u"test"_s, u"bad"_s, u"ok"_s, u"cancel"_s} << QStringList{fine, failed} << false << true << false;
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

        Boxes asked;
        bool shown = false;
        whenShown(QStringLiteral("f_serversetup"), [&](QWidget *s) {
            shown = true;
            // Esc is a window shortcut: it only fires in the active window.
            QCOMPARE(QApplication::activeWindow(), s);
            driveSetup(static_cast<Tf_serversetup *>(s), steps);
        });
        createForm<Tf_mainwindow>();
        QVERIFY(shown);
        QCOMPARE(asked.texts(), boxes);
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
        Tf_serversetup::setConnector({});
        whenShown(QStringLiteral("f_serversetup"), [](QWidget *s) { s->close(); });
        createForm<Tf_mainwindow>();
        QCOMPARE(DataModule1->data_con->connectionString(), Tf_serversetup::initialConnectionString());
        QCOMPARE(asked.texts(), QStringList{QStringLiteral("沒有可聯接的數據源")});
        QVERIFY(ProgramEnd::requested());
        QVERIFY(ConnectionStore::read().isEmpty());
    }

    void builtConnectionString_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("expected");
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
        QCOMPARE(Tf_serversetup::initialConnectionString(),
                 QStringLiteral("Provider=SQLOLEDB.1;Password=kwod;Persist Security Info=True;User ID=sa;"
                                "Initial Catalog=test;Data Source=TAVREN-SERVER;Use Procedure for Prepare=1;"
                                "Auto Translate=True;Packet Size=4096;Workstation ID=TAVREN-CLIENT;"
                                "Use Encryption for Data=False;Tag with column collation when possible=False"));
    }
};

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
