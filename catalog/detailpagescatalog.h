#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class Connection;

/// One detail page of a master-detail form: a row of sys_detailform.
struct DetailPageRow
{
    QVariant pageId;         ///< the page-order key; null in a catalog without it
    QString menuName;
    QString tabsheetcaption; ///< caption of the page's tab
    QString detaildataset;   ///< select of the page's lines (all documents; the link narrows them)
    QString contactFiled;    ///< link field(s), ";"-separated
    QString fetchdaset;      ///< select of the page's record picker
    QString scrollboxname;   ///< the name last written back by the client
    QString printname;       ///< report template of the form; empty means none given
};

/// Reads the detail pages of master-detail forms and writes back the names of
/// their edit boxes (sys_detailform).
///
/// A page keeps its saved layout under the name of its box, which carries the
/// page's position, so the pages must come back in the same order every time.
/// Our schema gives the table the integer key page_id, which grows in the order
/// the rows were added, and pages are read in that order on every backend. A
/// catalog made without the key keeps the server's order (what the server
/// happens to return, usually the order of insertion); `tavren-admin check`
/// reports the missing key.
///
/// The menu name is bound and then compared exactly here, as SQL Server's
/// default collation would match it without regard to letter case.
class DetailPagesCatalog
{
public:
    /// The page-order key column.
    static QString pageKeyColumn();

    explicit DetailPagesCatalog(Connection &connection) : m_connection(connection) {}

    /// True when sys_detailform has the page-order key.
    bool hasPageKey();

    /// The pages of \a menuName in page order. Throws DbError when the table cannot be read.
    QList<DetailPageRow> pages(const QString &menuName);
    /// Names pages()' reads to the connection ahead (Connection::readAhead()):
    /// the key's presence when not known yet, and the pages read with the key.
    void readAheadPages(const QString &menuName);

    /// Writes \a name into the page's scrollboxname when it holds something else.
    /// Returns false, and leaves the row alone, when the server refuses the write
    /// (a user without write rights on the catalog): the name is never read, so
    /// the form is built all the same.
    bool writeScrollBoxName(const DetailPageRow &page, const QString &name);

private:
    Connection &m_connection;
    int m_hasKey = -1; // not asked yet
};
