// Ending the program with forms open, on SQLite and the private PostgreSQL
// server: 退出系統 and closing the frame close every form through its own
// close step (each asks its own question; Yes stores, No drops, a failing
// save keeps the program running); the lock keeps the frame open; a signal
// asks nothing and stores nothing half. And the childless "Help" entry that
// still lists the open windows.

#include "window/application.h"
#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "dataset/dataset.h"
#include "widgets/datasetactions.h"
#include "dataset/datasource.h"
#include "widgets/dbnavigator.h"
#include "errordialogcatcher.h"
#include "shell/locksystem.h"
#include "shell/mainwindw.h"
#include "forms/masterdetail.h"
#include "shell/programend.h"
#include "framework/pub_base.h"
#include "framework/scrollbox.h"
#include "shelltest.h"
#include "forms/sing.h"
#include "widgets/tdbedit.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <sys/types.h>

using namespace ShellFixture;
using namespace Qt::Literals::StringLiterals;

namespace {

// A customer table for the single-table form and a document with lines; the
// CHECK lets a line make the document's save fail on every database.
const char *const business = R"(
CREATE TABLE customer (custno varchar(10) PRIMARY KEY, name varchar(30), sysuser varchar(20), sysdate timestamp);
CREATE TABLE doc (docno varchar(10) PRIMARY KEY, title varchar(40), "Auditing" boolean, sysuser varchar(20), sysdate timestamp);
CREATE TABLE doc_line (line_id %1, docno varchar(10) NOT NULL, item varchar(20), qty integer CHECK (qty >= 0));
INSERT INTO customer (custno, name) VALUES ('C1', '原名');
INSERT INTO customer (custno, name) VALUES ('C2', '二號');
INSERT INTO doc (docno, title, "Auditing") VALUES ('D1', 'first', false);
INSERT INTO doc_line (docno, item, qty) VALUES ('D1', 'bolt', 1);
INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) VALUES ('docs', '明細', 'select * from doc_line', 'docno', 'select item from doc_line');
)";

// One sys_menuitem row. Null pointers become SQL NULLs, and a non-null formType also gives the
// entry a row of rights for g1.
struct Entry
{
    const char16_t *name;
    const char16_t *parent;
    int tag;
    const char16_t *caption;
    // nullptr and an empty string differ: locksystem and exit have the empty formType, so they get
    // a rights row while the menu headers do not.
    const char16_t *formType;
    const char16_t *dataset;
};

// "Help" has no entries of its own: it is the window list alone.
const Entry entries[] = {
    {u"data", u"main", 10, u"資料", nullptr, nullptr},
    {u"customer", u"data", 10, u"客戶資料", u"Tf_single", u"customer"},
    {u"docs", u"data", 20, u"單據", u"Tf_masterdetail", u"doc"},
    {u"sys", u"main", 20, u"系統", nullptr, nullptr},
    {u"locksystem", u"sys", 10, u"系統鎖定", u"", nullptr},
    {u"exit", u"sys", 20, u"退出系統", u"", nullptr},
    {u"Help", u"main", 30, u"說明", nullptr, nullptr},
};

// A null pointer yields a null QVariant typed as QString, so the bound parameter is a NULL of
// string type. An empty literal yields an empty string instead.
QVariant text(const char16_t *s)
{
    return s ? QVariant(QString::fromUtf16(s)) : QVariant(QMetaType(QMetaType::QString));
}

