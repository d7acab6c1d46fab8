// The catalog access classes: users, rights and menu read and written through
// bound statements on a freshly created catalog, and the password dialog that
// stops typing at the length the password column holds.
#include "window/application.h"
#include "catalog/catalogschema.h"
#include "shell/changepassword.h"
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "passwordframe.h"
#include "catalog/menucatalog.h"
#include "window/messagebox.h"
#include "catalog/rightscatalog.h"
#include "testdb.h"
#include "catalog/userscatalog.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

/// Two users in groups with rights, a menu two levels deep with an entry
/// whose name holds a quote, and the odd rights rows: print only, and two
/// rows for one group and entry.
const char *const rows = R"(
INSERT INTO i_user (loginname, password, username, group_id) VALUES ('boss', 'Secret ', '老闆', 'g1');
INSERT INTO i_user (loginname, password, username, group_id) VALUES ('王小明', 'pw', ' 小明 ', 'g2');
INSERT INTO i_user (loginname, password, username, group_id) VALUES ('nogroup', 'pw', '無群組', 'g9');
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset) VALUES ('base', 'main', 10, ' 基本資料 ', NULL, NULL, NULL);
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset) VALUES ('Help', 'main', 5, '說明', NULL, NULL, NULL);
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset) VALUES ('cust', 'base', 30, '客戶', ' 客戶資料 ', 'Tf_single ', ' cust ');
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset) VALUES ('doc', 'base', 20, '單據', '單據', 'Tf_masterdetail', 'doc');
INSERT INTO sys_menuitem (menu_name, parent_menu, tag, menu_caption, menu_hint, form_type, form_dataset) VALUES ('o''brien', 'base', 40, '引號', NULL, 'Tf_about', NULL);
INSERT INTO sys_grouppo (group_id, menu_name, browerop) VALUES ('g1', 'cust', true);
INSERT INTO sys_grouppo (group_id, menu_name, newaddop, editop, delop, printop, auditing) VALUES ('g1', 'doc', true, true, false, true, true);
INSERT INTO sys_grouppo (group_id, menu_name, editop) VALUES ('g1', 'o''brien', true);
INSERT INTO sys_grouppo (group_id, menu_name, printop, auditing) VALUES ('g2', 'cust', true, true);
INSERT INTO sys_grouppo (group_id, menu_name, newaddop) VALUES ('g2', 'doc', true);
INSERT INTO sys_grouppo (group_id, menu_name, browerop) VALUES ('g2', 'doc', true);
)";

// Flattens one rights record into a single comparable string: the username, a bar, then one 0/1
// digit each for add, edit, delete, browse, print and approve. For example, boss on doc (add,
// edit, print and approve set) gives the username, then "|110011".
QString rightsText(const Tsyspo &r)
{
    // Each flag becomes one digit, so a whole rights record is checked with one string compare,
    // and a failure shows which position differs.
    auto b = [](bool v) { return v ? QLatin1Char('1') : QLatin1Char('0'); };
    return r.username + QLatin1Char('|') + b(r.newaddop) + b(r.editop) + b(r.delop) + b(r.browerop)
        + b(r.printop) + b(r.auditing);
}

// Keeps the entry names in the order the list came in, so comparing them against a QStringList
// checks the order as well as the contents.
QStringList names(const QList<MenuEntry> &entries)
{
    QStringList list;
    for (const MenuEntry &e : entries)
        list << e.name;
    return list;
}

} // namespace

