#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class SqlDialect;

/// A catalog select read as a derived table, so that the server picks the
/// rows: "SELECT * FROM (<select>) d WHERE <condition> ORDER BY ...".
///
/// A document's lines come from a page's select over every document; read on
/// demand, the same select is wrapped and narrowed to the documents asked for,
/// so the rows are the select's own rows and the columns its own columns. The
/// select's text is never changed inside: it runs as written (one statement,
/// its trailing ";" dropped), except that a trailing ORDER BY moves outside,
/// where SQL Server allows it, with the qualifiers of its columns dropped
/// ("l.lineno" becomes "lineno", a column of the derived table). Only text
/// the program writes goes around it; the values are bound.
class DerivedTable
{
public:
    /// Splits \a statement (one statement, no ";") into what goes inside and
    /// its trailing ORDER BY's items (empty when there is none). False when an
    /// ORDER BY is followed by something else (LIMIT, OFFSET, FETCH, FOR ...),
    /// which would change its meaning once moved.
    static bool split(const QString &statement, QString *inner, QString *orderBy);
    /// The names of the items of \a statement's first select list, at the top
    /// level: "*" for a star (t.* too), an empty string for an item with no
    /// name (an expression without an alias). Empty when no select list is found.
    static QStringList selectListNames(const QString &statement);
    /// The derived table narrowed to \a condition, ordered by \a orderBy when given.
    static QString select(const QString &inner, const QString &orderBy, const QString &condition);
    /// The condition that holds for the rows whose \a columns (quoted) equal
    /// one of \a documents' values, each a list in the order of \a columns;
    /// "1 = 0" for no documents. Appends the values to \a binds.
    static QString anyOf(const SqlDialect &dialect, const QStringList &columns, const QVector<QVariantList> &documents,
                         QVariantList &binds);
};
