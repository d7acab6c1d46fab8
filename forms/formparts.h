#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

class DatasetActions;
class Dataset;
class QAction;
class QObject;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;
class ScrollBox;

/// The pieces the three data forms share: the tool bar's record moves and
/// button wiring, the stamp on a changed record, and the layout designer's
/// pop-up menu. Functions the forms call, not a base class: each form keeps
/// its own named members and handlers, and only the wiring and the bodies
/// that were the same in every form live here.
namespace FormParts {

/// The four record moves of \a bar, taken from \a actions, stored in the
/// form's named buttons (first, prior, next, last record).
void takeMoves(QToolBar *bar, DatasetActions *actions, QToolButton *&first, QToolButton *&prior,
               QToolButton *&next, QToolButton *&last);

/// A button and what a click on it does.
using Click = std::pair<QToolButton *, std::function<void()>>;
/// Connects each button's click to its handler, through the error boundary;
/// \a form owns the connections.
void onClicks(QWidget *form, std::initializer_list<Click> clicks);

/// Marks the current record of \a table as changed by \a login now: the
/// business tables' sysuser and sysdate columns.
void stamp(Dataset *table, const QString &login);

/// Runs \a load before \a table or any of its \a pages starts an edit or a
/// new row, while \a owner lives: catalog declarations a form needs only
/// once something is typed are read then, not when the window opens.
void beforeChanges(Dataset &table, const QHash<QString, Dataset *> &pages, QObject *owner,
                   const std::function<void()> &load);

/// The designer's pop-up menu: a right click on \a area opens \a menu, and
/// its three items run \a design, \a resize and \a save.
void connectDesignMenu(QWidget *form, QWidget *area, QMenu *menu, QAction *design, QAction *resize,
                       QAction *save, std::function<void()> onDesign, std::function<void()> onResize,
                       std::function<void()> onSave);

/// 設計: every box of \a boxes lets its controls be dragged and sized;
/// \a resize becomes usable and \a design not.
void startDesign(const QList<ScrollBox *> &boxes, QAction *design, QAction *resize);

/// 改變大小: detaches the control that has the focus for sizing when it is
/// inside \a form and of the class \a controlClass; otherwise says that no
/// control that can be sized is chosen.
void resizeFocused(QWidget *form, const QString &controlClass);

/// 保存: stores the controls of each box under \a caption, in order, and
/// stops at the first that fails; returns whether all were stored.
bool saveDesign(const QString &caption, const QList<ScrollBox *> &boxes);

} // namespace FormParts
