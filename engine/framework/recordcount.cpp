#include "framework/recordcount.h"

#include "framework/dataform.h"
#include "dataset/dataset.h"
#include "window/mainframe.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace RecordCount {

QString text(const Dataset *dataset)
{
    if (!dataset || !dataset->isActive())
        return QString();
    return QString::number(dataset->recordCount()) + QStringLiteral("條記錄");
}

namespace {

void showCurrent(MainFrame *frame, QMdiArea *area)
{
    // The current window rather than the active one: the area has no active
    // window while a dialog or another top-level window has the focus, and
    // the count must not blank then. A window being closed is already hidden.
    QMdiSubWindow *sub = area->currentSubWindow();
    if (sub && (!sub->isVisible() || !area->subWindowList().contains(sub)))
        sub = nullptr;
    auto *form = sub ? dynamic_cast<DataForm *>(sub->widget()) : nullptr;
    frame->setStatusPanelText(3, form ? text(form->formDataset()) : QString());
}

} // namespace

void follow(MainFrame *frame)
{
    QMdiArea *area = frame ? frame->mdiArea() : nullptr;
    if (!area)
        return;
    // Looked at once the change is complete: while a window closes, the area
    // still lists it when it announces the next one.
    QObject::connect(area, &QMdiArea::subWindowActivated, area,
                     [frame, area] { QTimer::singleShot(0, area, [frame, area] { showCurrent(frame, area); }); });
}

} // namespace RecordCount
