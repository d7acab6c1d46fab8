// The login dialog: checking the name and password, the three attempts, the
// keys and the remembered login name, and Cancel ending the program. Hostile
// text as login name, password and new password, on SQLite and PostgreSQL.

#include "window/application.h"
#include "shell/changepassword.h"
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "hostiletext.h"
#include "shell/login_in.h"
#include "shell/mainwindw.h"
#include "shell/programend.h"
#include "framework/pub_base.h"
#include "shelltest.h"
#include "core/dberror.h"
#include "catalog/passworddigest.h"
#include "catalog/userscatalog.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QTest>

using namespace ShellFixture;
using namespace Qt::Literals::StringLiterals;

namespace {

/// Every row of i_user, to see that nothing in it moved.
QStringList users()
{
    // Each row is flattened to "loginname|password|username|group_id" and the rows are ordered by
    // login name, so two snapshots compare equal only when every column of every row is unchanged;
    // the "boss|" prefix filter in hostilePasswordChange relies on this layout.
    QStringList rows;
    QSqlQuery q = DataModule1->data_con->execute(
        QStringLiteral("select loginname, password, username, group_id from i_user order by loginname"));
    while (q.next())
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}
                    .join(u'|');
    return rows;
}

/// One row per backend, hostile text and form of the stored passwords.
void addHostileRows()
{
    // One row for every backend, every hostile text and both password forms, so with two backends
    // and N texts there are 4N rows, named like "sqlite <label>, hashed".
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hashed");
    for (const QString &backend : TestDb::backends()) {
        for (const bool hashed : {false, true}) {
            for (const auto &input : hostileTexts())
                QTest::addRow("%s %s%s", qPrintable(backend), input.first, hashed ? ", hashed" : "")
                    << backend << input.second << hashed;
        }
    }
}

} // namespace

