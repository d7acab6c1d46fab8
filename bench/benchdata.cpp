#include "benchdata.h"

#include "connection.h"

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cstdio>

namespace {

// Bump when the shape of the generated data changes: an older file is rebuilt.
constexpr int dataVersion = 4;

const QStringList productNames{
    QStringLiteral("辦公椅"),   QStringLiteral("文件櫃"), QStringLiteral("鋼筆"),     QStringLiteral("筆記型電腦"),
    QStringLiteral("Printer"), QStringLiteral("影印紙"), QStringLiteral("Desk lamp"), QStringLiteral("白板")};

void run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

void exec(QSqlQuery &q)
{
    if (!q.exec())
        qFatal("%s: %s", qPrintable(q.lastQuery()), qPrintable(q.lastError().text()));
}

bool tableExists(Connection &connection, const QString &table)
{
    QSqlQuery q(connection.database());
    q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.addBindValue(table);
    return q.exec() && q.next() && q.value(0).toInt() == 1;
}

/// Rows in an order that follows no column: values are taken at a position
/// scrambled by a multiplier that shares no factor with the row count.
void fillMixedTable(QSqlQuery &q, const QString &table, int rows)
{
    run(q, QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, qty int, code nvarchar(10), name nvarchar(30),"
                          " memo nvarchar(60), price decimal(12,2), total numeric(14,2), odate date,"
                          " created datetime, paid bit)").arg(table));
    q.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(table));
    const QDate firstDay(2022, 1, 1);
    const QDateTime start(QDate(2022, 1, 1), QTime(8, 0));
    for (int i = 1; i <= rows; ++i) {
        const qint64 s = qint64(i) * 7919 % rows; // scrambled position
        q.bindValue(0, i);
        q.bindValue(1, int(s % 500));
        q.bindValue(2, QStringLiteral("P%1").arg(s, 7, 10, QLatin1Char('0')));
        q.bindValue(3, productNames.at(int(s % productNames.size())) + QStringLiteral(" 型號 %1").arg(s % 1000));
        q.bindValue(4, QStringLiteral("訂單備註 %1：shipped by truck, 台北倉").arg(s * 7 % 100000));
        q.bindValue(5, QStringLiteral("%1.%2").arg(s * 37 % 100000).arg(s % 100, 2, 10, QLatin1Char('0')));
        q.bindValue(6, QStringLiteral("%1.%2").arg(s * 131 % 10000000).arg(s * 3 % 100, 2, 10, QLatin1Char('0')));
        q.bindValue(7, firstDay.addDays(s % 1500).toString(QStringLiteral("yyyy-MM-dd")));
        q.bindValue(8, start.addSecs(s * 97).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        q.bindValue(9, i % 10 == 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(s % 3 == 0 ? 1 : 0));
        exec(q);
    }
}

/// Masters with 100 detail rows each; detail rows of one master are spread
/// over the table (entered over time), not stored together.
void fillMasterDetail(QSqlQuery &q, const QString &suffix, int detailRows)
{
    const int masters = detailRows / BenchData::detailsPerMaster;
    run(q, QStringLiteral("CREATE TABLE master_%1 (id integer PRIMARY KEY, docno nvarchar(12), auditing bit)").arg(suffix));
    run(q, QStringLiteral("CREATE TABLE detail_%1 (id integer PRIMARY KEY, masterid int, item nvarchar(20),"
                          " qty int, price money)").arg(suffix));
    q.prepare(QStringLiteral("INSERT INTO master_%1 VALUES (?, ?, ?)").arg(suffix));
    for (int m = 1; m <= masters; ++m) {
        q.bindValue(0, m);
        q.bindValue(1, QStringLiteral("SO%1").arg(m, 8, 10, QLatin1Char('0')));
        q.bindValue(2, 0);
        exec(q);
    }
    q.prepare(QStringLiteral("INSERT INTO detail_%1 VALUES (?, ?, ?, ?, ?)").arg(suffix));
    for (int j = 0; j < detailRows; ++j) {
        q.bindValue(0, j + 1);
        q.bindValue(1, j % masters + 1);
        q.bindValue(2, productNames.at(j % productNames.size()));
        q.bindValue(3, j % 50 + 1);
        q.bindValue(4, QStringLiteral("%1.50").arg(j % 1000));
        exec(q);
    }
}

int storedVersion(Connection &connection)
{
    QSqlQuery q = connection.execute(QStringLiteral("PRAGMA user_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

void addMixedTable(Connection &connection, int rows)
{
    const QString table = BenchData::mixedTable(rows);
    if (tableExists(connection, table))
        return;
    std::fprintf(stderr, "generating %s (%d rows, once)...\n", qPrintable(table), rows);
    QSqlQuery q(connection.database());
    run(q, QStringLiteral("PRAGMA journal_mode = OFF"));
    run(q, QStringLiteral("PRAGMA synchronous = OFF"));
    connection.beginTransaction();
    fillMixedTable(q, table, rows);
    connection.commit();
}

} // namespace

QString BenchData::mixedTable(int rows)
{
    return rows >= 1000000 && rows % 1000000 == 0 ? QStringLiteral("mixed_%1m").arg(rows / 1000000)
                                                   : QStringLiteral("mixed_%1k").arg(rows / 1000);
}

void BenchData::prepare(Connection &connection, const QString &path, bool large)
{
    const QString text = QStringLiteral("Provider=SQLite;Data Source=") + path;
    connection.setConnectionString(text);
    connection.open();
    if (storedVersion(connection) != dataVersion) {
        connection.close();
        QFile::remove(path);
        connection.open();
        std::fprintf(stderr, "generating %s (master-detail tables, once)...\n", qPrintable(path));
        QSqlQuery q(connection.database());
        run(q, QStringLiteral("PRAGMA journal_mode = OFF"));
        run(q, QStringLiteral("PRAGMA synchronous = OFF"));
        connection.beginTransaction();
        fillMasterDetail(q, QStringLiteral("small"), smallDetailRows);
        fillMasterDetail(q, QStringLiteral("large"), largeDetailRows);
        connection.commit();
        run(q, QStringLiteral("PRAGMA user_version = %1").arg(dataVersion));
    }
    addMixedTable(connection, smallRows);
    addMixedTable(connection, middleRows);
    if (large)
        addMixedTable(connection, largeRows);
}

double BenchData::payloadBytesPerRow(Connection &connection, const QString &table)
{
    QSqlQuery q = connection.execute(QStringLiteral(
        "SELECT avg(8 + 4 + length(CAST(code AS BLOB)) + length(CAST(name AS BLOB)) + length(CAST(memo AS BLOB))"
        " + 8 + 8 + 4 + 8 + 1) FROM %1").arg(table));
    return q.next() ? q.value(0).toDouble() : 0;
}
