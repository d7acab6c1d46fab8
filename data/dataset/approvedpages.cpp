/*
 * Reads the approved documents of a master table one page at a time, every row chosen by the
 * server. open() learns the quoted approval column and the order from the server's column list,
 * then runs the three private steps in order: buildCondition() writes m_condition and its bound
 * m_values, count() puts what they find into m_total, and readPage() hands them with the page
 * clause to the master. search() repeats all three from page 0; showPage() only reads again, so
 * the last search's condition and total stay.
 */
#include "dataset/approvedpages.h"

#include "dataset/approvalrule.h"
#include "dataset/dataset.h"
#include "sql/connection.h"
#include "sql/sqldialect.h"

#include <QSqlQuery>

ApprovedPages::ApprovedPages(Dataset *master) : m_master(master) {}

void ApprovedPages::setDetails(const QVector<Dataset *> &details)
{
    m_details.clear();
    for (Dataset *detail : details)
        m_details << detail;
}

void ApprovedPages::open()
{
    Connection *connection = m_master->connection();
    if (!connection)
        throw DbError::notConnected();
    const SqlDialect &dialect = connection->dialect();
    const QString table = connection->resolveTableName(m_master->tableName());
    const QVector<ColumnInfo> columns = connection->tableColumns(table);
    QStringList keys;
    // Cleared first, so reopening on a table without the column throws instead of keeping the
    // column found before.
    m_approval.clear();
    for (const ColumnInfo &column : columns) {
        if (ApprovalRule::isApprovalColumn(column.name))
            m_approval = dialect.quoteIdentifier(column.name);
        if (column.primaryKey)
            keys << dialect.quoteIdentifier(column.name);
    }
    if (m_approval.isEmpty())
        throw DbError::refused(QStringLiteral("資料表「%1」沒有審核欄位 %2，無法列出已審核的單據。")
                                   .arg(m_master->tableName(), ApprovalRule::columnName));
    // A table without a key is ordered by all its columns: a page must hold
    // the same documents each time it is read.
    if (keys.isEmpty()) {
        for (const ColumnInfo &column : columns)
            keys << dialect.quoteIdentifier(column.name);
    }
    m_orderBy = QStringLiteral("ORDER BY ") + keys.join(QStringLiteral(", "));
    // A fresh open drops any earlier search text and dates and starts again at page 0.
    m_text.clear();
    m_from = m_to = QDate();
    m_page = 0;
    buildCondition();
    count();
    readPage(true);
}

QString ApprovedPages::dateField() const
{
    if (!m_master || !m_master->isActive())
        return QString();
    for (int f = 0; f < m_master->fieldCount(); ++f) {
        const Field &field = m_master->field(f);
        if (field.type == FieldType::Date || field.type == FieldType::DateTime)
            return field.name;
    }
    return QString();
}

void ApprovedPages::search(const QString &text, const QDate &from, const QDate &to)
{
    m_text = text;
    m_from = from;
    m_to = to;
    m_page = 0;
    buildCondition();
    count();
    readPage(false);
}

int ApprovedPages::pageCount() const
{
    // Rounds up: 0 documents gives 1 page, 50 gives 1, 101 gives 3.
    return qMax<qint64>(1, (m_total + PageSize - 1) / PageSize);
}

void ApprovedPages::showPage(int page)
{
    // Out-of-range pages are pulled in: page 5 of 3 pages reads page 2, a negative page reads page
    // 0.
    m_page = qBound(0, page, pageCount() - 1);
    readPage(false);
}

void ApprovedPages::buildCondition()
{
    const SqlDialect &dialect = m_master->connection()->dialect();
    // Refilled in the order the placeholders appear in m_condition: whatever containsTextTerm puts
    // there first, then the from day, then the to day.
    m_values.clear();
    // A boolean column, as business tables have it (ApprovalRule::listAtServer).
    m_condition = dialect.approvedCondition(m_approval, FieldType::Boolean);
    if (!m_text.isEmpty()) {
        QStringList terms;
        // Text columns are known only while the master is open; open() clears the text before this
        // runs, so its call adds no terms.
        for (int f = 0; m_master->isActive() && f < m_master->fieldCount(); ++f) {
            const Field &field = m_master->field(f);
            if (field.type == FieldType::String)
                terms << dialect.containsTextTerm(dialect.quoteIdentifier(field.name), m_text, m_values);
        }
        // With no text column to search, the condition matches nothing rather than ignoring the
        // typed text.
        m_condition += terms.isEmpty() ? QStringLiteral(" AND 1 = 0")
                                       : QStringLiteral(" AND (") + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    const QString dateName = dateField();
    // Before the master is open dateField() is empty, so no date bound is added then.
    if (!dateName.isEmpty() && (m_from.isValid() || m_to.isValid())) {
        const Field &field = m_master->field(m_master->fieldIndex(dateName));
        const QString column = dialect.quoteIdentifier(field.name);
        // The day after the last one, so that a date-time anywhere in that day counts.
        auto bound = [&](const QDate &day) {
            // A Date column binds the day itself, a DateTime column the start of that day.
            return field.type == FieldType::Date ? dialect.bindable(field.type, day)
                                                 : dialect.bindable(field.type, day.startOfDay());
        };
        if (m_from.isValid()) {
            m_condition += QStringLiteral(" AND ") + column + QStringLiteral(" >= ?");
            m_values << bound(m_from);
        }
        if (m_to.isValid()) {
            m_condition += QStringLiteral(" AND ") + column + QStringLiteral(" < ?");
            m_values << bound(m_to.addDays(1));
        }
    }
}

void ApprovedPages::count()
{
    Connection &connection = *m_master->connection();
    const QString table = connection.quoteName(connection.resolveTableName(m_master->tableName()));
    QSqlQuery q = connection.execute(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ")
                                         + m_condition,
                                     m_values);
    // A query that returns no row leaves the total at 0.
    m_total = q.next() ? q.value(0).toLongLong() : 0;
}

void ApprovedPages::readPage(bool opening)
{
    const SqlDialect &dialect = m_master->connection()->dialect();
    QVariantList pageValues;
    // The offset is computed in 64 bits; the page clause's own values go in pageValues, kept apart
    // from the search's m_values.
    const QString clause = dialect.pageClause(PageSize, qint64(m_page) * PageSize, pageValues);
    m_master->setServerCondition(m_condition, m_values);
    m_master->setServerOrder(m_orderBy + QLatin1Char(' ') + clause, pageValues);
    m_master->setReadOnly(true);
    // Closed while the master moves, a detail reads nothing for the documents
    // passed on the way; opened on the new page, it reads the page's lines at once.
    for (const auto &detail : std::as_const(m_details)) {
        // A detail whose dataset is gone is skipped, since m_details holds QPointers.
        if (detail)
            detail->close();
    }
    // The first opening, or a master found closed, needs open(); otherwise the open master is
    // refreshed and moved to its first row.
    if (opening || !m_master->isActive()) {
        m_master->open();
    } else {
        m_master->refresh();
        m_master->first();
    }
    for (const auto &detail : std::as_const(m_details)) {
        if (detail) {
            detail->setReadOnly(true);
            detail->open();
        }
    }
}
