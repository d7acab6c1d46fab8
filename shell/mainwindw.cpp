#include "shell/mainwindw.h"

#include "shell/about.h"
#include "shell/artwork.h"
#include "catalog/catalogerror.h"
#include "catalog/catalognames.h"
#include "catalog/catalogrules.h"
#include "shell/changepassword.h"
#include "shell/clientbackup.h"
#include "sql/connection.h"
#include "shell/connectionrecovery.h"
#include "sql/connectionstore.h"
#include "dataset/datamodule.h"
#include "dataset/dataset.h"
#include "window/guard.h"
#include "shell/locksystem.h"
#include "window/look.h"
#include "catalog/menucatalog.h"
#include "shell/menubuilder.h"
#include "window/menupaintstyle.h"
#include "window/messagebox.h"
#include "shell/programend.h"
#include "sql/saverefusal.h"
#include "framework/pub_base.h"
#include "framework/recordcount.h"
#include "shell/serversetup.h"
#include "catalog/userscatalog.h"
#include "shell/userswindow.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

Tf_mainwindow *f_mainwindow = nullptr;

namespace {

/// Windows the menu click treats as the program's forms (not menus, tool tips, ...).
bool isFormWindow(const QWidget *w)
{
    if (!w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

const QStringList &dialogCaptions()
{
    static const QStringList captions{QStringLiteral("關於"), QStringLiteral("系統鎖定"), QStringLiteral("修改密碼")};
    return captions;
}

} // namespace

Tf_mainwindow::Tf_mainwindow(QWidget *parent)
    : QMainWindow(parent), BaseFormBehaviour(this)
{
    setObjectName(QStringLiteral("f_mainwindow"));
    setWindowTitle(QStringLiteral("企業管理"));
    resize(552, 374);

    // The picture fills the frame's client area behind the child windows.
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("ClientArea"));
    m_mdi->viewport()->installEventFilter(this);
    setCentralWidget(m_mdi);

    menuBar()->setObjectName(QString(Catalog::WindowPart::mainMenu));
    menuBar()->setNativeMenuBar(false);
    buildStatusBar();

    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, guard([this] { showclock(); }));

    // The frame's menus differ from the other windows' in one colour: a blue
    // icon column. The style is the application's, as it must outlive the menus.
    static QPointer<MenuPaintStyle> frameMenus;
    if (!frameMenus) {
        frameMenus = new MenuPaintStyle(qApp);
        frameMenus->iconBackColor = QColor(0, 0, 255);
    }
    MenuPaintStyle::setStyleFor(this, frameMenus);

    // Every first show of a window or child form, to know the order they came in.
    qApp->installEventFilter(this);

    f_mainwindow = this;
    setMainFrame(this);
    RecordCount::follow(this);
}

Tf_mainwindow::~Tf_mainwindow()
{
    qApp->removeEventFilter(this);
    delete m_recovery.data();
    for (const QPointer<QDialog> &dialog : std::as_const(m_dialogs))
        delete dialog.data();
    if (f_mainwindow == this)
        f_mainwindow = nullptr;
    if (mainFrame() == this)
        setMainFrame(nullptr);
}

// ---- Creation: the database connection ----------------------------------------

bool Tf_mainwindow::s_setupAtStart = false;

void Tf_mainwindow::setSetupAtStart(bool on)
{
    s_setupAtStart = on;
}

void Tf_mainwindow::FormCreate()
{
    BaseFormBehaviour::FormCreate();
    connectAtStart();
}

void Tf_mainwindow::connectAtStart()
{
    Connection *con = DataModule1->data_con;
    if (con->connectionString().isEmpty())
        con->setConnectionString(Tf_serversetup::initialConnectionString());

    const QString stored = ConnectionStore::read();
    if (!stored.isEmpty())
        con->setConnectionString(stored);
    if (stored.isEmpty() || s_setupAtStart) {
        // Whatever the dialog applied stays in the connection; closing it by
        // the frame leaves the stored string, or the initial one.
        Tf_serversetup::showsetup(stored);
        if (ProgramEnd::requested())
            return;
    }

    try {
        if (!con->connected())
            con->open();
        m_connected = true;
    } catch (...) {
        MessageBox::ask(MessageBox::frontWindow(this), {QStringLiteral("沒有可聯接的數據源"), QStringLiteral("連接失敗"),
                                          MessageBox::Icon::None, QMessageBox::Ok, QMessageBox::Ok});
        ProgramEnd::request(1);  // no database: a failed start for whoever started us
    }
}

// ---- Closing: the end of the program ------------------------------------------------

