/*
 * Puts the catalog's look-ups for one menu entry onto its datasets, but not until the window's
 * first change. install registers State::load with FormParts::beforeChanges. load reads the
 * catalog rows once and creates one FieldLookups per dataset, whose hints go to the status bar.
 * The shared_ptr keeps State alive for that callback.
 */
#include "forms/lookuprules.h"

#include "forms/formparts.h"
#include "catalog/lookupcatalog.h"
#include "dataset/dataset.h"
#include "dataset/fieldlookups.h"
#include "window/mainframe.h"

#include <QDebug>
#include <QPointer>

struct LookupRules::State
{
    QString menuName;
    bool loaded = false;

    void load(Dataset &table, const QHash<QString, Dataset *> &pages, QObject *owner)
    {
        // A later call does nothing, so repeated edits or new rows do not create the look-ups
        // twice.
        if (loaded)
            return;
        QHash<Dataset *, QVector<FieldLookups::Declared>> byDataset;
        for (const LookupRow &row : LookupCatalog(*table.connection()).lookups(menuName)) {
            if (!row.refusal.isEmpty()) {
                qWarning().noquote() << QStringLiteral("sys_lookup: %1 %2.%3 left out: %4")
                                            .arg(menuName, row.page, row.lookup.keyField, row.refusal);
                continue;
            }
            // An empty page means the entry's own table. A caption not found in pages gives null,
            // and the row is dropped without a warning.
            Dataset *ds = row.page.isEmpty() ? &table : pages.value(row.page);
            if (ds)
                byDataset[ds].append(row.lookup);
        }
        loaded = true;
        for (auto it = byDataset.constBegin(); it != byDataset.constEnd(); ++it) {
            auto *lookups = new FieldLookups(it.key(), it.value(), owner);
            QObject::connect(lookups, &FieldLookups::hint, owner, [](const QString &text) {
                if (MainFrame *frame = mainFrame())
                    frame->setStatusPanelText(0, text);
            });
        }
    }
};

LookupRules::LookupRules(const QString &menuName) : m(std::make_shared<State>())
{
    m->menuName = menuName;
}

void LookupRules::install(Dataset &table, const QHash<QString, Dataset *> &pages, QObject *owner)
{
    const std::shared_ptr<State> state = m;
    Dataset *ds = &table;
    FormParts::beforeChanges(table, pages, owner, [state, ds, pages, owner] { state->load(*ds, pages, owner); });
}
