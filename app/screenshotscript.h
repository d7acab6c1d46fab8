#pragma once

#include <QObject>
#include <QStringList>

class QTimer;
class QWidget;

/// A scripted walk through the real windows, for the screenshots of the
/// documentation. Built only into tavren-screenshots, the client with this
/// walk added (scripts/screenshots.sh runs it), never into the shipped client;
/// it runs when the environment variable TAVREN_SCREENSHOT_SCRIPT names a
/// step file.
///
/// One step per line (blank lines and "#" comments are skipped); WINDOW is a
/// window's objectName or caption (a data form inside the main window counts
/// as one), CHILD a control's objectName, or OUTER/NAME for a control inside
/// another (customer/N1: the form "customer", not the frame, holds it):
///   wait WINDOW                 until the window is visible
///   type WINDOW CHILD TEXT      puts TEXT into an edit box
///   edit WINDOW CHILD TEXT      replaces an edit box's text as if typed (a data-bound box takes it)
///   click WINDOW CHILD          clicks a button (the click may open a modal loop)
///   page WINDOW CHILD N         shows page N (from 0) of a page control
///   action WINDOW CHILD         triggers a menu or tool action once it is enabled
///   focus WINDOW CHILD          gives a control the focus
///   press WINDOW CHILD [DX DY]  presses the left button on a control, DX DY from its centre
///   drag WINDOW CHILD DX DY     moves the mouse with the button held, relative to the control's centre
///   release WINDOW CHILD DX DY  lets the button go there
///   dblclick WINDOW CHILD       double-clicks the current (or first) cell of a grid
///   select WINDOW CHILD TEXT    makes the row whose first column reads TEXT a list's current one
///   cell WINDOW GRID ROW FIELD TEXT  types TEXT into FIELD's cell of a grid: ROW "new" starts a
///                               new line first (the one before is posted), "current" stays
///   contextmenu WINDOW CHILD    right-clicks the middle of a control (opens its pop-up menu)
///   menu ITEM                   opens the main window's menu entry ITEM
///   hover ITEM                  highlights entry ITEM in the open menu
///   trigger ITEM                chooses the main window's menu entry ITEM
///   closemenus                  closes the open menus
///   importfile PATH             the next 匯入 opens PATH without asking
///   geometry WINDOW X Y W H     places a window (there is no window manager)
///   activate WINDOW             makes the window the active one
///   shot WINDOW FILE            saves the window, with a drawn title bar, as PNG
///   screen FILE                 saves the whole screen as PNG
///   closemodal                  closes the modal box that is up, once there is one
///   fail TEXT                   raises an error in an event handler
///                               (its objectName), importing into the form's dataset
///   close WINDOW                closes a window
///   sleep MS                    waits
///   quit                        ends the program
/// A step that cannot be carried out within 20 seconds ends the program with
/// exit code 3 and a message on standard error.
class ScreenshotScript : public QObject
{
    Q_OBJECT
public:
    /// Starts the script named by TAVREN_SCREENSHOT_SCRIPT, if any.
    static void startIfRequested();

private:
    explicit ScreenshotScript(const QStringList &steps, QObject *parent = nullptr);
    void tick();
    /// Carries out the current step; false while it has to wait.
    bool runStep(const QStringList &words);
    void failScript(const QString &why);
    static QWidget *findWindow(const QString &nameOrCaption);
    static bool saveShot(QWidget *window, const QString &file);

    QStringList m_steps;
    int m_current = 0;
    qint64 m_stepStarted = 0;
    qint64 m_sleepUntil = 0;
    QTimer *m_timer;
};
