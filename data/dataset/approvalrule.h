#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class Dataset;

/// Who changes a document's approval column: the approve step, and nobody else.
///
/// Approving takes a document out of the document window's list for good,
/// and only a group with the approve right gets the 審核 button. Every other
/// way to the column is closed here, where the master row is posted: the
/// generated check box, one loaded from a saved layout, a grid, a paste, or a
/// value put into the edit buffer by any other code. A post that would write
/// the column - a stored row whose value is no longer the one in the
/// database, a new row with anything but false - is refused before anything
/// is written or held, with "沒有審核權限，不能更改審核欄位。"; only a step
/// run through approve() gets past.
///
/// The value is compared with the one in the database (Dataset::storedValue),
/// not with a "changed" mark: a value put back as it was is no change, and a
/// change held for the document's save is measured from what is stored, not
/// from what was held before.
class ApprovalRule
{
public:
    /// The approval column of business tables; matched without regard to case.
    static constexpr QLatin1StringView columnName{"Auditing"};

    /// Guards the posts of \a dataset from now on, until this object goes.
    explicit ApprovalRule(Dataset *dataset);
    ~ApprovalRule();
    ApprovalRule(const ApprovalRule &) = delete;
    ApprovalRule &operator=(const ApprovalRule &) = delete;

    /// Whether \a name names the approval column ("Auditing" in any case).
    static bool isApprovalColumn(const QString &name);
    /// The approval column of \a dataset (open), -1 when it has none.
    static int column(const Dataset &dataset);
    /// Throws DbError(Field) when posting the row \a dataset is editing would
    /// write its approval column; nothing when it is not editing or has none.
    static void check(const Dataset &dataset);
    /// The refusal's text.
    static QString refusal();

    /// Reading on demand: \a dataset (a business table, not open) reads only
    /// the documents not approved, the approval condition written by the
    /// dialect so that it lets through what the list's filter "auditing<>1"
    /// does, a NULL included. The filter stays on beside it: a document
    /// approved in the window leaves the list as before. Nothing changes for
    /// a table without the column.
    static void listAtServer(Dataset *dataset);

    /// Runs \a step, the approve step, with the approval column open to its posts.
    void approve(const std::function<void()> &step);
    /// True while approve() runs.
    bool approving() const { return m_approving; }

private:
    QPointer<Dataset> m_dataset;
    int m_handler = -1;
    bool m_approving = false;
};
