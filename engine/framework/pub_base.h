#pragma once

#include "catalog/rightscatalog.h"

#include <QString>
#include <functional>

class QWidget;

/// What the dispatcher was asked to open: one menu entry's catalog data.
struct OpenRequest
{
    QString caption;   ///< menu_caption
    QString name;      ///< menu_name
    QString formType;  ///< form_type
    QString login;     ///< usercode of the logged-in user
    QString dataset;   ///< form_dataset, without "dbo."
};

/// Creates the window for a form type or command, runs its construction steps
/// and returns it (the dispatcher remembers the last one). Registered by the
/// layer that owns the window class, so the dispatcher never includes a form.
using FormOpener = std::function<QWidget *(const OpenRequest &)>;

/// Registers the opener for a form type (Catalog::FormType) or a window
/// command ("changepassword", "locksystem", "users", "backup").
void registerFormOpener(const QString &typeOrCommand, FormOpener opener);
void unregisterFormOpeners();

/// Turns a chosen menu entry into an open window or an executed command.
void openform(const QString &caption, const QString &name, const QString &formType,
              const QString &login, const QString &dataset);

/// Closes the frame's child forms one at a time through their own close step,
/// front one first, so each asks about its changes as its own 退出 would.
/// Stops at the first form that stays open (a failed save, a refused value)
/// and returns false; true when none is left open.
bool closeAllForms();

/// Loads the rights of user \a login on menu entry \a menuName (exactly one row, else all false).
Tsyspo loadrights(const QString &login, const QString &menuName);

/// The window the dispatcher created last (null if none or destroyed).
QWidget *lastOpenedForm();
/// Openers call this as soon as the window exists, so that a window whose
/// construction fails half-way is still the one the dispatcher remembers.
void rememberOpenedForm(QWidget *form);

/// Enables the rights-governed tool buttons of \a form (found by objectName,
/// widgets or actions): "newadd", "modify", "del", "Tool_print" and, with
/// \a withAuditing, "auditingb". A false right disables the button.
void applyRights(QWidget *form, const Tsyspo &rights, bool withAuditing);

/// Tests: replaces what an "exit" answered with OK does once every form
/// closed (by default the application quits). An empty function restores the default.
void setExitAction(std::function<void()> action);

/// \a text without leading and trailing blanks and control characters
/// (U+0000 to U+0020), the way every typed value and catalog text is trimmed.
/// Other white space, such as the full-width blank U+3000, is kept: it is
/// part of a login name or password typed with a Chinese input method.
QString trimtext(const QString &text);

/// Folder of the running executable, without a trailing separator.
QString getexepath();
/// Value of key "login" in section "user" of info.ini; empty if absent.
QString readlogin();
/// Writes key "login" = \a login into section "user" of info.ini (file and
/// section created as needed, other content kept) and an empty "password":
/// the password is never stored. Throws DbError when the file
/// cannot be written.
void writelogin(const QString &login);
/// Path of info.ini: beside the program, or in the user's own folder when
/// the program's folder cannot be written (see LocalSettings).
QString infoIniPath();
