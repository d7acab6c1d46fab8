// tavren-admin's user, group, rights, upgrade, backup and restore commands, on
// SQLite and (with TAVREN_TEST_PG) PostgreSQL; the SQL Server texts without a server.
#include "adminrun.h"
#include "catalog/passworddigest.h"
#include "catalog/tools/databasebackup.h"
#include "catalog/tools/schemaupgrade.h"
#include "catalog/userscatalog.h"
#include "filter/fieldvalues.h"
#include "hostiletext.h"
#include "sql/connection.h"
#include "testdb.h"

#include <QAtomicInt>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

int scalar(Connection &c, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = c.execute(sql, values);
    return q.next() ? q.value(0).toInt() : -1;
}

/// A catalog made by init, with a menu of one form entry and the users
/// command, the admin group holding every right on both, and two users:
/// boss (admin) and clerk (group clerk, no right on users). Returns the connection string.
QString adminCatalog(TestDb &db, Connection &c, const QString &backend)
{
    const QString text = db.open(c, backend);
    const AdminRun init = admin({u"init"_s, u"--force"_s, u"--connection"_s, text});
    if (init.status != 0)
        qFatal("init failed: %s", qPrintable(init.err));
    c.forgetTableInfo();
    c.execute(u"insert into sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type) values (?, ?, ?, ?, ?)"_s,
              {u"system"_s, u"main"_s, 10, u"系統"_s, QVariant(QMetaType(QMetaType::QString))});
    c.execute(u"insert into sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type) values (?, ?, ?, ?, ?)"_s,
              {u"users"_s, u"system"_s, 10, u"使用者與權限"_s, u""_s});
    c.execute(u"insert into sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type) values (?, ?, ?, ?, ?)"_s,
              {u"exit"_s, u"system"_s, 20, u"退出系統"_s, u""_s});
    qputenv("TAVREN_NEW_PASSWORD", "Secret");
    for (const QStringList &step : {QStringList{u"group"_s, u"add"_s, u"admin"_s, u"系統管理員"_s},
                                    QStringList{u"group"_s, u"add"_s, u"clerk"_s},
                                    QStringList{u"user"_s, u"add"_s, u"boss"_s, u"老闆"_s, u"admin"_s},
                                    QStringList{u"user"_s, u"add"_s, u"clerk"_s, u"店員"_s, u"clerk"_s},
                                    QStringList{u"rights"_s, u"grant"_s, u"admin"_s, u"users"_s},
                                    QStringList{u"rights"_s, u"grant"_s, u"admin"_s, u"exit"_s},
                                    QStringList{u"rights"_s, u"grant"_s, u"clerk"_s, u"exit"_s, u"瀏覽"_s}}) {
        const AdminRun r = admin(step + QStringList{u"--connection"_s, text});
        if (r.status != 0)
            qFatal("%s failed: %s", qPrintable(step.join(u' ')), qPrintable(r.err));
    }
    qunsetenv("TAVREN_NEW_PASSWORD");
    return text;
}

/// The rows of the catalog tables the commands write, to compare across a
/// restore (which makes PostgreSQL's tables anew, under new object ids).
QStringList catalogRows(Connection &c)
{
    QStringList rows;
    for (const QString &table : {u"i_user"_s, u"sys_group"_s, u"sys_grouppo"_s, u"sys_menuitem"_s}) {
        QSqlQuery q = c.execute(u"select * from "_s + table + u" order by 1, 2"_s);
        while (q.next()) {
            QStringList values{table};
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            rows << values.join(u'|');
        }
    }
    return rows;
}

AdminRun run(const QString &text, QStringList arguments)
{
    return admin(arguments << u"--connection"_s << text);
}