class TestLogin : public ShellTest
{
    Q_OBJECT

private slots:
    // Each case runs against the catalog as it is and again after its clear-text passwords are
    // converted to salted hashes; an empty box means the login is expected to succeed.
    void login_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("box"); // empty: the login succeeds
        QTest::addColumn<bool>("hashed");  // the catalog's passwords protected first
        const QString badName = QStringLiteral("用戶名有誤!!");
        const QString badPass = QStringLiteral("密碼有誤!");
        // Every case twice: with the password in clear text, and as a salted hash.
        for (const bool hashed : {false, true}) {
            // The ", hashed" suffix keeps the row names of the two passes distinct.
            auto newRow = [hashed](const char *title) -> QTestData & {
                return QTest::addRow("%s%s", title, hashed ? ", hashed" : "");
            };
            newRow("exact") << u"boss"_s << u"Secret"_s << QString() << hashed;
            // Blanks, tabs and control characters around name and password are expected to be
            // stripped before the check, so these two rows log in.
            newRow("blanks around both") << u"  boss "_s << u"\tSecret  "_s << QString() << hashed;
            newRow("control characters around both") << u"\x01" "boss\x1f"_s << u"\x1bSecret\x02"_s << QString() << hashed;
            // U+3000 and U+00A0 are not among the characters stripped, so they stay part of what
            // is compared and the check fails.
            newRow("full-width blank is part of the password") << u"boss"_s << u"Secret\u3000"_s << badPass << hashed;
            newRow("no-break space is part of the name") << u"\u00a0boss"_s << u"Secret"_s << badName << hashed;
            newRow("password case differs") << u"boss"_s << u"secret"_s << badPass << hashed;
            newRow("password blank inside") << u"boss"_s << u"Sec ret"_s << badPass << hashed;
            newRow("wrong name") << u"bosss"_s << u"Secret"_s << badName << hashed;
            // An empty name gets the wrong-name box rather than the wrong-password box.
            newRow("empty name") << u""_s << u""_s << badName << hashed;
            newRow("injection in name") << u"' or '1'='1"_s << u"Secret"_s << badName << hashed;
            // The name is wrong here, so only the wrong-name box may appear: the name is judged
            // before the password.
            newRow("injection in both") << u"boss' --"_s << u"' or '1'='1"_s << badName << hashed;
            newRow("injection in password") << u"boss"_s << u"' or '1'='1"_s << badPass << hashed;
        }
    }

    void login()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, box);
        QFETCH(bool, hashed);

        Boxes boxes;
        Tf_mainwindow *w = start(m_fixture);
        // protectPasswords must report at least one converted row, or the hashed rows would test
        // clear text again.
        if (hashed)
            QVERIFY(UsersCatalog(*DataModule1->data_con).protectPasswords().converted > 0);
        auto *dialog = createForm<Tf_login>();
        dialog->show();
        dialog->Edit2->setText(name);
        dialog->Edit3->setText(password);
        dialog->BitBtn1->click();

        // The message boxes asked for during the click, in order; one failed attempt is below the
        // limit, so the program must not be ended.
        const QList<MessageBox::Request> asked = boxes.requests();
        QVERIFY(!ProgramEnd::requested());
        if (box.isEmpty()) {
            QVERIFY(asked.isEmpty());
            QVERIFY(dialog->loggedIn());
            // The main window keeps the trimmed values, even when the fields held blanks or
            // control characters around them.
            QCOMPARE(w->usercode(), QStringLiteral("boss"));
            QCOMPARE(w->userpass(), QStringLiteral("Secret"));
            QCOMPARE(w->username(), QStringLiteral("老闆"));
            // The ini file remembers the login name; the password key exists but is empty, and the
            // raw file must not contain the password anywhere, under that key or any other.
            QSettings ini(infoIniPath(), QSettings::IniFormat);
            QCOMPARE(ini.value(QStringLiteral("user/login")).toString(), QStringLiteral("boss"));
            QVERIFY(ini.contains(QStringLiteral("user/password")));
            QCOMPARE(ini.value(QStringLiteral("user/password")).toString(), QString());
            QFile raw(infoIniPath());
            QVERIFY(raw.open(QIODevice::ReadOnly));
            QVERIFY(!raw.readAll().contains("Secret"));
        } else {
            // A failure yields exactly one Information box with the expected text, and the dialog
            // stays open for another try.
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked[0].text, box);
            QCOMPARE(asked[0].icon, MessageBox::Icon::Information);
            QVERIFY(!dialog->loggedIn());
            QVERIFY(dialog->isVisible());
            // One failure counts one attempt; loginAttempts shows the third failure ends the
            // program.
            QCOMPARE(Tf_login::logincount, 1);
            // The password field is emptied and the typed name kept, so the user only retypes the
            // password; nothing reaches the main window or the ini file.
            QVERIFY(dialog->Edit3->text().isEmpty());
            QCOMPARE(dialog->Edit2->text(), name);
            QVERIFY(w->usercode().isEmpty());
            QVERIFY(w->userpass().isEmpty());
            QVERIFY(!QFile::exists(infoIniPath()));
        }
    }

    // A user whose password the administrator reset goes through 修改密碼
    // before anything else: cancelling keeps him at the login (no attempt
    // counted); choosing a new password lets him in with it and ends the
    // obligation.
    void mustChangeAtLogin()
    {
        Boxes boxes;
        Tf_mainwindow *w = start(m_fixture);
        // The column defaults to 0, so only the row updated next carries the obligation.
        DataModule1->data_con->execute(u"alter table i_user add column must_change boolean not null default 0"_s);
        DataModule1->data_con->execute(u"update i_user set must_change=1 where loginname=?"_s, {u"boss"_s});
        // With the flag set, the right password gives MustChange instead of Ok.
        QCOMPARE(UsersCatalog(*DataModule1->data_con).verifylogin(u"boss"_s, u"Secret"_s), LoginCheck::MustChange);
        auto *dialog = createForm<Tf_login>();
        dialog->show();

        int shown = 0;
        // The first handler checks that the change form comes up with the login name filled in,
        // then presses its cancel button.
        whenShown(u"f_changepassword"_s, [&](QWidget *d) {
            ++shown;
            auto *change = static_cast<Tf_changepassword *>(d);
            QCOMPARE(change->Edit1->text(), u"boss"_s);
            change->BitBtn2->click();
        });
        dialog->Edit2->setText(u"boss"_s);
        dialog->Edit3->setText(u"Secret"_s);
        dialog->BitBtn1->click();
        // Cancelling the change neither logs in, nor counts a failed attempt, nor writes the ini
        // file.
        QCOMPARE(shown, 1);
        QVERIFY(!dialog->loggedIn());
        QVERIFY(dialog->isVisible());
        QVERIFY(!ProgramEnd::requested());
        QCOMPARE(Tf_login::logincount, 0);
        QVERIFY(!QFile::exists(infoIniPath()));

        // shown ends at 2, so each of the two showings ran exactly one handler; this one fills in
        // old and new password and confirms.
        whenShown(u"f_changepassword"_s, [&](QWidget *d) {
            ++shown;
            auto *change = static_cast<Tf_changepassword *>(d);
            change->oldpass->setText(u"Secret"_s);
            change->newpass->setText(u"Fresh 1"_s);
            change->rnewpass->setText(u"Fresh 1"_s);
            change->BitBtn1->click();
        });
        dialog->Edit3->setText(u"Secret"_s);
        dialog->BitBtn1->click();
        QCOMPARE(shown, 2);
        QVERIFY(dialog->loggedIn());
        QCOMPARE(w->usercode(), u"boss"_s);
        // The main window holds the new password, not the one typed at the login.
        QCOMPARE(w->userpass(), u"Fresh 1"_s);
        const QStringList texts = boxes.texts();
        QVERIFY2(texts.contains(u"密碼修改成功!"_s), qPrintable(texts.join(u'|')));
        // The first box is the notice about the reset, shown before the change form.
        QVERIFY(texts.first().contains(u"重新設定"_s));
        UsersCatalog users(*DataModule1->data_con);
        // After the change only the new password is accepted.
        QCOMPARE(users.verifylogin(u"boss"_s, u"Fresh 1"_s), LoginCheck::Ok);
        QCOMPARE(users.verifylogin(u"boss"_s, u"Secret"_s), LoginCheck::WrongPassword);
    }

    void hostileLogin_data() { addHostileRows(); }

    // Hostile text as the login name, then as the password: "用戶名有誤!!" and
    // "密碼有誤!", i_user unchanged. Stored as a user's own name and password,
    // the same text logs that user in, as typed.
    void hostileLogin()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QFETCH(bool, hashed);
        Boxes boxes;
        // On PostgreSQL this is a newly made catalog holding the fixture's two users.
        Tf_mainwindow *w = start(catalogFor(backend));
        QVERIFY(w);
        if (hashed)
            QVERIFY(UsersCatalog(*DataModule1->data_con).protectPasswords().converted > 0);
        const QStringList before = users();
        auto *dialog = createForm<Tf_login>();
        dialog->show();
        // Hostile name with the right password, then the right name with a hostile password; two
        // failures stay below the limit of three.
        const QList<QPair<QString, QString>> attempts{{text, u"Secret"_s}, {u"boss"_s, text}};
        for (const auto &attempt : attempts) {
            dialog->Edit2->setText(attempt.first);
            dialog->Edit3->setText(attempt.second);
            dialog->BitBtn1->click();
        }
        // Exactly the wrong-name box then the wrong-password box, and no row of i_user touched.
        QCOMPARE(boxes.texts(), QStringList({u"用戶名有誤!!"_s, u"密碼有誤!"_s}));
        QVERIFY(!dialog->loggedIn());
        QCOMPARE(users(), before);

        // The text as somebody's credentials, where the catalog can keep it.
        const QString stored = trimtext(text);
        try {
            // In hashed runs the password is stored as a digest of the trimmed text, matching the
            // form protectPasswords leaves.
            DataModule1->data_con->execute(
                QStringLiteral("insert into i_user (loginname, password, username, group_id) values (?, ?, ?, ?)"),
                {stored, hashed ? PasswordDigest::hash(stored) : stored, u"敵"_s, u"g0"_s});
        } catch (const DbError &) {
            // A refused insert is accepted only for texts holding a NUL or longer than 20
            // characters; any other database error fails the test.
            QVERIFY(text.contains(QChar(0)) || text.size() > 20);
            return;
        }
        if (text.contains(QChar(0)))
            return; // kept by SQLite, but no login name with a NUL is ever looked up
        // The name is passed untrimmed and the password trimmed, so verifylogin is expected to
        // trim the name itself.
        QCOMPARE(UsersCatalog(*DataModule1->data_con).verifylogin(text, trimtext(text)), LoginCheck::Ok);
        // Typed raw into both fields, the text logs in because the dialog trims both; the main
        // window shows the trimmed name.
        dialog->Edit2->setText(text);
        dialog->Edit3->setText(text);
        dialog->BitBtn1->click();
        QVERIFY(boxes.texts().isEmpty());
        QVERIFY(dialog->loggedIn());
        QCOMPARE(w->usercode(), stored);
    }

    void hostilePasswordChange_data() { addHostileRows(); }

    // Hostile text as boss's new password: stored so that exactly that text
    // logs him in, or refused with a message and i_user unchanged. No other
    // user's row moves either way.
    void hostilePasswordChange()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QFETCH(bool, hashed);
        Boxes boxes;
        // Logged in as boss before the change form opens.
        Tf_mainwindow *w = startShown(catalogFor(backend), u"boss"_s, u"Secret"_s);
        QVERIFY(w);
        if (hashed)
            QVERIFY(UsersCatalog(*DataModule1->data_con).protectPasswords().converted > 0);
        const QStringList before = users();
        // The negative lookahead keeps every row whose login name is not "boss", to check later
        // that no other user's row moves.
        QStringList others = before.filter(QRegularExpression(QStringLiteral("^(?!boss\\|)")));
        auto *dialog = new Tf_changepassword;
        // setLogin names the user whose password is changed.
        dialog->setLogin(u"boss"_s);
        dialog->show();
        dialog->oldpass->setText(u"Secret"_s);
        dialog->newpass->setText(text);
        dialog->rnewpass->setText(text);
        // The fields take no more than the clear-text column holds.
        const QString typed = trimtext(dialog->newpass->text());
        QString errorShown;
        // A database error shown in the error form is captured and the form closed, so it counts
        // as a refusal instead of blocking the test.
        whenShown(QStringLiteral("f_errormes"), [&](QWidget *d) {
            errorShown = d->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText();
            d->close();
        });
        dialog->BitBtn1->click();
        cancelPending();
        const QStringList texts = boxes.texts();
        // The other users' rows are unchanged whatever the outcome.
        QCOMPARE(users().filter(QRegularExpression(QStringLiteral("^(?!boss\\|)"))), others);
        // Only the single success box counts as stored; then the trimmed text logs boss in, and
        // the stored password is a hash exactly when the catalog was protected.
        if (texts == QStringList{u"密碼修改成功!"_s}) {
            QVERIFY(errorShown.isEmpty());
            QCOMPARE(UsersCatalog(*DataModule1->data_con).verifylogin(u"boss"_s, typed), LoginCheck::Ok);
            QCOMPARE(PasswordDigest::isHashed(storedPassword(u"boss"_s)), hashed);
            qInfo("stored");
        } else {
            // Refused in words, nothing stored; the old password still logs in.
            QVERIFY2(texts.size() + int(!errorShown.isEmpty()) == 1, qPrintable(texts.join(u'/') + errorShown));
            qInfo("refused: %s", qPrintable(texts.isEmpty() ? errorShown : texts.first()));
            QCOMPARE(users(), before);
            QCOMPARE(UsersCatalog(*DataModule1->data_con).verifylogin(u"boss"_s, u"Secret"_s), LoginCheck::Ok);
            // After a refusal the form stays open, i_user is as before, and the old password still
            // works.
            QVERIFY(dialog->isVisible());
        }
    }

