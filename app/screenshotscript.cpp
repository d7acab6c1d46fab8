/*
 * Drives the client's real windows from a step file to take documentation screenshots.
 * startIfRequested reads the file named by the environment variable and creates a script object
 * owned by the application. That object's 50 ms timer calls tick, which splits the current step
 * into words and hands them to runStep. A step that returns false is retried on later ticks until
 * 20 seconds pass, and then failScript ends the process with exit code 3. Actions that may open a
 * modal loop are posted through later so the timer keeps firing, and windows and controls are
 * looked up afresh at every attempt.
 */
#include "app/screenshotscript.h"

#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "forms/importdialog.h"
#include "window/guard.h"
#include "shell/mainwindw.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QLineEdit>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

namespace {

// Height in pixels of the title bar that saveShot draws above each grab, so every saved shot is
// this much taller than its window.
constexpr int kTitleHeight = 24;
// How long tick keeps retrying a step that returns false, counted from when the previous step
// succeeded or from construction for the first step.
constexpr qint64 kStepTimeoutMs = 20000;

// An unreadable file yields an empty list after the message, so the script stops at its first tick
// having done nothing. Lines are trimmed before the '#' test, so an indented comment is skipped
// too, while a '#' after a step stays part of that step.
QStringList readSteps(const QString &path)
{
    QFile file(path);
    QStringList steps;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "screenshot script: cannot read %s\n", qPrintable(path));
        return steps;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            steps << line;
    }
    return steps;
}

/// Runs \a action from the event loop, so that a modal loop it opens does not
/// stop the script's own timer. An error it raises is shown in the error
/// dialog, as one raised by a click of the user's would be.
template <class F>
void later(F action)
{
    // The zero-delay post returns at once, so runStep can report success and the timer callback
    // can finish before the action, perhaps a modal exec, runs on a later pass of the event loop.
    QTimer::singleShot(0, qApp, guard(std::move(action)));
}

/// The child named by \a path inside \a window: "name", or "outer/name" for a
/// control inside another (a form's own N1 rather than the main window's).
template <class T>
T *childAt(QWidget *window, const QString &path)
{
    QWidget *scope = window; // a widget: menu entries carry the names of forms too
    const QStringList names = path.split(QLatin1Char('/'));
    // Every name but the last narrows the scope with a recursive findChild. For "customer/N1" the
    // first widget named customer anywhere below window is found, then N1 below it. A missing
    // outer name gives nullptr; the search does not fall back to the whole window.
    for (int i = 0; scope && i + 1 < names.size(); ++i)
        scope = scope->findChild<QWidget *>(names.at(i));
    return scope ? scope->findChild<T *>(names.last()) : nullptr;
}

QString rest(const QStringList &words, int from)
{
    // Joins the words from index from with single spaces. TEXT therefore keeps its inner spaces,
    // but runs of spaces shrink to one because tick splits with SkipEmptyParts.
    return words.mid(from).join(QLatin1Char(' '));
}

} // namespace

void ScreenshotScript::startIfRequested()
{
    const QString path = qEnvironmentVariable("TAVREN_SCREENSHOT_SCRIPT");
    // An unset or empty variable leaves the client unscripted.
    if (path.isEmpty())
        return;
    // The script is parented to qApp and kept nowhere else, so it lives until the application
    // object is destroyed.
    new ScreenshotScript(readSteps(path), qApp);
}

ScreenshotScript::ScreenshotScript(const QStringList &steps, QObject *parent)
    : QObject(parent), m_steps(steps), m_timer(new QTimer(this))
{
    // Setting the clock here makes the first step's 20 seconds count from construction.
    m_stepStarted = QDateTime::currentMSecsSinceEpoch();
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, guard([this] { tick(); }));
    m_timer->start();
}

void ScreenshotScript::tick()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // While a sleep step or the pause after a step is running, the tick does no step work at all.
    if (now < m_sleepUntil)
        return;
    // After the last step the timer stops but the program keeps running; only a quit step ends it.
    if (m_current >= m_steps.size()) {
        m_timer->stop();
        return;
    }
    const QStringList words = m_steps.at(m_current).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (runStep(words)) {
        ++m_current;
        m_stepStarted = now;
        // Give the windows time to paint what the step changed.
        m_sleepUntil = qMax(m_sleepUntil, now + 150);
    } else if (now - m_stepStarted > kStepTimeoutMs) {
        // The number is 1-based over the kept lines, so the third step after blank and comment
        // lines are removed is reported as step 3.
        failScript(QStringLiteral("step %1 timed out: %2").arg(m_current + 1).arg(m_steps.at(m_current)));
    }
}

