// The grid model: values, titles, check boxes and alignment from the dataset;
// editing a cell by the auto-edit rule, with a refused value reported instead
// of thrown; single new and deleted rows followed one row at a time, so a grid
// keeps its current cell, selection and scroll position while data is entered;
// only a new set or order of rows resets it. SQLite and PostgreSQL.

#include "dataset/datasetmodel.h"
#include "itemfixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

/// Five items in name order a..e; ids 1..5.
void createLetters(Connection &c, const QString &backend)
{
    c.execute(QStringLiteral("CREATE TABLE item (%1, name varchar(40))").arg(TestDb::serialKey(backend)));
    for (const char *name : {"a", "b", "c", "d", "e"})
        c.execute(QStringLiteral("INSERT INTO item (name) VALUES (?)"), {QString::fromLatin1(name)});
}

} // namespace

class TestDatasetModel : public ItemTests
{
    Q_OBJECT

    void openLetters(Connection &c, Dataset &ds, const QString &backend)
    {
        m_db.open(c, backend);
        createLetters(c, backend);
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
        openLetters(c, ds, backend);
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
        const int refuse = ds.addHandler(Dataset::Event::NewRecord, [] { throw DbError(QStringLiteral("no")); });
        QVERIFY_THROWS_EXCEPTION(DbError, ds.append());
        ds.removeHandler(refuse);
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
        openLetters(c, ds, backend);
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

    void gridModel_data() { addBackendRows(); }
    void gridModel()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        ds.setDisplayLabel(QStringLiteral("name"), QStringLiteral("名稱"));
        DatasetModel model(&ds);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("名稱"));
        QCOMPARE(model.data(model.index(0, 5), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model.data(model.index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
                 Qt::AlignRight);
        QVERIFY(!model.setData(model.index(1, 1), QStringLiteral("x")));
        model.setEditable(true);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(1, 1), QStringLiteral("banana")));
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(ds.recNo(), 1);
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("banana"));
        QVERIFY(changed.count() >= 1);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        ds.setFilter(QStringLiteral("qty = 2"));
        ds.setFiltered(true); // posts the edit first, then the view changes
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name = 'banana'")).toInt(), 1);
    }

    // Money shows its column's scale on every database: SQLite hands back
    // 350000 and 15 where PostgreSQL hands back 350000.00 and 15.00. A column
    // without a declared scale shows its values as they are.
    void moneyShowsItsScale_data() { addBackendRows(); }
    void moneyShowsItsScale()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        m_db.open(c, backend);
        c.execute(QStringLiteral("CREATE TABLE money (%1, price decimal(12,2), rate numeric)")
                      .arg(TestDb::serialKey(backend)));
        for (const auto &[price, rate] : {std::pair{350000.0, 1.5}, {14.25, 2.0}, {15.0, 0.125}})
            c.execute(QStringLiteral("INSERT INTO money (price, rate) VALUES (?, ?)"), {price, rate});
        c.execute(QStringLiteral("INSERT INTO money (price, rate) VALUES (NULL, NULL)"));
        ds.setTableName(QStringLiteral("money"));
        ds.open();
        DatasetModel model(&ds);
        const int price = ds.requireField(QStringLiteral("price"));
        const int rate = ds.requireField(QStringLiteral("rate"));
        auto shown = [&](int row, int column) { return model.data(model.index(row, column)).toString(); };
        QCOMPARE(shown(0, price), QStringLiteral("350000.00"));
        QCOMPARE(shown(1, price), QStringLiteral("14.25"));
        QCOMPARE(shown(2, price), QStringLiteral("15.00"));
        QVERIFY(!model.data(model.index(3, price)).isValid());
        QCOMPARE(shown(1, rate), QStringLiteral("2"));
        QCOMPARE(shown(2, rate), QStringLiteral("0.125"));
        // The value itself is untouched: the edit role hands the stored value.
        QCOMPARE(model.data(model.index(2, price), Qt::EditRole).toDouble(), 15.0);
    }

    // The grid model stays consistent with what it announced through every
    // change of the rows: Qt's model checker watches each signal.
    void gridModelAnnouncesChanges_data() { addBackendRows(); }
    void gridModelAnnouncesChanges()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        DatasetModel model(&ds);
        model.setEditable(true);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // A title or alignment set while the grid shows the rows reaches the grid.
        QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
        QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
        ds.setDisplayLabel(QStringLiteral("name"), QStringLiteral("品名"));
        QCOMPARE(header.count(), 1);
        QCOMPARE(header.first().at(1).toInt(), 1);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("品名"));
        cells.clear();
        ds.setAlignment(QStringLiteral("qty"), Qt::AlignCenter);
        QCOMPARE(cells.count(), 1);
        QCOMPARE(cells.first().at(0).toModelIndex().column(), 2);
        QCOMPARE(cells.first().at(1).toModelIndex().row(), 4);
        ds.append();
        QCOMPARE(model.rowCount(), 6);
        ds.cancel();
        QCOMPARE(model.rowCount(), 5);
        ds.moveTo(2);
        ds.insert();
        ds.setValue(QStringLiteral("name"), QStringLiteral("lime"));
        ds.post();
        QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("lime"));
        ds.remove();
        QCOMPARE(model.rowCount(), 5);
        QVERIFY(model.setData(model.index(4, 1), QStringLiteral("kiwi2")));
        ds.setSort(QStringLiteral("name DESC"));
        ds.setFilter(QStringLiteral("qty = 2"));
        ds.setFiltered(true);
        QCOMPARE(model.rowCount(), 2);
        ds.refresh();
        ds.close();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
        ds.open();
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(reset.count() > 0);

        // A dataset destroyed under a grid leaves it empty, announced.
        auto *gone = new Dataset(&c);
        gone->setTableName(QStringLiteral("item"));
        gone->open();
        DatasetModel orphan(gone);
        QAbstractItemModelTester orphanTester(&orphan, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy orphanReset(&orphan, &QAbstractItemModel::modelReset);
        QCOMPARE(orphan.rowCount(), 5);
        delete gone;
        QCOMPARE(orphanReset.count(), 1);
        QCOMPARE(orphan.rowCount(), 0);
        QCOMPARE(orphan.columnCount(), 0);
    }

    // A value the dataset refuses is reported, not thrown through the view: the
    // model says why and returns false (a grid then keeps its editor open with
    // the text typed); nothing reached the row.
    void refusedValueKeepsTheEditor_data() { addBackendRows(); }
    void refusedValueKeepsTheEditor()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        DatasetModel model(&ds);
        model.setEditable(true);
        QSignalSpy refused(&model, &DatasetModel::valueRefused);
        const QModelIndex qty = model.index(1, 2);
        QVERIFY(!model.setData(qty, QStringLiteral("abc")));
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.first().at(0).toModelIndex(), qty);
        QCOMPARE(refused.first().at(1).toString(), QStringLiteral("欄位「qty」的值「abc」不是有效的數字。"));
        QCOMPARE(ds.value(QStringLiteral("qty")).toInt(), 2);

        // A post the server refuses on the way to another row is reported the same way.
        ds.cancel();
        Connection other;
        other.setConnectionString(m_connectionString);
        other.open();
        ds.moveTo(0);
        ds.edit();
        ds.setValue(QStringLiteral("qty"), 8);
        other.execute(QStringLiteral("UPDATE item SET qty = 99 WHERE name = 'pear'"));
        QVERIFY(!model.setData(model.index(3, 1), QStringLiteral("fig2")));
        QCOMPARE(refused.count(), 2);
        QCOMPARE(ds.recNo(), 0);
        QCOMPARE(ds.value(QStringLiteral("qty")).toInt(), 8);
    }
};

QTEST_MAIN(TestDatasetModel)
#include "tst_datasetmodel.moc"
