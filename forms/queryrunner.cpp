/*
 * Takes the procedure dataset through one run: close, refresh the parameters, fill the values,
 * open, then set the column titles. booleanColumns and sortBy work only while the dataset is open.
 */
#include "forms/queryrunner.h"

#include "dataset/dataset.h"

QueryRunner::QueryRunner(Dataset &procedure) : m_procedure(procedure) {}

QList<Parameter> QueryRunner::refreshedParameters()
{
    m_procedure.refreshParameters();
    return m_procedure.parameters();
}

void QueryRunner::run(const QList<QueryParameters::ControlState> &controls, const QString &formName,
                      const QString &containerName, const CaptionLookup &captions)
{
    m_procedure.close();
    // Cleared before the try, so even a failed run drops the old sort.
    m_procedure.setSort(QString()); // a title click sorted the last result only
    try {
        QList<Parameter> parameters = refreshedParameters();
        QueryParameters::applyValues(parameters, controls, formName, containerName);
        m_procedure.setParameters(parameters);
        m_procedure.open();
        for (const QString &field : m_procedure.fieldNames()) {
            // With no lookup function, every column keeps its trimmed field name.
            const QVariant caption = captions ? captions(field) : QVariant();
            m_procedure.setDisplayLabel(field, caption.isNull() ? field.trimmed() : caption.toString().trimmed());
        }
    } catch (...) {
        // Closes again, in case the failure came after open(), so the grid shows nothing; the
        // rethrow passes on the original error unchanged.
        m_procedure.close();
        throw;
    }
}

QStringList QueryRunner::booleanColumns() const
{
    QStringList columns;
    if (!m_procedure.isActive())
        return columns;
    for (int i = 0; i < m_procedure.fieldCount(); ++i) {
        if (m_procedure.field(i).type == FieldType::Boolean)
            columns << m_procedure.field(i).name;
    }
    return columns;
}

void QueryRunner::sortBy(const QString &field)
{
    // Does nothing unless a successful run has left the dataset open.
    if (!m_procedure.isActive())
        return;
    m_procedure.setSort(field);
}
