/*
 * Reads the catalog's formula declarations for one menu entry the first time one of its datasets
 * starts an edit or a new row, then keeps the declared fields computed. The wait comes from
 * FormParts::beforeChanges. State is shared between the FormulaRules object and the installed
 * handler, so the handler still works if FormulaRules is destroyed first. settle() passes through
 * to the ComputedFields that load() created, if it created one.
 */
#include "forms/formularules.h"

#include "forms/formparts.h"
#include "catalog/formulacatalog.h"
#include "core/dberror.h"
#include "dataset/computedfields.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "widgets/tdbedit.h"

#include <QDebug>
#include <QPointer>

// Held by a shared_ptr because the handler that install() registers keeps its own copy. computed
// is a QPointer because owner owns the ComputedFields, so the pointer clears when the owner
// destroys it.
struct FormulaRules::State
{
    QString menuName;
    bool loaded = false;
    QPointer<ComputedFields> computed;

    void load(Dataset &table, const QHash<QString, Dataset *> &pages, QObject *owner)
    {
        // The handler fires on every BeforeEdit and BeforeInsert, so this flag makes the catalog
        // read happen only once.
        if (loaded)
            return;
        QVector<ComputedFields::Declared> declared;
        for (const FormulaRow &row : FormulaCatalog(*table.connection()).formulas(menuName)) {
            // A row whose expression fails to parse is dropped and logged on its own; the other
            // rows are still declared.
            try {
                declared.append({row.page, row.fieldName, Formula::parse(row.expression)});
            } catch (const DbError &error) {
                qWarning().noquote() << QStringLiteral("sys_formula: %1 %2.%3 left out: %4")
                                            .arg(menuName, row.page, row.fieldName, error.message());
            }
        }
        // Set before the empty check, so an entry with no usable formulas is not read again on the
        // next edit.
        loaded = true;
        if (declared.isEmpty())
            return;
        // Parented to owner, so it goes away with the window; the QPointer in State then reads
        // null and settle() does nothing.
        computed = new ComputedFields(&table, pages, declared, owner);
        // The boxes say why they take no typing.
        const auto edits = owner->findChildren<TDBEdit *>();
        for (TDBEdit *edit : edits) {
            Dataset *shown = edit->dataSource() ? edit->dataSource()->dataset() : nullptr;
            for (const ComputedFields::Declared &d : std::as_const(declared)) {
                // A blank page name stands for the main table; any other name is trimmed and
                // looked up among the pages by caption. Field names match without regard to case,
                // so "Total" on the box matches "total" in the catalog.
                Dataset *ds = d.page.trimmed().isEmpty() ? &table : pages.value(d.page.trimmed());
                if (ds && ds == shown && edit->dataField().compare(d.field, Qt::CaseInsensitive) == 0)
                    edit->setToolTip(QStringLiteral("由公式計算：%1").arg(d.formula.text().toHtmlEscaped()));
            }
        }
    }
};

FormulaRules::FormulaRules(const QString &menuName) : m(std::make_shared<State>())
{
    m->menuName = menuName;
}

FormulaRules::~FormulaRules() = default;

void FormulaRules::install(Dataset &table, const QHash<QString, Dataset *> &pages, QObject *owner)
{
    // The lambda captures a copy of the shared_ptr and the table's address. The handlers are
    // registered on that table and its pages, so the address is used only while they still fire.
    const std::shared_ptr<State> state = m;
    Dataset *ds = &table;
    FormParts::beforeChanges(table, pages, owner, [state, ds, pages, owner] { state->load(*ds, pages, owner); });
}

void FormulaRules::settle() const
{
    // Does nothing before the first edit has loaded the formulas, and nothing when no formula was
    // declared.
    if (m->computed)
        m->computed->settle();
}