// Each test function gets a new global data module from init(), then builds a fresh catalog on its
// backend through catalog(). Every data row therefore starts from the same rows.
class TestCatalogAccess : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function. It takes the message-box history so later takeHistory calls
    // see only this test's boxes, and it installs a responder answering Ok so no box waits for a
    // click.
    void init();
    // Runs after every test function. It sets the global back to null after the delete, so a later
    // test never reaches a deleted module.
    void cleanup();

    // These tests fetch only the backend column, so their data function is addBackendRows alone.
    void users_data() { addBackendRows(); }
    void users();
    void verifylogin_data();
    void verifylogin();
    void changePassword_data() { addBackendRows(); }
    void changePassword();
    void passwordLength_data();
    void passwordLength();
    void rightsOn_data();
    void rightsOn();
    void usableEntriesAgreeWithMayUse_data() { addBackendRows(); }
    void usableEntriesAgreeWithMayUse();
    void menu_data() { addBackendRows(); }
    void menu();
    void passwordFieldsStopAtColumnLength_data();
    void passwordFieldsStopAtColumnLength();

private:
    /// A fresh catalog with the rows above on \a backend, in the data module's connection.
    Connection &catalog(const QString &backend);

    // One helper for the whole test object. It opens the data module's connection again on each
    // catalog() call.
    TestDb m_db;
};

void TestCatalogAccess::init()
{
    DataModule1 = new TDataModule1;
    MessageBox::takeHistory();
    MessageBox::setResponder([](const MessageBox::Request &) { return QMessageBox::Ok; });
}

void TestCatalogAccess::cleanup()
{
    MessageBox::setResponder({});
    delete DataModule1;
    DataModule1 = nullptr;
}

// Opens the database, creates the schema, then inserts the rows; the rows need the tables, so this
// order is required. It returns the data module's own connection, so dialogs that reach the
// catalog through DataModule1 see the same database.
Connection &TestCatalogAccess::catalog(const QString &backend)
{
    Connection &c = *DataModule1->data_con;
    m_db.open(c, backend);
    CatalogSchema::create(c, false);
    TestDb::runScript(c, QString::fromUtf8(rows));
    return c;
}

void TestCatalogAccess::users()
{
    QFETCH(QString, backend);
    UsersCatalog users(catalog(backend));

    // Stored values come back as stored: blanks are the caller's to trim.
    const std::optional<UserLogin> boss = users.loginRow(QStringLiteral("boss"));
    // Fails here rather than dereferencing an empty optional below.
    QVERIFY(boss);
    // The trailing blank of 'Secret ' is kept on read.
    QCOMPARE(boss->password, QStringLiteral("Secret "));
    QCOMPARE(boss->username, QStringLiteral("老闆"));
    const std::optional<UserLogin> chinese = users.loginRow(QStringLiteral("王小明"));
    QVERIFY(chinese);
    // The blanks around the display name survive as well.
    QCOMPARE(chinese->username, QStringLiteral(" 小明 "));

    // A login name is a value, never part of the statement.
    QVERIFY(!users.loginRow(QStringLiteral("nobody")));
    QVERIFY(!users.loginRow(QStringLiteral("' or '1'='1")));
    // A null QString matches no login name.
    QVERIFY(!users.loginRow(QString()));

    // nogroup is listed even though its group g9 has no rights rows. The three distinct contains
    // checks plus the size of 3 mean exactly these pairs come back, in no required order.
    const QList<UserGroup> all = users.usersWithGroups();
    QStringList listed;
    for (const UserGroup &u : all)
        listed << u.loginName + QLatin1Char('/') + u.groupId;
    QCOMPARE(listed.size(), 3);
    QVERIFY(listed.contains(QStringLiteral("boss/g1")));
    QVERIFY(listed.contains(QStringLiteral("王小明/g2")));
    QVERIFY(listed.contains(QStringLiteral("nogroup/g9")));
}