// A disabled button fails the test with its objectName rather than taking a click that would do
// nothing.
void click(QToolButton *button)
{
    QVERIFY2(button->isEnabled(), qPrintable(button->objectName() + u" is disabled"_s));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Looked up by object name inside the scroll box's container; findChild returns null when no such
// edit exists.
TDBEdit *nameEdit(Tf_single *form)
{
    return form->ScrollBox1->container()->findChild<TDBEdit *>(u"Ecustomername"_s);
}

/// Types \a text over what \a edit holds, key by key (Chinese included).
void typeOver(QLineEdit *edit, const QString &text)
{
    // Focus plus selectAll makes the first typed character replace the old text.
    edit->setFocus();
    edit->selectAll();
    for (const QChar ch : text) {
        // Each character is sent as event text with Key_unknown, so characters without a key code,
        // Chinese included, are still inserted.
        QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

} // namespace

class TestProgramExit : public ShellTest
{
    Q_OBJECT

private slots:
    // Each backend gets six rows: the menu's 退出系統 and closing the frame, each crossed with Yes,
    // No, and Yes with a failing save.
    void endingClosesEveryForm_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("failing");
        for (const QString &backend : TestDb::backends()) {
            for (const QString &how : {u"退出系統"_s, u"frame"_s}) {
                const QString row = backend + u", "_s + how;
                QTest::newRow(qPrintable(row + u", Yes stores"_s)) << backend << how << int(QMessageBox::Yes) << false;
                QTest::newRow(qPrintable(row + u", No drops"_s)) << backend << how << int(QMessageBox::No) << false;
                QTest::newRow(qPrintable(row + u", failing save stays"_s)) << backend << how << int(QMessageBox::Yes)
                                                                           << true;
            }
        }
    }

    // The two forms are edited, then the program is ended one of two ways. The boxes are compared
    // in order, and the database is then read on a separate connection.
    void endingClosesEveryForm()
    {
        QFETCH(QString, backend);
        QFETCH(QString, how);
        QFETCH(int, answer);
        QFETCH(bool, failing);
        Boxes boxes;
        // Collects error dialogs; the failing rows expect exactly one.
        ErrorDialogCatcher errors;
        QPointer<Tf_mainwindow> w = startCompany(backend);
        QVERIFY(w);
        bool exited = false;
        setExitAction([&] { exited = true; });

        // Typing in the customer form, a held line in the document (the front one).
        QPointer<Tf_single> customer = openCustomer(w);
        QVERIFY(customer);
        click(customer->modify);
        typeOver(nameEdit(customer), u"改過"_s);
        QPointer<Tf_masterdetail> document = openDocs(w);
        QVERIFY(document);
        click(document->modify);
        // A quantity of -1 breaks the CHECK on doc_line.qty, so the document's save fails on every
        // backend; 5 passes.
        addLine(document, failing ? -1 : 5);
        QVERIFY(document->hasPendingChanges());
        // The texts shown while editing are dropped, so only the ending's boxes are compared.
        boxes.texts();

        // The replies are queued in the order the boxes appear: Ok to the exit question when the
        // menu is used, then the document's question, then the customer's. For example, the menu
        // with Yes and no failure expects three boxes, while a failing save stops after the
        // document's question.
        const bool viaMenu = how == u"退出系統"_s;
        if (viaMenu)
            boxes.answerNext(QMessageBox::Ok);
        boxes.answerNext(QMessageBox::StandardButton(answer));
        boxes.answerNext(QMessageBox::StandardButton(answer));
        if (viaMenu)
            w->menuItem(u"exit"_s)->trigger();
        else
            w->close();
        // Closed forms are deleted late; flushing them lets the QPointers below go null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QStringList expected;
        if (viaMenu)
            expected << u"你真的要退出嗎?"_s;
        expected << u"數據已被修改,是否保存?"_s;
        if (!failing)
            expected << u"你對該記錄做過改動,是否保存!"_s;
        QCOMPARE(boxes.texts(), expected);

        if (failing) {
            // The document's own failure, and everything stays as typed.
            QCOMPARE(errors.seen.size(), 1);
            // Both QPointers are still set, so neither form was deleted.
            QVERIFY(document && customer);
            QVERIFY(document->hasPendingChanges());
            QCOMPARE(document->DataSource2->dataset()->value(u"item"_s).toString(), u"held"_s);
            QCOMPARE(nameEdit(customer)->text(), u"改過"_s);
            QCOMPARE(w->mdiArea()->subWindowList().size(), 2);
            QVERIFY(!exited);
            QVERIFY(w && w->isVisible());
            QCOMPARE(count(u"select count(*) from doc_line where item='held'"_s), 0);
            // The customer form's typing is not stored either, although its question never came.
            QCOMPARE(count(u"select count(*) from customer where name='改過'"_s), 0);
            return;
        }
        // Both forms were deleted through their own close step.
        QVERIFY(!customer && !document);
        if (viaMenu)
            QVERIFY(exited);
        else
            QVERIFY(!w || !w->isVisible());
        const bool yes = answer == QMessageBox::Yes;
        // Yes stores both the held line and the new name; No leaves the line out and keeps the
        // original name 原名.
        QCOMPARE(count(u"select count(*) from doc_line where item='held'"_s), yes ? 1 : 0);
        QCOMPARE(count(u"select count(*) from customer where custno='C1' and name='改過'"_s), yes ? 1 : 0);
        QCOMPARE(count(u"select count(*) from customer where custno='C1' and name='原名'"_s), yes ? 0 : 1);
        QVERIFY(errors.seen.isEmpty());
    }

    // While the lock window is up, closing the frame asks nothing and leaves the frame and the
    // form in place. After unlocking, a close asks the form's question as usual.
    void lockedFrameStaysOpen()
    {
        Boxes boxes;
        QPointer<Tf_mainwindow> w = startCompany(u"sqlite"_s);
        QVERIFY(w);
        QPointer<Tf_single> customer = openCustomer(w);
        click(customer->modify);
        typeOver(nameEdit(customer), u"鎖住"_s);
        boxes.texts();
        bool refused = false;
        // This runs when the lock window is shown, before the trigger below returns, so the close
        // attempt happens while the lock is in force.
        whenShown(u"f_locksystem"_s, [&](QWidget *window) {
            auto *lock = static_cast<Tf_locksystem *>(window);
            w->close();
            // Fails if the frame went away, the form was deleted, or any box came up.
            refused = w->isVisible() && customer && boxes.texts().isEmpty();
            // pw is ann's password as inserted by startCompany.
            lock->MaskEdit2->setText(u"pw"_s);
            QTest::mouseClick(lock->BitBtn1, Qt::LeftButton);
        });
        w->menuItem(u"locksystem"_s)->trigger();
        QVERIFY(refused);
        QCOMPARE(nameEdit(customer)->text(), u"鎖住"_s);
        // Unlocked, the frame closes as usual.
        boxes.answerNext(QMessageBox::No);
        w->close();
        QCOMPARE(boxes.texts(), QStringList{u"你對該記錄做過改動,是否保存!"_s});
        QVERIFY(!w || !w->isVisible());
    }

    // One row per backend, read as the backend column below.
    void signalStoresNothingHalf_data() { addBackendRows(); }

    void signalStoresNothingHalf()
    {
        // What the signal's socket notifier runs, called directly: a save is
        // half done (its transaction open), typing and a held line wait.
        QFETCH(QString, backend);
        Boxes boxes;
        QPointer<Tf_mainwindow> w = startCompany(backend);
        QVERIFY(w);
        QList<int> ended;
        // The handler records the exit code in place of ending the process.
        ProgramEnd::setHandler([&](int code) { ended << code; });
        Tf_single *customer = openCustomer(w);
        click(customer->modify);
        typeOver(nameEdit(customer), u"不存"_s);
        Tf_masterdetail *document = openDocs(w);
        click(document->modify);
        addLine(document, 5);
        boxes.texts();
        Connection *con = DataModule1->data_con;
        // An open write transaction with an uncommitted insert stands for the half-done save.
        con->beginWriteTransaction();
        con->execute(u"insert into customer (custno, name) values (?, ?)"_s, {u"C9"_s, u"一半"_s});

        // The checks that follow: the handler gets code 0, no box is asked, the transaction is
        // gone and the connection is closed. C9, the typed name and the held line are all missing,
        // and doc_line still has only its one seeded row.
        ProgramEnd::endBySignal(SIGTERM);
        QCOMPARE(ended, QList<int>{0});
        QVERIFY(ProgramEnd::requested());
        QVERIFY(boxes.texts().isEmpty());
        QVERIFY(!con->inTransaction());
        QVERIFY(!con->connected());
        QCOMPARE(count(u"select count(*) from customer where custno='C9'"_s), 0);
        QCOMPARE(count(u"select count(*) from customer where name='不存'"_s), 0);
        QCOMPARE(count(u"select count(*) from doc_line where item='held'"_s), 0);
        QCOMPARE(count(u"select count(*) from doc_line"_s), 1);
    }

    // catchSignals installs the handlers, and raise delivers each signal to this process.
    // QTRY_COMPARE spins the event loop until the handler has been reached through it.
    void signalsReachTheEventLoop()
    {
        // The handler only writes to a pipe; the event loop ends the program.
        QList<int> ended;
        ProgramEnd::setHandler([&](int code) { ended << code; });
        ProgramEnd::catchSignals();
        for (int signal : {SIGTERM, SIGINT}) {
            ended.clear();
            // Clears the requested state so that each signal's effect is checked on its own.
            ProgramEnd::reset();
            QCOMPARE(::raise(signal), 0);
            QTRY_COMPARE(ended, QList<int>{0});
            QVERIFY(ProgramEnd::requested());
        }
    }

    // Each backend gets three rows: idle with SIGTERM, and waiting in a question with SIGTERM and
    // with SIGINT.
    void signalEndsTheClient_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<int>("signal");
        for (const QString &backend : TestDb::backends()) {
            QTest::newRow(qPrintable(backend + u", idle, SIGTERM"_s)) << backend << u"idle"_s << int(SIGTERM);
            QTest::newRow(qPrintable(backend + u", in a question, SIGTERM"_s)) << backend << u"question"_s << int(SIGTERM);
            QTest::newRow(qPrintable(backend + u", in a question, SIGINT"_s)) << backend << u"question"_s << int(SIGINT);
        }
    }

    // The probe table is created, and then the child is started with the connection string and the
    // waiting mode. The child is signalled once it reports ready, and it must exit on its own with
    // code 0 while the table stays empty.
    void signalEndsTheClient()
    {
        // A real process holding half a save, in the main loop or inside a
        // question: it ends with code 0 and the database keeps none of it.
        QFETCH(QString, backend);
        QFETCH(QString, waiting);
        QFETCH(int, signal);
        Connection con;
        m_connection = m_db.open(con, backend);
        con.execute(u"create table probe (id integer primary key, note varchar(20))"_s);
        // Closed before the child starts, so the test holds no connection while the child works.
        con.close();
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(SIGNALPROBE), {m_connection, waiting});
        QVERIFY(probe.waitForStarted());
        // Waits for the child's first line, up to 20 s per wait, and gives up if the process stops
        // running.
        while (!probe.canReadLine() && probe.state() == QProcess::Running)
            probe.waitForReadyRead(20000);
        const QByteArray ready = probe.readLine().trimmed();
        // The idle mode reports "ready 1" and the question mode "ready 2", so the signal lands in
        // the state asked for.
        QCOMPARE(ready, waiting == u"idle"_s ? QByteArray("ready 1") : QByteArray("ready 2"));
        QCOMPARE(::kill(pid_t(probe.processId()), signal), 0);
        QVERIFY(probe.waitForFinished(20000));
        // NormalExit means the child returned from its own code instead of being killed by the
        // signal.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(count(u"select count(*) from probe"_s), 0);
    }

    // No entry names Help as its parent, so its menu holds only the window list. With no window
    // open, the click shows a single message and no menu; with the customer form open, the menu
    // lists that form.
    void childlessHelpListsWindows()
    {
        Boxes boxes;
        QPointer<Tf_mainwindow> w = startCompany(u"sqlite"_s);
        QVERIFY(w);
        QAction *help = w->menuItem(u"Help"_s);
        QVERIFY(help && help->menu());
        QVERIFY(help->isEnabled());

        // No window open: the click is the entry's own click.
        QMenuBar *bar = w->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(help).center());
        QStringList asked;
        // Texts are gathered across the retries because each texts() call drains them.
        QTRY_VERIFY(!(asked += boxes.texts()).isEmpty());
        QCOMPARE(asked, QStringList{u"沒有窗體可連接"_s});
        QTRY_VERIFY(!help->menu()->isVisible());

        // With a window open the entry lists it.
        openCustomer(w);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(help).center());
        QTRY_VERIFY(help->menu()->isVisible());
        QStringList listed;
        for (QAction *a : help->menu()->actions())
            listed << a->text();
        // The only action is the open form, numbered 1 with a mnemonic ampersand before its
        // caption.
        QCOMPARE(listed, QStringList{u"&1 客戶資料"_s});
        help->menu()->hide();
        QVERIFY(boxes.texts().isEmpty());
    }

