#pragma once

#include <QProgressDialog>

class QWidget;

/// The progress of a long grid job (an export, a paste) with 取消: shown only
/// once the job has taken \a minimumDuration milliseconds, window-modal over
/// its grid, and asked between rows whether to go on.
class SlowWorkProgress
{
public:
    SlowWorkProgress(QWidget *parent, const QString &label, const QString &title, const QString &accessibleName,
                     int minimumDuration);
    ~SlowWorkProgress();

    /// Reports \a done of \a total and lets 取消 be clicked; false once it was.
    bool step(int done, int total);

private:
    QProgressDialog m_dialog;
};
