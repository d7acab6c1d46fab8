#pragma once

#include <QApplication>
#include <exception>

class BaseFormBehaviour;

/// The application object of the client: the program's one exception boundary.
///
/// notify() runs every event handler, timer and queued call of the program; an
/// exception escaping one of them is caught there and shown in the error dialog
/// by the installed error handler (the base-form window created last), and the
/// program goes on taking input. AbortError is swallowed silently. When the
/// handler window has been destroyed the dialog is shown without an owner and
/// freed when it closes.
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

    /// Runs \a function; an exception escaping it is reported, not rethrown.
    /// Returns false when it threw.
    template <class F>
    static bool guarded(F &&function)
    {
        try {
            function();
            return true;
        } catch (...) {
            reportCurrentException();
            return false;
        }
    }

    /// The text the error dialog shows for \a error (empty for AbortError).
    static QString exceptionText(std::exception_ptr error);

    /// Maps the font families named by the program to installed families and
    /// makes the default font draw Chinese with a Traditional Chinese face.
    static void installFontSubstitutions();

    /// "企業": the title of plain message boxes.
    static QString applicationTitle();
};