private:
    /// A company of its own on \a backend, logged in as ann, the frame shown.
    Tf_mainwindow *startCompany(const QString &backend)
    {
        // Each call opens a fresh database, whose connection string is kept in m_connection for
        // count and startShown. It creates the catalog, user ann in group g1, the menu rows with
        // their rights and the business tables, then registers the real form openers and logs in.
        Connection con;
        m_connection = m_db.open(con, backend);
        CatalogSchema::create(con, false);
        con.execute(u"insert into i_user (loginname, password, username, group_id) values (?, ?, ?, ?)"_s,
                    {u"ann"_s, u"pw"_s, u"Ann"_s, u"g1"_s});
        for (const Entry &e : entries) {
            con.execute(u"insert into sys_menuitem (menu_name, parent_menu, tag, menu_caption, form_type, form_dataset)"
                        " values (?, ?, ?, ?, ?, ?)"_s,
                        {text(e.name), text(e.parent), e.tag, text(e.caption), text(e.formType), text(e.dataset)});
            if (e.formType)
                con.execute(u"insert into sys_grouppo (group_id, menu_name, newaddop, editop, delop, browerop, printop,"
                            " auditing) values (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                            {u"g1"_s, text(e.name), true, true, true, true, true, true});
        }
        // %1 in the script becomes the backend's serial type for doc_line.line_id.
        TestDb::runScript(con, QString::fromUtf8(business).arg(TestDb::serialType(backend)));
        con.close();
        registerFormOpener(u"Tf_single"_s, &Tf_single::open);
        registerFormOpener(u"Tf_masterdetail"_s, &Tf_masterdetail::open);
        return startShown(m_connection, u"ann"_s, u"pw"_s);
    }

    static Tf_single *openCustomer(Tf_mainwindow *w)
    {
        w->menuItem(u"customer"_s)->trigger();
        // qobject_cast yields null when the last form opened is not of this type.
        return qobject_cast<Tf_single *>(lastOpenedForm());
    }

    static Tf_masterdetail *openDocs(Tf_mainwindow *w)
    {
        w->menuItem(u"docs"_s)->trigger();
        return qobject_cast<Tf_masterdetail *>(lastOpenedForm());
    }

    /// A line "held" with \a qty through the navigator, held until the document is saved.
    static void addLine(Tf_masterdetail *form, int qty)
    {
        // The first page of PageControl2 is selected before DBNavigator1's actions are used.
        form->PageControl2->setCurrentIndex(0);
        DatasetActions *actions = form->DBNavigator1->actions();
        actions->action(DatasetActions::Insert)->trigger();
        Dataset *lines = form->DataSource2->dataset();
        lines->setValue(u"item"_s, u"held"_s);
        lines->setValue(u"qty"_s, qty);
        actions->action(DatasetActions::Post)->trigger();
    }

    /// Counted on a connection of its own: the program's may be closed.
    int count(const QString &sql)
    {
        // A new connection on m_connection's string, so counting also works after the program's
        // own connection has been closed.
        Connection con;
        con.setConnectionString(m_connection);
        con.open();
        QSqlQuery q = con.execute(sql);
        // Returns -1 when the query yields no row.
        const int n = q.next() ? q.value(0).toInt() : -1;
        q.finish();
        con.close();
        return n;
    }

    // The connection string of the current slot's database, set by startCompany or by
    // signalEndsTheClient.
    QString m_connection;
};

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    // The frame closing is what is tested here, not the application's quit.
    QApplication::setQuitOnLastWindowClosed(false);
    // Built after the quit setting above, so closing the frame during a test leaves the event loop
    // running.
    TestProgramExit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programexit.moc"
