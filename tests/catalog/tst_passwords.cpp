// Passwords at rest: the stored forms (clear text and salted hashes), the
// conversion by "tavren-admin protect-passwords", and the password dialog on
// a catalog that keeps hashes, on every database.
#include "adminrun.h"
#include "window/application.h"
#include "catalog/catalogschema.h"
#include "shell/changepassword.h"
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "core/dberror.h"
#include "passwordframe.h"
#include "window/messagebox.h"
#include "catalog/passworddigest.h"
#include "testdb.h"
#include "catalog/userscatalog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// Four clear-text users: a trailing blank after "Secret", a non-ASCII login and password, an empty
// password, and a quote with ";--". The doubled quote in the SQL literal stores a single quote, so
// the value is a'b;--.
const char *const users = R"(
INSERT INTO i_user (loginname, password, username, group_id) VALUES ('boss', 'Secret ', '老闆', 'g1');
INSERT INTO i_user (loginname, password, username, group_id) VALUES ('王小明', '密碼', '小明', 'g2');
INSERT INTO i_user (loginname, password, username, group_id) VALUES ('empty', '', '無密碼', 'g2');
INSERT INTO i_user (loginname, password, username, group_id) VALUES ('quote', 'a''b;--', '引號', 'g2');
)";

/// The clear password each fixture user logs in with (stored blanks trimmed).
QList<QPair<QString, QString>> logins()
{
    // Each login paired with the clear password it must match after conversion. The stored
    // trailing blank is dropped, and "empty" is paired with a null QString, so every hash must
    // also accept the empty password.
    return {{u"boss"_s, u"Secret"_s}, {u"王小明"_s, u"密碼"_s}, {u"empty"_s, QString()}, {u"quote"_s, u"a'b;--"_s}};
}

// Reads the password column of one login through UsersCatalog and trims it, so trailing blanks
// never decide a comparison. The login must exist, since the returned row is dereferenced
// unchecked.
QString stored(Connection &c, const QString &login)
{
    return UsersCatalog(c).loginRow(login)->password.trimmed();
}

} // namespace

// Qt Test runs every private slot as a test, feeding each one the rows of its same-named _data
// slot. It calls init() before and cleanup() after every test function.
class TestPasswords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void knownAnswers_data();
    void knownAnswers();
    void damagedHashesMatchNothing_data();
    void damagedHashesMatchNothing();
    void hashesAreSaltedAndFitTheColumn();

    // A _data slot that calls addBackendRows() supplies the "backend" column that its test reads
    // with QFETCH.
    void protectTwice_data() { addBackendRows(); }
    void protectTwice();
    void changedWhileHashingIsNotOverwritten_data() { addBackendRows(); }
    void changedWhileHashingIsNotOverwritten();
    void changeInTheCatalogsForm_data() { addBackendRows(); }
    void changeInTheCatalogsForm();
    void narrowColumn_data();
    void narrowColumn();
    void columnThatCannotBeWidenedIsRefused();
    void adminCommandAndCheck();
    void dialogOnHashedCatalog_data() { addBackendRows(); }
    void dialogOnHashedCatalog();

private:
    Connection &catalog(const QString &backend, const QString &passwordDeclaration = QString());

    TestDb m_db;
    // Holds what m_db.open returned in catalog(). It lets a second Connection reach the same
    // database and is passed to the admin tool as --connection.
    QString m_connectionString;
};

void TestPasswords::init()
{
    // A fresh data module for each test, so no connection state carries over from the test before.
    DataModule1 = new TDataModule1;
    // Discards message boxes recorded earlier, so a test's takeHistory() sees only its own boxes.
    MessageBox::takeHistory();
    // Every message box answers Ok at once, so nothing waits for a user.
    MessageBox::setResponder([](const MessageBox::Request &) { return QMessageBox::Ok; });
}

void TestPasswords::cleanup()
{
    // Clears the responder set in init() before the module is deleted. The global is then nulled
    // so no later code reaches a deleted object.
    MessageBox::setResponder({});
    delete DataModule1;
    DataModule1 = nullptr;
}

