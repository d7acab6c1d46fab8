/*
 * Tests openform dispatch by form type and command name, the exit and close commands, and the
 * Yes/No message box. init registers openers for six keys that record the key and request in
 * m_opened and return a new QWidget kept in m_created, and it points MessageBox's responder at
 * m_answer so no box waits for input. cleanup undoes all of that and deletes the created widgets.
 * The tests read m_opened, the box history from takeHistory and lastOpenedForm.
 */
#include "window/baseform.h"
#include "core/dberror.h"
#include "window/messagebox.h"
#include "modalwatchdog.h"
#include "framework/pub_base.h"
#include "testframe.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// One opener call: the key it was registered under and the request it got.
struct Opened
{
    QString key;
    OpenRequest request;
};

} // namespace

class TestDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dispatch_data();
    void dispatch();
    void formTypeWithoutOpener();
    void failedOpenReachesCaller();
    void exitCommand_data();
    void exitCommand();
    void closeCommands_data();
    void closeCommands();
    void questionKeepsEscape_data();
    void questionKeepsEscape();

private:
    QList<Opened> m_opened;
    // Held through QPointer so widgets already deleted elsewhere read as null at cleanup.
    QList<QPointer<QWidget>> m_created;
    // The button the responder returns for every box; reset to Ok before each test.
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
};

void TestDispatcher::init()
{
    m_opened.clear();
    m_answer = QMessageBox::Ok;
    // Discards boxes left in the history by earlier tests.
    MessageBox::takeHistory();
    MessageBox::setResponder([this](const MessageBox::Request &) { return m_answer; });
    const QStringList keys = {QStringLiteral("Tf_single"), QStringLiteral("Tf_masterdetail"),
                              QStringLiteral("Tf_queryform"), QStringLiteral("Tf_about"),
                              QStringLiteral("changepassword"), QStringLiteral("locksystem")};
    for (const QString &key : keys) {
        // The key is captured by value, so each opener records its own key.
        registerFormOpener(key, [this, key](const OpenRequest &request) {
            m_opened.append({key, request});
            auto *w = new QWidget;
            m_created.append(w);
            return w;
        });
    }
}

void TestDispatcher::cleanup()
{
    // An empty responder leaves boxes to the real dialog, as questionKeepsEscape relies on.
    MessageBox::setResponder({});
    unregisterFormOpeners();
    setExitAction({});
    // Deleting a null QPointer target does nothing, so widgets freed earlier are skipped.
    for (const auto &w : std::as_const(m_created))
        delete w.data();
    m_created.clear();
}

void TestDispatcher::dispatch_data()
{
    QTest::addColumn<QString>("formType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("opened"); // opener key, or empty when a box is expected

    auto row = [](const char *title, const char *type, const char *name, const char *opened) {
        QTest::newRow(title) << QString::fromUtf8(type) << QString::fromUtf8(name) << QString::fromUtf8(opened);
    };
    row("single-table form", "Tf_single", "sales", "Tf_single");
    row("master-detail form", "Tf_masterdetail", "orders", "Tf_masterdetail");
    row("query form", "Tf_queryform", "report1", "Tf_queryform");
    row("about box", "Tf_about", "about", "Tf_about");
    // Form types match case-sensitively; these spellings reach neither an opener nor a command and
    // give the box.
    row("type in other case is no type", "Tf_Single", "xyz", "");
    row("lower-case type", "tf_single", "xyz", "");
    row("class spelling of the query type", "TF_queryform", "xyz", "");
    // A known form type is used even when the name is also a command.
    row("form type wins over command name", "Tf_single", "exit", "Tf_single");
    row("change password command", "", "changepassword", "changepassword");
    // An unknown type falls back to the name, which here is a command.
    row("lock command with unknown type", "TF_queryform", "locksystem", "locksystem");
    row("command names are exact", "", "Exit", "");
    // Nothing to match, so the box is shown.
    row("empty entry", "", "", "");
}

void TestDispatcher::dispatch()
{
    QFETCH(QString, formType);
    QFETCH(QString, name);
    QFETCH(QString, opened);

    // The arguments are caption, name, form type, login and data set, in the order the request
    // fields are checked below.
    openform(QStringLiteral("銷售單"), name, formType, QStringLiteral("ann"), QStringLiteral("sales"));
    const auto boxes = MessageBox::takeHistory();
    if (opened.isEmpty()) {
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("沒有窗體可連接"));
        QCOMPARE(boxes[0].icon, MessageBox::Icon::None);
        QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(boxes[0].title, QStringLiteral("企業"));
        return;
    }
    QVERIFY(boxes.isEmpty());
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened[0].key, opened);
    const OpenRequest &r = m_opened[0].request;
    QCOMPARE(r.caption, QStringLiteral("銷售單"));
    QCOMPARE(r.name, name);
    QCOMPARE(r.formType, formType);
    QCOMPARE(r.login, QStringLiteral("ann"));
    QCOMPARE(r.dataset, QStringLiteral("sales"));
    // The dispatcher remembers the widget the opener returned, the last one created.
    QCOMPARE(lastOpenedForm(), m_created.constLast().data());
}