/// Inserts numbered rows into "counter", each committed on its own, on a
/// connection of its own, until stopped; committed() is the last row whose
/// commit returned.
class Writer : public QThread
{
public:
    explicit Writer(const QString &text) : m_text(text) {}
    void stop() { m_stop.storeRelaxed(1); }
    int committed() const { return m_committed.loadAcquire(); }
    QString error;

protected:
    void run() override
    {
        Connection c;
        c.setConnectionString(m_text);
        try {
            c.open();
            for (int i = 1; !m_stop.loadRelaxed(); ++i) {
                c.execute(u"insert into counter (n, pad) values (?, ?)"_s, {i, QString(200, u'x')});
                m_committed.storeRelease(i);
            }
        } catch (const DbError &e) {
            error = e.fullText();
        }
    }

private:
    QString m_text;
    QAtomicInt m_stop{0};
    QAtomicInt m_committed{0};
};

} // namespace

class TestUserAdmin : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); qputenv("TAVREN_REGISTRY", m_dir->filePath(u"registry.ini"_s).toUtf8()); }
    void cleanup()
    {
        qunsetenv("TAVREN_REGISTRY");
        qunsetenv("TAVREN_NEW_PASSWORD");
        m_dir.reset();
    }

    void hostileNames_data();
    void hostileNames();
    void lastHolderOfUsersKeepsIt_data() { addBackendRows(); }
    void lastHolderOfUsersKeepsIt();
    void disabledUserAnsweredAsUnknown_data() { addBackendRows(); }
    void disabledUserAnsweredAsUnknown();
    void resetPasswordMustBeChanged_data();
    void resetPasswordMustBeChanged();
    void usageAndPasswordNeverOnCommandLine();
    void upgradeOldCatalog_data() { addBackendRows(); }
    void upgradeOldCatalog();
    void backupWhileAnotherConnectionWrites_data() { addBackendRows(); }
    void backupWhileAnotherConnectionWrites();
    void restoreRefusedThenRoundTrip_data() { addBackendRows(); }
    void restoreRefusedThenRoundTrip();
    void statementTexts();
    void missingPostgresClientNamed();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUserAdmin::hostileNames_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("text");
    for (const QString &backend : TestDb::backends()) {
        for (const auto &input : hostileTexts())
            QTest::addRow("%s %s", qPrintable(backend), input.first) << backend << input.second;
    }
}

// Hostile text as a group, a login name, a display name and a menu name: stored
// exactly as data where the column can hold it, refused with a message and
// nothing changed where it cannot; never part of a statement.
void TestUserAdmin::hostileNames()
{
    QFETCH(QString, backend);
    QFETCH(QString, text);
    TestDb db;
    Connection c;
    const QString cs = adminCatalog(db, c, backend);
    const QStringList before = TestDb::snapshot(c);
    // A group id is any text its column holds; a login name also has to
    // survive the login window's trimming of blanks and control characters.
    const bool groupFits = !text.contains(QChar(0)) && text.size() <= 20;
    const bool fits = groupFits && FieldValues::trimmedText(text) == text;

    const AdminRun group = run(cs, {u"group"_s, u"add"_s, text, text.left(50)});
    QCOMPARE(group.status, groupFits ? 0 : 1);
    if (!groupFits) {
        QVERIFY2(!group.err.isEmpty(), qPrintable(group.out));
        QCOMPARE(TestDb::snapshot(c), before);
    } else {
        QCOMPARE(scalar(c, u"select count(*) from sys_group where group_id=?"_s, {text}), 1);
    }

    qputenv("TAVREN_NEW_PASSWORD", "pw");
    const AdminRun user = run(cs, {u"user"_s, u"add"_s, text, text, groupFits ? text : u"clerk"_s});
    QCOMPARE(user.status, fits ? 0 : 1);
    // (PostgreSQL's driver cannot even send a NUL to compare with.)
    if (!text.contains(QChar(0)))
        QCOMPARE(scalar(c, u"select count(*) from i_user where loginname=?"_s, {text}), fits ? 1 : 0);
    if (fits) {
        QCOMPARE(UsersCatalog(c).verifylogin(text, u"pw"_s), LoginCheck::Ok);
        QVERIFY(run(cs, {u"user"_s, u"list"_s}).out.contains(text));
        QCOMPARE(run(cs, {u"rights"_s, u"grant"_s, text, u"exit"_s, u"打印"_s}).status, 0);
        QVERIFY(run(cs, {u"rights"_s, u"show"_s, text}).out.contains(u"exit\t退出系統\t－－ －－ －－ －－ 打印 －－"_s));
        QCOMPARE(run(cs, {u"user"_s, u"disable"_s, text}).status, 0);
        QCOMPARE(UsersCatalog(c).verifylogin(text, u"pw"_s), LoginCheck::NoUser);
        QCOMPARE(run(cs, {u"user"_s, u"set-group"_s, text, u"clerk"_s}).status, 0);
    } else {
        // An unknown name is refused by every command that names a user.
        for (const QString &sub : {u"disable"_s, u"enable"_s, u"reset-password"_s})
            QCOMPARE(run(cs, {u"user"_s, sub, text}).status, 1);
    }
    // As a menu name it names no entry.
    const AdminRun grant = run(cs, {u"rights"_s, u"grant"_s, u"admin"_s, text});
    QCOMPARE(grant.status, 1);
    QVERIFY2(grant.err.contains(u"選單中沒有"_s) || grant.err.contains(u"NUL"_s), qPrintable(grant.err));
    QCOMPARE(scalar(c, u"select count(*) from sys_grouppo where menu_name=?"_s, {u"users"_s}), 1);
    QVERIFY(c.dialect().tableExists(c, u"i_user"_s));
}

