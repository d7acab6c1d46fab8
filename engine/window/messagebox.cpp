#include "window/messagebox.h"

#include "window/application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QList>

namespace {

MessageBox::Responder s_responder;
QList<MessageBox::Request> s_history;
// Only tests read the history; keep a running program from collecting forever.
constexpr int historyLimit = 1000;

QMessageBox::Icon toQt(MessageBox::Icon icon)
{
    switch (icon) {
    case MessageBox::Icon::Information:
        return QMessageBox::Information;
    case MessageBox::Icon::Warning:
        return QMessageBox::Warning;
    case MessageBox::Icon::Critical:
        return QMessageBox::Critical;
    case MessageBox::Icon::Question:
        return QMessageBox::Question;
    case MessageBox::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

/// A question with Yes and No but no Cancel must be answered: Qt would take
/// Esc and the window's close button as No, and "No" to "save?" throws the
/// typing away. Questions with Cancel keep Esc as Cancel.
class AnsweredBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

    bool mustAnswer() const
    {
        const StandardButtons buttons = standardButtons();
        return buttons.testFlag(Yes) && buttons.testFlag(No) && !buttons.testFlag(Cancel);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (mustAnswer() && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (mustAnswer() && isVisible()) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

} // namespace

QMessageBox::StandardButton MessageBox::ask(QWidget *parent, const Request &request)
{
    Request shown = request;
    if (shown.title.isEmpty())
        shown.title = TavrenApplication::applicationTitle();
    if (s_history.size() >= historyLimit)
        s_history.removeFirst();
    s_history.append(shown);

    if (s_responder)
        return s_responder(shown);

    AnsweredBox box(toQt(shown.icon), shown.title, shown.text, shown.buttons, parent);
    // Messages quote catalog and typed text: never taken for markup.
    box.setTextFormat(Qt::PlainText);
    if (!shown.detail.isEmpty()) {
        box.setInformativeText(shown.detail);
        if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            informative->setTextFormat(Qt::PlainText);
    }
    if (shown.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(shown.defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QWidget *MessageBox::frontWindow(QWidget *fallback)
{
    QWidget *active = QApplication::activeModalWidget();
    if (!active)
        active = QApplication::activeWindow();
    return active ? active : fallback;
}

void MessageBox::show(QWidget *parent, const QString &text)
{
    Request request;
    request.text = text;
    ask(parent, request);
}

void MessageBox::setResponder(Responder responder)
{
    s_responder = std::move(responder);
}

QList<MessageBox::Request> MessageBox::takeHistory()
{
    QList<Request> taken;
    taken.swap(s_history);
    return taken;
}