// Builds two rows per case for each backend: plain stored passwords, and passwords after
// protectPasswords. That gives nine cases for each pass.
void TestCatalogAccess::verifylogin_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("hashed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pass");
    // The expected answer is stored as an int, so the column needs no metatype for LoginCheck.
    QTest::addColumn<int>("check");
    QTest::addColumn<QString>("username");
    const int ok = int(LoginCheck::Ok);
    const int noUser = int(LoginCheck::NoUser);
    const int wrong = int(LoginCheck::WrongPassword);
    for (const QString &backend : TestDb::backends()) {
        for (const bool hashed : {false, true}) {
            // Captures backend and hashed by reference, so each row gets the loop's current
            // values.
            auto row = [&](const char *title, const QString &name, const QString &pass, int check, const QString &username) {
                QTest::addRow("%s%s: %s", qPrintable(backend), hashed ? ", hashed" : "", title)
                    << backend << hashed << name << pass << check << username;
            };
            // boss's password is stored as "Secret " (with a blank), 王小明's as "pw".
            row("ok, the stored blank does not count", u"boss"_s, u"Secret"_s, ok, u"老闆"_s);
            // The display name comes back untrimmed when the login succeeds.
            row("display name as stored", u"王小明"_s, u"pw"_s, ok, u" 小明 "_s);
            row("unknown login name", u"nobody"_s, u"Secret"_s, noUser, QString());
            row("empty login name", QString(), QString(), noUser, QString());
            row("quote trick as login name", u"' or '1'='1"_s, u"Secret"_s, noUser, QString());
            row("wrong password", u"boss"_s, u"pw"_s, wrong, QString());
            // Passwords compare case-sensitively: "secret" is refused although only the case
            // differs.
            row("password differing in case", u"boss"_s, u"secret"_s, wrong, QString());
            // An empty password is refused, not treated as matching anything.
            row("empty password", u"boss"_s, QString(), wrong, QString());
            // A password valid for one user does not open another user's login.
            row("another user's password", u"王小明"_s, u"Secret"_s, wrong, QString());
        }
    }
}

// The login check without the dialog: the answer, and the display name only
// when the user is let in.
void TestCatalogAccess::verifylogin()
{
    QFETCH(QString, backend);
    QFETCH(bool, hashed);
    QFETCH(QString, name);
    QFETCH(QString, pass);
    QFETCH(int, check);
    QFETCH(QString, username);
    UsersCatalog users(catalog(backend));
    // Only the hashed rows convert the stored passwords first. All three users in rows are
    // converted, hence the count of 3.
    if (hashed) {
        QCOMPARE(users.protectPasswords().converted, 3);
        // The stored hash is no password of its own.
        QCOMPARE(users.verifylogin(u"boss"_s, users.loginRow(u"boss"_s)->password), LoginCheck::WrongPassword);
    }
    // The sentinel shows whether verifylogin wrote the display name; only an Ok answer may
    // overwrite it.
    QString shown = u"untouched"_s;
    QCOMPARE(int(users.verifylogin(name, pass, &shown)), check);
    QCOMPARE(shown, check == int(LoginCheck::Ok) ? username : u"untouched"_s);
    // The out-pointer is optional, and leaving it out must not change the answer.
    QCOMPARE(int(users.verifylogin(name, pass)), check);
}

void TestCatalogAccess::changePassword()
{
    QFETCH(QString, backend);
    UsersCatalog users(catalog(backend));

    // Returns the number of rows changed. The quote, semicolon and dashes are stored as typed.
    QCOMPARE(users.changePassword(QStringLiteral("boss"), QStringLiteral("a'b;--")), 1);
    QCOMPARE(users.loginRow(QStringLiteral("boss"))->password, QStringLiteral("a'b;--"));
    // The other user's row is untouched, so the update is limited to the one login.
    QCOMPARE(users.loginRow(QStringLiteral("王小明"))->password, QStringLiteral("pw"));

    // Nobody to change: nothing changed, and the caller can tell.
    QCOMPARE(users.changePassword(QStringLiteral("gone"), QStringLiteral("x")), 0);
    // A login name holding quotes changes no row, and 0 is returned.
    QCOMPARE(users.changePassword(QStringLiteral("' or '1'='1"), QStringLiteral("x")), 0);
    QCOMPARE(users.loginRow(QStringLiteral("王小明"))->password, QStringLiteral("pw"));
}

