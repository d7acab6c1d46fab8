#include "window/baseformbehaviour.h"

#include "window/application.h"
#include "catalog/catalognames.h"
#include "window/databound.h"
#include "window/errormes.h"
#include "window/errorreport.h"
#include "window/guard.h"
#include "window/menupaintstyle.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QWidget>

/// Watches the window's own show, hide and close events and turns them into
/// the behaviour's steps; a filter, so a QMainWindow needs no overrides.
class BaseFormEventFilter : public QObject
{
public:
    BaseFormEventFilter(BaseFormBehaviour *behaviour, QWidget *window)
        : QObject(window), m_behaviour(behaviour), m_window(window)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || !m_behaviour)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // Restoring from minimized is spontaneous and is no new show.
            if (!event->spontaneous())
                guarded([this] { m_behaviour->handleShowEvent(); });
            break;
        case QEvent::Hide:
            if (!event->spontaneous())
                guarded([this] { m_behaviour->handleHideEvent(); });
            break;
        case QEvent::Close: {
            // A close step that fails keeps the window open: whatever it was
            // about to save or ask is still there to try again.
            bool filtered = true;
            if (!guarded([&] { filtered = m_behaviour->handleCloseEvent(static_cast<QCloseEvent *>(event)); }))
                event->ignore();
            return filtered;
        }
        default:
            break;
        }
        return false;
    }

    BaseFormBehaviour *m_behaviour;
    QWidget *m_window;
};

struct BaseFormBehaviour::ModalState
{
    QEventLoop loop;
    int result = mrNone;
    bool destroyed = false;
};

namespace {

// The control a focus widget stands for: the line edit inside a spin or date
// box is that box, not an edit box of its own.
QWidget *controlOf(QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (qobject_cast<QLineEdit *>(widget)) {
        QWidget *parent = widget->parentWidget();
        if (qobject_cast<QComboBox *>(parent) || qobject_cast<QAbstractSpinBox *>(parent))
            return parent;
    }
    return widget;
}

bool isPlainEdit(QWidget *control)
{
    return qobject_cast<QLineEdit *>(control) && !DataBound::isDataBound(control);
}

bool isDataBoundEdit(QWidget *control)
{
    return DataBound::isDataBound(control)
        && (qobject_cast<QLineEdit *>(control) || qobject_cast<QAbstractSpinBox *>(control));
}

bool isTabStop(QWidget *form, QWidget *widget)
{
    return widget != form && form->isAncestorOf(widget)
        && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
        && !widget->focusProxy() && widget->isEnabled() && widget->isVisibleTo(form);
}

} // namespace

BaseFormBehaviour::BaseFormBehaviour(QWidget *window)
    : m_window(window)
{
    Q_ASSERT(window);
    window->setWindowTitle(QStringLiteral("f_baseform"));
    window->setGeometry(191, 139, 544, 375);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    window->setPalette(pal);
    window->setAutoFillBackground(true);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    window->setFont(font);
    window->setWindowState(Qt::WindowMaximized);

    PopupMenu1 = new QMenu(window);
    PopupMenu1->setObjectName(QString(Catalog::WindowPart::popupMenu));
    N1 = PopupMenu1->addAction(QStringLiteral("設計窗体"));
    N1->setObjectName(QString(Catalog::WindowPart::designItem));
    N2 = PopupMenu1->addAction(QStringLiteral("大小變換"));
    N2->setObjectName(QString(Catalog::WindowPart::resizeItem));
    N3 = PopupMenu1->addAction(QStringLiteral("保存窗体"));
    N3->setObjectName(QString(Catalog::WindowPart::saveLayoutItem));

    m_filter = new BaseFormEventFilter(this, window);
    window->installEventFilter(m_filter);
}

BaseFormBehaviour::~BaseFormBehaviour()
{
    // The QWidget part outlives this one by a moment: cut the filter loose so
    // no late event reaches a half-destroyed behaviour.
    if (m_filter) {
        m_filter->m_behaviour = nullptr;
        m_window->removeEventFilter(m_filter);
    }
    TavrenApplication::removeErrorHandler(this);
    if (m_modal) {
        m_modal->destroyed = true;
        m_modal->result = m_modalResult == mrNone ? int(mrCancel) : m_modalResult;
        m_modal->loop.quit();
        m_modal = nullptr;
    }
}

