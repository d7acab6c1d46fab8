/*
 * Creates a fresh database for each test and reads its whole state back as text. SQLite gets a new
 * file in the temporary directory on each open. PostgreSQL gets a database named after the
 * application and a counter; it is dropped and created through a separate admin connection to the
 * server in TAVREN_TEST_PG, then given a dbo schema first on the search path. snapshot turns
 * catalogs, roles and table rows into comparable lines, and addBackendRows turns backends() into
 * QTest data rows.
 */
#include "testdb.h"

#include "sql/connection.h"
#include "sql/connectionstring.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

QString pgBaseString()
{
    return qEnvironmentVariable("TAVREN_TEST_PG");
}

QString databaseNameFor(int counter)
{
    QString app = QCoreApplication::applicationName().toLower();
    // Lowercased and reduced to a-z, 0-9 and underscore, so the name can go unquoted into SQL:
    // "tst-Login" with counter 3 gives "t_tst_login_3".
    app.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    return QStringLiteral("t_%1_%2").arg(app).arg(counter);
}

} // namespace

QStringList TestDb::backends()
{
    QStringList list{QStringLiteral("sqlite")};
    if (hasPostgres())
        list << QStringLiteral("postgres");
    return list;
}

bool TestDb::hasPostgres()
{
    return !pgBaseString().isEmpty();
}

QString TestDb::serialType(const QString &backend)
{
    return backend == QLatin1String("postgres") ? QStringLiteral("serial PRIMARY KEY")
                                                : QStringLiteral("INTEGER PRIMARY KEY");
}

QString TestDb::open(Connection &connection, const QString &backend)
{
    // Incremented before use, so the first open uses 1 and every open on this TestDb gets a new
    // file or database.
    ++m_counter;
    if (backend == QLatin1String("sqlite")) {
        const QString file = m_dir.filePath(QStringLiteral("db%1.sqlite").arg(m_counter));
        const QString text = QStringLiteral("Provider=SQLite;Data Source=") + file;
        connection.setConnectionString(text);
        connection.open();
        return text;
    }
    // PostgreSQL: drop and create a database of our own on the private server.
    ConnectionString cs = ConnectionString::parse(pgBaseString());
    const QString name = databaseNameFor(m_counter);
    {
        Connection admin;
        admin.setConnectionString(cs.toString());
        admin.open();
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        // template0 lets UTF8 be chosen whatever encoding template1 has.
        admin.execute(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name));
    }
    // The base string with only the catalog changed, so the returned string reopens this same
    // database.
    cs.setValue(QStringLiteral("Initial Catalog"), name);
    connection.setConnectionString(cs.toString());
    connection.open();
    connection.execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS dbo"));
    connection.execute(QStringLiteral("SET search_path TO dbo, public"));
    return cs.toString();
}

void TestDb::runScript(Connection &connection, const QString &script)
{
    // A separator is a semicolon followed only by whitespace up to a newline. Semicolons inside a
    // line stay in the statement, and the last statement keeps its semicolon when no newline
    // follows it.
    const QStringList statements = script.split(QRegularExpression(QStringLiteral(";\\s*\\n")), Qt::SkipEmptyParts);
    for (const QString &statement : statements) {
        if (!statement.trimmed().isEmpty())
            connection.execute(statement);
    }
}

void addBackendRows()
{
    QTest::addColumn<QString>("backend");
    const QStringList list = TestDb::backends();
    for (const QString &b : list)
        QTest::newRow(qPrintable(b)) << b;
}

QStringList TestDb::snapshot(Connection &connection, const QStringList &rowsLeftOut)
{
    QStringList out;
    const auto rows = [&](const QString &sql) {
        QStringList read;
        QSqlQuery q = connection.execute(sql);
        const int columns = q.record().count();
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < columns; ++i)
                row << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            read << row.join(QLatin1Char('|'));
        }
        return read;
    };
    QStringList tables;
    if (connection.backend() == Backend::PostgreSQL) {
        out << rows(QStringLiteral("SELECT n.nspname, c.relname, c.relkind, c.relowner FROM pg_class c"
                                   " JOIN pg_namespace n ON n.oid = c.relnamespace ORDER BY 1, 2"));
        out << rows(QStringLiteral("SELECT rolname, rolsuper, rolcreaterole, rolcreatedb, rolcanlogin FROM pg_roles ORDER BY 1"));
        tables = rows(QStringLiteral("SELECT quote_ident(table_schema) || '.' || quote_ident(table_name) FROM information_schema.tables"
                                     " WHERE table_schema NOT IN ('pg_catalog', 'information_schema') ORDER BY 1"));
    } else {
        out << rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY 1, 2"));
        out << rows(QStringLiteral("SELECT name FROM pragma_database_list ORDER BY 1"));
        tables = rows(QStringLiteral("SELECT '\"' || name || '\"' FROM sqlite_master WHERE type IN ('table', 'view')"
                                     " AND name NOT LIKE 'sqlite_%' ORDER BY 1"));
    }
    for (const QString &table : std::as_const(tables)) {
        // Strips the schema and the quotes, so "dbo.customer" and "\"customer\"" both give
        // customer for the case-insensitive match.
        QString bare = table.section(QLatin1Char('.'), -1);
        bare.remove(QLatin1Char('"'));
        if (rowsLeftOut.contains(bare, Qt::CaseInsensitive)) {
            out << table;
            continue;
        }
        QStringList content = rows(QStringLiteral("SELECT * FROM ") + table);
        // Sorted because SELECT * has no ORDER BY, so row order could differ between two
        // snapshots.
        content.sort();
        out << table << content;
    }
    return out;
}
