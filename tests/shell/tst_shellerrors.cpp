// Errors in the shell's handlers reach the error dialog and the program goes on.

#include "application.h"
#include "connection.h"
#include "datamodule.h"
#include "dberror.h"
#include "errormes.h"
#include "guard.h"
#include "mainwindw.h"
#include "pub_base.h"
#include "shelltest.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace ShellFixture;
using namespace Qt::Literals::StringLiterals;

class TestShellErrors : public ShellTest
{
    Q_OBJECT

private slots:
    void errorInHandlerReachesErrorDialog()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        QMdiSubWindow *sub = addChild(w, QStringLiteral("訂單"));
        auto *button = new QPushButton(QStringLiteral("存檔"), sub->widget());
        button->show();
        QObject::connect(button, &QPushButton::clicked, guard([] {
            throw DbError(QStringLiteral("無法存檔"), QStringLiteral("constraint failed"));
        }));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->mdiArea()->setActiveSubWindow(sub);

        QStringList captions;
        QString memo;
        auto answer = [&](QWidget *d) {
            captions << d->findChild<QLineEdit *>(QStringLiteral("Edit2"))->text();
            memo = d->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText();
            d->close();
        };
        whenShown(QStringLiteral("f_errormes"), answer);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(captions, QStringList{QStringLiteral("訂單")});
        QVERIFY(memo.contains(QStringLiteral("無法存檔")));
        // The program goes on: the next error gets a dialog of its own.
        whenShown(QStringLiteral("f_errormes"), answer);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(captions.size(), 2);
        QVERIFY(w->isVisible());
    }

    void failedMenuClickShowsDetails()
    {
        // The menu click's own catalog look-up fails: the error stops in the
        // click's handler and reaches the dialog whole, statement and code
        // under the details; the menu still works afterwards.
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        DataModule1->data_con->execute(QStringLiteral("alter table sys_menuitem rename to sys_menuitem_gone"));

        QString memo;
        QString details;
        bool offered = false;
        whenShown(QStringLiteral("f_errormes"), [&](QWidget *d) {
            auto *dialog = static_cast<Tf_errormes *>(d);
            memo = dialog->Memo1->toPlainText();
            offered = dialog->DetailsButton->isVisible();
            details = dialog->Details->toPlainText();
            dialog->BitBtn1->click();
        });
        w->menuItem(QStringLiteral("orders"))->trigger(); // runs the click at once, no event around it
        QVERIFY(memo.contains(QStringLiteral("sys_menuitem")));
        QVERIFY(offered);
        QVERIFY2(details.contains(QStringLiteral("sys_menuitem")), qPrintable(details));
        QVERIFY(w->isVisible());

        DataModule1->data_con->execute(QStringLiteral("alter table sys_menuitem_gone rename to sys_menuitem"));
        int opened = 0;
        registerFormOpener(QStringLiteral("Tf_single"), [&](const OpenRequest &) -> QWidget * {
            ++opened;
            return nullptr;
        });
        w->menuItem(QStringLiteral("orders"))->trigger();
        QCOMPARE(opened, 1);
        QVERIFY(boxes.texts().isEmpty());
    }
};

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    TestShellErrors test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shellerrors.moc"