// Builds the catalog on the shared data module connection and loads the four fixture users. It
// keeps the returned connection string in m_connectionString and returns the connection for the
// test to use.
Connection &TestPasswords::catalog(const QString &backend, const QString &passwordDeclaration)
{
    Connection &c = *DataModule1->data_con;
    m_connectionString = m_db.open(c, backend);
    CatalogSchema::create(c, false);
    // With no declaration the schema's own i_user is kept.
    if (!passwordDeclaration.isEmpty()) {
        // i_user is recreated with the same four columns in the same order. This keeps the
        // fixture's INSERTs and narrowColumn's INSERT without a column list lined up.
        CatalogSchema::dropTable(c, QStringLiteral("i_user"));
        c.execute(QStringLiteral("CREATE TABLE i_user (loginname varchar(20), password %1, username varchar(40), "
                                 "group_id varchar(20))").arg(passwordDeclaration));
    }
    TestDb::runScript(c, QString::fromUtf8(users));
    return c;
}

void TestPasswords::knownAnswers_data()
{
    // Derived keys computed independently (Python's hashlib.pbkdf2_hmac).
    QTest::addColumn<QString>("password");
    // Fields of a stored hash are joined by '$': the marker, the iteration count, the base64 salt
    // and the base64 key.
    QTest::addColumn<QString>("expected");
    const QString prefix = u"pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$"_s;
    QTest::newRow("ascii") << u"Secret"_s << prefix + u"4pEvOXg04IkM2ivA8XOhh1cBRlk0BQHWyshwprzb/J7="_s;
    QTest::newRow("chinese, as UTF-8") << u"密碼"_s << prefix + u"XzL6w2lru2HZTmWVfZuOiFIvLo/GOZNKKf8L8og32bk="_s;
}

void TestPasswords::knownAnswers()
{
    QFETCH(QString, password);
    QFETCH(QString, expected);
    // Passing the salt and the iteration count makes the output fixed, so it can equal the
    // independently computed string. Its third field is the salt given here.
    QCOMPARE(PasswordDigest::hash(password, "0123456789abcdef", 1000), expected);
    QVERIFY(PasswordDigest::isHashed(expected));
    QVERIFY(PasswordDigest::matches(expected, password));
    // One character added or removed must both fail, so a prefix or an extension of the password
    // never matches.
    QVERIFY(!PasswordDigest::matches(expected, password + u"x"_s));
    QVERIFY(!PasswordDigest::matches(expected, password.left(password.size() - 1)));
    // The stored hash itself is no password.
    QVERIFY(!PasswordDigest::matches(expected, expected));
}

void TestPasswords::damagedHashesMatchNothing_data()
{
    QTest::addColumn<QString>("stored");
    const QString salt = u"MDEyMzQ1Njc4OWFiY2RlZg=="_s;
    const QString key = u"4pEvOXg04IkM2ivA8XOhh1cBRlk0BQHWyshwprzb/J7="_s;
    // Every row starts with the marker, so isHashed still accepts it, yet matches must refuse each
    // one.
    QTest::newRow("marker only") << u"pbkdf2-sha256$"_s;
    QTest::newRow("field missing") << u"pbkdf2-sha256$1000$"_s + salt;
    QTest::newRow("field too many") << u"pbkdf2-sha256$1000$"_s + salt + u"$"_s + key + u"$x"_s;
    // "1e3" would read as 1000 if parsed as a float, and it must be refused.
    QTest::newRow("iterations not a number") << u"pbkdf2-sha256$1e3$"_s + salt + u"$"_s + key;
    QTest::newRow("zero iterations") << u"pbkdf2-sha256$0$"_s + salt + u"$"_s + key;
    QTest::newRow("negative iterations") << u"pbkdf2-sha256$-1000$"_s + salt + u"$"_s + key;
    // A row claiming a billion rounds must not make the login hang.
    QTest::newRow("absurd iterations") << u"pbkdf2-sha256$1000000000$"_s + salt + u"$"_s + key;
    // '*' is not a base64 character.
    QTest::newRow("salt not base64") << u"pbkdf2-sha256$1000$**$"_s + key;
    QTest::newRow("empty salt") << u"pbkdf2-sha256$1000$$"_s + key;
    // The first 20 characters of the key only.
    QTest::newRow("key cut short") << u"pbkdf2-sha256$1000$"_s + salt + u"$"_s + key.left(20);
    // The key's first character is replaced by '5'. The length is kept, so only the comparison
    // catches it.
    QTest::newRow("key altered") << u"pbkdf2-sha256$1000$"_s + salt + u"$5"_s + key.mid(1);
}

