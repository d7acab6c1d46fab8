#include "testdb.h"

#include "connection.h"
#include "connectionstring.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

namespace {

QString pgBaseString()
{
    return qEnvironmentVariable("TAVREN_TEST_PG");
}

QString databaseNameFor(int counter)
{
    QString app = QCoreApplication::applicationName().toLower();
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
        admin.execute(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name));
    }
    cs.setValue(QStringLiteral("Initial Catalog"), name);
    connection.setConnectionString(cs.toString());
    connection.open();
    connection.execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS dbo"));
    connection.execute(QStringLiteral("SET search_path TO dbo, public"));
    return cs.toString();
}

void TestDb::runScript(Connection &connection, const QString &script)
{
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
