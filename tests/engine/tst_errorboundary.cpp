/*
 * Checks that an exception escaping a window's handler ends in one modal error dialog, or none for
 * AbortError, and that the program keeps running afterwards. ThrowingForm gives each test a window
 * whose button, F5 key, close step, timer or queued call runs a scripted action. By default that
 * action throws a DbError. ErrorDialogCatcher records what each dialog showed: title, caption,
 * message, details, owner and how many dialogs were visible. The tests cover which window owns the
 * dialog, whose caption it names, how details unfold, how a server's code and statement reach the
 * dialog, and how a failed close keeps its window. cleanup flushes deferred deletes, so closed
 * windows and ownerless dialogs are gone before the next test starts.
 */
#include "window/application.h"
#include "window/baseform.h"
#include "sql/connection.h"
#include "catalog/catalogerror.h"
#include "core/dberror.h"
#include "dataset/dataset.h"
#include "errordialogcatcher.h"
#include "window/errormes.h"
#include "window/errorreport.h"
#include "window/guard.h"
#include "window/messagebox.h"
#include "reports/reporterror.h"
#include "testdb.h"
#include "testframe.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

namespace {

/// A base-form window whose handlers run a scripted action.
class ThrowingForm : public Tf_baseform
{
public:
    // Fixed geometry puts each button at a known place, so simulated mouse clicks land on it.
    explicit ThrowingForm(const QString &caption)
    {
        setWindowTitle(caption);
        setWindowState(Qt::WindowNoState);
        resize(300, 200);
        boom = new QPushButton(QStringLiteral("boom"), this);
        boom->setGeometry(10, 10, 80, 30);
        ok = new QPushButton(QStringLiteral("ok"), this);
        ok->setGeometry(10, 50, 80, 30);
        // Guarded as every slot of the program is; the timer and queued-call
        // cases below reach the application's last net unguarded.
        connect(boom, &QPushButton::clicked, this, guard([this] { action(); }));
        // This counter is left unguarded and does not throw, so it can show that the window still
        // takes input after an error dialog.
        connect(ok, &QPushButton::clicked, this, [this] { ++okClicks; });
    }

    // The base handler runs first, then F5 runs the action with no guard around it. The exception
    // therefore leaves the key event handling itself, and the key test expects the application to
    // catch it there.
    void FormKeyDown(QKeyEvent *event) override
    {
        Tf_baseform::FormKeyDown(event);
        if (event->key() == Qt::Key_F5)
            action();
    }

    // The base close step runs first, then an optional throw. failedCloseStepKeepsWindow expects
    // this throw to make close() return false and leave the window alive.
    void FormClose(CloseAction &action) override
    {
        Tf_baseform::FormClose(action);
        if (failClose)
            throw DbError(QStringLiteral("無法保存"));
    }

    // Default action; its CRLF pair is expected to reach the dialog as a single "\n", for example
    // "第一行\n第二行".
    std::function<void()> action = [] { throw DbError(QStringLiteral("第一行\r\n第二行")); };
    QPushButton *boom;
    QPushButton *ok;
    // Counts clicks on ok only; the test compares it with 1.
    int okClicks = 0;
    // When true, FormClose throws after the base step has run.
    bool failClose = false;
};

// Delivers only DeferredDelete events, for every object, without running the event loop. Anything
// passed to deleteLater() is destroyed before this returns.
void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestErrorBoundary : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void errorFromHandlerShowsDialog_data();
    void errorFromHandlerShowsDialog();
    void exceptionKinds_data();
    void exceptionKinds();
    void twoErrorsTwoDialogs();
    void lastCreatedWindowOwnsDialog();
    void activeChildFormCaption();
    void handlerWindowDestroyed();
    void errorDetails_data();
    void errorDetails();
    void detailsUnfold();
    void messageBoxShowsText();
    void serverErrorKeepsStatementAndCode_data();
    void serverErrorKeepsStatementAndCode();
    void refusedSaveInBusinessWords_data();
    void refusedSaveInBusinessWords();
    void guardedSlotReturnsNormally_data();
    void guardedSlotReturnsNormally();
    void failedCloseStepKeepsWindow();
};

