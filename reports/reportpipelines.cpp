/*
 * Maps pipeline names to sources the caller keeps; binding a name again replaces its source, and
 * an unbound name yields null.
 */
#include "reports/reportpipelines.h"

QStringList ReportPipelines::names()
{
    return {QStringLiteral("DBPipeline1"), QStringLiteral("DBPipeline2"), QStringLiteral("DBPipeline3")};
}

void ReportPipelines::set(const QString &name, ReportDataSource *source)
{
    m_sources.insert(name, source);
}

ReportDataSource *ReportPipelines::source(const QString &name) const
{
    return m_sources.value(name, nullptr);
}