void Tf_mainwindow::FormClose(CloseAction &action)
{
    BaseFormBehaviour::FormClose(action);
    // The lock is modal, so the window system does not close a blocked
    // frame; nothing else may end the program behind it either.
    for (const QPointer<QDialog> &dialog : std::as_const(m_dialogs)) {
        if (qobject_cast<Tf_locksystem *>(dialog.data()) && dialog->isVisible()) {
            action = caNone;
            return;
        }
    }
    if (!closeAllForms())
        action = caNone;
}

// ---- Login ----------------------------------------------------------------------

bool Tf_mainwindow::checklogin(const QString &name, const QString &pass)
{
    QString username;
    const LoginCheck check = UsersCatalog(*DataModule1->data_con).verifylogin(name, pass, &username);
    if (check == LoginCheck::NoUser) {
        MessageBox::ask(MessageBox::frontWindow(this), {QStringLiteral("用戶名有誤!!"), QString(), MessageBox::Icon::Information,
                                          QMessageBox::Ok, QMessageBox::Ok});
        return false;
    }
    if (check == LoginCheck::WrongPassword) {
        MessageBox::ask(MessageBox::frontWindow(this), {QStringLiteral("密碼有誤!"), QString(), MessageBox::Icon::Information,
                                          QMessageBox::Ok, QMessageBox::Ok});
        return false;
    }
    m_username = username;
    m_mustChange = check == LoginCheck::MustChange;
    return true;
}

// ---- Show: menu tree and status bar ------------------------------------------------

void Tf_mainwindow::FormShow()
{
    BaseFormBehaviour::FormShow();
    if (m_menuBuilt)
        return;
    m_menuBuilt = true;

    // A broken catalog table is told once the window is up; the window, its
    // status bar and whatever part of the menu was built keep working.
    std::exception_ptr menuFault, captionFault;
    try {
        menuBuilder().build(menuBar());
    } catch (const CatalogError &) {
        menuFault = std::current_exception();
    }
    m_panels[0]->setText(QStringLiteral("歡迎使用本系統"));
    m_panels[1]->setText(QStringLiteral("用戶名:") + m_username);
    showclock();
    m_clock->start();
    // From now on a lost connection is offered to be made again.
    m_recovery = new ConnectionRecovery(DataModule1->data_con, this);
    try {
        CatalogError::checked(*DataModule1->data_con, {QStringLiteral("sys_langle")}, [] {
            if (!DataModule1->sys_lanagle->isActive())
                DataModule1->sys_lanagle->open();
        });
        // A refused save names its fields and tables by the dictionary's captions.
        SaveRefusal::setCaptions([](const QString &name) {
            Dataset *dictionary = DataModule1 ? DataModule1->sys_lanagle : nullptr;
            if (!dictionary || !dictionary->isActive())
                return QString();
            return dictionary
                ->lookup(QString(Catalog::SysLangle::ecaption), {name}, QString(Catalog::SysLangle::procaption))
                .toString();
        });
    } catch (const CatalogError &) {
        captionFault = std::current_exception(); // the forms show field names instead
    }
    for (const std::exception_ptr &fault : {menuFault, m_menu->rightsFault(), captionFault}) {
        if (fault)
            TavrenApplication::reportException(fault);
    }

    const QStringList skipped = m_menu->skippedEntries();
    if (!skipped.isEmpty()) {
        MessageBox::show(MessageBox::frontWindow(this),
                         QStringLiteral("下列選單項目的名稱不是有效的識別字，或與其他項目重複（不分大小寫），"
                                        "已略過，請通知系統管理員修正 sys_menuitem：\n")
                             + skipped.join(QLatin1Char('\n')));
    }
}

MenuBuilder &Tf_mainwindow::menuBuilder()
{
    if (!m_menu) {
        m_menu = std::make_unique<MenuBuilder>(this, *DataModule1->data_con, m_usercode);
        // Entry names become item names, which must not clash with the window's own parts.
        m_menu->reserveNames(CatalogRules::windowPartNames());
        m_menu->setLeafClick([this](QAction *item) { menuclick(item); });
        m_menu->setWindowMenu([this](QAction *item, bool leaf) { makeWindowMenu(item, leaf); });
    }
    return *m_menu;
}

bool Tf_mainwindow::createsubmenu(QAction *item)
{
    return menuBuilder().createsubmenu(item);
}

bool Tf_mainwindow::hasrights(const QString &login, const QString &menuName)
{
    return MenuBuilder::hasrights(*DataModule1->data_con, login, menuName);
}

