#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

class Dataset;

/// The approved documents of a master table, read a page at a time.
///
/// The document window never lists an approved document again, and a company
/// keeps years of them: read whole, their number alone would decide how long
/// the window takes to open and how much memory it holds. So the master reads
/// one page of PageSize documents, the server choosing them: the approval
/// condition and the search written by the connection's dialect with every
/// typed value bound, ordered by the table's key so a page is the same page
/// each time it is read, cut by the dialect's page clause. The number of
/// documents the search finds is counted once per search, not per page.
///
/// The pages' lines (details linked to the master, reading on demand) are
/// closed while the master moves to another page and opened again after it,
/// so that each page's lines come in one statement per detail page rather
/// than one per document visited.
///
/// Nothing here writes: the master and its details are read-only.
class ApprovedPages
{
public:
    /// Documents on one page: as many as a detail reading on demand reads at
    /// its opening (DetailOnDemand::FirstDocuments), so a page's lines come in
    /// the statement that opens the detail.
    static constexpr int PageSize = 50;

    /// Pages through \a master, a dataset on a business table (table name
    /// set, not open); the approval column and key are asked of the server.
    explicit ApprovedPages(Dataset *master);

    /// Details to close and open again around each page.
    void setDetails(const QVector<Dataset *> &details);

    /// Opens the master on the first page of all approved documents. Throws
    /// DbError when the table has no approval column ("Auditing").
    void open();

    /// Searches anew from the first page: documents where any text column of
    /// the master contains \a text (blank: any), and whose dateField() lies
    /// between \a from and \a to, both days included (an invalid date leaves
    /// that end open). Typed values are bound, never part of the SQL.
    void search(const QString &text, const QDate &from = QDate(), const QDate &to = QDate());
    QString searchText() const { return m_text; }

    /// The master's first date column, which the date range searches; empty
    /// when it has none. Known once open.
    QString dateField() const;

    /// Approved documents the search finds, on every page.
    qint64 total() const { return m_total; }
    /// Pages of them, at least one.
    int pageCount() const;
    /// The page shown, 0-based.
    int page() const { return m_page; }
    /// Shows page \a page (clamped to the pages there are).
    void showPage(int page);

private:
    /// Builds the WHERE from the approval column and the search.
    void buildCondition();
    /// Counts the documents the condition finds.
    void count();
    /// Reads page m_page into the master, the details closed around it.
    void readPage(bool opening);

    QPointer<Dataset> m_master;
    QVector<QPointer<Dataset>> m_details;
    QString m_approval; ///< quoted approval column
    QString m_orderBy;  ///< "ORDER BY" the key's quoted columns
    QString m_text;
    QDate m_from, m_to;
    QString m_condition;
    QVariantList m_values;
    qint64 m_total = 0;
    int m_page = 0;
};
