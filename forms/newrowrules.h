#pragma once

#include "catalog/numberingcatalog.h"
#include "dataset/rowdefaults.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>
#include <memory>

class Dataset;
class QWidget;

/// What the catalog declares for the new rows of one entry, put on the
/// datasets of its window: the numbering series of the entry's own table
/// (NumberingCatalog) and the defaults of each table (DefaultsCatalog, then the
/// database's column defaults, RowDefaults).
///
/// Read when the window's first new row starts, not when it opens: a window
/// opened to look costs no statement for them, and the window's datasets share
/// one reading. A failed read stops that new row with the error, and the next
/// one reads again.
///
/// A numbered field stays empty in a new row until the save takes its number;
/// meanwhile its edit box shows the placeholder "（自動）" (the text is not
/// the field's value, so nothing of it is written). A number typed over it wins.
class NewRowRules
{
public:
    /// The placeholder of a numbered field in a new row.
    static QString placeholder();

    /// The rules of entry \a menuName; \a login for "{login}".
    NewRowRules(const QString &menuName, const QString &login);

    /// Series and defaults of the entry's own table on \a table, whose bound
    /// edits are under \a edits (the placeholder).
    void installEntry(Dataset &table, QWidget *edits) const;
    /// Defaults of the lines of the page captioned \a pageCaption on \a lines.
    void installPage(Dataset &lines, const QString &pageCaption) const;

private:
    struct Declared
    {
        QString menuName;
        QString login;
        bool loaded = false;
        QList<NumberingRow> series;
        QHash<QString, QVector<RowDefaults::Declared>> defaults;
        /// Reads the catalog once, on \a dataset's connection.
        void load(Dataset &dataset);
    };
    std::shared_ptr<Declared> m;
};
