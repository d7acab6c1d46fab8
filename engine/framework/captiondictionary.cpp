#include "framework/captiondictionary.h"

#include "catalog/catalogerror.h"

#include <QDebug>

CaptionDictionary::CaptionDictionary(Connection &connection) : m_connection(connection)
{
    try {
        m_rows = CaptionCatalog(connection).rows();
    } catch (const CatalogError &error) {
        // Without the dictionary every name is its own caption; the main window
        // told the user about the table when it opened it at login.
        qWarning().noquote() << error.fullText();
        m_unusable = true;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_index.contains(m_rows.at(i).ecaption))
            m_index.insert(m_rows.at(i).ecaption, i);
    }
}

QVariant CaptionDictionary::procaption(const QString &name) const
{
    const auto it = m_index.constFind(name);
    if (it == m_index.constEnd())
        return QVariant();
    return m_rows.at(*it).procaption;
}

bool CaptionDictionary::hasPrefix(const QString &name) const
{
    for (const CaptionRow &row : m_rows) {
        if (row.ecaption.startsWith(name))
            return true;
    }
    return false;
}

QString CaptionDictionary::captionRegistering(const QString &name)
{
    const QVariant caption = procaption(name);
    if (!caption.isNull())
        return caption.toString();
    if (!hasPrefix(name)) {
        try {
            if (!m_unusable)
                CaptionCatalog(m_connection).registerName(name);
        } catch (const DbError &error) {
            // A user without write access to the catalog still gets his form.
            qWarning().noquote() << QStringLiteral("sys_langle: cannot register \"%1\": %2")
                                        .arg(name, error.fullText());
        }
        // Either way the name counts as known for the rest of this run's form.
        m_index.insert(name, int(m_rows.size()));
        m_rows.append({name, QVariant()});
    }
    return name;
}

QString CaptionDictionary::gridTitle(const QString &name) const
{
    const QVariant caption = procaption(name);
    return caption.isNull() ? name : caption.toString();
}