// Destroys windows and dialogs freed by deleteLater(), so they cannot own or catch anything in the
// next test.
void TestErrorBoundary::cleanup()
{
    processDeferredDeletes();
}

// One row per route an exception can take out of the form: a guarded slot, a key handler, a timer,
// and a queued call.
void TestErrorBoundary::errorFromHandlerShowsDialog_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("button click") << QStringLiteral("click");
    QTest::newRow("key handler") << QStringLiteral("key");
    QTest::newRow("timer") << QStringLiteral("timer");
    QTest::newRow("queued call") << QStringLiteral("queued");
}

void TestErrorBoundary::errorFromHandlerShowsDialog()
{
    QFETCH(QString, source);
    ErrorDialogCatcher catcher;
    auto *form = createForm<ThrowingForm>(QStringLiteral("銷售單"));
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));

    if (source == QLatin1String("click")) {
        QTest::mouseClick(form->boom, Qt::LeftButton);
    } else if (source == QLatin1String("key")) {
        form->ok->setFocus();
        QTest::keyClick(form->ok, Qt::Key_F5);
    } else if (source == QLatin1String("timer")) {
        // The timer and queued lambdas call action() directly, with no guard, so the last net is
        // the application's event delivery.
        QTimer::singleShot(0, form, [form] { form->action(); });
    } else {
        QMetaObject::invokeMethod(form, [form] { form->action(); }, Qt::QueuedConnection);
    }
    // QTRY is needed because the timer and the queued call only run once the event loop turns.
    QTRY_COMPARE(catcher.seen.size(), 1);

    const auto &seen = catcher.seen.first();
    QCOMPARE(seen.title, QStringLiteral("錯誤信息"));
    QCOMPARE(seen.caption, QStringLiteral("銷售單"));
    // The program path is compared in native separator form.
    QCOMPARE(seen.program, QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    // The path reads from its start, nothing selected, though the field has the focus.
    QCOMPARE(seen.programSelected, QString());
    QCOMPARE(seen.programCursor, 0);
    QCOMPARE(seen.message, QStringLiteral("第一行\n第二行"));
    QCOMPARE(seen.messageColour, QColor(Qt::blue));
    QVERIFY(seen.modal);
    // The form is both the window that raised the error and the last one created, so it is also
    // the dialog's owner.
    QCOMPARE(seen.owner.data(), form);

    // The program goes on: the window still takes input.
    QTest::mouseClick(form->ok, Qt::LeftButton);
    // okClicks reaching 1 proves that the window still handles input and that the click raised no
    // further dialog.
    QCOMPARE(form->okClicks, 1);
    QCOMPARE(catcher.seen.size(), 1);
    delete form;
}

void TestErrorBoundary::exceptionKinds_data()
{
    // Each row gives a thrower, the number of dialogs expected, and the expected message text.
    QTest::addColumn<std::function<void()>>("thrower");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<QString>("message");

    QTest::newRow("database error with server text")
        << std::function<void()>([] { throw DbError(QStringLiteral("無法開啟資料表"), QStringLiteral("no such table: x")); })
        << 1 << DbError(QStringLiteral("無法開啟資料表"), QStringLiteral("no such table: x")).fullText();
    QTest::newRow("standard exception")
        << std::function<void()>([] { throw std::runtime_error("設定檔無法寫入"); })
        << 1 << QStringLiteral("設定檔無法寫入");
    QTest::newRow("abort is silent")
        << std::function<void()>([] { throw AbortError(); }) << 0 << QString();
    QTest::newRow("anything else")
        << std::function<void()>([] { throw 42; }) << 1 << QStringLiteral("未知的錯誤");
}