bool ScreenshotScript::runStep(const QStringList &words)
{
    const QString op = words.value(0);
    if (op == QLatin1String("sleep")) {
        // A missing or non-numeric MS gives 0, so the step waits only for the 150 ms pause that
        // tick adds.
        m_sleepUntil = QDateTime::currentMSecsSinceEpoch() + words.value(1).toInt();
        return true;
    }
    if (op == QLatin1String("quit")) {
        // The timer stops before exit is posted, so no further step runs in between.
        m_timer->stop();
        later([] { QCoreApplication::exit(0); });
        return true;
    }
    if (op == QLatin1String("fail")) {
        const std::string text = rest(words, 1).toStdString();
        // The text is copied into a std::string for std::runtime_error, and the throw happens
        // inside the posted action, away from the timer.
        later([text] { throw std::runtime_error(text); });
        return true;
    }
    if (op == QLatin1String("importfile")) {
        const QString path = rest(words, 1);
        // Open requests are answered with PATH and save requests with an empty string; no dialog
        // is opened here.
        ImportDialog::setPathChooser([path](bool save) { return save ? QString() : path; });
        return true;
    }
    if (op == QLatin1String("closemenus")) {
        // The loop closes popups until none is active, so a cascade of submenus is closed one
        // level at a time.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        return true;
    }
    if (op == QLatin1String("screen")) {
        const QPixmap pix = QGuiApplication::primaryScreen()->grabWindow(0);
        QDir().mkpath(QFileInfo(words.value(1)).absolutePath());
        // A failed save ends the process inside failScript, so the true below is never reached in
        // that case.
        if (!pix.save(words.value(1), "PNG"))
            failScript(QStringLiteral("cannot write ") + words.value(1));
        return true;
    }
    if (op == QLatin1String("closemodal")) {
        QWidget *modal = QApplication::activeModalWidget();
        // Returns false until a modal box is up and shown, so the step waits for a box that an
        // earlier click is still opening.
        if (!modal || !modal->isVisible())
            return false;
        later([modal] { modal->close(); });
        return true;
    }
    if (op == QLatin1String("menu") || op == QLatin1String("hover") || op == QLatin1String("trigger")) {
        // Menu steps need the main window to be visible; it is shown only after the login, so
        // until then they wait.
        QAction *item = f_mainwindow && f_mainwindow->isVisible() ? f_mainwindow->menuItem(words.value(1)) : nullptr;
        if (!item)
            return false;
        if (op == QLatin1String("trigger")) {
            later([item] { item->trigger(); });
        } else if (op == QLatin1String("menu")) {
            f_mainwindow->menuBar()->setActiveAction(item);
        } else {
            // hover needs a menu that is already the active popup, normally one opened by a
            // preceding menu step.
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return false;
            menu->setActiveAction(item);
        }
        return true;
    }

    // Every op below takes WINDOW as its second word and waits while no visible window matches it;
    // wait succeeds as soon as one does.
    QWidget *window = findWindow(words.value(1));
    if (!window)
        return false;
    if (op == QLatin1String("wait"))
        return true;
    if (op == QLatin1String("close")) {
        later([window] { window->close(); });
        return true;
    }
    if (op == QLatin1String("activate")) {
        window->raise();
        window->activateWindow();
        // Succeeds only once the application reports the window as active; otherwise raise and
        // activate are repeated on the next tick.
        return QApplication::activeWindow() == window;
    }
    if (op == QLatin1String("geometry")) {
        // Missing numbers become 0.
        window->setGeometry(words.value(2).toInt(), words.value(3).toInt(), words.value(4).toInt(),
                            words.value(5).toInt());
        return true;
    }
    if (op == QLatin1String("shot")) {
        if (!saveShot(window, words.value(2)))
            failScript(QStringLiteral("cannot write ") + words.value(2));
        return true;
    }
    if (op == QLatin1String("type")) {
        auto *edit = childAt<QLineEdit>(window, words.value(2));
        if (!edit)
            return false;
        // setText is not a user edit and emits no textEdited; the edit op is the one meant for
        // data-bound boxes.
        edit->setText(rest(words, 3));
        return true;
    }
    if (op == QLatin1String("edit")) {
        // As typed: a data-bound box takes only text the user edited.
        auto *edit = childAt<QLineEdit>(window, words.value(2));
        // A read-only box makes the step wait, for example until the form goes into edit mode.
        if (!edit || edit->isReadOnly())
            return false;
        edit->selectAll();
        edit->insert(rest(words, 3));
        return true;
    }
    if (op == QLatin1String("choose")) {
        auto *box = childAt<QComboBox>(window, words.value(2));
        // findText matches the whole item text. Both a missing box and no match give -1, and the
        // step waits.
        const int index = box ? box->findText(rest(words, 3)) : -1;
        if (index < 0)
            return false;
        box->setCurrentIndex(index);
        return true;
    }
    if (op == QLatin1String("page")) {
        auto *pages = childAt<QTabWidget>(window, words.value(2));
        // N must be below the page count, so a control with 3 pages accepts 0 to 2; a higher N
        // waits.
        if (!pages || words.value(3).toInt() >= pages->count())
            return false;
        pages->setCurrentIndex(words.value(3).toInt());
        return true;
    }
    if (op == QLatin1String("action")) {
        auto *action = childAt<QAction>(window, words.value(2));
        // A disabled action makes the step wait until the form enables it.
        if (!action || !action->isEnabled())
            return false;
        later([action] { action->trigger(); });
        return true;
    }
    if (op == QLatin1String("focus")) {
        auto *child = childAt<QWidget>(window, words.value(2));
        if (!child || !child->isVisible())
            return false;
        child->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (op == QLatin1String("press") || op == QLatin1String("drag") || op == QLatin1String("release")) {
        auto *child = childAt<QWidget>(window, words.value(2));
        if (!child || !child->isVisible())
            return false;
        // On a grid, in its viewport, as the user's mouse does it.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(child))
            child = area->viewport();
        // Offsets are measured from QRect::center. On a 200x100 viewport the centre is (99,49), so
        // "press W C 10 -5" lands at (109,44).
        const QPoint local = child->rect().center() + QPoint(words.value(3).toInt(), words.value(4).toInt());
        const QEvent::Type type = op == QLatin1String("press") ? QEvent::MouseButtonPress
            : op == QLatin1String("drag")                      ? QEvent::MouseMove
                                                               : QEvent::MouseButtonRelease;
        // The event's own button is Left for press and release and none for a move. Held buttons
        // are Left until the release, as Qt expects during a drag.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(local), QPointF(child->mapToGlobal(local)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(child, &event);
        return true;
    }
    if (op == QLatin1String("contextmenu")) {
        // A right click in the middle of the control (of its viewport, for a grid).
        auto *child = childAt<QWidget>(window, words.value(2));
        if (!child || !child->isVisible())
            return false;
        auto *area = qobject_cast<QAbstractScrollArea *>(child);
        QWidget *target = area ? area->viewport() : child;
        const QPoint at = target->rect().center();
        // A context-menu event is sent directly instead of a right-button press, so the widget's
        // context-menu handling or its menu policy answers it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
        return true;
    }
    if (op == QLatin1String("dblclick")) {
        // As the user does it: press, release, then the double-click on the
        // current cell (or the first one).
        auto *view = childAt<QAbstractItemView>(window, words.value(2));
        if (!view || !view->isVisible() || !view->model())
            return false;
        // A grid without rows is double-clicked in the middle of its empty area.
        const QModelIndex index = view->currentIndex().isValid() ? view->currentIndex() : view->model()->index(0, 0);
        // With nothing current, cell (0,0) is used. A model without rows gives an invalid index,
        // and then the viewport's centre is used instead.
        const QPoint at = index.isValid() ? view->visualRect(index).center() : view->viewport()->rect().center();
        const QPoint global = view->viewport()->mapToGlobal(at);
        // Press, release, double-click, release is the order Qt delivers for a real double click;
        // the first press also makes the cell current.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, QPointF(at), QPointF(global), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &event);
        }
        return true;
    }
    if (op == QLatin1String("cell")) {
        // As a cell typed into: the grid's model takes the text, on a new line or the current one.
        auto *view = childAt<QAbstractItemView>(window, words.value(2));
        auto *model = view ? qobject_cast<DatasetModel *>(view->model()) : nullptr;
        Dataset *lines = model ? model->dataset() : nullptr;
        // The step needs a visible grid over a DatasetModel whose dataset has FIELD; anything else
        // makes it wait.
        if (!lines || !view->isVisible() || lines->fieldIndex(words.value(4)) < 0)
            return false;
        // Any ROW word other than "new", not only "current", keeps the current record.
        if (words.value(3) == QLatin1String("new"))
            lines->append();
        // The cell is addressed by the dataset's recNo and by FIELD's index as the model's column.
        const QModelIndex index = model->index(lines->recNo(), lines->fieldIndex(words.value(4)));
        view->setCurrentIndex(index);
        // The text goes through the model's setData, the way a cell editor commits a value, not
        // straight into the dataset field.
        model->setData(index, rest(words, 5), Qt::EditRole);
        return true;
    }
    if (op == QLatin1String("select")) {
        auto *view = childAt<QAbstractItemView>(window, words.value(2));
        if (!view || !view->model())
            return false;
        const QModelIndexList found =
            view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, rest(words, 3), 1, Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        view->setCurrentIndex(found.first());
        return true;
    }
    if (op == QLatin1String("click")) {
        auto *button = childAt<QAbstractButton>(window, words.value(2));
        if (!button)
            return false;
        later([button] { button->click(); });
        return true;
    }
    // An op that no branch above handles ends the script here, once its second word has named a
    // visible window.
    failScript(QStringLiteral("unknown step: ") + words.join(QLatin1Char(' ')));
    return false;
}

