#pragma once

#include "dataset/dataset.h"

#include <QList>
#include <QSqlQuery>
#include <QString>

class Connection;

/// What a dataset opens: a table, SQL text with ":name" parameters or a stored
/// procedure, and the parameters' values.
///
/// Parameters are found by their bare name: "name", ":name" and "@name" (as SQL
/// Server spells procedure parameters) are one parameter, without regard to case.
class DatasetStatement
{
public:
    Dataset::Kind kind = Dataset::Kind::Query;
    QString tableName;
    QString sql;
    QString procedureName;
    QList<Parameter> parameters;
    /// The SQL text was read from the catalog: it runs as one statement that
    /// can only read (SqlDialect::executeReadOnly()).
    bool readOnly = false;
    /// A table's rows narrowed at the server: SQL the program writes (never a
    /// typed or catalog value; those go into conditionValues, bound in order).
    QString condition;
    QVariantList conditionValues;
    /// What follows the table's condition: its ORDER BY and a dialect's page
    /// clause (SqlDialect::pageClause()), SQL the program writes, with the
    /// values it binds after the condition's.
    QString order;
    QVariantList orderValues;
    /// The SQL text has "?" placeholders already, bound in order with these
    /// values (a statement the program built around a catalog text).
    bool positional = false;
    QVariantList positionalValues;

    /// Sets the SQL text; the parameter list follows it, keeping the values of names that stay.
    void setSql(const QString &text);
    /// The parameter called \a name, or null.
    Parameter *find(const QString &name);
    const Parameter *find(const QString &name) const;
    /// Throws DbError(Field) when there is no such parameter.
    QVariant value(const QString &name) const;
    /// Sets a parameter, adding it when it is not there yet.
    void setValue(const QString &name, const QVariant &value);
    /// Copies \a values into the parameters named \a names (those there are); a
    /// missing value makes the parameter null.
    void copyValues(const QStringList &names, const QVariantList &values);
    /// True when one of \a names is a parameter.
    bool hasAnyOf(const QStringList &names) const;
    /// The base table whose rows this statement reads, empty when none can be named.
    QString baseTable() const;

    /// Runs the statement; when it returns rows the query stands on the first
    /// one (\a hasRow). A procedure's output values are read into the parameters.
    /// A catalog text (readOnly, or a procedure the dialect stands in for with
    /// one) runs read-only: \a readOnlyOpen is then set, and the caller ends
    /// the read with SqlDialect::endReadOnly() once the rows are read; without
    /// \a readOnlyOpen it is ended here.
    QSqlQuery run(Connection &connection, bool *hasRow, bool *readOnlyOpen = nullptr);

private:
    static QString bareName(const QString &name);
    /// A procedure call with output placeholders: bound with their directions.
    static QSqlQuery runCall(Connection &connection, const QString &text, const QVariantList &values,
                             const QList<QSql::ParamType> &directions);
};
