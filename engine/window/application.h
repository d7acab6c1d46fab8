#pragma once

#include <QApplication>
#include <exception>
#include <functional>

class BaseFormBehaviour;
class ErrorReport;

/// The application object of the client: where errors that no code caught
/// are shown.
///
/// Every place where Qt enters the program (slots connected to widget signals,
/// timer and queued calls, overridden event handlers) runs its body through
/// guard() or guarded() (engine/window/guard.h), which catch before the exception can
/// unwind through Qt's own frames; notify() catches whatever still escapes an
/// event handler, as the last net. Either way the error is shown in the error
/// dialog by the installed error handler (the base-form window created last),
/// and the program goes on taking input. AbortError is swallowed silently.
/// When the handler window has been destroyed the dialog is shown without an
/// owner and freed when it closes.
///
/// It also does the key preview of base-form windows (see BaseFormBehaviour)
/// and, at construction, sets the application title "企業" and maps the font
/// families the program names ("標楷體", "細明體", "MS Sans Serif") to installed ones.
class TavrenApplication : public QApplication
{
    Q_OBJECT
public:
    TavrenApplication(int &argc, char **argv);
    ~TavrenApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    /// Installs \a handler's showerror() as the handler for uncaught exceptions.
    static void setErrorHandler(BaseFormBehaviour *handler);
    /// The installed handler, or null when none was installed or its window is gone.
    static BaseFormBehaviour *errorHandler();
    /// Uninstalls \a handler if it is the installed one (its window is going away).
    static void removeErrorHandler(BaseFormBehaviour *handler);

    /// Shows \a error like an exception escaping an event handler
    /// (silently ignored for AbortError). For code that catches on its own.
    static void reportException(std::exception_ptr error);
    /// Shows the exception currently being handled; call inside catch (...).
    static void reportCurrentException();
    /// Shows \a report in the error dialog of the installed handler (or an
    /// unowned one), whatever kind of error it came from.
    static void showReport(const ErrorReport &report);

    /// Takes over the errors that say the database connection cannot be used,
    /// in place of the error dialog: the shell shows the reason and offers to
    /// connect again. The handler may call showReport(). Empty: the dialog again.
    using ConnectionLostHandler = std::function<void(const ErrorReport &report)>;
    static void setConnectionLostHandler(ConnectionLostHandler handler);

    /// Runs \a function; an exception escaping it is reported, not rethrown.
    /// Returns false when it threw.
    template <class F>
    static bool guarded(F &&function)
    {
        std::exception_ptr error;
        try {
            function();
            return true;
        } catch (...) {
            error = std::current_exception();
        }
        // Shown outside the catch block: the dialog runs a modal loop of its own.
        reportException(error);
        return false;
    }

    /// The text the error dialog's message field shows for \a error (empty
    /// for AbortError); ErrorReport::from() gives the details as well.
    static QString exceptionText(std::exception_ptr error);

    /// Maps the font families named by the program to installed families and
    /// makes the default font draw Chinese with a Traditional Chinese face.
    static void installFontSubstitutions();

    /// "企業": the title of plain message boxes.
    static QString applicationTitle();
};
