#pragma once

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

class Dataset;

/// The save of one document: a master (header) dataset and the datasets of its
/// pages of lines, each linked to the master (Dataset::setMasterSource,
/// setMasterFields), written together or not at all.
///
/// While a document is open for changes the master and its pages hold their
/// writes (Dataset::setHoldWrites). save() writes them in one transaction on
/// the master's connection, begun for writes: the master first, so that its key
/// exists; then, in page order, each page's held lines with the master's link
/// values put into the page's own link fields. Before a page's lines are
/// written the stored header they name is locked (SqlDialect::lockRows), so
/// that another workstation deleting the document meanwhile either waits for
/// this save and then finds the lines, or has deleted it already, and then the
/// save is refused instead of storing lines without a header.
///
/// The link values are read as typed, before the master is written: a document
/// the save approves leaves a master filtered on the approval column, and the
/// current row is then another document. Only a value the server gives (a key
/// left empty on a new header) is read from the row as written.
///
/// A failure rolls the transaction back and leaves every row pending with what
/// was typed (Dataset::restoreHeld, the pages last to first, then the master),
/// so the next save writes it all again; the failure is thrown as it came. After
/// the commit the datasets hold nothing any more (Dataset::acceptHeld).
///
/// Posting the master runs its before-post handlers, so a rule there (such as
/// ApprovalRule) stops the save before anything is written.
class DocumentSave
{
public:
    /// \a master and its \a pages in page order; each page's master source
    /// shows \a master.
    DocumentSave(Dataset *master, QVector<Dataset *> pages);

    Dataset *master() const { return m_master; }

    /// A step run inside the save's transaction before the master is written
    /// (ComputedFields::settle: the document's totals from its lines); what
    /// it throws rolls the save back like any failure.
    void setBeforeWrite(std::function<void()> step) { m_beforeWrite = std::move(step); }
    const QVector<Dataset *> &pages() const { return m_pages; }

    /// Hands the text still typed in a bound edit of the master or of a page to
    /// its field (Dataset::updateRecord), the master first. A refused value
    /// throws and leaves the rest as typed.
    void updateRecords();
    /// The master or a page has changes that are not stored: a row being
    /// edited with changes, a new master row, or held rows.
    bool hasChanges() const;

    /// The save proper (see the class): writes the master and every page's
    /// held lines in one transaction. Throws the failure's DbError (or the
    /// abort of a handler) after the rollback, every row pending again; a page
    /// whose stored header has gone is refused with DbError(Conflict).
    void save();

    /// The master's current values of page \a page's link fields (its master fields).
    QVariantList linkValues(int page) const;
    /// Page \a page's own link fields ("a;b"): its detail fields, or the
    /// master fields when the names are the same.
    QString pageLinkFields(int page) const;
    /// Inside a transaction begun for writes (Connection::runInWriteTransaction):
    /// locks the stored header that page \a page's lines name by \a values, so
    /// that no other workstation deletes it or adds lines to it until the
    /// transaction ends. False when no such header is stored (any more); true
    /// without asking when a value is empty (a header not stored yet).
    bool lockHeader(int page, const QVariantList &values) const;

private:
    /// The master's link fields of page \a page, as the page names them.
    QStringList masterLinkFields(int page) const;

    Dataset *m_master;
    QVector<Dataset *> m_pages;
    std::function<void()> m_beforeWrite;
};
