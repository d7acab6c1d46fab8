#pragma once

#include <QIcon>

class DatasetActions;
class QAction;
class QFrame;
class QToolBar;
class QToolButton;
class QWidget;

/// The tool-bar icons of the data forms and the print preview: the desktop theme's icon where it
/// has one, else a simple 16-by-16 drawing of our own.
namespace SingIcons {

enum Role { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, Print, Help, Exit, Approve };

QIcon icon(Role role);

/// A tool button of the data forms' tool bars: \a caption under the icon,
/// 49 by 36 at least, \a hint as tool tip, the caption (without its mnemonic
/// and trailing blanks) as accessible name. With \a action the button runs it
/// and the action carries caption, hint and icon.
QToolButton *toolButton(QToolBar *bar, const QString &name, const QString &caption, const QString &hint, Role icon,
                        QAction *action = nullptr);

/// The data forms' tool band "sing_tool": a framed strip 49 high on \a form
/// holding the tool bar "ToolBar1", which \a bar receives.
QFrame *toolBand(QWidget *form, QToolBar **bar);

/// The four buttons that move through the records, each running its action of \a actions.
struct NavigationButtons
{
    QToolButton *first, *prior, *next, *last;
};
NavigationButtons navigationButtons(QToolBar *bar, DatasetActions *actions);

} // namespace SingIcons
