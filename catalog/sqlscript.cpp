#include "catalog/sqlscript.h"

#include "sql/sqlscanner.h"

#include <QFile>
#include <QSqlError>

// Resources of a static library are registered by name; this must be called
// outside any namespace.
static void initDbResources()
{
    Q_INIT_RESOURCE(tavren_catalog);
}

QStringList SqlScript::split(const QString &text, Backend backend)
{
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return SqlDialect::of(backend).scriptsInBatches() ? SqlScanner::batches(normalized) : SqlScanner::statements(normalized);
}

void SqlScript::run(Connection &connection, const QString &text)
{
    const QStringList statements = split(text, connection.backend());
    // Run unprepared: PostgreSQL cannot prepare DDL, and these texts have no values to bind.
    for (const QString &statement : statements) {
        QSqlQuery query = connection.newQuery();
        Connection::StatementScope scope(connection);
        if (!connection.run(query, statement))
            throw connection.errorFor(query, QStringLiteral("執行資料庫指令碼失敗：") + query.lastError().text());
    }
}

QString SqlScript::resource(const QString &path)
{
    initDbResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString SqlScript::forBackend(const QString &folder, Backend backend)
{
    return resource(QStringLiteral(":/tavren/catalog/%1/%2").arg(folder, SqlDialect::of(backend).scriptFile()));
}
