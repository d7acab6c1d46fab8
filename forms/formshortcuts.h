#pragma once

#include <QKeySequence>

class QToolButton;
class QWidget;

/// Keyboard shortcuts for the tool buttons of the data forms.
namespace FormShortcuts {

/// Makes \a keys press \a button while the focus is anywhere inside \a form
/// (not in another window of the frame), as long as the button is enabled,
/// and adds the keys to the button's tool tip after the hint already there.
void bind(QWidget *form, QToolButton *button, const QKeySequence &keys);

/// The tool-bar shortcuts every data form has: Ctrl+N 新增, Ctrl+E 修改,
/// Ctrl+S 保存, F5 更新, Ctrl+P 打印 and Ctrl+Home/PgUp/PgDn/End for the
/// first, prior, next and last record. A null button is skipped.
struct ToolButtons
{
    QToolButton *first = nullptr, *prior = nullptr, *next = nullptr, *last = nullptr;
    QToolButton *newadd = nullptr, *modify = nullptr, *save = nullptr, *refresh = nullptr, *print = nullptr;
};
void bindToolBar(QWidget *form, const ToolButtons &buttons);

} // namespace FormShortcuts
