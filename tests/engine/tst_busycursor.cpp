#include "window/busycursor.h"
#include "sql/connection.h"
#include "testdb.h"

#include <QApplication>
#include <QTest>

// The wait cursor shows while a statement runs, and only then, also when it fails.
class TestBusyCursor : public QObject
{
    Q_OBJECT

    TestDb m_db;

private slots:
    void cursorFollowsStatements()
    {
        Connection c;
        m_db.open(c, QStringLiteral("sqlite"));
        BusyCursor::follow(&c);
        QList<int> seen;
        connect(&c, &Connection::statementStarted, this, [&seen] {
            seen << (QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1);
        });
        c.execute(QStringLiteral("SELECT 1"));
        QVERIFY_THROWS_EXCEPTION(DbError, c.execute(QStringLiteral("SELECT * FROM missing_table")));
        // A transaction around statements shows the cursor once per statement at the outermost level.
        c.runInTransaction([&c] { c.execute(QStringLiteral("SELECT 1")); });
        QCOMPARE(seen, (QList<int>{Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor,
                                   Qt::WaitCursor}));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

int runBusyCursorTests(int argc, char **argv)
{
    TestBusyCursor test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_busycursor.moc"