void ScreenshotScript::failScript(const QString &why)
{
    std::fprintf(stderr, "screenshot script: %s\n", qPrintable(why));
    m_timer->stop();
    std::fflush(stderr);
    // _Exit ends the process at once, without Qt's shutdown or any destructors, which is why
    // stderr is flushed first. Exit code 3 tells the calling script that a step failed.
    std::_Exit(3);
}

QWidget *ScreenshotScript::findWindow(const QString &nameOrCaption)
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        // Top-level windows are checked first, by objectName or caption, and the first visible
        // match wins.
        if (w->isVisible() && (w->objectName() == nameOrCaption || w->windowTitle() == nameOrCaption))
            return w;
    }
    // The data forms live inside the main window's MDI area, not on their own.
    for (QWidget *w : windows) {
        // Only visible top-levels are searched. A form counts when its sub-window is visible, and
        // the form itself is returned, not the sub-window, so CHILD paths start inside the form.
        const auto children = w->isVisible() ? w->findChildren<QMdiSubWindow *>() : QList<QMdiSubWindow *>();
        for (QMdiSubWindow *sub : children) {
            QWidget *form = sub->widget();
            if (form && sub->isVisible() && (form->objectName() == nameOrCaption || form->windowTitle() == nameOrCaption))
                return form;
        }
    }
    return nullptr;
}

