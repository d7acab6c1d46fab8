#pragma once

#include "reports/report.h"

#include <QUndoCommand>
#include <functional>

/// One designer edit as an undo step: the whole report before and after.
/// A report is a few kilobytes, so snapshots are cheaper to get right than
/// one command class per kind of edit.
class DesignerChange : public QUndoCommand
{
public:
    DesignerChange(const Report &before, const Report &after, std::function<void(const Report &)> apply);

    void undo() override;
    void redo() override;

private:
    Report m_before;
    Report m_after;
    std::function<void(const Report &)> m_apply;
};
