#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

/// Every message box of the program goes through here, so that tests can
/// answer them without a modal loop (install a responder) and see what was asked.
class MessageBox
{
public:
    enum class Icon { None, Information, Warning, Critical, Question };

    struct Request
    {
        QString text;
        QString title;
        Icon icon = Icon::None;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        /// Shown below the text in a smaller font, such as the server's reason; may be empty.
        QString detail = QString();
    };

    using Responder = std::function<QMessageBox::StandardButton(const Request &)>;

    /// Shows a modal box (or asks the responder) and returns the button pressed.
    /// An empty \a title means the application's title.
    static QMessageBox::StandardButton ask(QWidget *parent, const Request &request);

    /// A plain box with OK only, captioned with the application's title.
    static void show(QWidget *parent, const QString &text);

    /// The window a box asked now should sit over: the open modal dialog, else
    /// the active window, else \a fallback (a box under a modal dialog could
    /// not be answered).
    static QWidget *frontWindow(QWidget *fallback);

    /// Tests: answer every box with \a responder instead of showing it (empty: show again).
    static void setResponder(Responder responder);
    /// Tests: the boxes asked since the last take, oldest first; clears the list.
    static QList<Request> takeHistory();
};
