#pragma once

#include "catalog/tools/catalogcheck.h"

#include <QList>

class Connection;

/// The check of the computed fields (sys_formula, optional): each formula is
/// read (a text that cannot be read is reported with the position and what
/// was found there), its entry must be a single-table or document entry, its
/// page one of the entry's detail pages, its field and the fields it reads
/// columns of the entry's table or of the page's lines, each sum(page.field)
/// a page of the entry with that field and written for the entry's own table,
/// and no field may be computed from itself through other formulas. Beside
/// them the look-ups (sys_lookup, optional): names that are identifiers, the
/// entry, the page, the key and target fields, the source table and columns.
class FormulaCheck
{
public:
    static QList<CatalogFinding> run(Connection &connection);
};
