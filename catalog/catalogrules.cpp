/*
 * Answers the catalog's naming rules from the constants of catalognames.h. Each name list is built
 * once, on first use, as a function-local static.
 */
#include "catalog/catalogrules.h"

#include "catalog/catalognames.h"

#include <QRegularExpression>

namespace {

QStringList listOf(std::initializer_list<QLatin1StringView> names)
{
    QStringList list;
    for (QLatin1StringView name : names)
        list << QString(name);
    return list;
}

} // namespace

bool CatalogRules::isIdentifier(const QString &name)
{
    // An ASCII letter or underscore, then ASCII letters, digits or underscores: "_a1" passes,
    // while "1a", "" and any non-ASCII name fail.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(name).hasMatch();
}

bool CatalogRules::isFormType(const QString &formType)
{
    // The comparison is exact: "tf_single" is not a form type.
    return formTypes().contains(formType);
}

const QStringList &CatalogRules::formTypes()
{
    using namespace Catalog::FormType;
    static const QStringList types = listOf({single, masterdetail, queryform, about, approvedview});
    return types;
}

bool CatalogRules::isCommand(const QString &name)
{
    return commandNames().contains(name);
}

const QStringList &CatalogRules::commandNames()
{
    namespace C = Catalog::Command;
    static const QStringList names = listOf({C::changepassword, C::locksystem, C::close, C::closeall, C::exit, C::users, C::backup});
    return names;
}

const QStringList &CatalogRules::windowPartNames()
{
    using namespace Catalog::WindowPart;
    static const QStringList names =
        listOf({statusBar, mainMenu, imageList, image, popupMenu, designItem, resizeItem, saveLayoutItem});
    return names;
}

bool CatalogRules::isReserved(const QString &name)
{
    // Unlike isCommand(), this ignores case, so "statusbar1" and "MAIN" are both reserved.
    return windowPartNames().contains(name, Qt::CaseInsensitive)
           || name.compare(Catalog::SysMenuitem::topLevelParent, Qt::CaseInsensitive) == 0;
}
