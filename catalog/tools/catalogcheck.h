#pragma once

#include <QList>
#include <QString>

class Connection;

/// One thing wrong with a catalog, worded for the administrator.
struct CatalogFinding
{
    enum class Kind {
        MissingTable,       ///< a catalog table does not exist
        MissingColumn,      ///< a catalog table lacks a column the client reads
        WrongFirstColumn,   ///< sys_langle does not start with ecaption
        BadMenuName,        ///< menu_name is no identifier, or a reserved name
        DuplicateMenuName,  ///< two entries share a name without regard to case
        MissingParent,      ///< parent_menu names no entry
        MenuLoop,           ///< the chain of parents loops back on itself, never reaching "main"
        NotFormNorCommand,  ///< a leaf whose form_type is no form and whose name is no command
        MissingDataset,     ///< a form's table or procedure does not exist
        BadProcedure,       ///< a query's procedure cannot be called with bound values
        BusinessColumn,     ///< a form's table lacks sysuser, sysdate or Auditing
        BadDetail,          ///< a detail page of an unknown or non-master entry, or whose selects fail or import nothing
        BadLinkField,       ///< contact_filed names a column the master table or the detail select lacks
        MissingPageKey,     ///< sys_detailform lacks page_id, so the order of the pages is the server's
        GroupWithoutRights, ///< a user whose group has no right on any leaf entry
        AbsurdGeometry,     ///< a saved control placed or sized outside the container
        UnsafeSql,          ///< a page, picker or query text that is not one read-only statement; never run
        BadNumbering,       ///< a numbering series with a wrong pattern, or whose entry or fields do not exist
        BadDefault,         ///< a declared default whose entry, page, field or expression does not exist
        BadFormula,         ///< a computed field whose formula cannot be read, or whose entry, page or fields do not exist
        BadLookup           ///< a look-up whose entry, page, fields, source table or columns do not exist
    };
    Kind kind;
    QString text;
};

/// The administrator's check of a catalog before users meet its faults: the
/// client itself creates nothing and reports a broken catalog only when a
/// statement or a menu entry fails.
class CatalogCheck
{
public:
    /// Everything found wrong in the connected database's catalog; empty when it is clean.
    /// Throws DbError only when the database cannot be read at all.
    static QList<CatalogFinding> run(Connection &connection);

    /// The detail pages whose lines cannot be read on demand ("Load On
    /// Demand=Yes") and are read whole even with it, each with why, worded for
    /// the administrator ("明細頁「m／p」..."): a select with parameters, one
    /// that is not a single read-only statement, one that cannot be read as a
    /// derived table (DetailOnDemand::probeReason(): the server compiles it
    /// wrapped, reading no row), or a page without link fields. Notes, not faults: such a page works as without the
    /// option. Empty when sys_detailform cannot be read (the check says why).
    static QStringList wholeReadPages(Connection &connection);

};
