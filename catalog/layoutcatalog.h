#pragma once

#include <QList>
#include <QString>

class Connection;

/// One saved control of a form layout: a row of sys_formcontrol.
struct LayoutRow
{
    QString formcaption;
    QString controlName;
    QString parent;      ///< name of the container the control sits in
    QString className;   ///< "TLabel", "TDBEdit", "TEdit", "TDBCheckBox" or "TCheckBox"
    QString datafield;   ///< bound field, or a label's caption
    QString datasource;  ///< bound data source's name; written, never read back
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
    qint32 color = 0;    ///< 32-bit colour; system colours have the top bit set
    int fontSize = 0;    ///< points
    int tag = 0;         ///< position in the container's tab sequence; 0 for labels
};

/// Reads and writes the saved layouts of generated forms (sys_formcontrol).
///
/// A layout belongs to a form caption and is compared exactly, letter case and
/// trailing blanks included: SQL Server's default collation would match
/// "Customers" for "customers", so every query binds the caption and the rows
/// are then filtered here. Rows are never deleted.
class LayoutCatalog
{
public:
    explicit LayoutCatalog(Connection &connection) : m_connection(connection) {}

    /// True when at least one row carries exactly \a formcaption.
    bool hasLayout(const QString &formcaption);
    /// Names hasLayout()'s read to the connection ahead (Connection::readAhead()).
    void readAheadLayout(const QString &formcaption);

    /// The rows of \a formcaption whose parent is exactly \a parent, in
    /// ascending tag (rows of equal tag in the server's order).
    QList<LayoutRow> rows(const QString &formcaption, const QString &parent);

    /// Writes \a rows under \a formcaption in one transaction: each row updates
    /// the row with its (formcaption, control_name) and is inserted when none
    /// matched. A failure leaves the table as it was and throws DbError.
    /// Saves from several workstations at once follow one another: the second
    /// updates the rows the first inserted, neither fails, no row is doubled.
    ///
    /// No MERGE or ON CONFLICT: a catalog not made by our admin tool may lack
    /// the unique key, or already hold duplicates, which the update then keeps
    /// in step instead of failing.
    void save(const QString &formcaption, const QList<LayoutRow> &rows);

private:
    Connection &m_connection;
};