// The expected length is what passwordLength reports for the declared column type. A type without
// a length, such as text, gives 0.
void TestCatalogAccess::passwordLength_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("declaration"); // of i_user.password; empty: the catalog as created
    QTest::addColumn<int>("length");
    for (const QString &backend : TestDb::backends()) {
        auto row = [&](const char *title, const char *declaration, int length) {
            QTest::addRow("%s: %s", qPrintable(backend), title) << backend << QString::fromLatin1(declaration) << length;
        };
        // An empty declaration keeps the schema as CatalogSchema::create made it, which declares
        // 100.
        row("created catalog", "", 100);
        // Catalogs created by other tools keep shorter passwords.
        row("short varchar", "varchar(12)", 12);
        row("char", "char(8)", 8);
        row("text without length", "text", 0);
    }
}

void TestCatalogAccess::passwordLength()
{
    QFETCH(QString, backend);
    QFETCH(QString, declaration);
    QFETCH(int, length);
    Connection &c = catalog(backend);
    // Replaces i_user with a table whose password column has the given type; the other three
    // columns keep fixed types.
    if (!declaration.isEmpty()) {
        CatalogSchema::dropTable(c, QStringLiteral("i_user"));
        c.execute(QStringLiteral("CREATE TABLE i_user (loginname varchar(20), password %1, username varchar(40), "
                                 "group_id varchar(20))").arg(declaration));
    }
    // The length comes from the password column's declaration as the database reports it, not from
    // stored values.
    QCOMPARE(UsersCatalog(c).passwordLength(), length);
}

// One row per login and entry pair, with the expected flattened rights and whether the menu entry
// may be used.
void TestCatalogAccess::rightsOn_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("rights"); // username|add edit delete browse print approve
    QTest::addColumn<bool>("usable");
    for (const QString &backend : TestDb::backends()) {
        auto row = [&](const char *title, const QString &login, const QString &entry, const char *rights, bool usable) {
            QTest::addRow("%s: %s", qPrintable(backend), title)
                << backend << login << entry << QString::fromUtf8(rights) << usable;
        };
        // g1 has only browse on cust; browse alone makes the entry usable.
        row("browse only", u"boss"_s, u"cust"_s, "老闆|000100", true);
        // From boss's doc row: add, edit, print and approve are set, delete and browse are not.
        row("all but delete and browse", u"boss"_s, u"doc"_s, "老闆|110011", true);
        // The quote in o'brien is matched as part of the value.
        row("entry name with a quote", u"boss"_s, u"o'brien"_s, "老闆|010000", true);
        // Print and approval open the form's buttons but do not make the entry usable.
        row("print and approval only", u"王小明"_s, u"cust"_s, " 小明 |000011", false);
        // Two rows for one group and entry: the entry is usable, the form gets nothing.
        row("two rows for the entry", u"王小明"_s, u"doc"_s, "|000000", true);
        // Without a row the username is empty as well, so rightsOn fills the username only from a
        // matching row.
        row("no row for the entry", u"王小明"_s, u"o'brien"_s, "|000000", false);
        // nogroup's group g9 has no rows at all.
        row("group without rows", u"nogroup"_s, u"cust"_s, "|000000", false);
        row("unknown user", u"nobody"_s, u"cust"_s, "|000000", false);
        row("quote trick as login", u"' or '1'='1"_s, u"cust"_s, "|000000", false);
        // An entry name holding quotes matches no row either.
        row("quote trick as entry", u"boss"_s, u"x' or '1'='1"_s, "|000000", false);
    }
}

void TestCatalogAccess::rightsOn()
{
    QFETCH(QString, backend);
    QFETCH(QString, login);
    QFETCH(QString, entry);
    QFETCH(QString, rights);
    QFETCH(bool, usable);
    RightsCatalog catalogRights(catalog(backend));
    QCOMPARE(rightsText(catalogRights.rightsOn(login, entry)), rights);
    QCOMPARE(catalogRights.mayUse(login, entry), usable);
}