private:
    /// The fixture catalog on SQLite; on PostgreSQL the created catalog with
    /// the fixture's two users.
    QString catalogFor(const QString &backend)
    {
        // SQLite runs use the fixture catalog as it is.
        if (backend == QLatin1String("sqlite"))
            return m_fixture;
        // boss's password is stored with a trailing blank, yet the tests log in with "Secret".
        const QString text = makeCatalog(m_db, backend, true);
        Connection c;
        c.setConnectionString(text);
        c.open();
        // Deleting first lets the inserts succeed whether or not the made catalog already has
        // these users.
        c.execute(QStringLiteral("delete from i_user where loginname in (?, ?)"), {u"boss"_s, u"norights"_s});
        for (const QStringList &user : {QStringList{u"boss"_s, u"Secret "_s, u"老闆"_s, u"g1"_s},
                                        QStringList{u"norights"_s, u"pw"_s, u"無權者"_s, u"g0"_s}})
            c.execute(QStringLiteral("insert into i_user (loginname, password, username, group_id) values (?, ?, ?, ?)"),
                      {user[0], user[1], user[2], user[3]});
        c.close();
        return text;
    }

private slots:
    void loginAttempts_data()
    {
        // "!name" stands for an attempt with the login name "nobody"; any other entry is typed as
        // boss's password.
        QTest::addColumn<QStringList>("passwords"); // "!name" types a wrong login name
        QTest::addColumn<bool>("ended");
        // A wrong password, a wrong name and a password differing only in case make three
        // failures; in the second row the third attempt is correct.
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
            dialog->Edit2->setText(p == QLatin1String("!name") ? QStringLiteral("nobody") : QStringLiteral("boss"));
            dialog->Edit3->setText(p);
            dialog->BitBtn1->click();
        }
        const QList<MessageBox::Request> asked = boxes.requests();
        QCOMPARE(ProgramEnd::requested(), ended);
        if (ended) {
            // Three failure boxes, then a Critical box saying three tries were used; the third box
            // is the wrong-password one, from the case-differing password.
            QCOMPARE(asked.size(), 4);
            QCOMPARE(asked[2].text, QStringLiteral("密碼有誤!"));
            QCOMPARE(asked[3].text, QStringLiteral("你已經試過三次,請與系統管理員聯系!"));
            QCOMPARE(asked[3].icon, MessageBox::Icon::Critical);
            // Ending after three failures requests exit code 1 and leaves no ini file and no
            // logged-in user.
            QCOMPARE(ProgramEnd::exitCode(), 1);
            QVERIFY(!QFile::exists(infoIniPath()));
            QVERIFY(w->usercode().isEmpty());
        } else {
            QCOMPARE(asked.size(), 2);
            QVERIFY(dialog->loggedIn());
            QCOMPARE(w->usercode(), QStringLiteral("boss"));
            // The count stays at the two failures; the successful login does not add one.
            QCOMPARE(Tf_login::logincount, 2);
        }
    }

    // A new user types his own name over the remembered one.
    void rememberedNameIsReplacedByTyping()
    {
        Boxes boxes;
        // The remembered name is written before start, so the new dialog comes up with it filled
        // in.
        writelogin(QStringLiteral("boss"));
        start(m_fixture);
        auto *dialog = createForm<Tf_login>();
        dialog->show();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // The name field has the focus when the dialog is shown.
        QCOMPARE(QApplication::focusWidget(), dialog->Edit2);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("norights"));
        // The field holds "norights", not the remembered name with it prepended, so the first
        // keystroke replaces the remembered name.
        QCOMPARE(dialog->Edit2->text(), QStringLiteral("norights"));
        // Return in the name field moves to the password field; Return there submits.
        QTest::keyClick(dialog->Edit2, Qt::Key_Return);
        QTest::keyClicks(dialog->Edit3, QStringLiteral("pw"));
        QTest::keyClick(dialog->Edit3, Qt::Key_Return);
        QVERIFY(boxes.texts().isEmpty());
        QVERIFY(dialog->loggedIn());
    }

    void loginKeysAndRememberedName()
    {
        Boxes boxes;
        writelogin(QStringLiteral("boss"));
        Tf_mainwindow *w = start(m_fixture);
        auto *dialog = createForm<Tf_login>();
        // The remembered name is in place before the dialog is shown, and the password field
        // starts empty.
        QCOMPARE(dialog->Edit2->text(), QStringLiteral("boss"));
        QVERIFY(dialog->Edit3->text().isEmpty());
        dialog->show();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        dialog->Edit2->setFocus();
        // Return in the name field moves the focus to the password field instead of submitting.
        QTest::keyClick(dialog->Edit2, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dialog->Edit3);
        QTest::keyClicks(dialog->Edit3, QStringLiteral("Secret"));
        // Return in the password field submits the login without any button being clicked.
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
        // The handler runs once the form is shown inside the modal call, and presses Cancel or
        // closes the frame; either way the program end must be requested.
        whenShown(QStringLiteral("f_login"), [how](QWidget *d) {
            auto *login = static_cast<Tf_login *>(d);
            if (how == QLatin1String("cancel"))
                login->BitBtn2->click();
            else
                login->close();
        });
        dialog->showModal();
        QVERIFY(ProgramEnd::requested());
    }
};

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    // Hundreds of passwords are hashed here; the stored count is checked at
    // each login, so fewer rounds test the same paths (the count itself is
    // tst_passwords' business).
    PasswordDigest::setNewHashRounds(1000);
    // The whole test class runs inside the one application object made above.
    TestLogin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_login.moc"
