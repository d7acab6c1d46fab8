/*
 * Builds a row of tool buttons, one for each entry of a fixed table of dataset action kinds, shown
 * in the table's order. Each button takes its action as its default action, so enabling and
 * running stay with DatasetActions. The table's text, tool tip and icon are set on the action
 * itself.
 */
#include "widgets/dbnavigator.h"

#include "widgets/datasetactions.h"

#include <QAction>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

DBNavigator::DBNavigator(DataSource *source, QWidget *parent)
    : QWidget(parent), m_actions(new DatasetActions(source, this))
{
    setObjectName(QStringLiteral("DBNavigator1"));
    // Its delete asks first, as the grid's Ctrl+Delete does: one click on the
    // wrong button must not take a line away.
    m_actions->setAskBeforeDelete(this);
    struct Button
    {
        DatasetActions::Kind kind;
        QString text;
        QStyle::StandardPixmap icon;
    };
    // The order here is the order of the buttons on screen; Delete comes before Edit, not in the
    // enum's order.
    const Button buttons[] = {
        {DatasetActions::First, QStringLiteral("第一條"), QStyle::SP_MediaSkipBackward},
        {DatasetActions::Prior, QStringLiteral("上一條"), QStyle::SP_MediaSeekBackward},
        {DatasetActions::Next, QStringLiteral("下一條"), QStyle::SP_MediaSeekForward},
        {DatasetActions::Last, QStringLiteral("末條"), QStyle::SP_MediaSkipForward},
        {DatasetActions::Insert, QStringLiteral("新增"), QStyle::SP_FileDialogNewFolder},
        {DatasetActions::Delete, QStringLiteral("刪除"), QStyle::SP_TrashIcon},
        {DatasetActions::Edit, QStringLiteral("修改"), QStyle::SP_FileDialogDetailedView},
        {DatasetActions::Post, QStringLiteral("保存"), QStyle::SP_DialogApplyButton},
        {DatasetActions::Cancel, QStringLiteral("放棄"), QStyle::SP_DialogCancelButton},
        {DatasetActions::Refresh, QStringLiteral("更新"), QStyle::SP_BrowserReload},
    };
    auto *layout = new QHBoxLayout(this);
    // Zero margins and spacing put the buttons edge to edge.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Button &b : buttons) {
        QAction *action = m_actions->action(b.kind);
        // The text and icon go on the shared action, so any other widget using the same action
        // shows them too.
        action->setText(b.text);
        action->setToolTip(b.text);
        action->setIcon(style()->standardIcon(b.icon));
        auto *button = new QToolButton(this);
        // Through its default action the button follows the action's enabled state and text, and a
        // click triggers the action.
        button->setDefaultAction(action);
        button->setAccessibleName(b.text);
        layout->addWidget(button);
    }
}
