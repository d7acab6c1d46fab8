/*
 * Builds the benchmark's test data once and reuses it, either in a SQLite file or in a database on
 * a PostgreSQL server. The data is two master-detail table pairs plus mixed-type tables of several
 * sizes. The same row generators fill both back ends, so the values match and only the typing of
 * the flag columns differs. A data version decides whether everything is rebuilt; it is kept in
 * SQLite's user_version or in a bench_version table on the server. Mixed tables are otherwise
 * added only when their name is absent. prepare or prepareServer runs before timing, and
 * payloadBytesPerRow then measures a mixed table's average row size.
 */
#include "benchdata.h"

#include "sql/connection.h"
#include "sql/connectionstring.h"

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Bump when the shape of the generated data changes: an older file is rebuilt.
constexpr int dataVersion = 4;

// The benchmark's own database on a PostgreSQL server.
const QString serverDatabase = QStringLiteral("tavren_bench");

// The names mix multibyte and ASCII text, and indexes into the list wrap modulo its size.
const QStringList productNames{
    QStringLiteral("辦公椅"),   QStringLiteral("文件櫃"), QStringLiteral("鋼筆"),     QStringLiteral("筆記型電腦"),
    QStringLiteral("Printer"), QStringLiteral("影印紙"), QStringLiteral("Desk lamp"), QStringLiteral("白板")};

void run(QSqlQuery &q, const QString &sql)
{
    // qFatal aborts the whole run and names the failing statement; generation never recovers from
    // an error.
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
    // A failed query counts as "absent", so the table would then be generated.
    return q.exec() && q.next() && q.value(0).toInt() == 1;
}

/// The ten values of mixed row \a i (1-based) of a table of \a rows rows, taken
/// at a position scrambled by a multiplier that shares no factor with the row
/// count, so the rows follow no column's order. \a boolPaid gives "paid" as a
/// boolean (PostgreSQL) rather than the 0/1 of a bit column.
void mixedRow(int i, int rows, bool boolPaid, QVariant *values)
{
    static const QDate firstDay(2022, 1, 1);
    static const QDateTime start(QDate(2022, 1, 1), QTime(8, 0));
    // With rows 100000 and i 2, s is 15838. That gives qty 338, code P0015838, and odate 838 days
    // after the first day. When i equals rows, s is 0.
    const qint64 s = qint64(i) * 7919 % rows;
    values[0] = i;
    values[1] = int(s % 500);
    values[2] = QStringLiteral("P%1").arg(s, 7, 10, QLatin1Char('0'));
    values[3] = productNames.at(int(s % productNames.size())) + QStringLiteral(" 型號 %1").arg(s % 1000);
    values[4] = QStringLiteral("訂單備註 %1：shipped by truck, 台北倉").arg(s * 7 % 100000);
    values[5] = QStringLiteral("%1.%2").arg(s * 37 % 100000).arg(s % 100, 2, 10, QLatin1Char('0'));
    values[6] = QStringLiteral("%1.%2").arg(s * 131 % 10000000).arg(s * 3 % 100, 2, 10, QLatin1Char('0'));
    values[7] = firstDay.addDays(s % 1500).toString(QStringLiteral("yyyy-MM-dd"));
    values[8] = start.addSecs(s * 97).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Every tenth id gets a typed null for paid; the others are true (or 1) when s is divisible by
    // 3.
    if (boolPaid)
        values[9] = i % 10 == 0 ? QVariant(QMetaType(QMetaType::Bool)) : QVariant(s % 3 == 0);
    else
        values[9] = i % 10 == 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(s % 3 == 0 ? 1 : 0);
}

/// The three values of master \a m (1-based).
void masterRow(int m, bool boolFlag, QVariant *values)
{
    values[0] = m;
    values[1] = QStringLiteral("SO%1").arg(m, 8, 10, QLatin1Char('0'));
    // auditing starts as false, or 0, on every master.
    values[2] = boolFlag ? QVariant(false) : QVariant(0);
}

