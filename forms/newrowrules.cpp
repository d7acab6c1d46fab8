/*
 * Puts the catalog's numbering series and defaults onto a window's datasets through BeforeInsert
 * handlers. installEntry and installPage each add one handler, and each handler has its own
 * once-only flag. All handlers share one Declared object, which reads the catalog on the first
 * insert that any of them sees. For the entry table, the handler also ties the placeholder of each
 * numbered edit box to the dataset's state changes.
 */
#include "forms/newrowrules.h"

#include "catalog/defaultscatalog.h"
#include "dataset/dataset.h"
#include "widgets/tdbedit.h"

#include <QPointer>
#include <QWidget>

namespace {

/// The edits under \a edits bound to one of \a fields show the placeholder while \a table has a new row.
void showPlaceholders(Dataset &table, QWidget *edits, const QStringList &fields)
{
    // findChildren searches recursively, so edit boxes nested in inner frames under edits are
    // found too.
    const QList<TDBEdit *> boxes = edits->findChildren<TDBEdit *>();
    for (TDBEdit *box : boxes) {
        // The match ignores case, so an edit bound to "OrderNo" still gets the placeholder of a
        // series on "orderno".
        if (!fields.contains(box->dataField(), Qt::CaseInsensitive))
            continue;
        Dataset *watched = &table;
        // If the box is deleted, the guard makes a direct call to follow do nothing; using box as
        // the connection's context also ends the connection then.
        QPointer<TDBEdit> guarded(box);
        const auto follow = [guarded, watched] {
            if (guarded)
                guarded->setPlaceholderText(watched->state() == Dataset::State::Insert ? NewRowRules::placeholder()
                                                                                        : QString());
        };
        QObject::connect(watched, &Dataset::stateChanged, box, follow);
        // Applied once at once, so the box matches the current state without waiting for the next
        // change.
        follow();
    }
}

} // namespace

QString NewRowRules::placeholder()
{
    return QStringLiteral("（自動）");
}

NewRowRules::NewRowRules(const QString &menuName, const QString &login) : m(std::make_shared<Declared>())
{
    m->menuName = menuName;
    m->login = login;
}

void NewRowRules::Declared::load(Dataset &dataset)
{
    // Once a read has succeeded, every later handler sharing this object returns here without a
    // statement.
    if (loaded)
        return;
    Connection &connection = *dataset.connection();
    series = NumberingCatalog(connection).series(menuName);
    defaults = DefaultsCatalog(connection).defaults(menuName);
    // Set only after both reads return, so a throw from either leaves it false and the next insert
    // reads again.
    loaded = true;
}

void NewRowRules::installEntry(Dataset &table, QWidget *edits) const
{
    // Captured by value, so the handler keeps Declared alive after this NewRowRules object is
    // gone; copies of NewRowRules share the same Declared.
    const std::shared_ptr<Declared> declared = m;
    Dataset *ds = &table;
    QPointer<QWidget> box(edits);
    // One flag per handler, shared by the lambda's copies. If anything before its assignment
    // throws, it stays false and the next BeforeInsert retries the whole installation.
    auto installed = std::make_shared<bool>(false);
    // Before the row starts, so that its own NewRecord step already gives the defaults.
    table.addHandler(Dataset::Event::BeforeInsert, [declared, ds, box, installed] {
        if (*installed)
            return;
        declared->load(*ds);
        QVector<NumberSeries> series;
        QStringList numbered;
        // A series row whose field the dataset lacks is left out of both setNumberSeries and the
        // placeholder list.
        for (const NumberingRow &row : std::as_const(declared->series)) {
            if (ds->fieldIndex(row.fieldName) < 0)
                continue; // tavren-admin check reports it; the window works without
            series.append(NumberingCatalog::numberSeries(row));
            numbered << row.fieldName;
        }
        ds->setNumberSeries(series);
        // The entry table's defaults sit under the empty key; QHash::value gives an empty list
        // when there is none.
        RowDefaults::install(*ds, declared->defaults.value(QString()), declared->login);
        // The QPointer is null if the edits widget was deleted before the first insert; with no
        // usable series there is nothing to mark.
        if (box && !numbered.isEmpty())
            showPlaceholders(*ds, box, numbered);
        *installed = true;
    });
}

void NewRowRules::installPage(Dataset &lines, const QString &pageCaption) const
{
    const std::shared_ptr<Declared> declared = m;
    Dataset *ds = &lines;
    // Trimmed once here, so every insert looks up the defaults under the same key.
    const QString page = pageCaption.trimmed();
    auto installed = std::make_shared<bool>(false);
    lines.addHandler(Dataset::Event::BeforeInsert, [declared, ds, page, installed] {
        if (*installed)
            return;
        declared->load(*ds);
        RowDefaults::install(*ds, declared->defaults.value(page), declared->login);
        *installed = true;
    });
}
