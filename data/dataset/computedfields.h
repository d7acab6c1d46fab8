#pragma once

#include "formula/formula.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

class Dataset;

/// The catalog's computed fields of one window, kept up to date on its
/// datasets: the master (a single-table entry's table, or a document's
/// header) and the document's pages of lines, known by their captions.
///
/// A formula of a row (an amount from quantity and price) is evaluated in the
/// edit buffer whenever a field it reads changes, and again before the row is
/// posted, so the row is stored as computed. Formulas reading other computed
/// fields are evaluated after them. A formula of the master over its lines
/// (sum(page.field), a total) follows every change of that field in a line,
/// and every line posted, deleted or given up, held lines included
/// (Dataset::linkedValues):
/// - at once while the master is being edited or inserted;
/// - while the document is open for changes (the master holds its writes)
///   but its header is not being edited, right after the step that changed
///   the line, from the event loop: starting to edit the master inside a
///   line's post would post the line the master's edit settles first, in the
///   middle of that post.
/// settle() sets the totals once more inside the save's transaction, before
/// the master is written (DocumentSave::setBeforeWrite), so the stored total
/// is the sum of the stored lines even when the save came first.
///
/// A value the field cannot take (too many digits) is left out while typing
/// and refused with the field's name by the post or the save. Fields are
/// marked computed (Dataset::setComputed), so grids and bound edits do not
/// let them be typed into. Declarations of pages or fields the window does
/// not have are left out; tavren-admin check reports them.
class ComputedFields : public QObject
{
    Q_OBJECT
public:
    /// One formula: \a field of the page captioned \a page ("" for the master) is \a formula.
    struct Declared
    {
        QString page;
        QString field;
        Formula formula;
    };

    /// Watches \a master and \a pages (by caption); goes with \a parent.
    ComputedFields(Dataset *master, const QHash<QString, Dataset *> &pages, const QVector<Declared> &declared,
                   QObject *parent = nullptr);

    /// For the save, inside its transaction before the master is written:
    /// posts each page's line being edited, then gives the master its
    /// computed values, editing it when one differs. Throws a refused value.
    void settle();
    /// Evaluates the formulas of \a dataset's row being edited; \a strict
    /// throws a value its field refuses, otherwise it is left out.
    void recompute(Dataset *dataset, bool strict = false);
    /// Whether the formulas of \a dataset's current row would change a value.
    bool differs(Dataset *dataset) const;

private:
    struct Item
    {
        QString field;
        Formula formula;
    };
    struct Target
    {
        Dataset *dataset = nullptr;
        QVector<Item> items;  ///< in the order they are evaluated
        QSet<QString> inputs; ///< lower-case names the formulas read
    };

    void watch(Target &target);
    void fieldChanged(Dataset *dataset, int field);
    /// A line changed: the master's totals follow (see the class).
    void linesChanged(bool queue);
    void applyQueued();
    Target *targetOf(Dataset *dataset);
    const Target *targetOf(Dataset *dataset) const;
    /// The value \a item gives on \a dataset's current row, as its field keeps it.
    QVariant valueOf(const Dataset *dataset, const Item &item) const;

    Dataset *m_master;
    QHash<QString, Dataset *> m_pages;
    QVector<Target> m_targets;
    QSet<QString> m_summed; ///< "page\nfield" (field lower-case) the master's formulas add up
    bool m_busy = false;
    bool m_queued = false;
};
