#pragma once

#include "catalog/numberingcatalog.h"
#include "dataset/rowdefaults.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

class Connection;
class Dataset;
class QWidget;

/// What the catalog declares for the new rows of one entry, put on the
/// datasets of its window: the numbering series of the entry's own table
/// (NumberingCatalog) and the defaults of each table (DefaultsCatalog, then the
/// database's column defaults, RowDefaults). Read once when the window is built.
///
/// A numbered field stays empty in a new row until the save takes its number;
/// meanwhile its edit box shows the placeholder "（自動）" (the text is not
/// the field's value, so nothing of it is written). A number typed over it wins.
class NewRowRules
{
public:
    /// The placeholder of a numbered field in a new row.
    static QString placeholder();

    /// Reads \a menuName's series and defaults; \a login for "{login}". Throws
    /// DbError when a catalog table that is there cannot be read.
    NewRowRules(Connection &catalog, const QString &menuName, const QString &login);

    /// Series and defaults of the entry's own table on \a table, whose bound
    /// edits are under \a edits (the placeholder).
    void installEntry(Dataset &table, QWidget *edits) const;
    /// Defaults of the lines of the page captioned \a pageCaption on \a lines.
    void installPage(Dataset &lines, const QString &pageCaption) const;

private:
    QString m_login;
    QList<NumberingRow> m_series;
    QHash<QString, QVector<RowDefaults::Declared>> m_defaults;
};
