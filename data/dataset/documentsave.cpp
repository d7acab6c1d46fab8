#include "dataset/documentsave.h"

#include "core/dberror.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "sql/connection.h"

#include <QSqlQuery>

namespace {

QStringList fieldList(const QString &text)
{
    QStringList names;
    for (const QString &name : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!name.trimmed().isEmpty())
            names << name.trimmed();
    }
    return names;
}

} // namespace

DocumentSave::DocumentSave(Dataset *master, QVector<Dataset *> pages) : m_master(master), m_pages(std::move(pages)) {}

void DocumentSave::updateRecords()
{
    m_master->updateRecord();
    for (Dataset *page : std::as_const(m_pages))
        page->updateRecord();
}

bool DocumentSave::hasChanges() const
{
    if (m_master->modified() || m_master->state() == Dataset::State::Insert || m_master->heldChanges() > 0)
        return true;
    for (Dataset *page : m_pages) {
        if (page->modified() || page->heldChanges() > 0)
            return true;
    }
    return false;
}

QStringList DocumentSave::masterLinkFields(int page) const
{
    Dataset *lines = m_pages.at(page);
    // The link values come from this document's header, never from another
    // master the page might follow.
    if (!lines->masterSource() || lines->masterSource()->dataset() != m_master)
        throw DbError::notAllowed(QStringLiteral("明細資料沒有連結到這份單據的表頭。"));
    return fieldList(lines->masterFields());
}

QVariantList DocumentSave::linkValues(int page) const
{
    QVariantList values;
    const QStringList names = masterLinkFields(page);
    for (const QString &name : names)
        values << m_master->value(name);
    return values;
}

QString DocumentSave::pageLinkFields(int page) const
{
    Dataset *lines = m_pages.at(page);
    return lines->detailFields().trimmed().isEmpty() ? lines->masterFields() : lines->detailFields();
}

bool DocumentSave::lockHeader(int page, const QVariantList &values) const
{
    // A link with no value yet belongs to no stored header.
    for (const QVariant &value : values) {
        if (value.isNull())
            return true;
    }
    Connection *connection = m_master->connection();
    const SqlDialect &dialect = connection->dialect();
    QStringList columns;
    const QStringList names = masterLinkFields(page);
    for (const QString &name : names)
        columns << dialect.quoteIdentifier(m_master->field(m_master->requireField(name)).name);
    QString table = m_master->tableName();
    if (table.isEmpty())
        table = m_master->baseTableName();
    if (table.isEmpty())
        throw DbError::notAllowed(QStringLiteral("這些資料不是來自單一資料表。"));
    QSqlQuery q = connection->execute(dialect.lockRows(connection->quoteName(connection->resolveTableName(table)), columns),
                                      values);
    return q.next();
}

void DocumentSave::save()
{
    try {
        m_master->connection()->runInWriteTransaction([&] {
            // The link values as typed: a document approved by this save
            // leaves a filtered master when the master is written, and the
            // current row is then another document.
            m_master->updateRecord();
            if (m_beforeWrite)
                m_beforeWrite();
            QVector<QVariantList> links;
            for (int i = 0; i < m_pages.size(); ++i)
                links << linkValues(i);
            m_master->applyHeld();
            for (int i = 0; i < m_pages.size(); ++i) {
                // Only a value the server gives (an empty key) is read from the row as written.
                const QVariantList written = linkValues(i);
                for (int k = 0; k < links[i].size(); ++k) {
                    if (links[i][k].isNull())
                        links[i][k] = written.value(k);
                }
                // A page without changes writes nothing, and needs no header.
                Dataset *lines = m_pages[i];
                if ((lines->modified() || lines->heldChanges() > 0) && !lockHeader(i, links[i]))
                    throw DbError::conflict(QStringLiteral("這份單據的表頭已被另一位用戶刪除，明細無處存放。"));
                lines->applyHeld(pageLinkFields(i), links[i]);
            }
        });
    } catch (...) {
        // Everything written is rolled back: every row is pending again, as typed.
        for (int i = int(m_pages.size()) - 1; i >= 0; --i)
            m_pages[i]->restoreHeld();
        m_master->restoreHeld();
        throw;
    }
    m_master->acceptHeld();
    for (Dataset *page : std::as_const(m_pages))
        page->acceptHeld();
}
