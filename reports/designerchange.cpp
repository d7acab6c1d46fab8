/*
 * Undo hands the before snapshot, and redo the after snapshot, to the apply callback;
 * QUndoStack::push calls redo at once.
 */
#include "reports/designerchange.h"

DesignerChange::DesignerChange(const Report &before, const Report &after, std::function<void(const Report &)> apply)
    : m_before(before), m_after(after), m_apply(std::move(apply))
{
    setText(QStringLiteral("修改報表"));
}

void DesignerChange::undo()
{
    m_apply(m_before);
}

void DesignerChange::redo()
{
    m_apply(m_after);
}
