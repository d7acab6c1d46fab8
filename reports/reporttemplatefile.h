#pragma once

#include <QString>

/// Where a form's report template lives: a folder "report", then the
/// template name, then ".Rtm". The folder is the one beside the program file;
/// an installed program, whose folder users cannot write, reads the user's own
/// copies first and the shared templates after them, and saves to the user's
/// folder (LocalSettings::reportFolders()).
///
/// Template names come from the catalog, which anyone with write access to
/// the database can change, so a name is taken only when it is a plain file
/// name: no path separators, no "..", no drive letter or colon, no control
/// characters. The file is then also checked to lie inside the folder after
/// links are followed, so a link planted in the folder cannot lead out either.
class ReportTemplateFile
{
public:
    /// The folders searched for a template, in order (only the one set for tests, when set).
    static QStringList folders();
    /// Tests: use \a folder alone instead; empty restores the default.
    static void setFolder(const QString &folder);

    /// The template name for a catalog value: "aa" when the value is missing
    /// or blank. Throws ReportError naming the value when it is not a plain name.
    static QString nameFor(const QString &catalogValue, bool isNull);
    /// The file of \a name (a name nameFor() accepted) in the first of folders()
    /// that has it; savePathFor() when none has it. Throws ReportError when the
    /// file, links followed, lies outside its folder.
    static QString pathFor(const QString &name);
    /// Where the designer saves the template \a name: the user's own folder
    /// when the program's folder cannot be written.
    static QString savePathFor(const QString &name);
};
