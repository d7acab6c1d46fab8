/*
 * Reads a DbError into a ServerRefusal: which kind of refusal, plus whichever of columns, values,
 * constraint, referring table and length the server's words give. Each backend has its own reader:
 * PostgreSQL by state code, with structured diagnostics first and message text as fallback; SQLite
 * by message text alone; SQL Server by message number or text. Anything not recognised stays
 * Reason::None, which leaves the error as it was.
 */
#include "sql/serverrefusal.h"

#include <QRegularExpression>

namespace {

// The pattern is compiled on each call; no match gives empty, which every reader treats as not
// given.
QString captured(const QString &text, const QString &pattern, int group = 1)
{
    const QRegularExpression re(pattern);
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(group) : QString();
}

/// "a, b" or "t.a, t.b" or "\"A b\", c" as bare column names.
QStringList columnList(const QString &text)
{
    QStringList out;
    // Example: "t.a, \"A b\"" gives [a, A b]; inside quotes a doubled quote becomes one.
    for (QString part : text.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        if (part.startsWith(QLatin1Char('"')) && part.endsWith(QLatin1Char('"')) && part.size() >= 2)
            part = part.mid(1, part.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
        else if (const int dot = int(part.lastIndexOf(QLatin1Char('.'))); dot >= 0)
            part = part.mid(dot + 1);
        out << part;
    }
    return out;
}

/// The SQL Server message number: the code as the driver reports it may
/// carry the ODBC state beside it, and the text always starts the same way.
bool sqlServerNumber(const DbError &error, int number)
{
    const QString code = error.nativeCode();
    const QString n = QString::number(number);
    // Any run of non-digits splits the code; example: a code carrying a state and 2627 splits into
    // both numbers and matches 2627.
    return code == n || code.split(QRegularExpression(QStringLiteral("[^0-9]+")), Qt::SkipEmptyParts).contains(n);
}

ServerRefusal readPostgres(const DbError &error)
{
    ServerRefusal r;
    const QString state = error.nativeCode();
    const DbError::Diagnostics &d = error.diagnostics();
    const QString text = error.serverMessage();
    // The driver's structured detail is preferred; the message text is parsed only when it gave
    // none.
    const QString detail = d.detail.isEmpty() ? captured(text, QStringLiteral("DETAIL:\\s+(.*)")) : d.detail;
    if (state == QLatin1String("23505")) {
        r.reason = ServerRefusal::Reason::Duplicate;
        r.constraint = d.constraint.isEmpty() ? captured(text, QStringLiteral("unique constraint \"([^\"]+)\""))
                                              : d.constraint;
        // Example: "Key (code)=(C001) already exists." gives columns [code] and values [C001].
        const QRegularExpression key(QStringLiteral("^Key \\((.+)\\)=\\((.*)\\) already exists"));
        if (const QRegularExpressionMatch m = key.match(detail); m.hasMatch()) {
            r.columns = columnList(m.captured(1));
            r.values = m.captured(2).split(QStringLiteral(", "));
            if (r.values.size() != r.columns.size())
                r.values.clear(); // a value holding ", ": taken from the row instead
        }
    } else if (state == QLatin1String("23502")) {
        r.reason = ServerRefusal::Reason::Missing;
        const QString column =
            d.column.isEmpty() ? captured(text, QStringLiteral("null value in column \"([^\"]+)\"")) : d.column;
        if (!column.isEmpty())
            r.columns << column;
    } else if (state == QLatin1String("22001")) {
        r.reason = ServerRefusal::Reason::TooLong;
        // The declared length from the type in the message; 0 when absent, and the field's size is
        // used instead.
        r.length = captured(text, QStringLiteral("character(?: varying)?\\((\\d+)\\)")).toInt();
    } else if (state == QLatin1String("23503")) {
        // Only the refusal to remove what is still used; a reference to
        // nothing (a typed number no row has) keeps the server's words.
        const QString from = captured(detail, QStringLiteral("is still referenced from table \"([^\"]+)\""));
        // A refusal worded as an update or delete still counts without a named table; the
        // diagnostics' table then stands in.
        if (!from.isEmpty() || text.contains(QLatin1String("update or delete on table"))) {
            r.reason = ServerRefusal::Reason::InUse;
            r.referencing = from.isEmpty() ? d.table : from;
        }
    } else if (state == QLatin1String("22007") || state == QLatin1String("22008")) {
        r.reason = ServerRefusal::Reason::BadDate;
    }
    return r;
}

ServerRefusal readSqlite(const DbError &error)
{
    ServerRefusal r;
    // The server's message is preferred; the whole message serves when it is empty.
    const QString text = error.serverMessage().isEmpty() ? error.message() : error.serverMessage();
    // Example: "UNIQUE constraint failed: customer.code, customer.branch" gives columns [code,
    // branch].
    if (const QString cols = captured(text, QStringLiteral("UNIQUE constraint failed: ([^\\s,]+(?:, [^\\s,]+)*)")); !cols.isEmpty()) {
        r.reason = ServerRefusal::Reason::Duplicate;
        r.columns = columnList(cols.trimmed());
    } else if (const QString col = captured(text, QStringLiteral("NOT NULL constraint failed: ([^\\s(]+)"));
               !col.isEmpty()) {
        r.reason = ServerRefusal::Reason::Missing;
        r.columns = columnList(col);
    } else if (text.contains(QLatin1String("FOREIGN KEY constraint failed"))) {
        r.reason = ServerRefusal::Reason::InUse; // which table SQLite does not say
    }
    return r;
}

ServerRefusal readSqlServer(const DbError &error)
{
    ServerRefusal r;
    const QString text = error.serverMessage().isEmpty() ? error.message() : error.serverMessage();
    // Either a matching number or the message wording is enough.
    if (sqlServerNumber(error, 2627) || sqlServerNumber(error, 2601)
        || text.contains(QLatin1String("Cannot insert duplicate key"))) {
        r.reason = ServerRefusal::Reason::Duplicate;
        // The constraint comes from the key wording, else from the unique index wording;
        // SaveRefusal asks the catalog for its columns.
        r.constraint = captured(text, QStringLiteral("KEY constraint '([^']+)'"));
        if (r.constraint.isEmpty())
            r.constraint = captured(text, QStringLiteral("with unique index '([^']+)'"));
        const QString values = captured(text, QStringLiteral("The duplicate key value is \\((.*)\\)\\."));
        // These values are used only when their count matches the columns found.
        if (!values.isEmpty())
            r.values = values.split(QStringLiteral(", "));
    } else if (sqlServerNumber(error, 515) || text.contains(QLatin1String("Cannot insert the value NULL"))) {
        r.reason = ServerRefusal::Reason::Missing;
        if (const QString col = captured(text, QStringLiteral("into column '([^']+)'")); !col.isEmpty())
            r.columns << col;
    } else if (sqlServerNumber(error, 2628) || sqlServerNumber(error, 8152)
               || text.contains(QLatin1String("would be truncated"))) {
        r.reason = ServerRefusal::Reason::TooLong;
        if (const QString col = captured(text, QStringLiteral("truncated in table '[^']+', column '([^']+)'"));
            !col.isEmpty())
            r.columns << col;
    } else if (sqlServerNumber(error, 547) && text.contains(QLatin1String("REFERENCE constraint"))) {
        // Only the reference wording counts as in use; other refusals under this number keep the
        // server's text.
        r.reason = ServerRefusal::Reason::InUse;
        r.constraint = captured(text, QStringLiteral("REFERENCE constraint \"([^\"]+)\""));
        r.referencing = captured(text, QStringLiteral("table \"([^\"]+)\""));
    } else if (sqlServerNumber(error, 241) || sqlServerNumber(error, 242)) {
        r.reason = ServerRefusal::Reason::BadDate;
    }
    return r;
}

} // namespace

ServerRefusal ServerRefusal::read(const DbError &error, Backend backend)
{
    // Only the server's own refusals: a lost connection, a conflict with
    // another user or a value the program refused are already in words.
    if (error.kind() != DbError::Kind::General)
        return ServerRefusal();
    // Each of the three backends has its reader; the last return covers a value outside the enum.
    switch (backend) {
    case Backend::PostgreSQL:
        return readPostgres(error);
    case Backend::SQLite:
        return readSqlite(error);
    case Backend::SqlServer:
        return readSqlServer(error);
    }
    return ServerRefusal();
}