/// The five values of detail row \a j (0-based) over \a masters masters; the
/// rows of one master are spread over the table (entered over time), not
/// stored together.
void detailRow(int j, int masters, QVariant *values)
{
    values[0] = j + 1;
    // Details are assigned round-robin: with 1000 masters, rows 0, 1000 and 2000 all belong to
    // master 1.
    values[1] = j % masters + 1;
    values[2] = productNames.at(j % productNames.size());
    values[3] = j % 50 + 1;
    // Prices run from 0.50 to 999.50 and are bound as text.
    values[4] = QStringLiteral("%1.50").arg(j % 1000);
}

void fillMixedTable(QSqlQuery &q, const QString &table, int rows)
{
    // SQLite accepts these declared types by affinity, and "integer PRIMARY KEY" makes id the
    // rowid.
    run(q, QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, qty int, code nvarchar(10), name nvarchar(30),"
                          " memo nvarchar(60), price decimal(12,2), total numeric(14,2), odate date,"
                          " created datetime, paid bit)").arg(table));
    q.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(table));
    QVariant values[10];
    for (int i = 1; i <= rows; ++i) {
        mixedRow(i, rows, false, values);
        for (int c = 0; c < 10; ++c)
            q.bindValue(c, values[c]);
        exec(q);
    }
}

/// Masters with 100 detail rows each.
void fillMasterDetail(QSqlQuery &q, const QString &suffix, int detailRows)
{
    // masters comes from integer division, and detailRow then spreads every detail row over those
    // masters by modulo.
    const int masters = detailRows / BenchData::detailsPerMaster;
    run(q, QStringLiteral("CREATE TABLE master_%1 (id integer PRIMARY KEY, docno nvarchar(12), auditing bit)").arg(suffix));
    run(q, QStringLiteral("CREATE TABLE detail_%1 (id integer PRIMARY KEY, masterid int, item nvarchar(20),"
                          " qty int, price money)").arg(suffix));
    QVariant values[5];
    q.prepare(QStringLiteral("INSERT INTO master_%1 VALUES (?, ?, ?)").arg(suffix));
    for (int m = 1; m <= masters; ++m) {
        masterRow(m, false, values);
        for (int c = 0; c < 3; ++c)
            q.bindValue(c, values[c]);
        exec(q);
    }
    q.prepare(QStringLiteral("INSERT INTO detail_%1 VALUES (?, ?, ?, ?, ?)").arg(suffix));
    for (int j = 0; j < detailRows; ++j) {
        detailRow(j, masters, values);
        for (int c = 0; c < 5; ++c)
            q.bindValue(c, values[c]);
        exec(q);
    }
}

int storedVersion(Connection &connection)
{
    QSqlQuery q = connection.execute(QStringLiteral("PRAGMA user_version"));
    // A fresh, empty file reports 0, which differs from dataVersion, so prepare fills it.
    return q.next() ? q.value(0).toInt() : 0;
}

void addMixedTable(Connection &connection, int rows)
{
    const QString table = BenchData::mixedTable(rows);
    if (tableExists(connection, table))
        return;
    std::fprintf(stderr, "generating %s (%d rows, once)...\n", qPrintable(table), rows);
    QSqlQuery q(connection.database());
    // The journal and sync are turned off for the load; the generated file is a cache that can be
    // deleted and rebuilt.
    run(q, QStringLiteral("PRAGMA journal_mode = OFF"));
    run(q, QStringLiteral("PRAGMA synchronous = OFF"));
    connection.beginTransaction();
    fillMixedTable(q, table, rows);
    connection.commit();
}

