#pragma once

#include "window/mainframe.h"

/// The running frame the password dialog asks for the logged-in user ("boss")
/// and his password, registered for as long as it lives.
class PasswordFrame : public MainFrame
{
public:
    PasswordFrame() { setMainFrame(this); }
    ~PasswordFrame() { setMainFrame(nullptr); }
    QWidget *frameWidget() override { return nullptr; }
    QMdiArea *mdiArea() const override { return nullptr; }
    QString usercode() const override { return QStringLiteral("boss"); }
    QString username() const override { return QStringLiteral("老闆"); }
    QString userpass() const override { return pass; }
    void setUserpass(const QString &password) override { pass = password; }
    void setStatusPanelText(int, const QString &) override {}
    QString pass = QStringLiteral("Secret");
};
