/*
 * Wraps a window-modal progress dialog that a long job polls between rows. Auto reset and auto
 * close are off, so reaching the maximum leaves the dialog up until the destructor closes it. A
 * total of 0 still gives a maximum of 1.
 */
#include "window/slowworkprogress.h"

SlowWorkProgress::SlowWorkProgress(QWidget *parent, const QString &label, const QString &title,
                                   const QString &accessibleName, int minimumDuration)
    : m_dialog(label, QStringLiteral("取消"), 0, 100, parent)
{
    m_dialog.setWindowTitle(title);
    m_dialog.setAccessibleName(accessibleName);
    m_dialog.setWindowModality(Qt::WindowModal);
    m_dialog.setMinimumDuration(minimumDuration);
    m_dialog.setAutoReset(false);
    m_dialog.setAutoClose(false);
}

SlowWorkProgress::~SlowWorkProgress()
{
    m_dialog.close();
}

bool SlowWorkProgress::step(int done, int total)
{
    m_dialog.setMaximum(qMax(1, total));
    m_dialog.setValue(done); // lets the dialog's 取消 be clicked
    return !m_dialog.wasCanceled();
}
