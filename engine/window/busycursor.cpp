#include "window/busycursor.h"

#include "sql/connection.h"

#include <QApplication>
#include <QCursor>

void BusyCursor::follow(Connection *connection)
{
    // Statements nest on the connection's side, so every start has its finish.
    QObject::connect(connection, &Connection::statementStarted, connection,
                     [] { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); });
    QObject::connect(connection, &Connection::statementFinished, connection,
                     [] { QApplication::restoreOverrideCursor(); });
}