void TestDispatcher::formTypeWithoutOpener()
{
    // The type is still recognised, but with no opener the box text names the type.
    unregisterFormOpeners();
    openform(QStringLiteral("銷售單"), QStringLiteral("sales"), QStringLiteral("Tf_masterdetail"),
             QStringLiteral("ann"), QStringLiteral("sales"));
    const auto boxes = MessageBox::takeHistory();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].text.contains(QStringLiteral("Tf_masterdetail")));
}

void TestDispatcher::failedOpenReachesCaller()
{
    // The error goes on to the application's boundary (and its dialog); the
    // half-built form is still the one the dispatcher remembers.
    QWidget form;
    registerFormOpener(QStringLiteral("Tf_single"), [&form](const OpenRequest &) -> QWidget * {
        // The form is remembered before the throw, so lastOpenedForm points at it afterwards.
        rememberOpenedForm(&form);
        throw DbError(QStringLiteral("找不到資料表"));
    });
    // The error leaves openform unhandled, and no box is shown for it.
    QVERIFY_THROWS_EXCEPTION(DbError, openform(QStringLiteral("銷售單"), QStringLiteral("sales"),
                                               QStringLiteral("Tf_single"), QStringLiteral("ann"),
                                               QStringLiteral("nosuchtable")));
    QCOMPARE(lastOpenedForm(), &form);
    QVERIFY(MessageBox::takeHistory().isEmpty());
}

void TestDispatcher::exitCommand_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("exits");
    QTest::newRow("OK ends the program") << int(QMessageBox::Ok) << true;
    QTest::newRow("Cancel does nothing") << int(QMessageBox::Cancel) << false;
}

void TestDispatcher::exitCommand()
{
    QFETCH(int, answer);
    QFETCH(bool, exits);
    bool exited = false;
    // Replaces the real exit so the test can see whether it would have run.
    setExitAction([&exited] { exited = true; });
    m_answer = QMessageBox::StandardButton(answer);

    // Type "command" with name "exit" asks first; the responder's answer decides.
    openform(QStringLiteral("退出"), QStringLiteral("exit"), QStringLiteral("command"),
             QStringLiteral("ann"), QString());
    const auto boxes = MessageBox::takeHistory();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QStringLiteral("你真的要退出嗎?"));
    QCOMPARE(boxes[0].icon, MessageBox::Icon::Information);
    QCOMPARE(boxes[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(exited, exits);
}

void TestDispatcher::closeCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("open");
    QTest::addColumn<int>("left");
    // "close" closes only the active subwindow; with none open it does nothing; "closeall" closes
    // all three.
    QTest::newRow("close one of three") << QStringLiteral("close") << 3 << 2;
    QTest::newRow("close with none open") << QStringLiteral("close") << 0 << 0;
    QTest::newRow("closeall of three") << QStringLiteral("closeall") << 3 << 0;
}

