#pragma once

class Connection;

/// The busy mouse pointer while the program waits for the database.
///
/// The data layer has no widgets; its connection announces each wait
/// (Connection::statementStarted / statementFinished) and this shows the
/// wait cursor over every window until the server answers or the statement
/// deadline cuts the connection.
class BusyCursor
{
public:
    /// Shows the wait cursor during every statement of \a connection, for its lifetime.
    static void follow(Connection *connection);
};
