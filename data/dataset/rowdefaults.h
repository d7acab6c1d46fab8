#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

class Dataset;

/// The values a new row of a dataset starts with, before the user types
/// (set in the dataset's NewRecord step, so they are not the user's changes:
/// a new row nobody typed into is still dropped).
///
/// A declared default wins; its expression is one of
/// - "{today}", "{now}": the workstation's date, date and time;
/// - "{login}": the login name of the user;
/// - "{master.FIELD}": the master row's FIELD, for a line of a document;
/// - anything else: the constant itself, converted to the field's type.
/// Otherwise the column's own default in the database, when it is a constant
/// or the current date or time (ColumnDefault); sequences, identities and
/// functions are left to the server. A field already holding a value (the
/// master's link on a new line) keeps it.
class RowDefaults
{
public:
    /// One declared default: \a field takes \a expression.
    struct Declared
    {
        QString field;
        QString expression;
    };

    /// The defaults of \a dataset's fields (open): \a declared first, then the
    /// database's column defaults of its base table. Declarations of fields the
    /// dataset does not have are ignored.
    RowDefaults(const Dataset &dataset, const QVector<Declared> &declared);

    /// Gives the current new row of \a dataset its defaults (\a login for
    /// "{login}"). A value the field refuses throws DbError(Field) naming it.
    void apply(Dataset &dataset, const QString &login) const;

    /// Adds a NewRecord handler to \a dataset that applies these defaults to
    /// every new row; it goes with \a dataset.
    static void install(Dataset &dataset, const QVector<Declared> &declared, const QString &login);

    /// The value of declared \a expression for the new row of \a dataset.
    static QVariant evaluate(const QString &expression, const Dataset &dataset, const QString &login);

    /// The fields that get a value, with their rule (for tests and the check).
    struct Rule
    {
        QString field;
        QString expression; ///< declared; empty when the database's default applies
        QVariant databaseDefault; ///< for an undeclared field: what ColumnDefault read (by kind)
        int kind = 0; ///< ColumnDefault::Kind of the database's default
    };
    const QVector<Rule> &rules() const { return m_rules; }

private:
    QVector<Rule> m_rules;
};