void TestDispatcher::closeCommands()
{
    QFETCH(QString, command);
    QFETCH(int, open);
    QFETCH(int, left);
    TestFrame frame;
    QList<QPointer<Tf_baseform>> forms;
    for (int i = 0; i < open; ++i) {
        auto *form = createForm<Tf_baseform>();
        form->setWindowTitle(QStringLiteral("表單%1").arg(i));
        frame.area->addSubWindow(form)->show();
        forms.append(form);
    }
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The last subwindow added is made active, so "close" should remove that one.
    QMdiSubWindow *active = open ? frame.area->subWindowList().constLast() : nullptr;
    if (active)
        frame.area->setActiveSubWindow(active);

    openform(command, command, QString(), QStringLiteral("ann"), QString());
    // Closed forms are freed by deferred deletion, flushed here before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(frame.area->subWindowList().size(), left);
    QVERIFY(MessageBox::takeHistory().isEmpty());
    int alive = 0;
    for (const auto &f : forms)
        alive += f ? 1 : 0;
    QCOMPARE(alive, left); // the closed forms are freed, not hidden
    if (command == QLatin1String("close") && active)
        QVERIFY(!frame.area->subWindowList().contains(active));
}

void TestDispatcher::questionKeepsEscape_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("mustAnswer");
    QTest::addColumn<int>("escapeAnswer");
    // For Yes/No there is no Escape answer, so NoButton marks the row; with Cancel among the
    // buttons, Escape gives Cancel.
    QTest::newRow("Yes/No: Esc and close do nothing") << int(QMessageBox::Yes | QMessageBox::No) << true
                                                      << int(QMessageBox::NoButton);
    QTest::newRow("OK/Cancel: Esc is Cancel") << int(QMessageBox::Ok | QMessageBox::Cancel) << false
                                              << int(QMessageBox::Cancel);
    QTest::newRow("Yes/No/Cancel: Esc is Cancel") << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                                                  << false << int(QMessageBox::Cancel);
}

void TestDispatcher::questionKeepsEscape()
{
    // The real box: a Yes/No question stays until one of the two is pressed.
    QFETCH(int, buttons);
    QFETCH(bool, mustAnswer);
    QFETCH(int, escapeAnswer);
    MessageBox::setResponder({});
    // Ends the box if the polling below fails to answer it.
    ModalWatchdog watchdog(10);
    TestFrame frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    bool stayedAfterEscape = false, stayedAfterClose = false;
    QTimer poll;
    poll.setInterval(5);
    // Polls until the box is the active window, then stops so it acts only once.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || QApplication::activeWindow() != box)
            return;
        poll.stop();
        QTest::keyClick(box, Qt::Key_Escape);
        stayedAfterEscape = box->isVisible();
        // When Escape closed the box, its answer stands and nothing else is pressed.
        if (!stayedAfterEscape)
            return;
        box->close();
        stayedAfterClose = box->isVisible();
        // Yes is pressed after Escape and close() were both ignored, ending the question with Yes.
        box->button(QMessageBox::Yes)->click();
    });
    poll.start();
    MessageBox::Request question;
    question.text = QStringLiteral("數據已被修改,是否保存?");
    question.icon = MessageBox::Icon::Information;
    question.buttons = QMessageBox::StandardButtons(buttons);
    // Blocks in the box's modal loop while the timer above acts on it.
    const QMessageBox::StandardButton answer = MessageBox::ask(&frame, question);
    QCOMPARE(stayedAfterEscape, mustAnswer);
    QCOMPARE(stayedAfterClose, mustAnswer);
    // A question that must be answered returns Yes; the others return what Escape gave.
    QCOMPARE(int(answer), mustAnswer ? int(QMessageBox::Yes) : escapeAnswer);
}

int runDispatcherTests(int argc, char **argv)
{
    TestDispatcher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dispatcher.moc"
