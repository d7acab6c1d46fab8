#pragma once

#include "core/dberror.h"

/// A SQL text from the catalog refused before anything ran, because it is not
/// one statement that can only read (SqlDialect::executeReadOnly()).
///
/// The message says why, and the text is kept as the statement, for the
/// details. It is an ordinary DbError to everyone who shows errors; the
/// catalog check tells it apart and reports it as a fault of its own kind.
class CatalogSqlRefused : public DbError
{
public:
    CatalogSqlRefused(const QString &reason, const QString &sql)
        : DbError(QStringLiteral("目錄中的 SQL 只能是一個讀取資料的查詢（SELECT 或 WITH … SELECT），這段內容不執行：")
                      + reason,
                  QString(), sql, Kind::General)
    {
    }
};