void TestErrorBoundary::exceptionKinds()
{
    QFETCH(std::function<void()>, thrower);
    QFETCH(int, dialogs);
    QFETCH(QString, message);
    ErrorDialogCatcher catcher;
    auto *form = createForm<ThrowingForm>(QStringLiteral("f"));
    form->action = thrower;
    form->show();

    QMetaObject::invokeMethod(form, [form] { form->action(); }, Qt::QueuedConnection);
    // Delivering the posted MetaCall event at once runs the queued lambda synchronously, so the
    // count can be checked without waiting.
    QCoreApplication::sendPostedEvents(form, QEvent::MetaCall);
    QCOMPARE(catcher.seen.size(), dialogs);
    if (dialogs)
        QCOMPARE(catcher.seen.first().message, message);
    delete form;
}

void TestErrorBoundary::twoErrorsTwoDialogs()
{
    ErrorDialogCatcher catcher;
    auto *form = createForm<ThrowingForm>(QStringLiteral("銷售單"));
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));

    QTest::mouseClick(form->boom, Qt::LeftButton);
    QTest::mouseClick(form->boom, Qt::LeftButton);
    QCOMPARE(catcher.seen.size(), 2);
    // Each error builds its own dialog object; none is reused.
    QVERIFY(catcher.seen[0].dialog != catcher.seen[1].dialog);
    // One after the other, never two on screen at once.
    QCOMPARE(catcher.seen[0].dialogsVisible, 1);
    QCOMPARE(catcher.seen[1].dialogsVisible, 1);
    // Closed dialogs stay with their owner until it goes.
    QCOMPARE(form->findChildren<Tf_errormes *>().size(), 2);
    delete form;
    QVERIFY(catcher.seen[0].dialog.isNull());
    QVERIFY(catcher.seen[1].dialog.isNull());
}

void TestErrorBoundary::lastCreatedWindowOwnsDialog()
{
    ErrorDialogCatcher catcher;
    auto *first = createForm<ThrowingForm>(QStringLiteral("第一個"));
    auto *second = createForm<ThrowingForm>(QStringLiteral("第二個"));
    // The last form created becomes the application's error handler.
    QCOMPARE(TavrenApplication::errorHandler(), static_cast<BaseFormBehaviour *>(second));
    second->show();
    first->show();
    QVERIFY(QTest::qWaitForWindowActive(first));

    QTest::mouseClick(first->boom, Qt::LeftButton);
    QCOMPARE(catcher.seen.size(), 1);
    QCOMPARE(catcher.seen.first().caption, QStringLiteral("第一個"));
    // The caption comes from the active window, which is first, while the owner is the handler,
    // which is second.
    QCOMPARE(catcher.seen.first().owner.data(), second);
    delete first;
    delete second;
}

void TestErrorBoundary::activeChildFormCaption()
{
    ErrorDialogCatcher catcher;
    TestFrame frame;
    auto *child = createForm<ThrowingForm>(QStringLiteral("客戶資料"));
    // Inside an MDI frame, the dialog is expected to name the active child form, not the frame's
    // title.
    QMdiSubWindow *sub = frame.area->addSubWindow(child);
    sub->show();
    frame.show();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    frame.area->setActiveSubWindow(sub);

    QTest::mouseClick(child->boom, Qt::LeftButton);
    QCOMPARE(catcher.seen.size(), 1);
    QCOMPARE(catcher.seen.first().caption, QStringLiteral("客戶資料"));
}

void TestErrorBoundary::handlerWindowDestroyed()
{
    ErrorDialogCatcher catcher;
    auto *form = createForm<ThrowingForm>(QStringLiteral("登入"));
    form->show();
    // close() frees the form through deleteLater(), so the deferred-delete flush below is what
    // actually destroys it.
    form->close(); // frees itself, as every base-form window does
    processDeferredDeletes();
    // Once the handler window is destroyed, errorHandler() reports nullptr rather than a dangling
    // pointer.
    QCOMPARE(TavrenApplication::errorHandler(), nullptr);

    QWidget plain;
    plain.setWindowTitle(QStringLiteral("企業管理"));
    auto *button = new QPushButton(&plain);
    // A plain QWidget that is not a base form, with its own guarded slot, raises an error while no
    // handler exists.
    connect(button, &QPushButton::clicked, &plain, guard([] { throw DbError(QStringLiteral("連接失敗")); }));
    plain.show();
    QVERIFY(QTest::qWaitForWindowActive(&plain));

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(catcher.seen.size(), 1);
    // With no handler there is no owner, and the caption falls back to the plain window's title.
    QVERIFY(!catcher.seen.first().hadOwner);
    QCOMPARE(catcher.seen.first().caption, QStringLiteral("企業管理"));
    QCOMPARE(catcher.seen.first().message, QStringLiteral("連接失敗"));
    // Nobody owns it, so it goes as soon as it is closed.
    processDeferredDeletes();
    QVERIFY(catcher.seen.first().dialog.isNull());
}

