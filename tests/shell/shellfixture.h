#pragma once

#include "window/messagebox.h"
#include "testdb.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;

/// Catalogs and helpers shared by the shell tests.
namespace ShellFixture {

/// A small catalog of users, rights and menu entries that shows the menu
/// rules one by one: partial rights, greyed sub-menus, bad entry names.
/// Users: boss / "Secret " (group g1, stored with a trailing blank) and
/// norights / "pw" (group g0, no rights at all).
QString fixtureScript();

/// Creates a fresh database of \a backend in \a db holding the fixture
/// catalog, or the demo company's catalog when \a demo is set. Returns its
/// connection string; the database is left closed.
QString makeCatalog(TestDb &db, const QString &backend, bool demo);

/// Runs \a action on the first visible top-level window named \a objectName,
/// as soon as one appears and has become the active window (polled from the
/// event loop, so it works while a modal loop runs).
void whenShown(const QString &objectName, std::function<void(QWidget *)> action);
/// Stops the whenShown() waits that never saw their window.
void cancelPending();

/// Records every message box and answers it with the next queued answer (Ok
/// when the queue is empty).
class Boxes
{
public:
    Boxes();
    ~Boxes();
    void answerNext(QMessageBox::StandardButton button) { m_answers.append(button); }
    /// Texts of the boxes asked since the last call.
    QStringList texts();
    QList<MessageBox::Request> requests();

private:
    QList<QMessageBox::StandardButton> m_answers;
};

} // namespace ShellFixture