void TestPasswords::damagedHashesMatchNothing()
{
    QFETCH(QString, stored);
    // isHashed answers from the marker alone, as the "marker only" row shows, so it cannot be the
    // only check before trusting a value.
    QVERIFY(PasswordDigest::isHashed(stored));
    QVERIFY(!PasswordDigest::matches(stored, u"Secret"_s));
    QVERIFY(!PasswordDigest::matches(stored, QString()));
    QVERIFY(!PasswordDigest::matches(stored, stored));
}

void TestPasswords::hashesAreSaltedAndFitTheColumn()
{
    // With no salt given, two hashes of one password differ, so each call draws its own salt. Both
    // must still match.
    const QString a = PasswordDigest::hash(u"Secret"_s);
    const QString b = PasswordDigest::hash(u"Secret"_s);
    QVERIFY(a != b);
    QVERIFY(PasswordDigest::matches(a, u"Secret"_s));
    QVERIFY(PasswordDigest::matches(b, u"Secret"_s));
    // The default iteration count appears as the second field.
    QVERIFY(a.startsWith(u"pbkdf2-sha256$%1$"_s.arg(PasswordDigest::iterations)));
    // Every default hash has this one length, which the column limits below are measured against.
    QCOMPARE(int(a.size()), PasswordDigest::hashedLength());
    // The catalog as our scripts create it holds a hash without widening.
    QVERIFY(PasswordDigest::hashedLength() <= 100);
    // A column widened to protectedPasswordLength must hold a hash.
    QVERIFY(PasswordDigest::hashedLength() <= UsersCatalog::protectedPasswordLength);

    QVERIFY(PasswordDigest::equalInConstantTime("abc", "abc"));
    QVERIFY(!PasswordDigest::equalInConstantTime("abc", "abd"));
    // Inputs of different lengths are unequal, even when one is a prefix of the other.
    QVERIFY(!PasswordDigest::equalInConstantTime("abc", "abcd"));
}

void TestPasswords::protectTwice()
{
    QFETCH(QString, backend);
    Connection &c = catalog(backend);
    UsersCatalog catalogUsers(c);
    // A freshly loaded catalog holds only clear text, and storesHashes is false for it.
    QCOMPARE(catalogUsers.passwordForm(), PasswordForm::ClearText);
    QVERIFY(!catalogUsers.storesHashes());

    // All four users convert, the empty password included. widenedFrom is 0 because the schema's
    // own column already holds a hash.
    const PasswordProtection first = catalogUsers.protectPasswords();
    QCOMPARE(first.converted, 4);
    QCOMPARE(first.alreadyHashed, 0);
    QCOMPARE(first.widenedFrom, 0);
    QCOMPARE(catalogUsers.passwordForm(), PasswordForm::Hashed);
    QStringList hashes;
    for (const auto &[login, password] : logins()) {
        const QString value = stored(c, login);
        QVERIFY2(PasswordDigest::isHashed(value), qPrintable(login));
        QVERIFY2(PasswordDigest::matches(value, password), qPrintable(login));
        QVERIFY(!PasswordDigest::matches(value, password + u"!"_s));
        hashes << value;
    }
    // Matching is case-sensitive.
    QVERIFY(!PasswordDigest::matches(stored(c, u"boss"_s), u"secret"_s));

    // Again: nothing to do, and no value rewritten.
    const PasswordProtection second = catalogUsers.protectPasswords();
    // A second run converts nothing and counts all four as already hashed. The comparison below
    // shows no value was rehashed, since a new salt would change each one.
    QCOMPARE(second.converted, 0);
    QCOMPARE(second.alreadyHashed, 4);
    QStringList again;
    for (const auto &login : logins())
        again << stored(c, login.first);
    QCOMPARE(again, hashes);

    // A user added in clear text by another program makes the catalog mixed;
    // the next run converts just that one.
    c.execute(u"INSERT INTO i_user (loginname, password, username, group_id) VALUES ('late', 'later', 'x', 'g1')"_s);
    // One clear row among hashes makes the form Mixed, and storesHashes is true for it as for
    // Hashed.
    QCOMPARE(catalogUsers.passwordForm(), PasswordForm::Mixed);
    QVERIFY(catalogUsers.storesHashes());
    // Only the clear row converts; the hashed ones are left as they are.
    QCOMPARE(catalogUsers.protectPasswords().converted, 1);
    QVERIFY(PasswordDigest::matches(stored(c, u"late"_s), u"later"_s));
}

