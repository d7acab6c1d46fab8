#include "framework/pub_base.h"

#include "catalog/catalognames.h"
#include "catalog/catalogrules.h"
#include "core/dberror.h"
#include "dataset/datamodule.h"
#include "filter/fieldvalues.h"
#include "window/localsettings.h"
#include "window/mainframe.h"
#include "window/messagebox.h"
#include "catalog/rightscatalog.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace {

QHash<QString, FormOpener> &openers()
{
    static QHash<QString, FormOpener> table;
    return table;
}

QPointer<QWidget> s_lastOpened;
std::function<void()> s_exitAction;

QWidget *messageParent()
{
    if (MainFrame *frame = mainFrame())
        return frame->frameWidget();
    return QApplication::activeWindow();
}

// Runs the opener registered for \a key. A form type without one (the catalog
// names a window this program does not have) is told to the user, not ignored.
void runOpener(const QString &key, const OpenRequest &request)
{
    const auto it = openers().constFind(key);
    if (it == openers().constEnd() || !*it) {
        MessageBox::show(messageParent(),
                         QStringLiteral("「%1」這種窗體目前還不能開啟，請與系統管理員聯系。").arg(key));
        return;
    }
    const FormOpener opener = *it; // a copy: the opener may register others meanwhile
    QWidget *form = opener(request);
    if (form)
        s_lastOpened = form;
}

QMdiArea *frameArea()
{
    MainFrame *frame = mainFrame();
    return frame ? frame->mdiArea() : nullptr;
}

void closeActiveChild()
{
    QMdiArea *area = frameArea();
    if (!area || area->subWindowList().isEmpty())
        return;
    // The active child even while the frame itself is not the active window.
    QMdiSubWindow *child = area->activeSubWindow();
    if (!child)
        child = area->currentSubWindow();
    if (!child)
        child = area->subWindowList(QMdiArea::StackingOrder).constLast();
    child->close();
}

void closeAllChildren()
{
    QMdiArea *area = frameArea();
    if (!area)
        return;
    // Only those open when the command starts; closing one can open nothing
    // new, but a form may refuse (unsaved changes) and stays.
    const auto children = area->subWindowList(QMdiArea::CreationOrder);
    QList<QPointer<QMdiSubWindow>> guarded;
    for (QMdiSubWindow *child : children)
        guarded.append(child);
    for (const auto &child : guarded) {
        if (child)
            child->close();
    }
}

void exitProgram()
{
    MessageBox::Request request;
    request.text = QStringLiteral("你真的要退出嗎?");
    request.icon = MessageBox::Icon::Information;
    request.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    request.defaultButton = QMessageBox::Ok;
    if (MessageBox::ask(messageParent(), request) != QMessageBox::Ok)
        return;
    // Every form is left the way its own 退出 leaves it; one that stays open
    // (its save failed, or a value is refused) keeps the program running.
    if (!closeAllForms())
        return;
    if (s_exitAction)
        s_exitAction();
    else
        QCoreApplication::quit();
}

void setEnabledByName(QWidget *form, const QString &name, bool enabled)
{
    const auto objects = form->findChildren<QObject *>(name);
    for (QObject *object : objects) {
        if (auto *widget = qobject_cast<QWidget *>(object))
            widget->setEnabled(enabled);
        else if (auto *action = qobject_cast<QAction *>(object))
            action->setEnabled(enabled);
    }
}

} // namespace

bool closeAllForms()
{
    QMdiArea *area = frameArea();
    if (!area)
        return true;
    // Front to back, each brought forward so its question is asked over it.
    // Closing one opens nothing new; the list is the one at the start.
    auto children = area->subWindowList(QMdiArea::StackingOrder);
    std::reverse(children.begin(), children.end());
    QList<QPointer<QMdiSubWindow>> guarded;
    for (QMdiSubWindow *child : children)
        guarded.append(child);
    for (const auto &child : guarded) {
        if (!child || child->isHidden())
            continue;
        area->setActiveSubWindow(child);
        if (!child->close())
            return false;
    }
    return true;
}

void registerFormOpener(const QString &typeOrCommand, FormOpener opener)
{
    openers().insert(typeOrCommand, std::move(opener));
}

void unregisterFormOpeners()
{
    openers().clear();
}

void openform(const QString &caption, const QString &name, const QString &formType,
              const QString &login, const QString &dataset)
{
    const OpenRequest request{caption, name, formType, login, dataset};

    // Form types first, exactly as spelled: "tf_single" is no form type and
    // the entry then counts as a command.
    if (CatalogRules::isFormType(formType)) {
        runOpener(formType, request);
    } else if (name == Catalog::Command::changepassword || name == Catalog::Command::locksystem
               || name == Catalog::Command::users || name == Catalog::Command::backup) {
        runOpener(name, request);
    } else if (name == Catalog::Command::close) {
        closeActiveChild();
    } else if (name == Catalog::Command::closeall) {
        closeAllChildren();
    } else if (name == Catalog::Command::exit) {
        exitProgram();
    } else {
        MessageBox::show(messageParent(), QStringLiteral("沒有窗體可連接"));
    }
}

Tsyspo loadrights(const QString &login, const QString &menuName)
{
    if (!DataModule1 || !DataModule1->data_con)
        return Tsyspo();
    return RightsCatalog(*DataModule1->data_con).rightsOn(login, menuName);
}

void applyRights(QWidget *form, const Tsyspo &rights, bool withAuditing)
{
    if (!form)
        return;
    setEnabledByName(form, QStringLiteral("newadd"), rights.newaddop);
    setEnabledByName(form, QStringLiteral("modify"), rights.editop);
    setEnabledByName(form, QStringLiteral("del"), rights.delop);
    setEnabledByName(form, QStringLiteral("Tool_print"), rights.printop);
    if (withAuditing)
        setEnabledByName(form, QStringLiteral("auditingb"), rights.auditing);
}

QWidget *lastOpenedForm()
{
    return s_lastOpened;
}

void rememberOpenedForm(QWidget *form)
{
    s_lastOpened = form;
}

void setExitAction(std::function<void()> action)
{
    s_exitAction = std::move(action);
}

QString trimtext(const QString &text)
{
    return FieldValues::trimmedText(text);
}

QString getexepath()
{
    return LocalSettings::programFolder();
}

QString infoIniPath()
{
    return LocalSettings::infoIniPath();
}

QString readlogin()
{
    // Qt 6 reads and writes INI values as UTF-8, so Chinese login names
    // written by writelogin() come back unchanged.
    QSettings ini(infoIniPath(), QSettings::IniFormat);
    return ini.value(QStringLiteral("user/login")).toString();
}

void writelogin(const QString &login)
{
    QSettings ini(infoIniPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("user/login"), login);
    ini.setValue(QStringLiteral("user/password"), QString());
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw DbError(QStringLiteral("無法寫入設定檔 %1").arg(infoIniPath()));
}
