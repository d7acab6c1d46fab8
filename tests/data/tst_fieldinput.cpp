// What a user types into a field, checked before it goes anywhere near the
// server: numbers past what an integer column holds, and text holding NUL.
// The coercion cases need no database; the typing cases run on SQLite and PostgreSQL.

#include "connection.h"
#include "dataset.h"
#include "dberror.h"
#include "field.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QTest>
#include <limits>

class TestFieldInput : public QObject
{
    Q_OBJECT

    TestDb m_db;

private slots:
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    void integerRange_data()
    {
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<QVariant>("kept"); // invalid: refused with the field's error
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("twenty nines") << QVariant(QStringLiteral("99999999999999999999")) << QVariant();
        QTest::newRow("twenty nines, fraction") << QVariant(QStringLiteral("-99999999999999999999.00")) << QVariant();
        QTest::newRow("2^63 as decimal text") << QVariant(QStringLiteral("9223372036854775808.0")) << QVariant();
        QTest::newRow("double 1e25") << QVariant(1e25) << QVariant();
        QTest::newRow("double inf") << QVariant(inf) << QVariant();
        QTest::newRow("double nan") << QVariant(nan) << QVariant();
        QTest::newRow("largest") << QVariant(QStringLiteral("9223372036854775807"))
                                 << QVariant(std::numeric_limits<qlonglong>::max());
        QTest::newRow("smallest as double") << QVariant(-9223372036854775808.0)
                                            << QVariant(std::numeric_limits<qlonglong>::min());
        QTest::newRow("12.00") << QVariant(QStringLiteral("12.00")) << QVariant(qlonglong(12));
    }
    void integerRange()
    {
        QFETCH(QVariant, typed);
        QFETCH(QVariant, kept);
        if (kept.isValid()) {
            QCOMPARE(coerceToFieldType(typed, FieldType::Integer, QStringLiteral("qty")).toLongLong(),
                     kept.toLongLong());
            return;
        }
        try {
            coerceToFieldType(typed, FieldType::Integer, QStringLiteral("qty"));
            QFAIL("an integer out of range was taken");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Field);
            QVERIFY2(e.message().contains(QStringLiteral("qty")), qPrintable(e.message()));
        }
    }

    void nulInTextIsRefused_data() { addBackendRows(); }
    void nulInTextIsRefused()
    {
        // PostgreSQL's driver cut the value at the NUL and the user saw the server's
        // "unterminated quoted string"; now the field says what is wrong.
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        TestDb::runScript(c, QStringLiteral("CREATE TABLE memo (id integer PRIMARY KEY, note varchar(40), pic %1);\n"
                                            "INSERT INTO memo VALUES (1, 'before', NULL);\n")
                                 .arg(backend == QLatin1String("postgres") ? QStringLiteral("bytea")
                                                                           : QStringLiteral("blob")));
        Dataset ds(&c);
        ds.setTableName(QStringLiteral("dbo.memo"));
        ds.open();
        ds.edit();
        const QString withNul = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
        try {
            ds.setValue(QStringLiteral("note"), withNul);
            QFAIL("text with NUL was taken");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Field);
            QVERIFY2(e.message().contains(QStringLiteral("note")) && e.message().contains(QStringLiteral("NUL")),
                     qPrintable(e.message()));
        }
        // Binary values may hold any byte.
        const QByteArray bytes("x\0y", 3);
        ds.setValue(QStringLiteral("pic"), bytes);
        ds.setValue(QStringLiteral("note"), QStringLiteral("after"));
        ds.post();
        QSqlQuery q = c.execute(QStringLiteral("SELECT note, pic FROM memo WHERE id = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("after"));
        QCOMPARE(q.value(1).toByteArray(), bytes);
    }
};

QTEST_GUILESS_MAIN(TestFieldInput)
#include "tst_fieldinput.moc"
