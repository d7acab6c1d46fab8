#pragma once

#include <QList>
#include <QString>
#include <optional>

class Connection;

/// One sys_menuitem row. Texts are as stored: the client trims names,
/// captions, form types and datasets when it uses them, but shows hints as
/// they are. A field the statement did not read stays empty.
struct MenuEntry
{
    QString name;      ///< menu_name
    QString parent;    ///< parent_menu: "main" for a top-level entry
    QString caption;   ///< menu_caption
    QString hint;      ///< menu_hint
    QString formType;  ///< form_type
    QString dataset;   ///< form_dataset, without owner
};

/// Every read of sys_menuitem: the menu tree and what each entry opens.
///
/// Entry names come from the catalog itself, yet they are bound like typed
/// values, so a name with a quote in it is looked up, not run. Each function
/// returns its rows read to the end, because the caller usually asks further
/// questions on the same connection for each of them (a server that streams
/// a result loses it when another statement runs meanwhile); each throws
/// DbError when it fails.
class MenuCatalog
{
public:
    /// Works on \a connection, which must outlive this object.
    explicit MenuCatalog(Connection &connection);

    /// The entries whose parent is \a parentName ("main" for the menu bar), in
    /// ascending tag; siblings with equal tags in the order the server returns them.
    QList<MenuEntry> children(const QString &parentName) const;
    /// children() of each of \a parentNames, in their order, asked together
    /// (one round trip on a server that takes statements together).
    QList<QList<MenuEntry>> childrenOfEach(const QStringList &parentNames) const;

    /// The entry named \a menuName, the first the server returns; nothing when
    /// no entry has that name.
    std::optional<MenuEntry> entry(const QString &menuName) const;

    /// Every entry without its hint, in the order the server returns them, for the catalog check.
    QList<MenuEntry> allEntries() const;

private:
    Connection &m_connection;
};