// Disabling, moving or revoking that would leave no enabled user able to use
// "users" is refused and changes nothing; with a second holder it is allowed.
void TestUserAdmin::lastHolderOfUsersKeepsIt()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    const QString cs = adminCatalog(db, c, backend);
    const QStringList before = TestDb::snapshot(c);
    const QList<QStringList> lockouts{{u"user"_s, u"disable"_s, u"boss"_s},
                                      {u"user"_s, u"set-group"_s, u"boss"_s, u"clerk"_s},
                                      {u"rights"_s, u"revoke"_s, u"admin"_s, u"users"_s},
                                      {u"rights"_s, u"revoke"_s, u"admin"_s, u"users"_s, u"新增"_s, u"修改"_s, u"刪除"_s, u"瀏覽"_s}};
    for (const QStringList &step : lockouts) {
        const AdminRun r = run(cs, step);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(u"users"_s) && r.err.contains(u"拒絕"_s), qPrintable(r.err));
        QCOMPARE(TestDb::snapshot(c), before);
    }
    // Print and approval alone do not make the entry usable; taking them is no lockout.
    QCOMPARE(run(cs, {u"rights"_s, u"revoke"_s, u"admin"_s, u"users"_s, u"打印"_s, u"審核"_s}).status, 0);
    // A second holder: now the first may go.
    QCOMPARE(run(cs, {u"rights"_s, u"grant"_s, u"clerk"_s, u"users"_s, u"瀏覽"_s}).status, 0);
    QCOMPARE(run(cs, {u"user"_s, u"disable"_s, u"boss"_s}).status, 0);
    // ... but not the last one left.
    QCOMPARE(run(cs, {u"rights"_s, u"revoke"_s, u"clerk"_s, u"users"_s}).status, 1);
    QCOMPARE(run(cs, {u"user"_s, u"disable"_s, u"clerk"_s}).status, 1);
    QCOMPARE(run(cs, {u"user"_s, u"enable"_s, u"boss"_s}).status, 0);
    QCOMPARE(run(cs, {u"rights"_s, u"revoke"_s, u"clerk"_s, u"users"_s}).status, 0);
    QCOMPARE(scalar(c, u"select count(*) from sys_grouppo where group_id=? and menu_name=?"_s, {u"clerk"_s, u"users"_s}), 0);
}

