#pragma once

#include "catalog/tools/catalogcheck.h"

#include <QList>

class Connection;

/// The check of what the catalog declares for new rows: each series of
/// sys_numbering (its pattern, its entry, the numbered field and the date
/// field in the entry's table) and each default of sys_default (its entry, its
/// page, its field, and the {...} it names). Both tables are optional: a
/// catalog without them has nothing to find here.
class NewRowCheck
{
public:
    static QList<CatalogFinding> run(Connection &connection);
};
