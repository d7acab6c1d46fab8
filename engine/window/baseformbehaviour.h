#pragma once

#include <QPointer>
#include <QString>
#include <utility>

class QAction;
class QCloseEvent;
class QEvent;
class QKeyEvent;
class QMenu;
class QWidget;
class BaseFormEventFilter;
class ErrorReport;

/// The common behaviour of the program's main windows, as a mixin so that a
/// plain window (Tf_baseform, a QWidget) and the main frame (a QMainWindow)
/// share it.
///
/// A window class derives from its Qt widget class *and* from this class, and
/// passes itself to the constructor:
///
/// \code
///   class Tf_mainwindow : public QMainWindow, public BaseFormBehaviour
///   {
///   public:
///       Tf_mainwindow() : QMainWindow(nullptr), BaseFormBehaviour(this) { ... }
///       void FormCreate() override { BaseFormBehaviour::FormCreate(); ...own steps... }
///   };
///   auto *w = createForm<Tf_mainwindow>();   // constructs, then runs FormCreate()
/// \endcode
///
/// The four moments of a window's life run through virtual hooks. A derived
/// window that wants its own step overrides the hook and calls the base one as
/// part of it (before or after its own work, as it needs):
/// - FormCreate(): runs once, after the constructor. createForm<T>() calls it;
///   a window constructed with plain `new` gets it just before its first show.
///   Base step: this window becomes the application's error handler (the last
///   created window wins) and takes the application's icon.
/// - FormShow(): runs every time the window is shown (not on restore from
///   minimized). Base step: flat gradient painting of the window's menus.
/// - FormKeyDown(): runs for every key press in the window or any of its
///   controls, before the focused control sees it ("key preview"); the key is
///   never consumed. Base step: Enter and Down move the focus on from plain
///   edits, combo boxes and data-bound edits (see DataBound in databound.h).
///   Needs TavrenApplication as the application object (tests too).
/// - FormClose(action): runs when the window is asked to close (frame button,
///   close(), setModalResult()). Base step: action = caFree, i.e. the window
///   is destroyed after closing. caHide keeps it, caNone refuses to close.
///   Windows that are freed on close must be created with `new`.
///
/// Defaults applied by the constructor (a derived constructor may override any
/// of them afterwards): caption "f_baseform"; geometry 191,139 544x375; the
/// button-face colour as background; font "MS Sans Serif" 11 px; window state
/// maximized. A window that should open in its normal size (the record
/// picker, small dialogs) calls `setWindowState(Qt::WindowNoState)` in its
/// constructor.
///
/// Modal use: showModal() shows the window application-modal and returns when
/// it is hidden or closed, with the modal result (mrOk, mrCancel, or whatever
/// the window passed to setModalResult()). Closing with the frame gives
/// mrCancel. A window whose FormClose frees it is *not* deleted inside
/// showModal(): deletion is posted after the loop ends, so the caller may still
/// read the window's fields right after showModal() returns, but must not keep
/// the pointer past the next return to the event loop.
class BaseFormBehaviour
{
public:
    /// What happens to a window once it has been asked to close.
    enum CloseAction { caNone, caHide, caFree };

    /// Modal results: showModal() returns one of these (or any value given
    /// to setModalResult()).
    enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

    explicit BaseFormBehaviour(QWidget *window);
    virtual ~BaseFormBehaviour();

    BaseFormBehaviour(const BaseFormBehaviour &) = delete;
    BaseFormBehaviour &operator=(const BaseFormBehaviour &) = delete;

    /// The window this behaviour belongs to.
    QWidget *formWidget() const { return m_window; }

    /// Creation step; see the class comment.
    virtual void FormCreate();
    /// Show step; see the class comment.
    virtual void FormShow();
    /// Key-preview step; \a event is the key press aimed at the focused control.
    virtual void FormKeyDown(QKeyEvent *event);
    /// Close step; set \a action to decide what closing does.
    virtual void FormClose(CloseAction &action);

    /// The error handler: shows \a report in a new modal error dialog owned by
    /// this window. Called by TavrenApplication for exceptions no code caught.
    virtual void showerror(const ErrorReport &report);

    /// Runs FormCreate() unless it has run already (createForm<T>() does this).
    void runFormCreate();
    bool formCreated() const { return m_created; }

    /// Shows the window modally and waits until it is hidden or closed.
    int showModal();
    /// Sets the modal result; a value other than mrNone closes the window
    /// (the close can be refused by FormClose with caNone, which resets it).
    void setModalResult(int result);
    int modalResult() const { return m_modalResult; }
    bool isShowingModal() const { return m_modal != nullptr; }

    /// Pop-up menu with N1 "設計窗体", N2 "大小變換", N3 "保存窗体". No handlers
    /// and not attached: a data form connects N1..N3 and attaches the menu.
    QMenu *PopupMenu1 = nullptr;
    QAction *N1 = nullptr;
    QAction *N2 = nullptr;
    QAction *N3 = nullptr;

    /// The base-form behaviour of the nearest form at or above \a widget
    /// within its window (an MDI child form before the frame around it), or
    /// null. Menus and dialogs owned by a form are windows of their own and
    /// do not belong to it.
    static BaseFormBehaviour *of(QWidget *widget);

    /// Key preview entry point used by TavrenApplication::notify().
    static void previewKeyPress(QWidget *receiver, QKeyEvent *event);

    /// Moves the focus from \a current to the next tab stop inside \a form
    /// (wrapping around). Returns the control that has the focus now.
    static QWidget *focusNextControl(QWidget *form, QWidget *current);

private:
    friend class BaseFormEventFilter;
    bool handleCloseEvent(QCloseEvent *event);
    void handleShowEvent();
    void handleHideEvent();

    QWidget *m_window;
    BaseFormEventFilter *m_filter = nullptr;
    struct ModalState;
    ModalState *m_modal = nullptr;
    int m_modalResult = mrNone;
    bool m_created = false;
    bool m_freeAfterModal = false;
};

/// Constructs a base-form window with \a args and runs its creation step.
template <class T, class... Args>
T *createForm(Args &&...args)
{
    T *form = new T(std::forward<Args>(args)...);
    form->runFormCreate();
    return form;
}