void TestUserAdmin::disabledUserAnsweredAsUnknown()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    const QString cs = adminCatalog(db, c, backend);
    UsersCatalog users(c);
    QCOMPARE(users.verifylogin(u"clerk"_s, u"Secret"_s), LoginCheck::Ok);
    QCOMPARE(run(cs, {u"user"_s, u"disable"_s, u"clerk"_s}).status, 0);
    QVERIFY(run(cs, {u"user"_s, u"list"_s}).out.contains(u"clerk\t店員\tclerk\t停用"_s));
    // Right or wrong password: the same answer as for a name nobody has.
    QString shown = u"untouched"_s;
    QCOMPARE(users.verifylogin(u"clerk"_s, u"Secret"_s, &shown), LoginCheck::NoUser);
    QCOMPARE(shown, u"untouched"_s);
    QCOMPARE(users.verifylogin(u"clerk"_s, u"wrong"_s), LoginCheck::NoUser);
    QCOMPARE(users.verifylogin(u"nobody"_s, u"Secret"_s), LoginCheck::NoUser);
    QCOMPARE(run(cs, {u"user"_s, u"enable"_s, u"clerk"_s}).status, 0);
    QCOMPARE(users.verifylogin(u"clerk"_s, u"Secret"_s), LoginCheck::Ok);
}

void TestUserAdmin::resetPasswordMustBeChanged_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("hashed");
    for (const QString &backend : TestDb::backends()) {
        QTest::addRow("%s clear", qPrintable(backend)) << backend << false;
        QTest::addRow("%s hashed", qPrintable(backend)) << backend << true;
    }
}

void TestUserAdmin::resetPasswordMustBeChanged()
{
    QFETCH(QString, backend);
    QFETCH(bool, hashed);
    TestDb db;
    Connection c;
    const QString cs = adminCatalog(db, c, backend);
    if (hashed)
        QCOMPARE(run(cs, {u"protect-passwords"_s}).status, 0);
    qputenv("TAVREN_NEW_PASSWORD", "  Temp 1  ");
    QCOMPARE(run(cs, {u"user"_s, u"reset-password"_s, u"clerk"_s}).status, 0);
    QSqlQuery q = c.execute(u"select password from i_user where loginname=?"_s, {u"clerk"_s});
    QVERIFY(q.next());
    QCOMPARE(PasswordDigest::isHashed(q.value(0).toString()), hashed);
    q.finish();
    UsersCatalog users(c);
    QCOMPARE(users.verifylogin(u"clerk"_s, u"Secret"_s), LoginCheck::WrongPassword);
    QCOMPARE(users.verifylogin(u"clerk"_s, u"Temp 1"_s), LoginCheck::MustChange);
    QVERIFY(run(cs, {u"user"_s, u"list"_s}).out.contains(u"須改密碼"_s));
    // Choosing a new password (修改密碼 does this) ends the obligation.
    QCOMPARE(users.storePassword(u"clerk"_s, u"Mine"_s), 1);
    QCOMPARE(users.verifylogin(u"clerk"_s, u"Mine"_s), LoginCheck::Ok);
    // Others are untouched.
    QCOMPARE(users.verifylogin(u"boss"_s, u"Secret"_s), LoginCheck::Ok);
}

