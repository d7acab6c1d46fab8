/*
 * Answers error dialogs while a test runs: a timer started in the constructor calls poll every 5
 * ms, and each call that finds an active, visible Tf_errormes copies what it shows into a Seen
 * record in seen and then clicks BitBtn1. Nothing needs calling after construction; catching
 * starts as soon as the object exists and the event loop runs.
 */
#include "errordialogcatcher.h"

#include "window/errormes.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

ErrorDialogCatcher::ErrorDialogCatcher()
{
    // A short interval so a test's modal loop is answered almost at once instead of waiting.
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ErrorDialogCatcher::poll);
    m_timer.start();
}

void ErrorDialogCatcher::poll()
{
    auto *dialog = qobject_cast<Tf_errormes *>(QApplication::activeModalWidget());
    // Recorded once the dialog is the active window, as the user first sees it.
    if (!dialog || !dialog->isVisible() || QApplication::activeWindow() != dialog)
        return;
    Seen s;
    s.program = dialog->Edit1->text();
    s.programSelected = dialog->Edit1->selectedText();
    s.programCursor = dialog->Edit1->cursorPosition();
    s.caption = dialog->Edit2->text();
    s.message = dialog->Memo1->toPlainText();
    s.messageColour = dialog->Memo1->palette().color(QPalette::Text);
    s.detailsOffered = dialog->DetailsButton->isVisible();
    s.detailsShown = dialog->Details->isVisible();
    s.details = dialog->Details->toPlainText();
    s.title = dialog->windowTitle();
    s.owner = dialog->parentWidget();
    s.hadOwner = dialog->parentWidget() != nullptr;
    s.modal = dialog->isModal();
    // Counts every visible error dialog among the top-level widgets, the one being recorded
    // included, so a value above 1 means dialogs stacked on each other.
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        if (qobject_cast<Tf_errormes *>(w) && w->isVisible())
            ++s.dialogsVisible;
    }
    s.dialog = dialog;
    seen.append(s);
    // The click comes last because it answers the dialog; every field above is read while the
    // dialog is still showing.
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
}
