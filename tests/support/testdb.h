#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class Connection;

/// Fresh, empty databases for tests: a new SQLite file, or a new database on
/// the private PostgreSQL server that ./test.sh starts (TAVREN_TEST_PG).
///
/// Each test program gets PostgreSQL databases of its own name, so programs
/// that CTest runs side by side never share one.
class TestDb
{
public:
    /// "sqlite" always; "postgres" when TAVREN_TEST_PG is set.
    static QStringList backends();
    /// True when the private PostgreSQL server is configured.
    static bool hasPostgres();

    /// Opens \a connection on a fresh empty database of \a backend ("sqlite" or "postgres").
    /// Returns the connection string used. Throws DbError on failure.
    QString open(Connection &connection, const QString &backend);

    /// The type of an auto-numbered integer primary key as \a backend declares it.
    static QString serialType(const QString &backend);
    /// Such a key column named "id".
    static QString serialKey(const QString &backend) { return QStringLiteral("id ") + serialType(backend); }

    /// Runs each statement of \a script (separated by lines ending in ";").
    static void runScript(Connection &connection, const QString &script);

    /// Everything a statement could have changed in \a connection's database,
    /// as lines to compare before and after: every table and view with all its
    /// rows, attached databases (SQLite), every pg_class entry and every role
    /// with its powers (PostgreSQL). The rows of the tables named in
    /// \a rowsLeftOut (without owner) are left out, their existence kept.
    static QStringList snapshot(Connection &connection, const QStringList &rowsLeftOut = {});

private:
    QTemporaryDir m_dir;
    int m_counter = 0;
};

/// Adds a "backend" column with one row per available backend, for data-driven tests.
void addBackendRows();
