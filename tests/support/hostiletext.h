#pragma once

#include <QList>
#include <QPair>
#include <QString>

/// Hostile and broken texts a user might type or paste into any box that
/// reaches the database: injection attempts for each server's quoting, text
/// a driver may cut or mangle, and text longer than any column. Each comes with
/// a short title for the test row.
inline QList<QPair<const char *, QString>> hostileTexts()
{
    return {
        {"quote and stacked statement", QStringLiteral("x'); drop table customer; --")},
        {"comment markers", QStringLiteral("a /* b */ -- c")},
        {"always true", QStringLiteral("' or '1'='1")},
        {"unicode quotes", QStringLiteral("\u2018\u2019\u201c\u201d\uff07\u02bc")},
        {"backslashes", QStringLiteral("C:\\x\\' \\\" \\\\")},
        {"control characters", QStringLiteral("a\x01" "b\x1f" "c\x7f")},
        {"emoji", QStringLiteral("客戶 \U0001F600\U0001F3EA")},
        {"NUL inside", QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")},
        {"too long for the column", QString(400, QChar(0x5ba2))},
        {"SQL Server bracket", QStringLiteral("]; exec xp_cmdshell 'dir'; --")},
        {"PostgreSQL dollar quote", QStringLiteral("$$; select pg_sleep(5); $$")},
    };
}