QStringList Tf_mainwindow::skippedEntries() const
{
    return m_menu ? m_menu->skippedEntries() : QStringList();
}

QAction *Tf_mainwindow::menuItem(const QString &menuName) const
{
    const QList<QAction *> items = findChildren<QAction *>(menuName, Qt::FindDirectChildrenOnly);
    return items.isEmpty() ? nullptr : items.first();
}

void Tf_mainwindow::makeWindowMenu(QAction *item, bool leaf)
{
    if (!item->menu()) {
        auto *menu = new QMenu(this);
        menu->setTitle(item->text());
        item->setMenu(menu);
    }
    m_windowMenu = item->menu();
    connect(m_windowMenu, &QMenu::aboutToShow, this, guard([this, item, leaf] {
        fillWindowMenu();
        // A childless "Help" with no window open has nothing to list: the
        // click is a plain entry's click, and the empty list goes away.
        if (leaf && m_windowMenu->actions().isEmpty()) {
            QPointer<QMenu> menu(m_windowMenu);
            QTimer::singleShot(0, this, guard([this, item, menu] {
                if (menu)
                    menu->hide();
                menuclick(item);
            }));
        }
    }));
}

void Tf_mainwindow::fillWindowMenu()
{
    if (!m_windowMenu)
        return;
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> subs = m_mdi->subWindowList(QMdiArea::CreationOrder);
    if (subs.isEmpty())
        return;
    if (!m_windowMenu->actions().isEmpty())
        m_windowListActions << m_windowMenu->addSeparator();
    int number = 0;
    for (QMdiSubWindow *sub : subs) {
        const QString title = MenuBuilder::menuText(sub->windowTitle());
        QAction *a = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(++number).arg(title));
        a->setCheckable(true);
        a->setChecked(sub == m_mdi->activeSubWindow());
        QPointer<QMdiSubWindow> target(sub);
        connect(a, &QAction::triggered, this, guard([this, target] {
            if (target)
                m_mdi->setActiveSubWindow(target);
        }));
        m_windowListActions << a;
    }
}

// ---- Menu click -------------------------------------------------------------------

void Tf_mainwindow::noteForm(QWidget *widget)
{
    if (widget == this)
        return;
    QWidget *form = nullptr;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(widget))
        form = sub->widget() ? sub->widget() : sub;
    else if (isFormWindow(widget))
        form = widget;
    if (!form || m_formOrder.contains(form))
        return;
    // Message boxes come and go all day; forget the ones that are gone.
    m_formOrder.removeIf([](const QPointer<QWidget> &w) { return w.isNull(); });
    m_formOrder.append(form);
}

QList<QWidget *> Tf_mainwindow::formsLastFirst()
{
    // Windows that were never shown do not count as open; any that came in
    // unseen (before this window existed) go last in their current order.
    const QList<QWidget *> tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops)
        noteForm(w);
    const QList<QMdiSubWindow *> subs = m_mdi->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *sub : subs)
        noteForm(sub);

    QList<QWidget *> forms{this};
    for (const QPointer<QWidget> &w : std::as_const(m_formOrder)) {
        if (!w)
            continue;
        // A child form counts while it is in the frame, a window while it is one.
        auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        if ((sub && subs.contains(sub)) || qobject_cast<QMdiSubWindow *>(w.data()) || isFormWindow(w))
            forms.append(w);
    }
    std::reverse(forms.begin(), forms.end());
    return forms;
}

void Tf_mainwindow::centreOnFrame(QWidget *dialog)
{
    // The About and lock boxes are not the frame's children (its key handling
    // must not reach them), so the window system would put them anywhere; they
    // open in the middle of the frame. The password dialog keeps to the
    // middle of the screen.
    const QString name = dialog->objectName();
    if (name != QLatin1String("f_about") && name != QLatin1String("f_locksystem"))
        return;
    if (f_mainwindow && f_mainwindow->isVisible())
        dialog->move(f_mainwindow->frameGeometry().center() - dialog->rect().center());
}

void Tf_mainwindow::execReturningFocus(QDialog *dialog)
{
    // When a modal box closes, the window system hands the activation to
    // whichever window it likes, often another child window of the frame:
    // the user's next keys would land in a form he did not choose.
    const QPointer<QWidget> window = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    QPointer<QMdiSubWindow> child;
    if (f_mainwindow && f_mainwindow->m_mdi)
        child = f_mainwindow->m_mdi->currentSubWindow();
    dialog->exec();
    if (window && window->isVisible()) {
        window->activateWindow();
        window->raise();
    }
    if (child && child->isVisible() && f_mainwindow && f_mainwindow->m_mdi)
        f_mainwindow->m_mdi->setActiveSubWindow(child);
    // The activation arrives from the window system after this returns and
    // brings its own focus: the control is given the focus again after it.
    auto giveBack = [focus] {
        if (focus && focus->isVisible() && focus->isEnabled())
            focus->setFocus(Qt::ActiveWindowFocusReason);
    };
    giveBack();
    QTimer::singleShot(0, qApp, giveBack);
}

