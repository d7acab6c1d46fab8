#pragma once

#include <QString>
#include <QStringList>

/// The catalog's naming rules, asked by everyone who meets a catalog name:
/// the dispatcher (is this a form type, a command?), the main window building
/// its menu (may an entry be called so?), the layout store and the query form
/// naming generated controls, and the administrator's catalog check. Written
/// once, so the check never passes a name the client then refuses, or the
/// other way round. The names themselves are in catalognames.h.
class CatalogRules
{
public:
    /// True when \a name can name a menu entry or a generated control: ASCII
    /// letters, digits and "_", not starting with a digit. Such names become
    /// object names and key the saved layout rows.
    static bool isIdentifier(const QString &name);

    /// True when \a formType is one of the form types the dispatcher opens,
    /// compared exactly: "tf_single" is no form type.
    static bool isFormType(const QString &formType);
    /// The form types, in the catalog's spelling.
    static const QStringList &formTypes();

    /// True when \a name is an entry name that runs a command rather than
    /// opening a form (compared exactly).
    static bool isCommand(const QString &name);
    /// The command names.
    static const QStringList &commandNames();

    /// The names of the main window's own parts, which no entry may take.
    static const QStringList &windowPartNames();
    /// True when no menu entry may be called \a name: a part of the main
    /// window, or "main", the parent of the top-level entries. Compared
    /// without regard to case, as object names are looked up.
    static bool isReserved(const QString &name);
};
