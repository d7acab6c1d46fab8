#pragma once

#include <QString>

/// Where a form's report template lives: the folder "report" beside the
/// program file, then the template name, then ".Rtm".
///
/// Template names come from the catalog, which anyone with write access to
/// the database can change, so a name is taken only when it is a plain file
/// name: no path separators, no "..", no drive letter or colon, no control
/// characters. The file is then also checked to lie inside the folder after
/// links are followed, so a link planted in the folder cannot lead out either.
class ReportTemplateFile
{
public:
    /// The folder "report" beside the program file (or the one set for tests).
    static QString folder();
    /// Tests: use \a folder instead; empty restores the default.
    static void setFolder(const QString &folder);

    /// The template name for a catalog value: "aa" when the value is missing
    /// or blank. Throws ReportError naming the value when it is not a plain name.
    static QString nameFor(const QString &catalogValue, bool isNull);
    /// folder() + "/" + \a name + ".Rtm" for a name nameFor() accepted.
    /// Throws ReportError when the file, links followed, lies outside the folder.
    static QString pathFor(const QString &name);
};
