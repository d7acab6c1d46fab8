/*
 * Turns a failed catalog statement into a message naming the table or columns at fault. rethrow()
 * asks the dialect whether each named table exists and compares its columns with those
 * CatalogSchema expects, while requireColumns() makes the same comparison against a row's record.
 * missingFrom() does the comparison without regard to case, and describe() words the result with
 * advice for the user.
 */
#include "catalog/catalogerror.h"

#include "catalog/catalogschema.h"
#include "sql/connection.h"

#include <QSqlRecord>

namespace {

QString describe(const QString &table, const QStringList &columns)
{
    const QString advice = QStringLiteral("請通知系統管理員修正目錄（tavren-admin check 可列出目錄的問題）。");
    if (columns.isEmpty())
        return QStringLiteral("目錄資料表 %1 不存在。").arg(table) + advice;
    return QStringLiteral("目錄資料表 %1 缺少欄位 %2。").arg(table, columns.join(QStringLiteral("、"))) + advice;
}

QStringList missingFrom(const QStringList &expected, const QStringList &present)
{
    QStringList missing;
    for (const QString &column : expected) {
        if (!present.contains(column, Qt::CaseInsensitive))
            missing << column;
    }
    return missing;
}

} // namespace

CatalogError::CatalogError(const QString &table, const QStringList &columns, const DbError &cause)
    : DbError(describe(table, columns), cause.serverMessage(), cause.sql(), Kind::General, cause.nativeCode()),
      m_table(table),
      m_columns(columns)
{
}

QStringList CatalogError::expectedColumns(Connection &connection, const QString &table)
{
    // A table absent from the schema yields an empty list, so missingFrom() finds nothing and
    // rethrow() goes on to the next table.
    for (const CatalogSchema::Table &t : CatalogSchema::tables(connection.dialect())) {
        if (t.first.compare(table, Qt::CaseInsensitive) == 0)
            return t.second;
    }
    return {};
}

void CatalogError::rethrow(Connection &connection, const QStringList &tables, const DbError &error)
{
    // A lost connection could not answer the table questions, so it is thrown as it came.
    if (error.kind() == Kind::Connection)
        throw error;
    // The first table found missing or short wins: for tables {a, b} with a whole and b missing,
    // the CatalogError names b.
    for (const QString &table : tables) {
        bool exists = true;
        QStringList missing;
        try {
            exists = connection.dialect().tableExists(connection, table);
            if (exists)
                missing = missingFrom(expectedColumns(connection, table), connection.dialect().columnNames(connection, table));
        } catch (const DbError &) {
            // The database cannot be asked now: the driver's own words are all there is.
            throw error;
        }
        if (!exists)
            throw CatalogError(table, {}, error);
        if (!missing.isEmpty())
            throw CatalogError(table, missing, error);
    }
    throw error;
}

void CatalogError::requireColumns(const QSqlRecord &record, const QString &table, const QStringList &columns)
{
    QStringList present;
    for (int i = 0; i < record.count(); ++i)
        present << record.fieldName(i);
    const QStringList missing = missingFrom(columns, present);
    if (!missing.isEmpty())
        throw CatalogError(table, missing, DbError(QString()));
}
