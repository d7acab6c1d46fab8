#pragma once

// The item table the dataset tests share, and small helpers to read it back.

#include "sql/connection.h"
#include "dataset/dataset.h"
#include "testdb.h"

#include <QObject>
#include <QSqlQuery>
#include <QStringList>

/// "a b c" as a list of words.
inline QStringList names(const char *words)
{
    return QString::fromUtf8(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

/// Five items; two have no approval value (NULL auditing), one has no quantity.
inline QString itemScript(const QString &backend)
{
    return QStringLiteral("CREATE TABLE item (%1, name varchar(40), qty integer DEFAULT 7, price numeric(12,2),"
                          " auditing integer, done boolean);\n"
                          "INSERT INTO item (name, qty, price, auditing, done) VALUES ('pear', 5, 1.50, 1, true);\n"
                          "INSERT INTO item (name, qty, price, auditing, done) VALUES ('apple', 2, 2.25, NULL, false);\n"
                          "INSERT INTO item (name, qty, price, auditing, done) VALUES ('Apricot', 5, 0.10, 0, NULL);\n"
                          "INSERT INTO item (name, qty, price, auditing, done) VALUES ('fig', NULL, 3.00, NULL, true);\n"
                          "INSERT INTO item (name, qty, price, auditing, done) VALUES ('kiwi', 2, 9.99, 1, false);\n")
        .arg(TestDb::serialKey(backend));
}

inline QVariant scalar(Connection &c, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q = c.execute(sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

/// The visible values of \a field, "<null>" for NULL.
inline QStringList column(Dataset &ds, const QString &field)
{
    QStringList out;
    const int f = ds.requireField(field);
    for (int r = 0; r < ds.recordCount(); ++r)
        out << (ds.valueAt(r, f).isNull() ? QStringLiteral("<null>") : ds.valueAt(r, f).toString());
    return out;
}

/// Base of the dataset test programs: fresh databases and the item table.
class ItemTests : public QObject
{
protected:
    TestDb m_db;
    QString m_connectionString;

    /// A fresh database of \a backend holding the item table, and the dataset over "dbo.item".
    void openItems(Connection &c, Dataset &ds, const QString &backend)
    {
        m_connectionString = m_db.open(c, backend);
        TestDb::runScript(c, itemScript(backend));
        ds.setTableName(QStringLiteral("dbo.item"));
        ds.open();
    }
};
