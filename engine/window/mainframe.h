#pragma once

#include <QString>

class QMdiArea;
class QWidget;

/// What the engine and the data forms need of the main window, without
/// depending on the shell: the frame that holds the child windows, the
/// logged-in user and the status bar.
class MainFrame
{
public:
    virtual ~MainFrame() = default;

    virtual QWidget *frameWidget() = 0;
    /// The area whose sub-windows are the open data forms.
    virtual QMdiArea *mdiArea() const = 0;
    /// Login name as typed (trimmed): the key in every rights query and the sysuser stamp.
    virtual QString usercode() const = 0;
    virtual QString username() const = 0;
    /// Password of the logged-in user as last confirmed (login or password change).
    virtual QString userpass() const = 0;
    virtual void setUserpass(const QString &password) = 0;
    /// Text of status-bar panel \a index (0-based; the record count goes into panel 3).
    virtual void setStatusPanelText(int index, const QString &text) = 0;
};

/// The running main window, or null (before start-up and in tests without one).
MainFrame *mainFrame();
void setMainFrame(MainFrame *frame);