void TestErrorBoundary::errorDetails_data()
{
    QTest::addColumn<std::function<void()>>("thrower");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("offered");
    // Each listed piece must occur in the details text at or after the end of the previous match.
    QTest::addColumn<QStringList>("details"); // pieces the details text holds, in this order

    // The arguments are the message, the server text, the statement, the kind and the native code.
    const DbError full(QStringLiteral("無法存檔"), QStringLiteral("UNIQUE constraint failed: customer.code"),
                       QStringLiteral("insert into customer (code, name) values (?, ?)"), DbError::Kind::General,
                       QStringLiteral("2067"));
    QTest::newRow("statement and code")
        << std::function<void()>([full] { throw full; }) << full.fullText() << true
        << QStringList{QStringLiteral("2067"), QStringLiteral("insert into customer (code, name) values (?, ?)")};
    const DbError lost(QStringLiteral("與資料庫的連線已中斷"), QStringLiteral("server closed the connection"), QString(),
                       DbError::Kind::Connection, QStringLiteral("08006"));
    // A lost connection carries a code but no statement, so its details hold only the code.
    QTest::newRow("code without statement")
        << std::function<void()>([lost] { throw lost; }) << lost.fullText() << true
        << QStringList{QStringLiteral("08006")};
    // The catalog's and the report engine's errors are database errors: shown
    // whole, the catalog's statement and code under the details.
    const CatalogError catalog(QStringLiteral("sys_formcontrol"), {QStringLiteral("control_heigh")},
                               DbError(QStringLiteral("查詢失敗"), QStringLiteral("no such column: control_heigh"),
                                       QStringLiteral("select control_heigh from sys_formcontrol"),
                                       DbError::Kind::General, QStringLiteral("1")));
    QTest::newRow("catalog error")
        << std::function<void()>([catalog] { throw catalog; }) << catalog.fullText() << true
        << QStringList{QStringLiteral("1"), QStringLiteral("select control_heigh from sys_formcontrol")};
    // A ReportError offers no details; its text is the whole message.
    QTest::newRow("report error")
        << std::function<void()>([] { throw ReportError(QStringLiteral("報表範本 customer.Rtm 第 3 行：不是有效的範本。")); })
        << QStringLiteral("報表範本 customer.Rtm 第 3 行：不是有效的範本。") << false << QStringList{};
    QTest::newRow("statement on several lines")
        << std::function<void()>([] {
               // The statement's CRLF is expected in the details as a single "\n".
               throw DbError(QStringLiteral("查詢失敗"), QString(), QStringLiteral("select *\r\nfrom orders"));
           })
        << QStringLiteral("查詢失敗") << true << QStringList{QStringLiteral("select *\nfrom orders")};
    // Markup in both the message and the statement must come through as literal text, character
    // for character.
    QTest::newRow("markup from the catalog, as text")
        << std::function<void()>([] {
               throw DbError(QStringLiteral("<h1>明細頁</h1><img src=\"/etc/passwd\">"), QString(),
                             QStringLiteral("select '<a href=\"http://example.com/\">x</a>'"));
           })
        << QStringLiteral("<h1>明細頁</h1><img src=\"/etc/passwd\">") << true
        << QStringList{QStringLiteral("select '<a href=\"http://example.com/\">x</a>'")};
    QTest::newRow("database error without details")
        << std::function<void()>([] { throw DbError(QStringLiteral("欄位「qty」的值不是有效的數字。")); })
        << QStringLiteral("欄位「qty」的值不是有效的數字。") << false << QStringList{};
    QTest::newRow("standard exception")
        << std::function<void()>([] { throw std::runtime_error("設定檔無法寫入"); })
        << QStringLiteral("設定檔無法寫入") << false << QStringList{};
}

