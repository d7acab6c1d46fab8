#pragma once

#include "forms/queryparameters.h"

#include <QStringList>
#include <QVariant>
#include <functional>

class Dataset;

/// What "查詢" and a title click do to the query form's procedure dataset,
/// apart from the widgets that show it.
///
/// A run closes the dataset, asks the server for the parameter list again
/// (which drops the previous values), fills the values from the input
/// controls (QueryParameters::applyValues), opens it and titles every result
/// column from the caption dictionary, trimmed, or with the field name
/// trimmed when the dictionary has none; titles never register a name. A
/// failed run leaves the dataset closed, so the grid shows nothing, and the
/// error goes on to the caller, which shows it.
class QueryRunner
{
public:
    /// The caption stored for a name, null when there is none (not registering).
    using CaptionLookup = std::function<QVariant(const QString &name)>;

    /// Works on \a procedure, a stored-procedure dataset that must outlive this object.
    explicit QueryRunner(Dataset &procedure);

    /// The procedure's parameters as the server reports them now.
    QList<Parameter> refreshedParameters();

    /// Runs the procedure with the values of \a controls (controls of form
    /// \a formName in container \a containerName). Throws DbError; the
    /// dataset is closed then.
    void run(const QList<QueryParameters::ControlState> &controls, const QString &formName,
             const QString &containerName, const CaptionLookup &captions);

    /// The boolean columns of the result, shown as check boxes ("true;false").
    QStringList booleanColumns() const;

    /// A title click: sorts the result ascending by \a field alone. Before the
    /// first run, or after a failed one, there is nothing to sort and nothing happens.
    void sortBy(const QString &field);

private:
    Dataset &m_procedure;
};
