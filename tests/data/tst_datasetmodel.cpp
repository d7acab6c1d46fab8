// The grid model follows single new and deleted rows one row at a time, so a
// grid keeps its current cell, selection and scroll position while data is
// entered; only a new set or order of rows resets it.

#include "connection.h"
#include "dataset.h"
#include "datasetmodel.h"
#include "testdb.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

/// Five items in name order a..e; ids 1..5.
QString itemScript(const QString &backend)
{
    const QString key = backend == QLatin1String("postgres") ? QStringLiteral("id serial PRIMARY KEY")
                                                             : QStringLiteral("id INTEGER PRIMARY KEY");
    QString script = QStringLiteral("CREATE TABLE item (%1, name varchar(40));\n").arg(key);
    for (const char *name : {"a", "b", "c", "d", "e"})
        script += QStringLiteral("INSERT INTO item (name) VALUES ('%1');\n").arg(QLatin1String(name));
    return script;
}

} // namespace

class TestDatasetModel : public QObject
{
    Q_OBJECT

    TestDb m_db;

    void openItems(Connection &c, Dataset &ds, const QString &backend)
    {
        m_db.open(c, backend);
        TestDb::runScript(c, itemScript(backend));
        ds.setTableName(QStringLiteral("item"));
        ds.open();
    }

    static QString nameAt(const QAbstractItemModel &model, int row)
    {
        return model.data(model.index(row, 1)).toString();
    }

private slots:
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    // Each single-row change is announced as that row, at its place, with the
    // dataset's signals paired and no reset; Qt's checker watches every step.
    void singleRowsAreAnnouncedAsRows_data() { addBackendRows(); }
    void singleRowsAreAnnouncedAsRows()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        DatasetModel model(&ds);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy dsAboutInsert(&ds, &Dataset::rowAboutToBeInserted);
        QSignalSpy dsAboutRemove(&ds, &Dataset::rowAboutToBeRemoved);
        // The about-to signals come while the rows are still as they were.
        int countAtAnnounce = -1;
        connect(&ds, &Dataset::rowAboutToBeInserted, this, [&] { countAtAnnounce = ds.recordCount(); });
        connect(&ds, &Dataset::rowAboutToBeRemoved, this, [&] { countAtAnnounce = ds.recordCount(); });

        auto lastRow = [](const QSignalSpy &spy) { return spy.last().at(1).toInt(); };

        // Append, posted: a row at the end.
        ds.append();
        QCOMPARE(countAtAnnounce, 5);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(lastRow(inserted), 5);
        ds.setValue(QStringLiteral("name"), QStringLiteral("f"));
        ds.post();
        QCOMPARE(nameAt(model, 5), QStringLiteral("f"));

        // Insert in the middle, then cancelled: the row comes and goes at 2.
        ds.moveTo(2);
        ds.insert();
        QCOMPARE(lastRow(inserted), 2);
        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(nameAt(model, 3), QStringLiteral("c"));
        ds.cancel();
        QCOMPARE(countAtAnnounce, 7);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(lastRow(removed), 2);
        QCOMPARE(nameAt(model, 2), QStringLiteral("c"));

        // Insert in the middle, posted.
        ds.insert();
        ds.setValue(QStringLiteral("name"), QStringLiteral("bb"));
        ds.post();
        QCOMPARE(nameAt(model, 2), QStringLiteral("bb"));
        QCOMPARE(nameAt(model, 3), QStringLiteral("c"));

        // An untouched new row dropped by moving away goes as one row.
        ds.append();
        ds.first();
        QCOMPARE(lastRow(removed), 7);
        QCOMPARE(model.rowCount(), 7);

        // Delete of the row in the middle.
        ds.moveTo(3);
        ds.remove();
        QCOMPARE(lastRow(removed), 3);
        QCOMPARE(nameAt(model, 3), QStringLiteral("d"));
        QCOMPARE(model.rowCount(), 6);

        // Delete of the last row, then of every row down to none.
        ds.last();
        ds.remove();
        QCOMPARE(lastRow(removed), 5);
        while (!ds.isEmpty())
            ds.remove();
        QCOMPARE(model.rowCount(), 0);
        // A new row in an empty dataset, cancelled.
        ds.append();
        QCOMPARE(lastRow(inserted), 0);
        ds.cancel();
        QCOMPARE(model.rowCount(), 0);

        // A new row refused by its defaults handler is announced and taken back.
        const auto refuse = connect(&ds, &Dataset::newRecord, this, [] { throw DbError(QStringLiteral("no")); });
        QVERIFY_THROWS_EXCEPTION(DbError, ds.append());
        disconnect(refuse);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(lastRow(removed), 0);

        QCOMPARE(reset.count(), 0);
        QCOMPARE(dsAboutInsert.count(), inserted.count());
        QCOMPARE(dsAboutRemove.count(), removed.count());

        // A new order of the rows is still a reset.
        ds.refresh();
        QVERIFY(reset.count() > 0);
    }

    // A grid's current cell stays on the same record while rows are added
    // after it and deleted before it; it also keeps its selection.
    void gridKeepsItsCurrentRecord_data() { addBackendRows(); }
    void gridKeepsItsCurrentRecord()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        DatasetModel model(&ds);
        QTableView view;
        view.setModel(&model);
        view.setCurrentIndex(model.index(2, 1));
        QCOMPARE(nameAt(model, view.currentIndex().row()), QStringLiteral("c"));

        ds.append();
        QCOMPARE(view.currentIndex().row(), 2);
        ds.setValue(QStringLiteral("name"), QStringLiteral("f"));
        ds.post();
        ds.first();
        ds.remove();
        QCOMPARE(view.currentIndex().row(), 1);
        QCOMPARE(nameAt(model, view.currentIndex().row()), QStringLiteral("c"));
        QVERIFY(view.selectionModel()->isSelected(view.currentIndex()));

        // A row inserted before it moves it down, still on the same record.
        ds.first();
        ds.insert();
        QCOMPARE(nameAt(model, view.currentIndex().row()), QStringLiteral("c"));
        ds.cancel();
        QCOMPARE(view.currentIndex().row(), 1);
        QCOMPARE(nameAt(model, view.currentIndex().row()), QStringLiteral("c"));
    }
};

QTEST_MAIN(TestDatasetModel)
#include "tst_datasetmodel.moc"
