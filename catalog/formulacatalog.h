#pragma once

#include <QString>
#include <QVector>

class Connection;

/// One computed field: a row of sys_formula.
struct FormulaRow
{
    QString page;       ///< "" for the entry's own table, else the detail page's caption
    QString fieldName;
    QString expression; ///< Formula text
};

/// Reads the computed fields of an entry (sys_formula, optional: a catalog
/// without it computes nothing, and every field is typed as before).
///
/// A row names the entry, the page (empty for the entry's own table: a
/// single-table entry or a document's header; the page's caption,
/// sys_detailform.tabsheetcaption, for a document's lines), the field and
/// the formula (Formula). Names are compared exactly.
class FormulaCatalog
{
public:
    explicit FormulaCatalog(Connection &connection) : m_connection(connection) {}

    bool available();
    /// The computed fields of \a menuName; empty without the table.
    QVector<FormulaRow> formulas(const QString &menuName);

private:
    Connection &m_connection;
    int m_available = -1;
};
