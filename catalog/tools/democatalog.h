#pragma once

class Connection;

/// The catalog rows of the demo trading company: users and groups with their
/// rights, the menu tree, the detail pages of the two documents, the caption
/// dictionary and the company data for report headers.
class DemoCatalog
{
public:
    /// Inserts the rows into the (empty) catalog tables. Throws DbError.
    static void fill(Connection &connection);
};
