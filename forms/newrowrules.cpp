#include "forms/newrowrules.h"

#include "catalog/defaultscatalog.h"
#include "dataset/dataset.h"
#include "widgets/tdbedit.h"

#include <QPointer>
#include <QWidget>

QString NewRowRules::placeholder()
{
    return QStringLiteral("（自動）");
}

NewRowRules::NewRowRules(Connection &catalog, const QString &menuName, const QString &login)
    : m_login(login),
      m_series(NumberingCatalog(catalog).series(menuName)),
      m_defaults(DefaultsCatalog(catalog).defaults(menuName))
{
}

void NewRowRules::installEntry(Dataset &table, QWidget *edits) const
{
    QVector<NumberSeries> series;
    QStringList numbered;
    for (const NumberingRow &row : m_series) {
        if (table.fieldIndex(row.fieldName) < 0)
            continue; // tavren-admin check reports it; the window works without
        series.append(NumberingCatalog::numberSeries(row));
        numbered << row.fieldName;
    }
    table.setNumberSeries(series);
    RowDefaults::install(table, m_defaults.value(QString()), m_login);
    if (numbered.isEmpty() || !edits)
        return;
    const QList<TDBEdit *> boxes = edits->findChildren<TDBEdit *>();
    for (TDBEdit *box : boxes) {
        if (!numbered.contains(box->dataField(), Qt::CaseInsensitive))
            continue;
        Dataset *watched = &table;
        QPointer<TDBEdit> guarded(box);
        const auto follow = [guarded, watched] {
            if (guarded)
                guarded->setPlaceholderText(watched->state() == Dataset::State::Insert ? placeholder() : QString());
        };
        QObject::connect(watched, &Dataset::stateChanged, box, follow);
        follow();
    }
}

void NewRowRules::installPage(Dataset &lines, const QString &pageCaption) const
{
    RowDefaults::install(lines, m_defaults.value(pageCaption.trimmed()), m_login);
}