void TestErrorBoundary::errorDetails()
{
    QFETCH(std::function<void()>, thrower);
    QFETCH(QString, message);
    QFETCH(bool, offered);
    QFETCH(QStringList, details);
    ErrorDialogCatcher catcher;
    auto *form = createForm<ThrowingForm>(QStringLiteral("銷售單"));
    form->action = thrower;
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));

    QTest::mouseClick(form->boom, Qt::LeftButton);
    QCOMPARE(catcher.seen.size(), 1);
    const auto &seen = catcher.seen.first();
    // The message field reads as it always has; the rest waits under "詳細".
    QCOMPARE(seen.message, message);
    QCOMPARE(seen.detailsOffered, offered);
    QVERIFY(!seen.detailsShown);
    // Ordered search: in the "statement and code" row, "2067" is found at index a, and the
    // statement is then searched from a + 4 onward.
    qsizetype from = 0;
    for (const QString &piece : details) {
        const qsizetype at = seen.details.indexOf(piece, from);
        QVERIFY2(at >= 0, qPrintable(seen.details));
        from = at + piece.size();
    }
    // When no details are offered, the details text must be empty, not merely hidden.
    if (!offered)
        QVERIFY(seen.details.isEmpty());
    delete form;
}

// A message quoting catalog or typed text holding markup: the box shows the
// text as it is, main text and informative text alike.
void TestErrorBoundary::messageBoxShowsText()
{
    // With an empty responder, the test expects ask() to show a real modal QMessageBox, which the
    // poll timer below finds.
    MessageBox::setResponder({});
    const QString text = QStringLiteral("欄位「<a href=\"http://example.com/\">品名</a>」的值太長。");
    const QString detail = QStringLiteral("<img src=\"/etc/passwd\">");
    QList<Qt::TextFormat> formats;
    QStringList shown;
    QTimer poll;
    poll.setInterval(20);
    // Every 20 ms the poll looks for the active modal box, records the format and text of its main
    // and informative labels, then accepts the box. Accepting it is what lets ask() return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // These object names are the ones Qt gives the labels inside QMessageBox.
        for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
            auto *label = box->findChild<QLabel *>(QLatin1String(name));
            if (label) {
                formats << label->textFormat();
                shown << label->text();
            }
        }
        box->accept();
    });
    poll.start();
    MessageBox::Request request;
    request.text = text;
    request.detail = detail;
    MessageBox::ask(nullptr, request);
    poll.stop();
    QCOMPARE(shown, QStringList({text, detail}));
    QCOMPARE(formats, QList<Qt::TextFormat>({Qt::PlainText, Qt::PlainText}));
}

