#pragma once

#include <QString>
#include <optional>

class Connection;
class Dataset;
class QObject;

/// Every read of the catalog that printing makes: the template name of a
/// form, and the company data (sys_data) that templates print.
///
/// Form names come from the catalog itself, yet they are bound like typed
/// values. Each function throws DbError when the statement fails.
class ReportDataCatalog
{
public:
    /// Works on \a connection, which must outlive this object.
    explicit ReportDataCatalog(Connection &connection);

    /// sys_menuitem.print_name of the entry named \a menuName (single-table
    /// and query forms); nothing when there is no such entry or the value is null.
    std::optional<QString> menuPrintName(const QString &menuName) const;

    /// sys_detailform.printname of the first detail page of the master-detail
    /// form \a menuName, in page order: by the table's generated key where the
    /// catalog has one (rows in the order they were added), otherwise in the
    /// server's order. Nothing when the form has no page or the value is null.
    std::optional<QString> detailPrintName(const QString &menuName) const;

    /// A dataset over the whole of sys_data, not yet opened: the report opens
    /// it only when a template prints from it. Owned by \a parent.
    Dataset *companyData(QObject *parent) const;

private:
    Connection &m_connection;
};
