#pragma once

#include "dataset/fieldlookups.h"

#include <QString>
#include <QVector>

class Connection;

/// One look-up: a row of sys_lookup.
struct LookupRow
{
    QString page; ///< "" for the entry's own table, else the detail page's caption
    FieldLookups::Declared lookup;
    /// Why the client leaves it out (a name that is no identifier, an empty
    /// or malformed fill_fields); empty when it is used.
    QString refusal;
};

/// Reads the look-ups of an entry (sys_lookup, optional: a catalog without it
/// looks nothing up).
///
/// The table and column names reach SQL as identifiers quoted by the dialect,
/// never as values, so each must be one by the catalog's rule
/// (CatalogRules::isIdentifier; the table may carry the owner "dbo."); a row
/// with another name is left out with its reason, which tavren-admin check
/// reports. fill_fields lists "target=source" pairs separated by ";".
class LookupCatalog
{
public:
    explicit LookupCatalog(Connection &connection) : m_connection(connection) {}

    bool available();
    /// The look-ups of \a menuName (compared exactly), refused ones included.
    QVector<LookupRow> lookups(const QString &menuName);
    /// Every look-up of the catalog, with its entry, for the check.
    QVector<QPair<QString, LookupRow>> all();

    /// \a row read from its columns, its refusal set when it cannot be used.
    static LookupRow fromColumns(const QString &page, const QString &keyField, const QString &table,
                                 const QString &keyColumn, const QString &fillFields);

private:
    QVector<QPair<QString, LookupRow>> read(const QString *menuName);

    Connection &m_connection;
    int m_available = -1;
};
