#pragma once

/// A bound control's text that is typed but not yet written into its field.
///
/// A data-aware edit writes its text into the field when the user leaves it,
/// not on every key: partial input such as "-", "1." or "2026-1" is not a value
/// yet, and converting it on each key would refuse it, or re-run the detail
/// link, while the user is still typing. Before a row is posted the dataset asks
/// every such control to write what it holds (Dataset::updateRecord()), so the
/// text in the last control reaches the row too.
///
/// A control registers itself with its DataSource (addPendingEdit) and takes
/// itself off again (removePendingEdit) before it is destroyed.
class PendingEdit
{
public:
    virtual ~PendingEdit() = default;
    /// Writes text typed but not yet written into its field; may throw DbError(Field) to refuse it.
    /// May be called more than once before a post: a control with nothing pending does nothing.
    virtual void commitPending() = 0;
};
