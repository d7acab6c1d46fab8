// The main window's status bar: the five panels, the menu hints and the clock.

#include "shell/mainwindw.h"

#include "catalog/catalognames.h"
#include "window/guard.h"
#include "window/look.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>
#include <QStatusTipEvent>

void Tf_mainwindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QString(Catalog::WindowPart::statusBar));
    bar->setSizeGripEnabled(false);
    Look::setBackground(bar, Look::skyBlue());
    int widths[] = {150, 150, 200, 150, 50};
    // The clock keeps its 200 pixels where the text fits; a wider CJK font
    // widens the panel instead of cutting the seconds off.
    const QString longestClock = QStringLiteral("時間:0000年00月00日00點00分00秒");
    widths[2] = qMax(widths[2], bar->fontMetrics().horizontalAdvance(longestClock) + 12);
    for (int i = 0; i < 5; ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        // User names and menu hints come from the catalog: shown as typed, never as markup.
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameStyle(i == 0 ? QFrame::NoFrame : QFrame::Panel | QFrame::Sunken);
        if (i < 4)
            panel->setFixedWidth(widths[i]);
        else
            panel->setMinimumWidth(widths[i]);
        // The last panel takes the rest of the bar.
        bar->addWidget(panel, i == 4 ? 1 : 0);
        m_panels.append(panel);
    }
    m_panels[3]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QLabel *Tf_mainwindow::statusPanel(int index) const
{
    return m_panels.value(index);
}

void Tf_mainwindow::setStatusPanelText(int index, const QString &text)
{
    if (QLabel *panel = statusPanel(index))
        panel->setText(text);
}

void Tf_mainwindow::showmenuhint(const QString &hint)
{
    m_panels[4]->setText(hint.isEmpty() ? QString() : hint + QStringLiteral("......"));
}

void Tf_mainwindow::showclock()
{
    m_panels[2]->setText(QStringLiteral("時間:")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyy年MM月dd日hh點mm分ss秒")));
}

bool Tf_mainwindow::event(QEvent *event)
{
    // Hints of menu entries (and of any control) go to the last panel instead
    // of replacing the whole status bar.
    if (event->type() == QEvent::StatusTip) {
        guarded([&] { showmenuhint(static_cast<QStatusTipEvent *>(event)->tip()); });
        return true;
    }
    return QMainWindow::event(event);
}