void TestPasswords::changedWhileHashingIsNotOverwritten()
{
    QFETCH(QString, backend);
    Connection &c = catalog(backend);
    // Another client changes a password while the hashes are computed. It
    // writes on a connection of its own and would wait for (or, on SQLite, be
    // refused by) a write transaction open at that time: the hashing is done
    // before any is opened.
    Connection other;
    // A separate connection plays the other client, writing outside any transaction that c holds.
    other.setConnectionString(m_connectionString);
    other.open();
    // Counts how many times the other client wrote, for the checks below.
    int calls = 0;
    const auto changeBoss = [&](const QString &password) {
        ++calls;
        other.execute(u"update i_user set password=? where loginname=?"_s, {password, u"boss"_s});
    };

    // protectPasswords calls the callback during the run. Here boss is changed only on the first
    // call, so the next round hashes the new value and boss still counts in converted.
    const PasswordProtection done = UsersCatalog(c).protectPasswords([&] {
        if (calls == 0)
            changeBoss(u"changed meanwhile"_s);
    });
    QCOMPARE(calls, 1);
    // boss is reported as changed meanwhile, yet all four convert and none is left clear.
    QCOMPARE(done.changedMeanwhile, QStringList{u"boss"_s});
    QVERIFY(done.leftClear.isEmpty());
    QCOMPARE(done.converted, 4);
    // The new password counts, hashed in the next round; the others as before.
    QVERIFY(PasswordDigest::matches(stored(c, u"boss"_s), u"changed meanwhile"_s));
    QVERIFY(!PasswordDigest::matches(stored(c, u"boss"_s), u"Secret"_s));
    for (const auto &[login, password] : logins())
        QVERIFY2(PasswordDigest::matches(stored(c, login), login == u"boss"_s ? u"changed meanwhile"_s : password),
                 qPrintable(login));

    // A password that changes before every write is never overwritten: left
    // in clear text, reported, and the command says to run it again.
    c.execute(u"update i_user set password='again' where loginname='王小明'"_s);
    // Only 王小明 is clear now, set to 'again'; the others are hashed from the first run.
    calls = 0;
    const PasswordProtection busy = UsersCatalog(c).protectPasswords([&] {
        // Each call writes a new "try N", so the row never holds the value that was just hashed.
        // It is left clear and reported, and nothing converts.
        other.execute(u"update i_user set password=? where loginname=?"_s, {u"try %1"_s.arg(++calls), u"王小明"_s});
    });
    QCOMPARE(busy.leftClear, QStringList{u"王小明"_s});
    QCOMPARE(busy.converted, 0);
    // The last value the other client wrote survives as clear text.
    QCOMPARE(stored(c, u"王小明"_s), u"try %1"_s.arg(calls));
    other.close();
}

void TestPasswords::changeInTheCatalogsForm()
{
    QFETCH(QString, backend);
    Connection &c = catalog(backend);
    UsersCatalog catalogUsers(c);

    // A clear-text catalog stays clear text.
    QCOMPARE(catalogUsers.storePassword(u"boss"_s, u"new'one"_s), 1);
    QCOMPARE(stored(c, u"boss"_s), u"new'one"_s);
    QCOMPARE(catalogUsers.passwordForm(), PasswordForm::ClearText);

    // Once the catalog holds hashes, storePassword stores a hash and the form stays Hashed.
    catalogUsers.protectPasswords();
    QCOMPARE(catalogUsers.storePassword(u"boss"_s, u"third"_s), 1);
    const QString value = stored(c, u"boss"_s);
    QVERIFY(PasswordDigest::isHashed(value));
    QVERIFY(PasswordDigest::matches(value, u"third"_s));
    QVERIFY(!PasswordDigest::matches(value, u"new'one"_s));
    QCOMPARE(catalogUsers.passwordForm(), PasswordForm::Hashed);
    // An unknown login writes no row and returns 0.
    QCOMPARE(catalogUsers.storePassword(u"gone"_s, u"x"_s), 0);
}

