#pragma once

#include <QStringList>

class Connection;
enum class Backend;

/// Brings a catalog made by an older tavren-admin (or by hand) up to the
/// optional parts the client uses when they are there: the columns
/// i_user.disabled and i_user.must_change, and the tables sys_group,
/// sys_numbering (numbering series), sys_default (defaults of new rows) and
/// sys_formula (computed fields) and sys_lookup (look-ups), and the demo
/// company's sales_order.cust_name, which its look-up fills.
///
/// Only what is missing is added, so running it again changes nothing; rows
/// are never touched. Existing users get false in both columns: nobody is
/// locked out or sent to 修改密碼 by an upgrade.
class SchemaUpgrade
{
public:
    /// What the catalog lacks, as the statements need to know it.
    struct Missing
    {
        bool disabled = false;
        bool mustChange = false;
        bool groupTable = false;
        bool numberingTable = false;
        bool defaultTable = false;
        bool formulaTable = false;
        bool lookupTable = false;
        bool orderCustomerName = false; ///< the demo's sales_order without cust_name
        bool any() const
        {
            return disabled || mustChange || groupTable || numberingTable || defaultTable || formulaTable || lookupTable
                || orderCustomerName;
        }
    };

    /// The statements that add \a missing on \a backend, in order.
    static QStringList statements(Backend backend, const Missing &missing);

    /// What the connected catalog lacks. Throws DbError when i_user itself is missing.
    static Missing missingParts(Connection &connection);

    /// Adds what is missing, in one transaction where the server allows DDL in
    /// one; returns the names of the parts added ("i_user.disabled", ...),
    /// empty when the catalog was complete.
    static QStringList run(Connection &connection);
};
