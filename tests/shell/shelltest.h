#pragma once

#include "modalwatchdog.h"
#include "shellfixture.h"

#include <QObject>
#include <QTemporaryDir>
#include <memory>

class QMdiSubWindow;
class Tf_mainwindow;

/// The base of every shell test class: each test starts with a fresh data
/// module, its own copy of the fixture catalog, no stored connection and no
/// login file, and ends with every window gone. Setup attempts connect to
/// "good" (the fixture file) and fail for any other server. Every test runs
/// under a ModalWatchdog, so a modal window nobody answers fails the test
/// instead of hanging it.
class ShellTest : public QObject
{
    Q_OBJECT
public:
    ShellTest();
    ~ShellTest() override;

protected:
    /// Stores \a connection and creates the main window, whose creation step connects.
    Tf_mainwindow *start(const QString &connection);
    /// A main window after a successful login of \a login, shown (menu built).
    /// The boxes asked meanwhile (the fixture's skipped entries) are dropped unless \a keepBoxes.
    Tf_mainwindow *startShown(const QString &connection, const QString &login, const QString &password,
                              bool keepBoxes = false);
    /// The password stored for \a login in i_user.
    static QString storedPassword(const QString &login);
    /// An MDI child form with caption \a caption, freed when closed.
    static QMdiSubWindow *addChild(Tf_mainwindow *w, const QString &caption);

    TestDb m_db;
    QTemporaryDir m_dir;
    QString m_fixture;         ///< connection string of this test's copy of the fixture catalog

private slots:
    void initTestCase();
    void init();
    void cleanup();

private:
    QString m_fixtureTemplate; ///< the fixture catalog's SQLite file, built once
    int m_copies = 0;
    std::unique_ptr<ModalWatchdog> m_watchdog;
};
