#pragma once

#include "reports/report.h"

#include <QByteArray>
#include <QString>

/// Reads and writes report templates (".Rtm" files): XML, described in
/// docs/report-format.md.
///
/// The root carries a format version. A reader takes every version up to its
/// own and ignores elements and attributes it does not know, so that a file
/// written by a later program of the same major version still loads; a file
/// of a higher version is refused with a message rather than half-read.
/// Anything else that is wrong (not XML, cut short, a number that is not a
/// number, a size out of range) is refused as a whole: the caller gets a
/// ReportError naming the file, the line and the fault, never a partial report.
///
/// Template names come from the catalog and files from shared folders, so a
/// file is read within limits: only a regular file, at most maxFileBytes, no
/// entity declarations (the format uses none; one entity referenced many
/// times expands to gigabytes), pages at most 2,000 mm a side.
class ReportXml
{
public:
    /// The version this program writes.
    static constexpr int formatVersion = 1;
    /// The largest template read or written.
    static constexpr qsizetype maxFileBytes = 16 * 1024 * 1024;

    /// Parses \a data; \a fileName only names the source in messages. Throws ReportError.
    static Report read(const QByteArray &data, const QString &fileName);
    /// Reads the file \a fileName. Throws ReportError when it is missing,
    /// unreadable, not a regular file, too large or invalid.
    static Report load(const QString &fileName);

    /// The template as XML text.
    static QByteArray write(const Report &report);
    /// Writes \a report to \a fileName through a temporary file, so a failed
    /// write leaves the old file whole. Throws ReportError.
    static void save(const Report &report, const QString &fileName);
};