void TestPasswords::narrowColumn_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("widenedFrom");
    QTest::addColumn<int>("lengthAfter");
    // SQLite keeps any text whatever the declaration; PostgreSQL widens the column.
    QTest::newRow("sqlite") << u"sqlite"_s << 0 << 20;
    // The PostgreSQL row is added only when that server is available.
    if (TestDb::hasPostgres())
        QTest::newRow("postgres") << u"postgres"_s << 20 << int(UsersCatalog::protectedPasswordLength);
}

void TestPasswords::narrowColumn()
{
    QFETCH(QString, backend);
    QFETCH(int, widenedFrom);
    QFETCH(int, lengthAfter);
    // A NOT NULL column of 20 characters. On PostgreSQL it is widened, on SQLite it keeps its
    // declared length, and either way every hash must match afterwards.
    Connection &c = catalog(backend, u"varchar(20) NOT NULL"_s);
    UsersCatalog catalogUsers(c);
    const PasswordProtection done = catalogUsers.protectPasswords();
    QCOMPARE(done.widenedFrom, widenedFrom);
    QCOMPARE(done.converted, 4);
    // passwordLength reports the declared length: 20 on SQLite, protectedPasswordLength after
    // PostgreSQL widened it.
    QCOMPARE(catalogUsers.passwordLength(), lengthAfter);
    for (const auto &[login, password] : logins())
        QVERIFY2(PasswordDigest::matches(stored(c, login), password), qPrintable(login));
    // Widening kept the column's NOT NULL.
    QVERIFY_THROWS_EXCEPTION(DbError, c.execute(u"INSERT INTO i_user VALUES ('n', NULL, 'n', 'g1')"_s));
}

void TestPasswords::columnThatCannotBeWidenedIsRefused()
{
    if (!TestDb::hasPostgres())
        QSKIP("needs the private PostgreSQL server (TAVREN_TEST_PG)");
    // A view over the column: PostgreSQL will not change the column's type under it.
    Connection &c = catalog(u"postgres"_s, u"varchar(20)"_s);
    // A view reading the password column blocks PostgreSQL from changing the column's type, so the
    // widening fails.
    c.execute(u"CREATE VIEW user_names AS SELECT loginname, password FROM i_user"_s);
    try {
        UsersCatalog(c).protectPasswords();
        QFAIL("a column that cannot be widened was accepted");
    } catch (const DbError &e) {
        // The message names the column and its 20-character limit, and it says the passwords were
        // not changed.
        QVERIFY2(e.message().contains(u"i_user.password 只能存放 20 個字元"_s), qPrintable(e.message()));
        QVERIFY2(e.message().contains(u"密碼沒有改變"_s), qPrintable(e.message()));
    }
    // A failed widening leaves no transaction open and changes nothing: the length, the form and
    // the clear values all stay as before.
    QVERIFY(!c.inTransaction());
    QCOMPARE(UsersCatalog(c).passwordLength(), 20);
    QCOMPARE(UsersCatalog(c).passwordForm(), PasswordForm::ClearText);
    QCOMPARE(stored(c, u"boss"_s), u"Secret"_s);

    // Through the admin tool: a clear message and a failed status.
    const AdminRun r = admin({u"protect-passwords"_s, u"--connection"_s, m_connectionString});
    // The same failure through the admin tool gives the Failure status and names the column on
    // stderr.
    QCOMPARE(r.status, int(AdminTool::Failure));
    QVERIFY2(r.err.contains(u"i_user.password"_s), qPrintable(r.err));
}

