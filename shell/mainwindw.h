#pragma once

#include "window/baseformbehaviour.h"
#include "shell/connectionrecovery.h"
#include "window/mainframe.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <memory>

class MenuBuilder;
class QAction;
class QDialog;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;

/// "企業管理": the frame of the whole program.
///
/// Its creation step connects to the database (asking for the server in the
/// setup dialog when none is stored). After the login it keeps the user
/// (`usercode`, `username`, `userpass`); when first shown it builds the menu
/// tree from sys_menuitem, enabling each leaf by the user's group rights.
/// Leaf entries open their form through the dispatcher unless a window with
/// the entry's caption is open already.
class Tf_mainwindow : public QMainWindow, public BaseFormBehaviour, public MainFrame
{
    Q_OBJECT
public:
    explicit Tf_mainwindow(QWidget *parent = nullptr);
    ~Tf_mainwindow() override;

    // ---- Life of the window --------------------------------------------------
    /// Creation step: connect to the database (setup dialog when nothing is stored).
    void FormCreate() override;
    /// Show step: builds the menu and the status bar the first time.
    void FormShow() override;
    /// Close step: ends the program, asking nothing of its own, once every
    /// child form closed through its own close step (closeAllForms()); a form
    /// that stays open keeps the frame open. Refused while 系統鎖定 is shown.
    void FormClose(CloseAction &action) override;

    /// Whether the creation step shows the setup dialog even when a connection
    /// string is stored ("tavren --setup", for a server that moved). Off by default.
    static void setSetupAtStart(bool on);

    /// True when the creation step left the program connected.
    bool startupConnected() const { return m_connected; }

    // ---- Login ---------------------------------------------------------------
    /// Checks \a name and \a pass (both trimmed by the caller) against i_user;
    /// tells the user why when they do not match. Sets `username` on success.
    /// The check itself is UsersCatalog::verifylogin(); this shows its reasons.
    bool checklogin(const QString &name, const QString &pass);
    /// True after a successful checklogin() of a user whose password the
    /// administrator reset: he chooses a new one before the window opens.
    bool mustChangePassword() const { return m_mustChange; }
    void setusercode(const QString &code) { m_usercode = code; }

    // ---- Menu ----------------------------------------------------------------
    /// Creates the entries below \a item from sys_menuitem, recursively.
    /// Returns true when \a item has no child rows (it is a leaf). The
    /// building is MenuBuilder's.
    bool createsubmenu(QAction *item);
    /// True when \a login's group has an add, edit, delete or browse right on entry \a menuName.
    static bool hasrights(const QString &login, const QString &menuName);
    /// Click on a leaf entry: brings its open window forward or opens it.
    /// The entry's row is read anew at each click; when the server cannot be
    /// reached, the row read when the menu was built serves instead, so that
    /// commands that need no database (退出系統, lock, About) still run.
    void menuclick(QAction *item);
    /// Shows \a hint, followed by "......", in the last status panel (empty stays empty).
    void showmenuhint(const QString &hint);
    /// Puts the current date and time into the clock panel.
    void showclock();

    /// The menu entry named \a menuName (null if none was built).
    QAction *menuItem(const QString &menuName) const;
    /// Entries left out of the menu because of a bad or repeated name.
    QStringList skippedEntries() const;
    /// The status bar panel \a index.
    QLabel *statusPanel(int index) const;

    /// Registers the openers of the dialogs the menu opens ("Tf_about",
    /// "changepassword", "locksystem") with the dispatcher. The program does
    /// this once at start; the main window of the moment keeps the dialogs.
    static void registerDialogOpeners();

    /// Offers to connect again after the connection was lost (null before the first show).
    ConnectionRecovery *recovery() const { return m_recovery; }

    // ---- MainFrame -----------------------------------------------------------
    QWidget *frameWidget() override { return this; }
    QMdiArea *mdiArea() const override { return m_mdi; }
    QString usercode() const override { return m_usercode; }
    QString username() const override { return m_username; }
    QString userpass() const override { return m_userpass; }
    void setUserpass(const QString &password) override { m_userpass = password; }
    void setStatusPanelText(int index, const QString &text) override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool s_setupAtStart; ///< "--setup" on the command line
    /// Moves the About or lock box \a dialog to the middle of the frame.
    static void centreOnFrame(QWidget *dialog);
    /// Runs the modal \a dialog, then gives the activation and the focus back
    /// to the window, child window and control that had them before.
    static void execReturningFocus(QDialog *dialog);
    void connectAtStart();
    /// The builder of the menu tree, made for the logged-in user on first use.
    MenuBuilder &menuBuilder();
    void buildStatusBar();
    /// Makes \a item's menu (created when it has no entries of its own) the
    /// list of open child windows; \a leaf: the entry has no child rows.
    void makeWindowMenu(QAction *item, bool leaf);
    void fillWindowMenu();
    /// The open windows in the order the menu click walks them (last first).
    QList<QWidget *> formsLastFirst();
    /// Notes \a widget in m_formOrder when it is a window or child form seen for the first time.
    void noteForm(QWidget *widget);

    QMdiArea *m_mdi = nullptr;
    QList<QLabel *> m_panels;
    QTimer *m_clock = nullptr;
    QString m_usercode;
    QString m_username;
    bool m_mustChange = false;
    QString m_userpass;
    bool m_connected = false;
    bool m_menuBuilt = false;
    /// Keeps the rows the menu was built from: the menu click's fallback
    /// while the server cannot be reached.
    std::unique_ptr<MenuBuilder> m_menu;
    QPointer<QMenu> m_windowMenu;
    QList<QAction *> m_windowListActions;
    /// The program's windows and child forms in the order they were first
    /// shown, which is the order they were created in (each is shown as soon
    /// as it is made): the order in which the menu click walks them, backwards.
    QList<QPointer<QWidget>> m_formOrder;
    QList<QPointer<QDialog>> m_dialogs;  ///< the small dialogs opened from the menu
    QPointer<ConnectionRecovery> m_recovery;
};

/// The main window created at start (null before and after).
extern Tf_mainwindow *f_mainwindow;
