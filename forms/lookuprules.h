#pragma once

#include <QHash>
#include <QString>
#include <memory>

class Dataset;
class QObject;

/// The look-ups the catalog declares for one entry (LookupCatalog), put on
/// the datasets of its window (FieldLookups): a code typed fills the fields
/// its row names. Read when the window's first edit or new row starts, not
/// when it opens. A key that finds nothing says so in the status bar.
class LookupRules
{
public:
    explicit LookupRules(const QString &menuName);

    /// Watches \a table (the entry's own table or a document's header) and
    /// \a pages (a document's lines, by page caption); the look-ups go with \a owner.
    void install(Dataset &table, const QHash<QString, Dataset *> &pages, QObject *owner);

private:
    struct State;
    std::shared_ptr<State> m;
};