/// Loads \a rows rows into \a table on PostgreSQL in statements of many rows
/// each ("INSERT ... VALUES (...), (...), ..." with every value bound): one
/// round trip per statement instead of one per row. \a row fills the
/// \a columns values of row \a r (0-based).
void insertBatches(Connection &connection, const QString &table, int columns, int rows,
                   const std::function<void(int, QVariant *)> &row)
{
    // The server takes at most 65,535 parameters a statement.
    const int batch = qMin(rows, 60000 / columns);
    const auto statement = [&](int count) {
        QString one = QStringLiteral("(?");
        for (int c = 1; c < columns; ++c)
            one += QStringLiteral(", ?");
        one += QLatin1Char(')');
        QStringList all;
        all.reserve(count);
        for (int r = 0; r < count; ++r)
            all.append(one);
        // For 3 columns and a count of 2 this gives "INSERT INTO t VALUES (?, ?, ?), (?, ?, ?)".
        return QStringLiteral("INSERT INTO %1 VALUES ").arg(table) + all.join(QStringLiteral(", "));
    };
    QSqlQuery q(connection.database());
    if (!q.prepare(statement(batch)))
        qFatal("%s: %s", qPrintable(table), qPrintable(q.lastError().text()));
    std::vector<QVariant> values(columns);
    for (int first = 0; first < rows; first += batch) {
        const int count = qMin(batch, rows - first);
        // Only a shorter last batch needs a new statement: 448000 rows at 6000 a batch end with
        // one of 4000.
        if (count < batch && !q.prepare(statement(count)))
            qFatal("%s: %s", qPrintable(table), qPrintable(q.lastError().text()));
        for (int r = 0; r < count; ++r) {
            row(first + r, values.data());
            for (int c = 0; c < columns; ++c)
                q.bindValue(r * columns + c, values[c]);
        }
        exec(q);
    }
}

/// The tables an earlier run may have left on the server.
const QStringList serverTables{
    QStringLiteral("bench_version"), QStringLiteral("master_small"), QStringLiteral("detail_small"),
    QStringLiteral("master_large"),  QStringLiteral("detail_large"), QStringLiteral("mixed_100k"),
    QStringLiteral("mixed_448k"),    QStringLiteral("mixed_1m")};

bool serverTableExists(Connection &connection, const QString &table)
{
    // Only the current schema is searched, so a table of the same name in another schema does not
    // count.
    QSqlQuery q = connection.execute(
        QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema() AND tablename = ?"), {table});
    return q.next() && q.value(0).toInt() == 1;
}

int serverVersion(Connection &connection)
{
    // Without the table the version is 0, which forces a rebuild.
    if (!serverTableExists(connection, QStringLiteral("bench_version")))
        return 0;
    QSqlQuery q = connection.execute(QStringLiteral("SELECT version FROM bench_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

/// Writes the hint bits and statistics now, so the first timed scan does not.
void settle(Connection &connection, const QString &table)
{
    // PostgreSQL refuses VACUUM inside a transaction block, so callers settle only after
    // runInTransaction has returned.
    connection.execute(QStringLiteral("VACUUM (FREEZE, ANALYZE) %1").arg(table));
}

void addServerMixedTable(Connection &connection, int rows)
{
    const QString table = BenchData::mixedTable(rows);
    if (serverTableExists(connection, table))
        return;
    std::fprintf(stderr, "generating %s on the server (%d rows)...\n", qPrintable(table), rows);
    // The table and its rows are created in one transaction, so an interrupted load leaves no
    // partial table for the existence check to accept.
    connection.runInTransaction([&] {
        connection.execute(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, qty int, code varchar(10),"
                                          " name varchar(30), memo varchar(60), price numeric(12,2),"
                                          " total numeric(14,2), odate date, created timestamp, paid boolean)")
                               .arg(table));
        insertBatches(connection, table, 10, rows, [rows](int r, QVariant *v) { mixedRow(r + 1, rows, true, v); });
    });
    settle(connection, table);
}

void addServerMasterDetail(Connection &connection, const QString &suffix, int detailRows)
{
    const int masters = detailRows / BenchData::detailsPerMaster;
    const QString master = QStringLiteral("master_") + suffix;
    const QString detail = QStringLiteral("detail_") + suffix;
    connection.execute(
        QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, docno varchar(12), auditing boolean)").arg(master));
    connection.execute(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, masterid int, item varchar(20),"
                                      " qty int, price numeric(12,2))").arg(detail));
    insertBatches(connection, master, 3, masters, [](int r, QVariant *v) { masterRow(r + 1, true, v); });
    insertBatches(connection, detail, 5, detailRows, [masters](int r, QVariant *v) { detailRow(r, masters, v); });
}

} // namespace

QString BenchData::mixedTable(int rows)
{
    // 1000000 gives mixed_1m, 448000 gives mixed_448k, 1500000 gives mixed_1500k, and any count
    // below 1000 gives mixed_0k.
    return rows >= 1000000 && rows % 1000000 == 0 ? QStringLiteral("mixed_%1m").arg(rows / 1000000)
                                                   : QStringLiteral("mixed_%1k").arg(rows / 1000);
}

void BenchData::prepare(Connection &connection, const QString &path, bool large)
{
    const QString text = QStringLiteral("Provider=SQLite;Data Source=") + path;
    connection.setConnectionString(text);
    connection.open();
    // On a version mismatch the whole file is deleted and recreated, so the mixed tables are
    // rebuilt below as well.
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
        // user_version is written after the commit, so a run stopped during generation leaves the
        // old or zero version and the next run starts over.
        run(q, QStringLiteral("PRAGMA user_version = %1").arg(dataVersion));
    }
    addMixedTable(connection, smallRows);
    addMixedTable(connection, middleRows);
    if (large)
        addMixedTable(connection, largeRows);
}

