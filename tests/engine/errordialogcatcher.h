#pragma once

#include "modalwatchdog.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class Tf_errormes;
class QWidget;

/// Answers every error dialog that comes up while it lives: records what the
/// dialog showed and presses its OK button, so tests never hang on it. Should
/// a dialog never become active, its watchdog ends it and fails the test.
class ErrorDialogCatcher : public QObject
{
public:
    struct Seen
    {
        QString program;
        QString programSelected;  ///< text selected in the program field when shown
        int programCursor = -1;   ///< cursor position in the program field when shown
        QString caption;
        QString message;
        QColor messageColour;
        bool detailsOffered = false; ///< the "詳細" button is there
        bool detailsShown = false;   ///< the details are unfolded
        QString details;
        QString title;
        QPointer<QWidget> owner;
        bool hadOwner = false;
        bool modal = false;
        int dialogsVisible = 0;  ///< error dialogs on screen at that moment
        QPointer<Tf_errormes> dialog;
    };

    ErrorDialogCatcher();
    QList<Seen> seen;

private:
    void poll();
    QTimer m_timer;
    ModalWatchdog m_watchdog;
};