bool ScreenshotScript::saveShot(QWidget *window, const QString &file)
{
    // Xvfb runs without a window manager, so there are no frames: the grab is
    // taken from the screen (menus and boxes on top included) and a plain title
    // bar with the window's caption is drawn above it.
    const QRect area = window->frameGeometry();
    // The grab copies screen pixels, so anything lying over the window's area appears in the shot.
    const QPixmap content = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                         area.height());
    // The image is kTitleHeight taller than the window: a 640x480 window gives a 640x504 PNG.
    QPixmap shot(area.width(), area.height() + kTitleHeight);
    QPainter p(&shot);
    QLinearGradient bar(0, 0, area.width(), 0);
    bar.setColorAt(0, QColor(0x0a, 0x24, 0x6a));
    bar.setColorAt(1, QColor(0xa6, 0xca, 0xf0));
    p.fillRect(0, 0, area.width(), kTitleHeight, bar);
    QFont f = QApplication::font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The caption is inset 8 px on each side and centred vertically in the bar.
    p.drawText(QRect(8, 0, area.width() - 16, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    p.drawPixmap(0, kTitleHeight, content);
    p.end();
    QDir().mkpath(QFileInfo(file).absolutePath());
    // FILE's folder is created first; the result only says whether the PNG could be written.
    return shot.save(file, "PNG");
}