void Tf_mainwindow::menuclick(QAction *item)
{
    const QString name = item->objectName();
    std::optional<MenuEntry> entry;
    try {
        entry = MenuCatalog(*DataModule1->data_con).entry(name);
    } catch (const DbError &error) {
        // No server: the row as read at start still names the command or
        // form; a form then meets the lost connection itself and says so.
        if (error.kind() != DbError::Kind::Connection || !m_menu || !m_menu->builtEntry(name))
            throw;
        entry = m_menu->builtEntry(name);
    }
    if (!entry) {
        MessageBox::show(this, QStringLiteral("沒有可聯接的窗體"));
        return;
    }
    const QString caption = trimtext(entry->caption);
    const QString formType = trimtext(entry->formType);
    const QString dataset = trimtext(entry->dataset);

    const QList<QWidget *> forms = formsLastFirst();
    for (QWidget *form : forms) {
        QPointer<QWidget> w(form);
        // A stay-on-top window (the record picker) never outlives a menu choice.
        if (w->isWindow() && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint))
            w->close();
        if (!w || w->windowTitle() != caption)
            continue;
        if (dialogCaptions().contains(caption)) {
            // The small dialogs are hidden, not freed: show the same one again.
            if (auto *dialog = qobject_cast<QDialog *>(w.data())) {
                centreOnFrame(dialog);
                execReturningFocus(dialog);
            }
            else if (BaseFormBehaviour *b = BaseFormBehaviour::of(w))
                b->showModal();
            else
                w->show();
        } else if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget())) {
            sub->showMaximized();
            m_mdi->setActiveSubWindow(sub);
        } else {
            w->showMaximized();
            w->raise();
            w->activateWindow();
        }
        return;
    }
    openform(caption, name, formType, m_usercode, dataset);
}

void Tf_mainwindow::registerDialogOpeners()
{
    // The dialogs are windows of their own (not children of the frame, whose
    // key handling must not reach them); the frame frees them when it goes.
    // They are hidden, not freed, when they close, and the menu click finds
    // them again by caption.
    auto keep = [](QDialog *dialog) {
        rememberOpenedForm(dialog);
        if (f_mainwindow)
            f_mainwindow->m_dialogs.append(dialog);
    };
    auto centre = [](QDialog *dialog) { centreOnFrame(dialog); };
    registerFormOpener(QString(Catalog::FormType::about), [keep, centre](const OpenRequest &) -> QWidget * {
        auto *dialog = new Tf_about;
        keep(dialog);
        centre(dialog);
        execReturningFocus(dialog);
        return dialog;
    });
    registerFormOpener(QString(Catalog::Command::changepassword), [keep](const OpenRequest &request) -> QWidget * {
        auto *dialog = new Tf_changepassword;
        keep(dialog);
        dialog->setLogin(request.login);
        execReturningFocus(dialog);
        return dialog;
    });
    registerFormOpener(QString(Catalog::Command::locksystem), [keep, centre](const OpenRequest &request) -> QWidget * {
        auto *dialog = new Tf_locksystem;
        keep(dialog);
        dialog->setLogin(request.login);
        centre(dialog);
        execReturningFocus(dialog);
        return dialog;
    });
    // The administrator's two windows: the users' window is a child of the
    // frame like a data form, the backup a file chooser and a progress dialog.
    registerFormOpener(QString(Catalog::Command::users), &UsersWindow::open);
    registerFormOpener(QString(Catalog::Command::backup), [](const OpenRequest &request) -> QWidget * {
        ClientBackup::run(f_mainwindow, *DataModule1->data_con, request.login);
        return nullptr;
    });
}

bool Tf_mainwindow::eventFilter(QObject *watched, QEvent *event)
{
    guarded([&] {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            noteForm(static_cast<QWidget *>(watched));
        // Redrawn for every size, so the picture is stretched rather than tiled.
        if (watched == m_mdi->viewport() && event->type() == QEvent::Resize)
            m_mdi->setBackground(QBrush(Artwork::background(m_mdi->viewport()->size())));
    });
    return QMainWindow::eventFilter(watched, event);
}