void TestUserAdmin::usageAndPasswordNeverOnCommandLine()
{
    TestDb db;
    Connection c;
    const QString cs = adminCatalog(db, c, u"sqlite"_s);
    const QStringList before = TestDb::snapshot(c);
    // A password given as an argument is an argument too many: nothing runs.
    const QList<QStringList> wrong{{u"user"_s, u"add"_s, u"x"_s, u"X"_s, u"clerk"_s, u"pw"_s},
                                   {u"user"_s, u"reset-password"_s, u"clerk"_s, u"pw"_s},
                                   {u"user"_s},
                                   {u"user"_s, u"remove"_s, u"clerk"_s},
                                   {u"rights"_s, u"grant"_s, u"admin"_s},
                                   {u"backup"_s},
                                   {u"upgrade"_s, u"--force"_s}};
    for (const QStringList &args : wrong) {
        const AdminRun r = run(cs, args);
        QVERIFY2(r.status == 2, qPrintable(args.join(u' ') + u": "_s + r.err));
    }
    const AdminRun badRight = run(cs, {u"rights"_s, u"grant"_s, u"admin"_s, u"exit"_s, u"全部"_s});
    QCOMPARE(badRight.status, 2);
    QVERIFY(badRight.err.contains(u"全部"_s));
    QCOMPARE(TestDb::snapshot(c), before);

    // The built program reads the new password from standard input when it is no terminal.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"TAVREN_NEW_PASSWORD"_s);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVREN_ADMIN_EXE), {u"user"_s, u"reset-password"_s, u"clerk"_s, u"--connection"_s, cs});
    p.write("Piped 2\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(UsersCatalog(c).verifylogin(u"clerk"_s, u"Piped 2"_s), LoginCheck::MustChange);
}

// A catalog without the optional parts works as before; upgrade adds them
// once, leaves every user able to log in, and a second run changes nothing.
void TestUserAdmin::upgradeOldCatalog()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    const QString cs = adminCatalog(db, c, backend);
    const QString prefix = backend == u"postgres"_s ? u"dbo."_s : QString();
    // The catalog as older versions made it.
    c.execute(u"drop table "_s + prefix + u"sys_group"_s);
    c.execute(u"create table "_s + prefix
              + u"i_user_old (loginname varchar(20) NOT NULL PRIMARY KEY, password varchar(100), username varchar(40), group_id varchar(20))"_s);
    c.execute(u"insert into "_s + prefix + u"i_user_old select loginname, password, username, group_id from "_s + prefix + u"i_user"_s);
    c.execute(u"drop table "_s + prefix + u"i_user"_s);
    c.execute(u"alter table "_s + prefix + u"i_user_old rename to i_user"_s);
    c.forgetTableInfo();

    QCOMPARE(UsersCatalog(c).verifylogin(u"clerk"_s, u"Secret"_s), LoginCheck::Ok);
    QCOMPARE(run(cs, {u"check"_s}).status, 0);
    const AdminRun refused = run(cs, {u"user"_s, u"disable"_s, u"clerk"_s});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(u"upgrade"_s), qPrintable(refused.err));
    QVERIFY(run(cs, {u"user"_s, u"list"_s}).out.contains(u"clerk\t店員\tclerk\t正常"_s));

    const AdminRun first = run(cs, {u"upgrade"_s});
    QVERIFY2(first.status == 0, qPrintable(first.err));
    QVERIFY(first.out.contains(u"i_user.disabled"_s) && first.out.contains(u"i_user.must_change"_s) && first.out.contains(u"sys_group"_s));
    c.forgetTableInfo();
    const QStringList after = TestDb::snapshot(c);
    const AdminRun second = run(cs, {u"upgrade"_s});
    QCOMPARE(second.status, 0);
    QVERIFY(second.out.contains(u"已是最新"_s));
    QCOMPARE(TestDb::snapshot(c), after);
    QCOMPARE(UsersCatalog(c).verifylogin(u"clerk"_s, u"Secret"_s), LoginCheck::Ok);
    QCOMPARE(UsersCatalog(c).verifylogin(u"boss"_s, u"Secret"_s), LoginCheck::Ok);
    QCOMPARE(run(cs, {u"user"_s, u"disable"_s, u"clerk"_s}).status, 0);
    QCOMPARE(run(cs, {u"group"_s, u"add"_s, u"new"_s, u"新群組"_s}).status, 0);
    QCOMPARE(run(cs, {u"check"_s}).status, 0);
}

