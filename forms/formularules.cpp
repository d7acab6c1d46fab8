#include "forms/formularules.h"

#include "catalog/formulacatalog.h"
#include "core/dberror.h"
#include "dataset/computedfields.h"
#include "dataset/dataset.h"

#include <QDebug>
#include <QPointer>

struct FormulaRules::State
{
    QString menuName;
    bool loaded = false;
    QPointer<ComputedFields> computed;

    void load(Dataset &table, const QHash<QString, Dataset *> &pages, QObject *owner)
    {
        if (loaded)
            return;
        QVector<ComputedFields::Declared> declared;
        for (const FormulaRow &row : FormulaCatalog(*table.connection()).formulas(menuName)) {
            try {
                declared.append({row.page, row.fieldName, Formula::parse(row.expression)});
            } catch (const DbError &error) {
                qWarning().noquote() << QStringLiteral("sys_formula: %1 %2.%3 left out: %4")
                                            .arg(menuName, row.page, row.fieldName, error.message());
            }
        }
        loaded = true;
        if (!declared.isEmpty())
            computed = new ComputedFields(&table, pages, declared, owner);
    }
};

FormulaRules::FormulaRules(const QString &menuName) : m(std::make_shared<State>())
{
    m->menuName = menuName;
}

FormulaRules::~FormulaRules() = default;

void FormulaRules::install(Dataset &table, const QHash<QString, Dataset *> &pages, QObject *owner)
{
    const std::shared_ptr<State> state = m;
    Dataset *ds = &table;
    QPointer<QObject> guard(owner);
    const auto load = [state, ds, pages, guard] {
        if (guard)
            state->load(*ds, pages, guard);
    };
    QList<Dataset *> all{ds};
    for (Dataset *page : pages)
        all << page;
    for (Dataset *d : std::as_const(all)) {
        d->addHandler(Dataset::Event::BeforeEdit, load, owner);
        d->addHandler(Dataset::Event::BeforeInsert, load, owner);
    }
}

void FormulaRules::settle() const
{
    if (m->computed)
        m->computed->settle();
}
