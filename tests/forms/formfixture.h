#pragma once

#include "window/mainframe.h"
#include "window/messagebox.h"
#include "modalwatchdog.h"
#include "testdb.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QStringList>
#include <memory>

class Connection;
class QWidget;

/// Types \a text into \a widget key by key, Chinese characters included
/// (QTest::keyClicks knows only ASCII).
void typeInto(QWidget *widget, const QString &text);
class Tf_single;

/// The main window as the forms see it: an MDI area, the login "ann" and a
/// status bar whose panels the test can read.
class FormTestFrame : public QMainWindow, public MainFrame
{
public:
    FormTestFrame();
    ~FormTestFrame() override;

    QWidget *frameWidget() override { return this; }
    QMdiArea *mdiArea() const override { return area; }
    QString usercode() const override { return QStringLiteral("ann"); }
    QString username() const override { return QStringLiteral("Ann"); }
    QString userpass() const override { return QString(); }
    void setUserpass(const QString &) override {}
    void setStatusPanelText(int index, const QString &text) override { panels[index] = text; }

    QMdiArea *area;
    QString panels[5];
};

/// Ends a form test: closes \a frame with every form in it, and undoes what
/// the test set up (message-box responder, print handler, form openers, the
/// data module and its connection, \a watchdog).
void closeFormTest(std::unique_ptr<FormTestFrame> &frame, std::unique_ptr<ModalWatchdog> &watchdog);

/// A fresh catalog with user "ann" and the table customer (custno, name,
/// credit, vip, sysuser, sysdate) of the menu entry 客戶資料 / customer, the
/// frame, and message boxes answered by a script.
class FormFixture
{
public:
    /// \a rights: newadd, edit, delete, browse, print as "11111".
    void open(const QString &backend, const QString &rights = QStringLiteral("11111"), int customers = 3);
    void close();

    Connection &con();
    /// Opens the entry through the dispatcher and returns the form.
    Tf_single *openCustomer();
    int count(const QString &sql, const QVariantList &values = {});

    /// Answers of the next message boxes, in order; Ok when the list runs out.
    QList<QMessageBox::StandardButton> answers;
    /// Texts of the message boxes shown, in order.
    QStringList asked;

    std::unique_ptr<FormTestFrame> frame;
    std::unique_ptr<ModalWatchdog> watchdog;
    /// The connection string of the test database, for a second workstation.
    QString connectionString;

private:
    TestDb m_db;
};