void TestErrorBoundary::detailsUnfold()
{
    Tf_errormes dialog;
    dialog.fill(ErrorReport(QStringLiteral("無法存檔"), QStringLiteral("delete from orders where id=?"),
                            QStringLiteral("23503")));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QSize folded = dialog.size();
    // Folded, the dialog has this fixed size; unfolding must grow it, and folding again must
    // restore it exactly.
    QCOMPARE(folded, QSize(393, 260));
    QVERIFY(dialog.DetailsButton->isVisible());
    QCOMPARE(dialog.DetailsButton->text(), QStringLiteral("詳細"));
    QVERIFY(!dialog.Details->isVisible());

    QTest::mouseClick(dialog.DetailsButton, Qt::LeftButton);
    QVERIFY(dialog.Details->isVisible());
    QVERIFY(dialog.height() > folded.height());
    // The unfolded details field must fit entirely inside the grown dialog.
    QVERIFY(dialog.rect().contains(dialog.Details->geometry()));
    QVERIFY(dialog.Details->isReadOnly());
    QVERIFY(dialog.Details->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(dialog.Details->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    dialog.Details->selectAll();
    QVERIFY(dialog.Details->textCursor().selectedText().contains(QStringLiteral("delete from orders where id=?")));
    // The fields above keep their places.
    QCOMPARE(dialog.Memo1->geometry(), QRect(32, 104, 345, 105));
    QCOMPARE(dialog.BitBtn1->geometry(), QRect(296, 216, 81, 33));

    QTest::mouseClick(dialog.DetailsButton, Qt::LeftButton);
    QVERIFY(!dialog.Details->isVisible());
    QCOMPARE(dialog.size(), folded);

    // Refilled with an error that has nothing more to say: no button, folded.
    QTest::mouseClick(dialog.DetailsButton, Qt::LeftButton);
    dialog.fill(ErrorReport(QStringLiteral("另一個錯誤")));
    QVERIFY(!dialog.DetailsButton->isVisible());
    QVERIFY(!dialog.Details->isVisible());
    QCOMPARE(dialog.size(), folded);
}

void TestErrorBoundary::serverErrorKeepsStatementAndCode_data()
{
    // Supplies one row per database backend, read below as "backend".
    addBackendRows();
}

void TestErrorBoundary::serverErrorKeepsStatementAndCode()
{
    // A duplicate key refused by a real server: the code that tells it from
    // a lost connection travels with the error up to the dialog.
    QFETCH(QString, backend);
    TestDb db;
    Connection con;
    db.open(con, backend);
    con.execute(QStringLiteral("create table dup_probe (id integer primary key, name varchar(20))"));
    const QString insert = QStringLiteral("insert into dup_probe (id, name) values (?, ?)");
    con.execute(insert, {1, QStringLiteral("甲")});
    std::exception_ptr error;
    try {
        // Inserting the same id twice makes the server refuse the row; the DbError is caught and
        // kept as an exception_ptr so the form can rethrow it later.
        con.execute(insert, {1, QStringLiteral("乙")});
    } catch (const DbError &e) {
        QVERIFY(!e.nativeCode().isEmpty());
        if (backend == QLatin1String("postgres"))
            QCOMPARE(e.nativeCode(), QStringLiteral("23505")); // unique_violation
        QCOMPARE(e.sql(), insert);
        error = std::current_exception();
    }
    QVERIFY(error);

    ErrorDialogCatcher catcher;
    auto *form = createForm<ThrowingForm>(QStringLiteral("客戶資料"));
    // Rethrowing the captured exception sends the server's real error through the guard to the
    // dialog.
    form->action = [error] { std::rethrow_exception(error); };
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QTest::mouseClick(form->boom, Qt::LeftButton);
    QCOMPARE(catcher.seen.size(), 1);
    // The expected code is read back through ErrorReport::from, the same conversion used to build
    // a report from a captured exception.
    const ErrorReport report = ErrorReport::from(error);
    QVERIFY(catcher.seen.first().detailsOffered);
    QVERIFY(catcher.seen.first().details.contains(report.nativeCode()));
    QVERIFY(catcher.seen.first().details.contains(insert));
    delete form;
}

void TestErrorBoundary::refusedSaveInBusinessWords_data()
{
    addBackendRows();
}

void TestErrorBoundary::refusedSaveInBusinessWords()
{
    // A duplicate key saved from a form: the dialog's message is one sentence
    // naming the field by its caption; the server's own text, its code and
    // the statement are under 詳細.
    QFETCH(QString, backend);
    TestDb db;
    Connection con;
    db.open(con, backend);
    TestDb::runScript(con, QStringLiteral("CREATE TABLE customer (cust_no varchar(10) NOT NULL PRIMARY KEY,"
                                          " cust_name varchar(20));\n"
                                          "INSERT INTO customer VALUES ('C001', '大同商行');\n"));
    Dataset ds(&con);
    ds.setTableName(QStringLiteral("dbo.customer"));
    ds.open();
    // The caption "客戶編號" is what the refusal message is expected to name in place of cust_no.
    ds.setDisplayLabel(QStringLiteral("cust_no"), QStringLiteral("客戶編號"));
    ds.append();
    ds.setValue(QStringLiteral("cust_no"), QStringLiteral("C001"));
    QString server;
    ErrorDialogCatcher catcher;
    auto *form = createForm<ThrowingForm>(QStringLiteral("客戶資料"));
    // The action records the server's own text and then rethrows, so the guard still sees the
    // original DbError. It captures ds and server by reference, and both outlive the form.
    form->action = [&] {
        try {
            ds.post();
        } catch (const DbError &e) {
            server = e.serverMessage();
            throw;
        }
    };
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QTest::mouseClick(form->boom, Qt::LeftButton);
    QCOMPARE(catcher.seen.size(), 1);
    const ErrorDialogCatcher::Seen &seen = catcher.seen.first();
    // The message is one business sentence built from the display label and the duplicate value.
    QCOMPARE(seen.message, QStringLiteral("客戶編號「C001」已經存在"));
    QVERIFY(seen.detailsOffered);
    QVERIFY2(!server.isEmpty() && seen.details.contains(server), qPrintable(seen.details));
    QVERIFY(seen.details.contains(QLatin1String("INSERT INTO")));
    if (backend == QLatin1String("postgres"))
        QVERIFY(seen.details.contains(QLatin1String("23505")));
    delete form;
}

void TestErrorBoundary::guardedSlotReturnsNormally_data()
{
    QTest::addColumn<std::function<void()>>("thrower");
    QTest::addColumn<int>("dialogs");
    QTest::newRow("database error") << std::function<void()>([] { throw DbError(QStringLiteral("無法存檔")); }) << 1;
    QTest::newRow("abort is silent") << std::function<void()>([] { throw AbortError(); }) << 0;
}

void TestErrorBoundary::guardedSlotReturnsNormally()
{
    // click() runs the slot at once, with no event and so no notify() around
    // it: only the guard stands between the exception and the caller.
    QFETCH(std::function<void()>, thrower);
    QFETCH(int, dialogs);
    ErrorDialogCatcher catcher;
    QWidget window;
    auto *button = new QPushButton(&window);
    auto *check = new QPushButton(&window);
    check->setCheckable(true);
    bool after = false;
    // after is set only if thrower returns, so it stays false when the guard swallows an
    // exception.
    connect(button, &QPushButton::clicked, &window, guard([&] {
        thrower();
        after = true;
    }));
    bool toggledTo = false;
    // The guard must forward the toggled(bool) argument to the body.
    connect(check, &QPushButton::toggled, &window, guard([&](bool on) {
        toggledTo = on;
        thrower();
    }));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    bool escaped = false;
    try {
        // Had the first click let an exception out, the second click would not run; escaped
        // staying false shows that both slots returned normally.
        button->click();
        check->click();
    } catch (...) {
        escaped = true;
    }
    QVERIFY(!escaped);
    QVERIFY(!after); // the rest of the slot is abandoned
    QVERIFY(toggledTo); // the signal's argument reaches the body
    // Each row shows its dialog count once per slot, so two errors give twice that number.
    QCOMPARE(catcher.seen.size(), 2 * dialogs);
}

void TestErrorBoundary::failedCloseStepKeepsWindow()
{
    ErrorDialogCatcher catcher;
    // QPointer clears itself when the form is deleted, which lets the test observe deletion
    // directly.
    QPointer<ThrowingForm> form = createForm<ThrowingForm>(QStringLiteral("訂單"));
    form->failClose = true;
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    // The throw from FormClose must cancel the close, so close() returns false and no
    // deleteLater() is queued.
    QVERIFY(!form->close());
    processDeferredDeletes();
    QVERIFY(form);
    QVERIFY(form->isVisible());
    QCOMPARE(catcher.seen.size(), 1);
    QCOMPARE(catcher.seen.first().message, QStringLiteral("無法保存"));
    // Once the step succeeds the window closes as usual.
    form->failClose = false;
    // With failClose cleared, the same window closes and is then freed by the deferred-delete
    // flush.
    QVERIFY(form->close());
    processDeferredDeletes();
    QVERIFY(!form);
}

// Runs every test slot of this class and returns QTest::qExec's result, which is zero only when
// all of them pass.
int runErrorBoundaryTests(int argc, char **argv)
{
    TestErrorBoundary test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorboundary.moc"
