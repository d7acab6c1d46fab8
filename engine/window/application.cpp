#include "window/application.h"

#include "window/baseformbehaviour.h"
#include "core/dberror.h"
#include "window/errormes.h"
#include "window/errorreport.h"

#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <cstdio>

namespace {

BaseFormBehaviour *s_handler = nullptr;
QPointer<QWidget> s_handlerWindow;
// Error dialogs open inside one another (an error while one is shown). A
// handler that fails on every event would otherwise stack dialogs forever.
int s_dialogDepth = 0;
constexpr int maxDialogDepth = 8;
TavrenApplication::ConnectionLostHandler &connectionLostHandler()
{
    static TavrenApplication::ConnectionLostHandler handler;
    return handler;
}

bool isAbort(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AbortError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

TavrenApplication::TavrenApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    installFontSubstitutions();
}

TavrenApplication::~TavrenApplication() = default;

bool TavrenApplication::notify(QObject *receiver, QEvent *event)
{
    // A window's key preview runs before Qt delivers the key. When it fails
    // the key goes nowhere: the step it belonged to was abandoned.
    if (event->type() == QEvent::KeyPress && receiver->isWidgetType()) {
        const bool previewed = guarded([&] {
            BaseFormBehaviour::previewKeyPress(static_cast<QWidget *>(receiver), static_cast<QKeyEvent *>(event));
        });
        if (!previewed)
            return true;
    }
    // The last net: our handlers catch for themselves (guard.h), so what
    // arrives here has already unwound through Qt's frames, which Qt does not
    // promise to survive. It is still shown rather than ending the program.
    std::exception_ptr error;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        error = std::current_exception();
    }
    // Shown outside the catch block: the dialog runs a modal loop of its own.
    // The event counts as handled: the handler that failed was its receiver.
    reportException(error);
    return true;
}

void TavrenApplication::setErrorHandler(BaseFormBehaviour *handler)
{
    s_handler = handler;
    s_handlerWindow = handler ? handler->formWidget() : nullptr;
}

BaseFormBehaviour *TavrenApplication::errorHandler()
{
    return s_handlerWindow ? s_handler : nullptr;
}

void TavrenApplication::removeErrorHandler(BaseFormBehaviour *handler)
{
    if (s_handler == handler) {
        s_handler = nullptr;
        s_handlerWindow = nullptr;
    }
}

void TavrenApplication::reportException(std::exception_ptr error)
{
    if (!error || isAbort(error))
        return;
    const ErrorReport report = ErrorReport::from(error);
    const QString text = report.message();
    if (s_dialogDepth >= maxDialogDepth) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    struct Depth
    {
        Depth() { ++s_dialogDepth; }
        ~Depth() { --s_dialogDepth; }
    } depth;
    try {
        // A copy: the handler may install another one while it runs.
        const ConnectionLostHandler lost = connectionLostHandler();
        if (report.connectionLost() && lost)
            lost(report);
        else
            showReport(report);
    } catch (...) {
        // Showing the error failed too; there is nowhere left to show it.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

void TavrenApplication::reportCurrentException()
{
    reportException(std::current_exception());
}

void TavrenApplication::showReport(const ErrorReport &report)
{
    if (BaseFormBehaviour *handler = errorHandler())
        handler->showerror(report);
    else
        Tf_errormes::present(nullptr, report); // no live window: owned by nobody, freed on close
}

void TavrenApplication::setConnectionLostHandler(ConnectionLostHandler handler)
{
    connectionLostHandler() = std::move(handler);
}

QString TavrenApplication::exceptionText(std::exception_ptr error)
{
    return ErrorReport::from(error).message();
}

void TavrenApplication::installFontSubstitutions()
{
    // The windows name Windows font families; map them to the installed
    // Kai, Ming and sans faces that carry the same Chinese glyphs.
    QFont::insertSubstitutions(QStringLiteral("標楷體"),
                               {QStringLiteral("AR PL UKai TW"), QStringLiteral("AR PL UKai CN"),
                                QStringLiteral("Noto Serif CJK TC")});
    QFont::insertSubstitutions(QStringLiteral("細明體"),
                               {QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing CN"),
                                QStringLiteral("Noto Sans CJK TC")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK TC")});

    // Menus, message boxes and tool tips use the default font. Left to the
    // system, its Chinese glyphs may come from a mainland face, which draws
    // characters such as 戶 and 啟 in their simplified shapes: name the
    // Traditional Chinese faces right after the default family.
    QFont base = QApplication::font();
    QStringList families{base.family()};
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : {QStringLiteral("Noto Sans CJK TC"), QStringLiteral("AR PL UMing TW")}) {
        if (installed.contains(family))
            families << family;
    }
    if (families.size() > 1) {
        base.setFamilies(families);
        QApplication::setFont(base);
    }
}

QString TavrenApplication::applicationTitle()
{
    return QStringLiteral("企業");
}
