#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

/// Reads SQL text the way the servers do, so that everything that looks into a
/// statement agrees on what is code and what is not.
///
/// Rewriting ":name" placeholders, recognising a one-table SELECT and splitting
/// a script into statements all need the same answer to "is this inside a
/// quoted string?": a ":name", a "join" or a ";" inside quotes or a comment is
/// text, not SQL. Each of them used to scan on its own and they disagreed (one
/// knew comments, another doubled quotes, a third neither); now they all read
/// the pieces this class finds.
///
/// Pieces: 'text' ('' inside), "name" ("" inside) and [name] (]] inside),
/// -- comments to the end of the line, /* comments */, PostgreSQL's $tag$
/// bodies $tag$, ":name" parameters (but not "::" casts) and code. Text that
/// is not closed runs to the end.
class SqlScanner
{
public:
    enum class Kind { Code, Text, Name, Comment, DollarBody, Parameter };

    struct Token
    {
        Kind kind;
        int start;
        int length;
    };

    /// The pieces of \a sql in order; together they cover the whole text.
    static QVector<Token> tokens(QStringView sql);

    /// Rewrites ":name" placeholders as "?"; \a names receives the names (without
    /// ":") in order. With \a dropOwner the "dbo." owner prefix of names in the
    /// code goes too: catalogs name tables the SQL Server way, and SQLite has no owners.
    static QString toPositional(const QString &sql, QStringList *names, bool dropOwner = false);
    /// The names of the ":name" placeholders in order, each once (first spelling kept).
    static QStringList parameterNames(const QString &sql);
    /// \a sql with every quoted text emptied to '' and every comment turned into a
    /// blank, so that words inside them cannot be mistaken for SQL.
    static QString withoutTextAndComments(const QString &sql);
    /// The statements of \a sql, split at ";" in the code; pieces holding only
    /// comments and blanks are left out, the others are trimmed.
    static QStringList statements(const QString &sql);
    /// The batches of \a sql, split at lines holding only "GO" (SQL Server's
    /// tools split scripts this way, as procedure bodies are full of ";"); a
    /// "GO" line inside a comment or quoted text does not split.
    static QStringList batches(const QString &sql);
    /// True when \a sql holds nothing but comments and blanks.
    static bool isBlank(QStringView sql);
};
