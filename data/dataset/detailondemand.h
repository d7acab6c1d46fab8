#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class Connection;
class DatasetStatement;
class SqlDialect;

/// Reading a detail's rows on demand: only the lines of the documents its
/// master visits, each document's once.
///
/// A page's select yields the lines of every document, and read whole its
/// size bounds the window's opening time and memory. On demand the same
/// select is read as a derived table (DerivedTable) narrowed to documents'
/// link values: the first documents the master lists in one statement when
/// the detail opens, then each other document the first time the master
/// stands on it. The rows join the dataset's rows and link index as if they
/// had been there from the start, so the link, the sort, held lines and the
/// document's save work on them unchanged; the link index also drops what
/// the server matched more loosely than the client does (SQL Server's
/// trailing blanks and case-blind collations).
///
/// A document's lines are as fresh as the moment it was first visited;
/// refreshing re-reads the current one. A select that cannot be wrapped is
/// read whole, as without the option (wholeReadReason()).
class DetailOnDemand
{
public:
    /// Documents whose lines the opening statement reads.
    static constexpr int FirstDocuments = 50;

    /// Why \a statement (a detail's statement, its link decided) is read
    /// whole rather than on demand, in words for the administrator; empty
    /// when it can be read on demand.
    static QString wholeReadReason(const DatasetStatement &statement, bool linkedByRows, const SqlDialect &dialect);
    /// The same for catalog text \a sql, as a page's lines would open it.
    static QString wholeReadReason(const QString &sql, const SqlDialect &dialect);

    bool wanted = false;  ///< asked for (Dataset::setReadOnDemand)
    bool active = false;  ///< the open dataset reads on demand
    QString reason;       ///< why it reads whole though wanted
    QSet<QString> loaded; ///< link keys whose lines have been read

    /// Decides at open whether \a statement is read on demand; prepares the wrapping.
    void prepare(const DatasetStatement &statement, bool linkedByRows, const SqlDialect &dialect);
    /// Stops reading on demand: the dataset reads whole from now on.
    void fallBack(const QString &why);
    /// The statement that reads the lines of \a documents (values of \a
    /// columns, quoted, in their order; already converted for binding).
    DatasetStatement statementFor(const DatasetStatement &base, const SqlDialect &dialect, const QStringList &columns,
                                  const QVector<QVariantList> &documents) const;

    /// A statement that reads no row but has the server compile the wrapped
    /// select with its link \a columns (quoted): what finds, without reading
    /// a line, a select the server cannot read as a derived table.
    DatasetStatement probeFor(const DatasetStatement &base,
                              const QStringList &columns) const;
    /// Why catalog text \a sql, linked by \a linkColumns (as the result
    /// spells them), is read whole on \a connection: wholeReadReason(), and
    /// then the server's answer to probeFor(). Empty when it is read on demand.
    static QString probeReason(Connection &connection, const QString &sql, const QStringList &linkColumns);

private:
    QString m_inner;   ///< the select without its ORDER BY, "dbo." dropped where there are no owners
    QString m_orderBy; ///< its ORDER BY's items, moved outside
};
