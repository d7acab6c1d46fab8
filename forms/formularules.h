#pragma once

#include <QHash>
#include <QString>
#include <memory>

class ComputedFields;
class Dataset;
class QObject;

/// The computed fields the catalog declares for one entry (FormulaCatalog),
/// kept up to date on the datasets of its window (ComputedFields).
///
/// Read when the window's first edit or new row starts, not when it opens: a
/// window opened to look costs no statement for them. That is before any
/// control is unlocked, so the computed fields' edits stay read-only when the
/// rest become writable. A formula that cannot be read is left out (the
/// field is then typed as before) and named on standard error; tavren-admin
/// check reports it with its position.
class FormulaRules
{
public:
    explicit FormulaRules(const QString &menuName);
    ~FormulaRules();

    /// Watches \a table (the entry's own table or a document's header) and
    /// \a pages (a document's lines, by page caption); the computed fields go
    /// with \a owner.
    void install(Dataset &table, const QHash<QString, Dataset *> &pages, QObject *owner);
    /// For the document's save (DocumentSave::setBeforeWrite): the totals
    /// from the lines; nothing before the formulas were read.
    void settle() const;

private:
    struct State;
    std::shared_ptr<State> m;
};