// The copy is one consistent state: it passes the integrity check and holds
// the rows 1..k without a gap, k at least every row committed before it began.
void TestUserAdmin::backupWhileAnotherConnectionWrites()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    const QString cs = adminCatalog(db, c, backend);
    c.execute(u"create table counter (n integer not null primary key, pad varchar(300))"_s);
    Writer writer(cs);
    writer.start();
    QTRY_VERIFY_WITH_TIMEOUT(writer.committed() > 50 || !writer.error.isEmpty(), 20000);
    const int before = writer.committed();
    const QString file = m_dir->filePath(u"copy.bak"_s);
    const AdminRun backup = run(cs, {u"backup"_s, file});
    const int after = writer.committed();
    writer.stop();
    writer.wait();
    QVERIFY2(writer.error.isEmpty(), qPrintable(writer.error));
    QVERIFY2(backup.status == 0, qPrintable(backup.err));
    QVERIFY(QFile::exists(file));
    QVERIFY(!QFile::exists(file + u".partial"_s));

    // Restored into a fresh database, the copy's rows are read back.
    TestDb other;
    Connection fresh;
    const QString freshText = other.open(fresh, backend);
    if (backend == u"postgres"_s)
        fresh.execute(u"drop schema dbo cascade"_s);
    const AdminRun restore = run(freshText, {u"restore"_s, file});
    QVERIFY2(restore.status == 0, qPrintable(restore.err));
    fresh.forgetTableInfo();
    fresh.dialect().setUpSession(fresh);
    const int rows = scalar(fresh, u"select count(*) from counter"_s);
    const int top = scalar(fresh, u"select max(n) from counter"_s);
    QCOMPARE(rows, top);
    QVERIFY2(top >= before && top <= after + 1, qPrintable(u"%1 rows, %2 before, %3 after"_s.arg(top).arg(before).arg(after)));
    QCOMPARE(UsersCatalog(fresh).verifylogin(u"boss"_s, u"Secret"_s), LoginCheck::Ok);
    if (backend == u"sqlite"_s) {
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *s = nullptr;
        QCOMPARE(sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(s), SQLITE_ROW);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))), QByteArray("ok"));
        sqlite3_finalize(s);
        sqlite3_close(raw);
    }
}

// restore refuses a database with tables without --force and a file that is
// no backup at all, changing nothing; with --force it brings the copy back,
// and a connection that stayed open all along sees the restored rows.
void TestUserAdmin::restoreRefusedThenRoundTrip()
{
    QFETCH(QString, backend);
    TestDb db;
    Connection c;
    const QString cs = adminCatalog(db, c, backend);
    const QString file = m_dir->filePath(u"company.bak"_s);
    QCOMPARE(run(cs, {u"backup"_s, file}).status, 0);
    const QStringList saved = catalogRows(c);

    Connection second;
    second.setConnectionString(cs);
    second.open();
    QCOMPARE(scalar(second, u"select count(*) from i_user"_s), 2);

    // Work after the backup.
    c.execute(u"delete from i_user where loginname=?"_s, {u"clerk"_s});
    c.execute(u"insert into sys_group (group_id, group_name) values (?, ?)"_s, {u"late"_s, u"後來的"_s});
    const QStringList changed = TestDb::snapshot(c);

    const AdminRun refused = run(cs, {u"restore"_s, file});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(u"--force"_s), qPrintable(refused.err));
    QCOMPARE(TestDb::snapshot(c), changed);

    const QString junk = m_dir->filePath(u"junk.bak"_s);
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'j'));
    f.close();
    QCOMPARE(run(cs, {u"restore"_s, junk, u"--force"_s}).status, 1);
    QCOMPARE(TestDb::snapshot(c), changed);

    const AdminRun restored = run(cs, {u"restore"_s, file, u"--force"_s});
    QVERIFY2(restored.status == 0, qPrintable(restored.err));
    c.forgetTableInfo();
    QCOMPARE(catalogRows(c), saved);
    QCOMPARE(scalar(second, u"select count(*) from i_user"_s), 2);
    QCOMPARE(scalar(second, u"select count(*) from sys_group where group_id=?"_s, {u"late"_s}), 0);
    QCOMPARE(UsersCatalog(second).verifylogin(u"clerk"_s, u"Secret"_s), LoginCheck::Ok);
}