// Asks mayUse about every menu entry to build the expected set, then requires usableEntries to
// return that set. This is checked for four logins, including one unknown login.
void TestCatalogAccess::usableEntriesAgreeWithMayUse()
{
    QFETCH(QString, backend);
    Connection &c = catalog(backend);
    RightsCatalog rights(c);
    const QList<MenuEntry> entries = MenuCatalog(c).allEntries();
    for (const QString &login : {u"boss"_s, u"王小明"_s, u"nogroup"_s, u"nobody"_s}) {
        QSet<QString> expected;
        for (const MenuEntry &e : entries) {
            if (rights.mayUse(login, e.name))
                expected.insert(e.name);
        }
        const QStringList usable = rights.usableEntries(login);
        QCOMPARE(QSet<QString>(usable.cbegin(), usable.cend()), expected);
        // Equal sizes show no entry is listed twice. This matters for g2's doc, which has two
        // rows.
        QCOMPARE(usable.size(), expected.size()); // each entry once
    }
    const QStringList boss = rights.usableEntries(u"boss"_s);
    // All three of boss's rows hold at least one of browse, add or edit, so every one of boss's
    // entries is usable.
    QCOMPARE(QSet<QString>(boss.cbegin(), boss.cend()), (QSet<QString>{u"cust"_s, u"doc"_s, u"o'brien"_s}));

    // The check's view: every row with the four rights that make an entry usable.
    const QList<GroupRights> all = rights.allGroupRights();
    // Every sys_grouppo row comes back, including both g2/doc rows, for six in all.
    QCOMPARE(all.size(), 6);
    int printOnly = 0;
    // g2/cust holds print and approve only, so none of the four flags that make an entry usable
    // may be set.
    for (const GroupRights &r : all) {
        if (r.groupId == QLatin1String("g2") && r.menuName == QLatin1String("cust")) {
            ++printOnly;
            QVERIFY(!r.newaddop && !r.editop && !r.delop && !r.browerop);
        }
    }
    QCOMPARE(printOnly, 1);
}

void TestCatalogAccess::menu()
{
    QFETCH(QString, backend);
    MenuCatalog menu(catalog(backend));

    // Help (tag 5) comes before base (tag 10).
    QCOMPARE(names(menu.children(u"main"_s)), (QStringList{u"Help"_s, u"base"_s}));
    const QList<MenuEntry> base = menu.children(u"base"_s);
    // Ordered by tag (doc 20, cust 30, o'brien 40), not by name, which would put cust first.
    QCOMPARE(names(base), (QStringList{u"doc"_s, u"cust"_s, u"o'brien"_s}));
    // A leaf entry has no children, and an empty list comes back rather than an error.
    QVERIFY(menu.children(u"cust"_s).isEmpty());
    QVERIFY(menu.children(u"' or '1'='1"_s).isEmpty());

    // Everything as stored; the client decides what to trim.
    const std::optional<MenuEntry> cust = menu.entry(u"cust"_s);
    QVERIFY(cust);
    QCOMPARE(cust->parent, u"base"_s);
    QCOMPARE(cust->caption, u"客戶"_s);
    QCOMPARE(cust->hint, u" 客戶資料 "_s);
    QCOMPARE(cust->formType, u"Tf_single "_s);
    QCOMPARE(cust->dataset, u" cust "_s);
    // cust is base's second child, so children() and entry() must agree on the untrimmed hint.
    QCOMPARE(base.at(1).hint, cust->hint);
    // The caption stored with blanks around it keeps them.
    QCOMPARE(menu.children(u"main"_s).at(1).caption, u" 基本資料 "_s);
    QVERIFY(menu.entry(u"Help"_s)->formType.isEmpty()); // NULL reads as empty

    QVERIFY(menu.entry(u"o'brien"_s));
    // An unknown name gives an empty optional.
    QVERIFY(!menu.entry(u"gone"_s));
    QVERIFY(!menu.entry(u"x' or '1'='1"_s));

    const QList<MenuEntry> all = menu.allEntries();
    // All five inserted menu rows come back, top-level entries included.
    QCOMPARE(all.size(), 5);
    for (const MenuEntry &e : all) {
        if (e.name == QLatin1String("cust"))
            QCOMPARE(e.dataset, u" cust "_s);
    }
}