void TestPasswords::adminCommandAndCheck()
{
    // Loops over the backends itself rather than using data rows; catalog() rebuilds the fixture
    // on each one.
    for (const QString &backend : TestDb::backends()) {
        catalog(backend);
        const QString &cs = m_connectionString;
        const AdminRun before = admin({u"check"_s, u"--connection"_s, cs});
        // check reports the password form on stderr: clear text before, hashed after, and mixed
        // once a clear row is added.
        QVERIFY2(before.err.contains(u"密碼存放方式：明文"_s), qPrintable(before.err));

        const AdminRun first = admin({u"protect-passwords"_s, u"--connection"_s, cs});
        QVERIFY2(first.status == AdminTool::Success, qPrintable(first.err));
        // protect-passwords reports its counts on stdout: 4 converted and 0 already hashed, then 0
        // and 4.
        QVERIFY2(first.out.contains(u"已加密 4 個使用者的密碼；0 個原已加密"_s), qPrintable(first.out));
        const AdminRun second = admin({u"protect-passwords"_s, u"--connection"_s, cs});
        QCOMPARE(second.status, int(AdminTool::Success));
        QVERIFY2(second.out.contains(u"已加密 0 個使用者的密碼；4 個原已加密"_s), qPrintable(second.out));

        const AdminRun after = admin({u"check"_s, u"--connection"_s, cs});
        QVERIFY2(after.err.contains(u"密碼存放方式：加密"_s), qPrintable(after.err));
        // The same connection catalog() opened, used to add a clear row behind the tool's back.
        Connection &c = *DataModule1->data_con;
        c.execute(u"INSERT INTO i_user (loginname, password, username, group_id) VALUES ('late', 'x', 'x', 'g1')"_s);
        const AdminRun mixed = admin({u"check"_s, u"--connection"_s, cs});
        QVERIFY2(mixed.err.contains(u"密碼存放方式：混合"_s), qPrintable(mixed.err));

        // --force is refused with UsageError.
        QCOMPARE(admin({u"protect-passwords"_s, u"--force"_s, u"--connection"_s, cs}).status, int(AdminTool::UsageError));
    }
}

void TestPasswords::dialogOnHashedCatalog()
{
    QFETCH(QString, backend);
    // A 20-character column that is then converted: PostgreSQL widens it, while SQLite keeps its
    // declaration.
    Connection &c = catalog(backend, u"varchar(20)"_s);
    UsersCatalog(c).protectPasswords();

    PasswordFrame frame;
    Tf_changepassword dialog;
    dialog.setLogin(u"boss"_s);
    dialog.show();
    // The dialog must be exposed before typing, or the key clicks may not reach its fields.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The column no longer limits the typing: every password is stored as a
    // hash of one length.
    const QString longer(60, QLatin1Char('k'));
    // 60 characters are typed, well past the 20 declared. The check below shows the field kept all
    // of them, so no length limit cut the typing.
    QTest::keyClicks(dialog.oldpass, u"Secret"_s);
    QTest::keyClicks(dialog.newpass, longer);
    QTest::keyClicks(dialog.rnewpass, longer);
    QCOMPARE(dialog.newpass->text(), longer);
    // BitBtn1 submits the change. Exactly one box is expected, with the success text.
    dialog.BitBtn1->click();
    const QList<MessageBox::Request> boxes = MessageBox::takeHistory();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, u"密碼修改成功!"_s);
    const QString value = stored(c, u"boss"_s);
    QVERIFY(PasswordDigest::isHashed(value));
    // The stored value is a hash that matches the 60-character password.
    QVERIFY(PasswordDigest::matches(value, longer));

    // A wrong old password changes nothing.
    dialog.show();
    // "Secret" is no longer boss's password after the change above. The dialog must refuse it and
    // leave the stored hash untouched.
    QTest::keyClicks(dialog.oldpass, u"Secret"_s);
    QTest::keyClicks(dialog.newpass, u"x"_s);
    QTest::keyClicks(dialog.rnewpass, u"x"_s);
    dialog.BitBtn1->click();
    QCOMPARE(MessageBox::takeHistory().first().text, u"舊密碼錯誤!"_s);
    QCOMPARE(stored(c, u"boss"_s), value);
}

int main(int argc, char **argv)
{
    // The dialog runs its event handlers through the application's error boundary.
    TavrenApplication app(argc, argv);
    // The TavrenApplication above is built before qExec, so the dialog has an application to run
    // in.
    TestPasswords test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_passwords.moc"
