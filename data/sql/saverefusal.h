#pragma once

#include "core/dberror.h"
#include "core/field.h"
#include "sql/connection.h"

#include <QVector>
#include <functional>

/// A write the server refused, told in the user's words.
///
/// A duplicate key, a missing required value, a text too long, a row still
/// used by another table or a date the server did not take each become one
/// sentence that names the field by the caption the form shows for it
/// (「客戶編號「C001」已經存在」, 「請輸入客戶名稱」); the server's own text,
/// the statement and the code stay with the error for the dialog's details
/// (DbError::explained()). The writer calls explain() with the row it was
/// writing, so every save (the single-table form, a document, a grid cell)
/// says the same; any other error passes through unchanged.
///
/// Where the server's words leave the columns open, the server's catalog is
/// asked with bound statements: the columns of a named unique constraint or
/// index (PostgreSQL's pg_index, SQL Server's sys.index_columns), and on SQLite
/// the table that still refers to a removed row (its foreign keys found with
/// pragma_foreign_key_list, then which one holds the row's key). PostgreSQL
/// cannot answer inside a transaction its refusal ended, so there the lookup is
/// left out and the server's key detail, which it nearly always gives, serves.
/// A lookup that fails leaves the server's text as it was.
class SaveRefusal
{
public:
    enum class Operation { Insert, Update, Delete };

    /// The caption of a table or column name from the caption dictionary, or
    /// empty when it has none. Set once the client holds the dictionary.
    using CaptionLookup = std::function<QString(const QString &name)>;
    static void setCaptions(CaptionLookup lookup);

    /// \a error, raised by writing \a values of \a fields to \a table over
    /// \a connection, in the user's words when it is a refusal this class
    /// knows; else \a error itself. \a original is the row as it was read
    /// (update, delete), whose key another table may still use.
    static DbError explain(const DbError &error, Connection &connection, const QString &table,
                           const QVector<Field> &fields, const QVector<QVariant> &values,
                           const QVector<QVariant> &original, Operation operation);

    /// The key columns, in order, of the unique constraint or index
    /// \a constraint on \a table; empty sql where the server's text names them.
    static Connection::Statement keyColumnsStatement(Backend backend, const QString &table,
                                                     const QString &constraint);
    /// SQLite: each foreign key referring to \a table, one row per column
    /// (referring table, key id, its column, the referred column).
    static Connection::Statement referringKeysStatement(const QString &table);
    /// Whether \a table holds a row whose \a columns hold \a values.
    static Connection::Statement rowExistsStatement(Backend backend, const QString &table,
                                                    const QStringList &columns, const QVariantList &values);

    /// 「<captions>「<values>」已經存在」, several joined by 「、」.
    static QString duplicate(const QStringList &captions, const QStringList &values);
    /// 「請輸入<caption>」
    static QString missing(const QString &caption);
    /// 「此記錄仍被「<table caption>」使用，無法刪除」, or without a table when unknown.
    static QString inUse(const QString &tableCaption);
};
