// The main window's menu tree built from the catalog with the user's rights,
// its hints, the window list, the menu painting and the status bar.

#include "window/application.h"
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "dataset/dataset.h"
#include "shell/mainwindw.h"
#include "shelltest.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusTipEvent>
#include <QTest>
#include <functional>

using namespace ShellFixture;
using namespace Qt::Literals::StringLiterals;

class TestMenu : public ShellTest
{
    Q_OBJECT

private slots:
    void demoMenuRights_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("login");
        // An entry whose object name is listed must be disabled, every other one enabled; "*"
        // disables every entry below the top level.
        QTest::addColumn<QStringList>("disabled"); // entries below the top level; "*": all of them
        // admin may browse every entry, clerk every one but the administrator's
        // users and backup; the viewer group has no rights on purchasing either.
        for (const QString &backend : TestDb::backends()) {
            QTest::addRow("%s admin", qPrintable(backend)) << backend << u"admin"_s << QStringList{};
            QTest::addRow("%s clerk", qPrintable(backend)) << backend << u"clerk"_s << QStringList{u"users"_s, u"backup"_s};
            QTest::addRow("%s viewer", qPrintable(backend))
                << backend << QStringLiteral("viewer")
                << QStringList{u"supplier"_s, u"purchaseorder"_s, u"users"_s, u"backup"_s};
            QTest::addRow("%s group without rights", qPrintable(backend)) << backend << QStringLiteral("guest")
                                                                          << QStringList{u"*"_s};
        }
    }

    void demoMenuRights()
    {
        QFETCH(QString, backend);
        QFETCH(QString, login);
        QFETCH(QStringList, disabled);
        Boxes boxes;
        // The demo catalog's users have their login name as password.
        Tf_mainwindow *w = startShown(makeCatalog(m_db, backend, true), login, login);
        QVERIFY(w);
        QVERIFY(boxes.texts().isEmpty());
        // The demo catalog has no entries left out, and logging in shows no box.
        QVERIFY(w->skippedEntries().isEmpty());

        const QList<QAction *> top = w->menuBar()->actions();
        QStringList names;
        for (QAction *a : top) {
            names << a->objectName();
            // The top-level menus stay enabled whatever the group's rights.
            QVERIFY(a->isEnabled());
        }
        QCOMPARE(names, (QStringList{u"basic"_s, u"sales"_s, u"purchase"_s, u"system"_s, u"Help"_s}));
        // Below the top level everything follows the group's rights, sub-menus included.
        int checked = 0;
        // std::function lets the lambda call itself for each sub-menu.
        std::function<void(QMenu *)> walk = [&](QMenu *menu) {
            const QList<QAction *> items = menu->actions();
            for (QAction *a : items) {
                const bool barred = disabled == QStringList{u"*"_s} || disabled.contains(a->objectName());
                QVERIFY2(a->isEnabled() == !barred, qPrintable(a->objectName()));
                ++checked;
                if (a->menu())
                    walk(a->menu());
            }
        };
        for (QAction *a : top)
            walk(a->menu());
        // 18 entries below the top level in the demo catalog; the count catches an entry missing
        // from the walk or added to the tree.
        QCOMPARE(checked, 18);
    }

    void fixtureMenuTree_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("enabled");
        QTest::newRow("partial rights") << u"boss"_s << u"Secret"_s
                                        << QStringList{u"orders"_s, u"mixed"_s, u"m_deep"_s, u"m_leaf"_s, u"changepassword"_s,
                                                       u"locksystem"_s, u"close"_s, u"closeall"_s, u"exit"_s, u"bogus"_s, u"about"_s};
        QTest::newRow("no rights") << u"norights"_s << u"pw"_s << QStringList{};
    }

    void fixtureMenuTree()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QStringList, enabled);
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, login, password, true);
        QVERIFY(w);

        // Top level: in tag order, captions trimmed, always enabled.
        QStringList captions;
        const QList<QAction *> top = w->menuBar()->actions();
        for (QAction *a : top) {
            captions << a->text();
            QVERIFY(a->isEnabled());
        }
        // Top-level captions come in tag order and are trimmed.
        QCOMPARE(captions, (QStringList{u"檔案"_s, u"直接開啟"_s, u"系統"_s, u"說明"_s}));
        // "direct" is a top-level entry with no drop-down and no status tip.
        QVERIFY(!w->menuItem(QStringLiteral("direct"))->menu());
        QVERIFY(w->menuItem(QStringLiteral("direct"))->statusTip().isEmpty());

        // Entries at every depth; for boss only those listed in the data row are enabled, and with
        // no rights none are.
        const QStringList nested{u"orders"_s, u"reports"_s, u"r_print"_s, u"r_none"_s, u"mixed"_s, u"m_off"_s, u"m_deep"_s, u"m_leaf"_s,
                                 u"changepassword"_s, u"locksystem"_s, u"close"_s, u"closeall"_s, u"exit"_s, u"bogus"_s, u"about"_s};
        for (const QString &name : nested) {
            QAction *item = w->menuItem(name);
            QVERIFY2(item, qPrintable(name));
            QVERIFY2(item->isEnabled() == enabled.contains(name), qPrintable(name));
        }
        QStringList fileItems;
        const QList<QAction *> fileActions = w->menuItem(QStringLiteral("file"))->menu()->actions();
        for (QAction *a : fileActions)
            fileItems << a->objectName();
        // Only the direct children of the file menu, in order; deeper entries hang under their own
        // sub-menus.
        QCOMPARE(fileItems, (QStringList{u"orders"_s, u"reports"_s, u"mixed"_s}));
        // The status tip keeps the blanks around the hint text.
        QCOMPARE(w->menuItem(QStringLiteral("m_leaf"))->statusTip(), QStringLiteral(" 只有修改權 "));

        // The bad names are left out, all reported in one box.
        for (const char *bad : {"1bad", "ORDERS", "has space", "n1"})
            QVERIFY2(!w->menuItem(QString::fromLatin1(bad)), bad);
        const QStringList texts = boxes.texts();
        QCOMPARE(texts.size(), 1);
        for (const char *bad : {"1bad", "ORDERS", "has space", "n1"})
            QVERIFY2(texts[0].contains(QString::fromLatin1(bad)), bad);
    }

    void menuHints_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("panel");
        // A hint gets "......" appended in panel 4; an empty hint leaves the panel empty, without
        // the dots.
        QTest::newRow("hint") << u"維護訂單"_s << u"維護訂單......"_s;
        QTest::newRow("empty stays empty") << QString() << QString();
    }

    void menuHints()
    {
        QFETCH(QString, hint);
        QFETCH(QString, panel);
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        // Panel 4 is set first, so the empty case shows the tip replacing the old text rather than
        // leaving it.
        w->setStatusPanelText(4, QStringLiteral("前一個提示"));
        QStatusTipEvent tip(hint);
        QCoreApplication::sendEvent(w, &tip);
        QCOMPARE(w->statusPanel(4)->text(), panel);
    }

    // A user name and a menu hint holding markup are shown as typed: the
    // panels never take catalog text for rich text (no image read from a
    // file, no link to click).
    void catalogTextShownAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("image") << u"<img src=\"/etc/passwd\">老闆"_s;
        QTest::newRow("link") << u"<a href=\"http://example.com/\">按這裡</a>"_s;
        QTest::newRow("heading") << u"<h1>大</h1>"_s;
    }

    void catalogTextShownAsText()
    {
        QFETCH(QString, text);
        const QString connection = makeCatalog(m_db, QStringLiteral("sqlite"), false);
        {
            Connection c;
            c.setConnectionString(connection);
            c.open();
            c.execute(QStringLiteral("UPDATE i_user SET username = ? WHERE loginname = 'boss'"), {text});
            c.execute(QStringLiteral("UPDATE sys_menuitem SET menu_hint = ? WHERE menu_name = 'm_leaf'"), {text});
        }
        Boxes boxes;
        Tf_mainwindow *w = startShown(connection, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        // The m_leaf status tip carries the markup into the hint panel.
        QStatusTipEvent tip(w->menuItem(QStringLiteral("m_leaf"))->statusTip());
        QCoreApplication::sendEvent(w, &tip);
        // All five panels use plain text, so the markup is never rendered.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(w->statusPanel(i)->textFormat(), Qt::PlainText);
        QCOMPARE(w->statusPanel(1)->text(), QStringLiteral("用戶名:") + text);
        QCOMPARE(w->statusPanel(4)->text(), text + QStringLiteral("......"));
        // Drawn as text: as wide as the tags themselves, not as what they would make.
        QLabel *hint = w->statusPanel(4);
        // Rendered, the tags would vanish and the text be narrower; drawn as plain text, the panel
        // is at least as wide as the raw text.
        QVERIFY(hint->sizeHint().width() >= hint->fontMetrics().horizontalAdvance(text));
    }

    void windowMenuListsOpenForms()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        addChild(w, QStringLiteral("甲表"));
        QMenu *help = w->menuItem(QStringLiteral("Help"))->menu();
        QVERIFY(help);
        // aboutToShow is emitted by hand so the menu rebuilds its window list as it would before
        // popping up.
        emit help->aboutToShow();
        QStringList texts;
        const QList<QAction *> items = help->actions();
        for (QAction *a : items)
            texts << a->text();
        // The list starts with the about entry and ends with the open child form.
        QCOMPARE(texts.first(), QStringLiteral("關於"));
        QVERIFY(texts.last().endsWith(QStringLiteral("甲表")));
    }

    void menuPaintingColours()
    {
        // The frame's menus: lime bar, and a blue icon column in the drop-downs
        // (the other windows' menus keep the desktop colour there).
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        QCoreApplication::processEvents(); // the show step paints the menus built after it, too
        const QImage bar = w->menuBar()->grab().toImage();
        // A pixel near the right end of the bar, past the entries, must be pure lime.
        QCOMPARE(QColor(bar.pixel(bar.width() - 2, bar.height() / 2)), QColor(0, 255, 0));
        QMenu *menu = w->menuItem(QStringLiteral("sys"))->menu();
        menu->adjustSize();
        const QImage drop = menu->grab().toImage();
        // x = 3 lies in the icon column; the limits leave room for shading by the style while
        // still requiring a clear blue.
        const QColor column(drop.pixel(3, drop.height() / 2));
        QVERIFY2(column.blue() > 200 && column.red() < 40 && column.green() < 40, qPrintable(column.name()));
    }

    void statusBarAndClock()
    {
        Boxes boxes;
        Tf_mainwindow *w = startShown(m_fixture, QStringLiteral("boss"), QStringLiteral("Secret"));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("企業管理"));
        QCOMPARE(w->statusPanel(0)->text(), QStringLiteral("歡迎使用本系統"));
        QCOMPARE(w->statusPanel(1)->text(), QStringLiteral("用戶名:老闆"));
        const QRegularExpression clock(
            QStringLiteral("^時間:(\\d{4})年(\\d{2})月(\\d{2})日([01]\\d|2[0-3])點([0-5]\\d)分([0-5]\\d)秒$"));
        QVERIFY2(clock.match(w->statusPanel(2)->text()).hasMatch(), qPrintable(w->statusPanel(2)->text()));
        // Panels 0, 1 and 3 have fixed widths; the clock's 200 is only a minimum.
        const int widths[] = {150, 150, 200, 150};
        for (int i : {0, 1, 3})
            QCOMPARE(w->statusPanel(i)->width(), widths[i]);
        // The clock keeps its 200 pixels unless the font needs more: the whole text shows.
        QLabel *clockPanel = w->statusPanel(2);
        QVERIFY(clockPanel->width() >= widths[2]);
        // The clock text must fit inside the panel's contents rectangle, not only its outer width.
        QVERIFY2(clockPanel->fontMetrics().horizontalAdvance(clockPanel->text()) <= clockPanel->contentsRect().width(),
                 qPrintable(QString::number(clockPanel->width())));
        QVERIFY(w->statusPanel(3)->alignment() & Qt::AlignRight);
        w->setStatusPanelText(3, QStringLiteral("12條記錄"));
        QCOMPARE(w->statusPanel(3)->text(), QStringLiteral("12條記錄"));
        // The dataset opened at startup is still active once the main window is shown.
        QVERIFY(DataModule1->sys_lanagle->isActive());
    }
};

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    TestMenu test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_menu.moc"