void BaseFormBehaviour::FormCreate()
{
    TavrenApplication::setErrorHandler(this);
    m_window->setWindowIcon(QApplication::windowIcon());
}

void BaseFormBehaviour::FormShow()
{
    MenuPaintStyle::applyTo(m_window);
    // A derived show step may build its menus after this base step: paint
    // those too once the show is over.
    QPointer<QWidget> window(m_window);
    QTimer::singleShot(0, m_window, guard([window] {
        if (window)
            MenuPaintStyle::applyTo(window);
    }));
}

void BaseFormBehaviour::FormKeyDown(QKeyEvent *event)
{
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Down)
        return;
    // Three tests in a row, each on whatever has the focus by then, so one
    // key can carry the focus past an edit, a combo box and a bound edit.
    QWidget *control = controlOf(m_window->focusWidget());
    if (isPlainEdit(control))
        focusNextControl(m_window, m_window->focusWidget());
    control = controlOf(m_window->focusWidget());
    if (qobject_cast<QComboBox *>(control))
        focusNextControl(m_window, m_window->focusWidget());
    control = controlOf(m_window->focusWidget());
    if (isDataBoundEdit(control))
        focusNextControl(m_window, m_window->focusWidget());
}

void BaseFormBehaviour::FormClose(CloseAction &action)
{
    action = caFree;
}

void BaseFormBehaviour::showerror(const ErrorReport &report)
{
    Tf_errormes::present(m_window, report);
}

void BaseFormBehaviour::runFormCreate()
{
    if (m_created)
        return;
    m_created = true;
    FormCreate();
}

int BaseFormBehaviour::showModal()
{
    if (m_modal)
        return mrNone;
    runFormCreate();

    const Qt::WindowModality previous = m_window->windowModality();
    if (m_window->isVisible())
        m_window->hide(); // modality only takes effect on a fresh show
    m_window->setWindowModality(Qt::ApplicationModal);
    m_modalResult = mrNone;
    m_freeAfterModal = false;

    ModalState state;
    m_modal = &state;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (m_window->isVisible())
        state.loop.exec(QEventLoop::DialogExec);

    if (state.destroyed)
        return state.result;
    m_modal = nullptr;
    m_window->setWindowModality(previous);
    if (m_freeAfterModal) {
        // Freed when control is back in the caller's event loop, so the caller
        // can still read the window's fields right after this returns.
        m_freeAfterModal = false;
        m_window->deleteLater();
    }
    return m_modalResult;
}

void BaseFormBehaviour::setModalResult(int result)
{
    m_modalResult = result;
    if (result != mrNone && m_modal)
        m_window->close();
}

BaseFormBehaviour *BaseFormBehaviour::of(QWidget *widget)
{
    // Stops at the first window: a menu, message box or dialog owned by a form
    // is a window of its own, and its keys are none of the form's business.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *behaviour = dynamic_cast<BaseFormBehaviour *>(w))
            return behaviour;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void BaseFormBehaviour::previewKeyPress(QWidget *receiver, QKeyEvent *event)
{
    if (BaseFormBehaviour *behaviour = of(receiver))
        behaviour->FormKeyDown(event);
}

QWidget *BaseFormBehaviour::focusNextControl(QWidget *form, QWidget *current)
{
    QWidget *start = current ? current : form;
    QWidget *candidate = start;
    // The focus chain runs through the whole top-level window; a child form of
    // the frame only walks its own controls.
    for (;;) {
        candidate = candidate->nextInFocusChain();
        if (!candidate || candidate == start)
            break;
        if (isTabStop(form, candidate)) {
            candidate->setFocus(Qt::TabFocusReason);
            return candidate;
        }
    }
    return current;
}

bool BaseFormBehaviour::handleCloseEvent(QCloseEvent *event)
{
    CloseAction action = caHide;
    FormClose(action);
    if (action == caNone) {
        event->ignore();
        m_modalResult = mrNone;
        return true;
    }
    if (m_modal && m_modalResult == mrNone)
        m_modalResult = mrCancel;
    if (action == caFree) {
        if (m_modal)
            m_freeAfterModal = true;
        else
            m_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    return false;
}

void BaseFormBehaviour::handleShowEvent()
{
    runFormCreate();
    FormShow();
}

void BaseFormBehaviour::handleHideEvent()
{
    if (m_modal)
        m_modal->loop.quit();
}
