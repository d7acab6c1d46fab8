#pragma once

#include <QStringList>

class Connection;

/// The business rows of the demo trading company: customers, suppliers,
/// products with stock, payment methods, sales orders with lines and payments,
/// purchase orders with lines.
///
/// The rows are generated from a fixed seed, so every demo database holds the
/// same data and tests and screenshots can rely on it.
class DemoBusiness
{
public:
    /// The business tables, in creation order.
    static QStringList tableNames();
    /// The stored procedures (PostgreSQL functions) of the two query entries.
    static QStringList procedureNames();
    /// The DDL script of the business tables and procedures for the connection's backend.
    static QString script(Connection &connection);
    /// Inserts the rows into the (empty) business tables. Throws DbError.
    static void fill(Connection &connection);

    /// Sales orders that are already approved (Auditing true).
    static QStringList approvedSalesOrders();
    /// Purchase orders that are already approved.
    static QStringList approvedPurchaseOrders();
};
