#include "application.h"
#include "baseform.h"
#include "dberror.h"
#include "errordialogcatcher.h"
#include "errormes.h"
#include "testframe.h"

#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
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
    explicit ThrowingForm(const QString &caption)
    {
        setWindowTitle(caption);
        setWindowState(Qt::WindowNoState);
        resize(300, 200);
        boom = new QPushButton(QStringLiteral("boom"), this);
        boom->setGeometry(10, 10, 80, 30);
        ok = new QPushButton(QStringLiteral("ok"), this);
        ok->setGeometry(10, 50, 80, 30);
        connect(boom, &QPushButton::clicked, this, [this] { action(); });
        connect(ok, &QPushButton::clicked, this, [this] { ++okClicks; });
    }

    void FormKeyDown(QKeyEvent *event) override
    {
        Tf_baseform::FormKeyDown(event);
        if (event->key() == Qt::Key_F5)
            action();
    }

    std::function<void()> action = [] { throw DbError(QStringLiteral("第一行\r\n第二行")); };
    QPushButton *boom;
    QPushButton *ok;
    int okClicks = 0;
};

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
};

void TestErrorBoundary::cleanup()
{
    processDeferredDeletes();
}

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
        QTimer::singleShot(0, form, [form] { form->action(); });
    } else {
        QMetaObject::invokeMethod(form, [form] { form->action(); }, Qt::QueuedConnection);
    }
    QTRY_COMPARE(catcher.seen.size(), 1);

    const auto &seen = catcher.seen.first();
    QCOMPARE(seen.title, QStringLiteral("錯誤信息"));
    QCOMPARE(seen.caption, QStringLiteral("銷售單"));
    QCOMPARE(seen.program, QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    // The path reads from its start, nothing selected, though the field has the focus.
    QCOMPARE(seen.programSelected, QString());
    QCOMPARE(seen.programCursor, 0);
    QCOMPARE(seen.message, QStringLiteral("第一行\n第二行"));
    QCOMPARE(seen.messageColour, QColor(Qt::blue));
    QVERIFY(seen.modal);
    QCOMPARE(seen.owner.data(), form);

    // The program goes on: the window still takes input.
    QTest::mouseClick(form->ok, Qt::LeftButton);
    QCOMPARE(form->okClicks, 1);
    QCOMPARE(catcher.seen.size(), 1);
    delete form;
}

void TestErrorBoundary::exceptionKinds_data()
{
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
    QCOMPARE(TavrenApplication::errorHandler(), static_cast<BaseFormBehaviour *>(second));
    second->show();
    first->show();
    QVERIFY(QTest::qWaitForWindowActive(first));

    QTest::mouseClick(first->boom, Qt::LeftButton);
    QCOMPARE(catcher.seen.size(), 1);
    QCOMPARE(catcher.seen.first().caption, QStringLiteral("第一個"));
    QCOMPARE(catcher.seen.first().owner.data(), second);
    delete first;
    delete second;
}

void TestErrorBoundary::activeChildFormCaption()
{
    ErrorDialogCatcher catcher;
    TestFrame frame;
    auto *child = createForm<ThrowingForm>(QStringLiteral("客戶資料"));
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
    form->close(); // frees itself, as every base-form window does
    processDeferredDeletes();
    QCOMPARE(TavrenApplication::errorHandler(), nullptr);

    QWidget plain;
    plain.setWindowTitle(QStringLiteral("企業管理"));
    auto *button = new QPushButton(&plain);
    connect(button, &QPushButton::clicked, &plain, [] { throw DbError(QStringLiteral("連接失敗")); });
    plain.show();
    QVERIFY(QTest::qWaitForWindowActive(&plain));

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(catcher.seen.size(), 1);
    QVERIFY(!catcher.seen.first().hadOwner);
    QCOMPARE(catcher.seen.first().caption, QStringLiteral("企業管理"));
    QCOMPARE(catcher.seen.first().message, QStringLiteral("連接失敗"));
    // Nobody owns it, so it goes as soon as it is closed.
    processDeferredDeletes();
    QVERIFY(catcher.seen.first().dialog.isNull());
}

int runErrorBoundaryTests(int argc, char **argv)
{
    TestErrorBoundary test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorboundary.moc"
