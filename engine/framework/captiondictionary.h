#pragma once

#include "catalog/captioncatalog.h"

#include <QHash>
#include <QList>

class Connection;

/// The caption dictionary as the client holds it while it builds a form:
/// every row of sys_langle read once, so that looking up a field's caption
/// costs no statement; only a name that must be registered is written.
class CaptionDictionary
{
public:
    /// Reads the dictionary over \a connection. A dictionary table that is
    /// missing or lacks a column leaves it empty: every name is then shown as
    /// itself and none is registered.
    explicit CaptionDictionary(Connection &connection);

    /// The caption of \a name as stored (not trimmed), or null when there is
    /// no row or its caption is null. Exact, case-sensitive match.
    QVariant procaption(const QString &name) const;

    /// The caption shown for \a name by a generator of input controls: the
    /// stored caption, else \a name itself. A name without a caption is
    /// registered unless some row's ecaption already begins with it (a row
    /// with a null caption counts). A registration the server refuses (no
    /// right to write the catalog) is skipped with a line on standard error.
    QString captionRegistering(const QString &name);

    /// The title of a grid column for field \a name: the caption when there is
    /// one, else \a name. Never registers.
    QString gridTitle(const QString &name) const;

private:
    bool hasPrefix(const QString &name) const;

    Connection &m_connection;
    QList<CaptionRow> m_rows;
    bool m_unusable = false; ///< the table could not be read: nothing is registered either
    QHash<QString, int> m_index; ///< first row of each ecaption
};
