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
constexpr int dataVersion = 3;

const QStringList productNames{
    QStringLiteral("辦公椅"),   QStringLiteral("文件櫃"), QStringLiteral("鋼筆"),     QStringLiteral("筆記型電腦"),
    QStringLiteral("Printer"), QStringLiteral("影印紙"), QStringLiteral("Desk lamp"), QStringLiteral("白板")};
const QStringList units{QStringLiteral("個"), QStringLiteral("箱"), QStringLiteral("pcs"), QStringLiteral("kg")};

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

void fillMainTable(QSqlQuery &q)
{
    run(q, QStringLiteral("CREATE TABLE bench_rows (id integer PRIMARY KEY, code nvarchar(10), name nvarchar(30),"
                          " unit nvarchar(4), note nvarchar(60), qty int, price money, rate float,"
                          " sysdate datetime, auditing bit)"));
    q.prepare(QStringLiteral("INSERT INTO bench_rows VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDateTime start(QDate(2023, 1, 1), QTime(8, 0));
    for (int i = 1; i <= BenchData::mainRows; ++i) {
        q.bindValue(0, i);
        q.bindValue(1, QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')));
        q.bindValue(2, productNames.at(i % productNames.size()) + QStringLiteral(" 型號 %1").arg(i % 1000));
        q.bindValue(3, units.at(i % units.size()));
        q.bindValue(4, QStringLiteral("訂單備註 %1：shipped by truck, 台北倉").arg(i * 7 % 100000));
        q.bindValue(5, i % 500);
        q.bindValue(6, QStringLiteral("%1.%2").arg(i * 37 % 100000).arg(i % 100, 2, 10, QLatin1Char('0')));
        q.bindValue(7, double(i % 97) / 7.0);
        q.bindValue(8, start.addSecs(qint64(i) * 311).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        q.bindValue(9, i % 10 == 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(i % 3 == 0 ? 1 : 0));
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

} // namespace

void BenchData::prepare(Connection &connection, const QString &path)
{
    const QString text = QStringLiteral("Provider=SQLite;Data Source=") + path;
    connection.setConnectionString(text);
    connection.open();
    if (storedVersion(connection) == dataVersion)
        return;
    connection.close();
    QFile::remove(path);
    connection.open();
    std::fprintf(stderr, "generating %s (1.1 million rows, once)...\n", qPrintable(path));
    QSqlQuery q(connection.database());
    run(q, QStringLiteral("PRAGMA journal_mode = OFF"));
    run(q, QStringLiteral("PRAGMA synchronous = OFF"));
    connection.beginTransaction();
    fillMainTable(q);
    fillMasterDetail(q, QStringLiteral("small"), smallDetailRows);
    fillMasterDetail(q, QStringLiteral("large"), largeDetailRows);
    connection.commit();
    run(q, QStringLiteral("PRAGMA user_version = %1").arg(dataVersion));
}

double BenchData::payloadBytesPerRow(Connection &connection)
{
    QSqlQuery q = connection.execute(QStringLiteral(
        "SELECT avg(8 + length(CAST(code AS BLOB)) + length(CAST(name AS BLOB)) + length(CAST(unit AS BLOB))"
        " + length(CAST(note AS BLOB)) + 4 + 8 + 8 + 8 + 1) FROM bench_rows"));
    return q.next() ? q.value(0).toDouble() : 0;
}
