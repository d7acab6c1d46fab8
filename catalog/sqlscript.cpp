#include "sqlscript.h"

#include <QFile>
#include <QSqlError>
#include <QRegularExpression>

// Resources of a static library are registered by name; this must be called
// outside any namespace.
static void initDbResources()
{
    Q_INIT_RESOURCE(tavren_catalog);
}

namespace {

bool isBlankStatement(const QString &statement)
{
    // A piece that holds nothing but comments is no statement.
    for (const QString &line : statement.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1String("--")))
            return false;
    }
    return true;
}

QStringList splitBatches(const QString &text)
{
    static const QRegularExpression go(QStringLiteral("^\\s*GO\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList result;
    QString current;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (go.match(line).hasMatch()) {
            if (!isBlankStatement(current))
                result << current.trimmed();
            current.clear();
        } else {
            current += line + QLatin1Char('\n');
        }
    }
    if (!isBlankStatement(current))
        result << current.trimmed();
    return result;
}

QStringList splitStatements(const QString &text)
{
    QStringList result;
    QString current;
    const int n = text.size();
    int i = 0;
    QString dollarTag; // non-empty inside $tag$ ... $tag$
    while (i < n) {
        const QChar c = text.at(i);
        if (!dollarTag.isEmpty()) {
            if (text.mid(i, dollarTag.size()) == dollarTag) {
                current += dollarTag;
                i += dollarTag.size();
                dollarTag.clear();
            } else {
                current += c;
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1) == QLatin1Char('-')) {
            const int end = text.indexOf(QLatin1Char('\n'), i);
            const int stop = end < 0 ? n : end;
            current += text.mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text or name; a doubled quote stays inside.
            int j = i + 1;
            while (j < n) {
                if (text.at(j) == c) {
                    if (j + 1 < n && text.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const int stop = qMin(j + 1, n);
            current += text.mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == QLatin1Char('$')) {
            static const QRegularExpression tag(QStringLiteral("\\$[A-Za-z_]*\\$"));
            const QRegularExpressionMatch m = tag.match(text, i, QRegularExpression::NormalMatch,
                                                        QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                dollarTag = m.captured();
                current += dollarTag;
                i += dollarTag.size();
                continue;
            }
        }
        if (c == QLatin1Char(';')) {
            if (!isBlankStatement(current))
                result << current.trimmed();
            current.clear();
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (!isBlankStatement(current))
        result << current.trimmed();
    return result;
}

} // namespace

QStringList SqlScript::split(const QString &text, Backend backend)
{
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return SqlDialect::of(backend).scriptsInBatches() ? splitBatches(normalized) : splitStatements(normalized);
}

void SqlScript::run(Connection &connection, const QString &text)
{
    const QStringList statements = split(text, connection.backend());
    // Run unprepared: PostgreSQL cannot prepare DDL, and these texts have no values to bind.
    for (const QString &statement : statements) {
        QSqlQuery query = connection.newQuery();
        Connection::StatementScope scope(connection);
        if (!query.exec(statement))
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