void BenchData::prepareServer(Connection &connection, const QString &serverString, bool large)
{
    ConnectionString cs = ConnectionString::parse(serverString);
    {
        // A first connection uses the string's own database to create tavren_bench when
        // pg_database lacks it; the scope closes it before the benchmark connection opens.
        Connection admin;
        admin.setConnectionString(cs.toString());
        admin.open();
        QSqlQuery q = admin.execute(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?"), {serverDatabase});
        if (!(q.next() && q.value(0).toInt() == 1))
            admin.execute(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(serverDatabase));
    }
    // From here the string points at the benchmark's database, whatever Initial Catalog it named
    // before.
    cs.setValue(QStringLiteral("Initial Catalog"), serverDatabase);
    connection.setConnectionString(cs.toString());
    connection.open();
    if (serverVersion(connection) != dataVersion) {
        // On a version change every known table is dropped, the mixed ones too, so they are
        // regenerated below at the new version.
        for (const QString &table : serverTables) {
            if (serverTableExists(connection, table))
                connection.execute(QStringLiteral("DROP TABLE %1").arg(table));
        }
        std::fprintf(stderr, "generating the master-detail tables on the server...\n");
        connection.runInTransaction([&] {
            addServerMasterDetail(connection, QStringLiteral("small"), smallDetailRows);
            addServerMasterDetail(connection, QStringLiteral("large"), largeDetailRows);
            // The version row commits together with both table pairs, so it exists only when both
            // loaded completely.
            connection.execute(QStringLiteral("CREATE TABLE bench_version (version int)"));
            connection.execute(QStringLiteral("INSERT INTO bench_version VALUES (?)"), {dataVersion});
        });
        // Settling happens outside the transaction, once the rows are committed.
        for (const QString &suffix : {QStringLiteral("small"), QStringLiteral("large")}) {
            settle(connection, QStringLiteral("master_") + suffix);
            settle(connection, QStringLiteral("detail_") + suffix);
        }
    }
    addServerMixedTable(connection, smallRows);
    addServerMixedTable(connection, middleRows);
    if (large)
        addServerMixedTable(connection, largeRows);
}

double BenchData::payloadBytesPerRow(Connection &connection, const QString &table)
{
    // Text lengths in bytes of UTF-8: SQLite counts a BLOB's bytes, PostgreSQL has octet_length.
    const QString bytes = connection.backend() == Backend::PostgreSQL ? QStringLiteral("octet_length(%1)")
                                                                      : QStringLiteral("length(CAST(%1 AS BLOB))");
    // The constants stand for the non-text columns in column order: id and qty first, then price,
    // total, odate, created and paid. Text columns add their byte counts, for example 8 for the
    // code "P0015838".
    QSqlQuery q = connection.execute(
        QStringLiteral("SELECT avg(8 + 4 + %2 + %3 + %4 + 8 + 8 + 4 + 8 + 1) FROM %1")
            .arg(table, bytes.arg(QStringLiteral("code")), bytes.arg(QStringLiteral("name")),
                 bytes.arg(QStringLiteral("memo"))));
    return q.next() ? q.value(0).toDouble() : 0;
}
