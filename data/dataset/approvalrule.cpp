/*
 * Guards a dataset's approval column: the constructor hooks check() onto the dataset's BeforePost
 * event, and approve() raises a flag the hook reads, so posts made inside the step skip the check.
 * The static helpers find the column by name, in an open dataset or in the server's column list.
 */
#include "dataset/approvalrule.h"

#include "dataset/dataset.h"
#include "sql/connection.h"

ApprovalRule::ApprovalRule(Dataset *dataset) : m_dataset(dataset)
{
    m_handler = dataset->addHandler(Dataset::Event::BeforePost, [this] {
        // m_dataset is a QPointer, so it reads null once the dataset is gone and the hook then
        // does nothing.
        if (!m_approving && m_dataset)
            check(*m_dataset);
    });
}

ApprovalRule::~ApprovalRule()
{
    if (m_dataset)
        m_dataset->removeHandler(m_handler);
}

bool ApprovalRule::isApprovalColumn(const QString &name)
{
    return name.compare(columnName, Qt::CaseInsensitive) == 0;
}

int ApprovalRule::column(const Dataset &dataset)
{
    return dataset.isActive() ? dataset.fieldIndex(QString(columnName)) : -1;
}

void ApprovalRule::listAtServer(Dataset *dataset)
{
    Connection *connection = dataset->connection();
    if (!connection)
        return;
    const QVector<ColumnInfo> columns = connection->tableColumns(connection->resolveTableName(dataset->tableName()));
    for (const ColumnInfo &column : columns) {
        // Only the first matching column sets the condition; the columns after it are not looked
        // at.
        if (isApprovalColumn(column.name)) {
            // A boolean column, as business tables have it.
            dataset->setServerCondition(connection->dialect().notApprovedCondition(
                connection->dialect().quoteIdentifier(column.name), FieldType::Boolean));
            return;
        }
    }
}

QString ApprovalRule::refusal()
{
    return QStringLiteral("沒有審核權限，不能更改審核欄位。");
}

void ApprovalRule::check(const Dataset &dataset)
{
    const int f = column(dataset);
    if (f < 0 || !dataset.isEditing())
        return;
    const QVariant now = dataset.value(f);
    const std::optional<QVariant> stored = dataset.storedValue(f);
    bool writes;
    // Examples: a new row holding NULL or false passes and one holding true is refused; a stored
    // NULL now false is refused, since going between NULL and a value counts as a write; stored
    // true now true passes.
    if (!stored) // a new row: not approved, or left empty for the server's default
        writes = !now.isNull() && now.toBool();
    else if (now.isNull() || stored->isNull())
        writes = now.isNull() != stored->isNull();
    else
        writes = now.toBool() != stored->toBool();
    if (writes)
        throw DbError::refused(refusal());
}

void ApprovalRule::approve(const std::function<void()> &step)
{
    // The earlier flag is kept and put back on success and on a throw alike, so a nested approve()
    // leaves the outer one still open.
    const bool was = m_approving;
    m_approving = true;
    try {
        step();
    } catch (...) {
        m_approving = was;
        throw;
    }
    m_approving = was;
}
