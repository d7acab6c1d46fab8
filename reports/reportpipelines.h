#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class ReportDataSource;

/// The named pipelines a report reads: "DBPipeline1" (the main one, whose
/// rows the detail band walks), "DBPipeline2" and "DBPipeline3". Holds the
/// sources without owning them.
class ReportPipelines
{
public:
    static QString main() { return QStringLiteral("DBPipeline1"); }
    /// The three names templates use, in order.
    static QStringList names();

    void set(const QString &name, ReportDataSource *source);
    /// The source of pipeline \a name; null when none is bound.
    ReportDataSource *source(const QString &name) const;

private:
    QMap<QString, ReportDataSource *> m_sources;
};