// The limit is the maximum length the dialog's password fields are expected to hold for each
// column declaration.
void TestCatalogAccess::passwordFieldsStopAtColumnLength_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("declaration"); // of i_user.password; empty: the catalog as created
    QTest::addColumn<int>("limit");
    for (const QString &backend : TestDb::backends()) {
        QTest::addRow("%s: created catalog", qPrintable(backend)) << backend << QString() << 100;
        QTest::addRow("%s: short column", qPrintable(backend)) << backend << u"varchar(12)"_s << 12;
        // Without a declared length the fields keep 32767, QLineEdit's default maximum length.
        QTest::addRow("%s: no declared length", qPrintable(backend)) << backend << u"text"_s << 32767;
    }
}

void TestCatalogAccess::passwordFieldsStopAtColumnLength()
{
    QFETCH(QString, backend);
    QFETCH(QString, declaration);
    QFETCH(int, limit);
    Connection &c = catalog(backend);
    // Rebuilds i_user with the given password type. The rebuilt table is empty, so boss is
    // inserted again with the password the old-password field will hold.
    if (!declaration.isEmpty()) {
        CatalogSchema::dropTable(c, QStringLiteral("i_user"));
        c.execute(QStringLiteral("CREATE TABLE i_user (loginname varchar(20), password %1, username varchar(40), "
                                 "group_id varchar(20))").arg(declaration));
        c.execute(QStringLiteral("INSERT INTO i_user VALUES ('boss', 'Secret', '老闆', 'g1')"));
    }
    // The test expects frame.pass to hold the new password after the save.
    PasswordFrame frame;
    Tf_changepassword dialog;
    // Chooses whose row the dialog changes.
    dialog.setLogin(u"boss"_s);
    dialog.show();
    // Waits until the dialog is shown, so the key clicks reach its fields.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // One character past the column cannot be typed, in either field.
    const int typed = qMin(limit + 1, 150);
    const QString tooLong = QString(typed, QLatin1Char('k'));
    // Matches the stored 'Secret', so the save below goes through.
    dialog.oldpass->setText(u"Secret"_s);
    QTest::keyClicks(dialog.newpass, tooLong);
    QTest::keyClicks(dialog.rnewpass, tooLong);
    // left() returns the whole string when the limit is at least its length, so kept equals
    // tooLong when nothing is cut.
    const QString kept = tooLong.left(limit);
    QCOMPARE(dialog.newpass->text(), kept);
    QCOMPARE(dialog.rnewpass->text(), kept);

    // A longer paste is refused whole, never cut: a cut password would be
    // stored while its owner goes on typing the whole one.
    if (typed > limit) {
        dialog.newpass->clear();
        // The test expects the field to stay empty after this insert, while exactly limit
        // characters go in below.
        dialog.newpass->insert(tooLong);
        QCOMPARE(dialog.newpass->text(), QString());
        dialog.newpass->insert(kept);
        QCOMPARE(dialog.newpass->text(), kept);
    }

    // What could be typed is stored whole, with the plain success message.
    dialog.BitBtn1->click();
    const QList<MessageBox::Request> boxes = MessageBox::takeHistory();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, u"密碼修改成功!"_s);
    // Trimmed before comparing, so padding that the column type adds on read does not fail the
    // check.
    QCOMPARE(UsersCatalog(c).loginRow(u"boss"_s)->password.trimmed(), kept);
    QCOMPARE(frame.pass, kept);
}

int main(int argc, char **argv)
{
    // The dialog runs its event handlers through the application's error boundary.
    TavrenApplication app(argc, argv);
    TestCatalogAccess test;
    // Passing the arguments on lets the command line pick test functions and rows.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_catalogaccess.moc"