void TestUserAdmin::statementTexts()
{
    // SQL Server writes the file itself; the name is bound, the database quoted.
    QCOMPARE(DatabaseBackup::sqlServerBackupStatement(u"erp]; drop"_s),
             u"BACKUP DATABASE [erp]]; drop] TO DISK = ? WITH INIT, CHECKSUM"_s);
    QCOMPARE(DatabaseBackup::sqlServerVerifyStatement(), u"RESTORE VERIFYONLY FROM DISK = ? WITH CHECKSUM"_s);

    SchemaUpgrade::Missing all;
    all.disabled = all.mustChange = all.groupTable = true;
    QCOMPARE(SchemaUpgrade::statements(Backend::SqlServer, all),
             QStringList({u"ALTER TABLE dbo.i_user ADD disabled bit NOT NULL CONSTRAINT df_i_user_disabled DEFAULT 0"_s,
                          u"ALTER TABLE dbo.i_user ADD must_change bit NOT NULL CONSTRAINT df_i_user_must_change DEFAULT 0"_s,
                          u"CREATE TABLE dbo.sys_group (group_id nvarchar(20) NOT NULL CONSTRAINT pk_sys_group PRIMARY KEY, "
                          "group_name nvarchar(50) NULL)"_s}));
    SchemaUpgrade::Missing one;
    one.mustChange = true;
    QCOMPARE(SchemaUpgrade::statements(Backend::PostgreSQL, one),
             QStringList({u"ALTER TABLE dbo.i_user ADD COLUMN must_change boolean NOT NULL DEFAULT false"_s}));
    QVERIFY(SchemaUpgrade::statements(Backend::SQLite, SchemaUpgrade::Missing()).isEmpty());

    // The password reaches pg_dump and pg_restore through the environment only.
    ConnectionParams p;
    p.backend = Backend::PostgreSQL;
    p.host = u"db"_s;
    p.port = 5433;
    p.databaseName = u"erp x'"_s;
    p.user = u"erp"_s;
    p.password = u"s3cret"_s;
    const QStringList args = DatabaseBackup::pgDumpArguments(u"/b/f.dump"_s) + DatabaseBackup::pgRestoreArguments(p.databaseName, u"/b/f.dump"_s);
    QVERIFY(!args.join(u' ').contains(u"s3cret"_s));
    QVERIFY(args.contains(u"--format=custom"_s));
    QVERIFY(args.contains(u"--clean"_s));
    QVERIFY(args.contains(u"--dbname=dbname='erp x\\''"_s));
    const QProcessEnvironment env = DatabaseBackup::pgEnvironment(p);
    QCOMPARE(env.value(u"PGPASSWORD"_s), u"s3cret"_s);
    QCOMPARE(env.value(u"PGDATABASE"_s), p.databaseName);
    QCOMPARE(env.value(u"PGPORT"_s), u"5433"_s);
    QCOMPARE(DatabaseBackup::toolMajorVersion(u"pg_dump (PostgreSQL) 15.5 (Debian 15.5-0+deb12u1)"_s), 15);
    QCOMPARE(DatabaseBackup::toolMajorVersion(u"pg_dump (PostgreSQL) 9.6.24"_s), 9);
    QCOMPARE(DatabaseBackup::toolMajorVersion(u"something else"_s), 0);
}

void TestUserAdmin::missingPostgresClientNamed()
{
    if (!TestDb::hasPostgres())
        QSKIP("TAVREN_TEST_PG is not set");
    TestDb db;
    Connection c;
    const QString cs = adminCatalog(db, c, u"postgres"_s);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_dir->path().toUtf8());
    const AdminRun r = run(cs, {u"backup"_s, m_dir->filePath(u"x.dump"_s)});
    qputenv("PATH", path);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(u"postgresql-client"_s), qPrintable(r.err));
    QVERIFY(!QFile::exists(m_dir->filePath(u"x.dump"_s)));
}

QTEST_GUILESS_MAIN(TestUserAdmin)
#include "tst_useradmin.moc"
