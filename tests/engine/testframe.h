#pragma once

#include "window/mainframe.h"

#include <QMainWindow>
#include <QMap>
#include <QMdiArea>

/// A stand-in for the main window: a QMainWindow with an MDI area that
/// registers itself as the running frame for as long as it lives.
class TestFrame : public QMainWindow, public MainFrame
{
public:
    TestFrame()
    {
        setWindowTitle(QStringLiteral("企業管理"));
        area = new QMdiArea(this);
        setCentralWidget(area);
        resize(800, 600);
        setMainFrame(this);
    }
    ~TestFrame() override { setMainFrame(nullptr); }

    QWidget *frameWidget() override { return this; }
    QMdiArea *mdiArea() const override { return area; }
    QString usercode() const override { return QStringLiteral("ann"); }
    QString username() const override { return QStringLiteral("Ann"); }
    QString userpass() const override { return pass; }
    void setUserpass(const QString &password) override { pass = password; }
    void setStatusPanelText(int index, const QString &text) override { panels[index] = text; }

    QMdiArea *area;
    QString pass;
    QMap<int, QString> panels; ///< what was last written into each status-bar panel
};
