// Held writes: while a dataset holds its writes, posted, changed and deleted
// rows stay on the client; applyHeld() writes them inside the caller's
// transaction, a rollback followed by restoreHeld() leaves every row pending
// with its values for the next attempt, and discardHeld() shows the stored rows
// again. New detail rows follow their master's link value. Giving up the
// changes works from every state, with grids attached that follow single rows
// coming and going. SQLite and PostgreSQL.

#include "sql/connection.h"
#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "dataset/datasource.h"
#include "dataset/documentsave.h"
#include "testdb.h"

#include <QAbstractItemModelTester>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <memory>

namespace {

QStringList names(const char *words)
{
    return QString::fromUtf8(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString script(const QString &backend)
{
    return QStringLiteral("CREATE TABLE doc (docno varchar(10) PRIMARY KEY, title varchar(40));\n"
                          "CREATE TABLE line (%1, docno varchar(10) NOT NULL, item varchar(20),"
                          " qty integer CHECK (qty >= 0), price numeric(12,2));\n"
                          "INSERT INTO doc VALUES ('A1', 'first');\n"
                          "INSERT INTO doc VALUES ('A2', 'second');\n"
                          "INSERT INTO line (docno, item, qty, price) VALUES ('A1', 'bolt', 1, 0.10);\n"
                          "INSERT INTO line (docno, item, qty, price) VALUES ('A1', 'gear', 3, 2.50);\n"
                          "INSERT INTO line (docno, item, qty, price) VALUES ('A2', 'nut', 2, 0.05);\n")
        .arg(TestDb::serialKey(backend));
}

/// "item:qty" of every stored line, in key order.
QStringList storedLines(Connection &c)
{
    QStringList out;
    QSqlQuery q = c.execute(QStringLiteral("SELECT docno, item, qty FROM line ORDER BY id"));
    while (q.next())
        out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString() + QLatin1Char(':')
                   + q.value(2).toString();
    return out;
}

/// The same for the rows the dataset shows.
QStringList shownLines(Dataset &ds)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, ds.requireField(QStringLiteral("docno"))).toString() + QLatin1Char(':')
                   + ds.valueAt(r, ds.requireField(QStringLiteral("item"))).toString() + QLatin1Char(':')
                   + ds.valueAt(r, ds.requireField(QStringLiteral("qty"))).toString();
    return out;
}

void addLine(Dataset &ds, const QString &item, const QVariant &qty)
{
    ds.append();
    ds.setValue(QStringLiteral("item"), item);
    ds.setValue(QStringLiteral("qty"), qty);
    ds.post();
}

/// A grid on \a ds, as a document window shows one: a model checked by
/// QAbstractItemModelTester and, when \a withView, a table view whose current
/// cell and the dataset's current row follow each other both ways (a click
/// moves the dataset; a move of the dataset moves the cell).
struct Grid
{
    Grid(Dataset &ds, bool withView) : ds(ds), model(&ds)
    {
        if (!withView)
            return;
        view = std::make_unique<QTableView>();
        view->setModel(&model);
        QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view.get(),
                         [this](const QModelIndex &current) {
                             if (following || !current.isValid() || current.row() == this->ds.recNo())
                                 return;
                             try {
                                 this->ds.moveTo(current.row());
                             } catch (const DbError &e) {
                                 refused << e.message();
                             }
                         });
        QObject::connect(&ds, &Dataset::recordChanged, view.get(), [this] { follow(); });
        view->show();
        follow();
    }
    void follow()
    {
        const int row = ds.isActive() ? ds.recNo() : -1;
        if (row < 0 || row >= model.rowCount() || view->currentIndex().row() == row)
            return;
        following = true;
        view->setCurrentIndex(model.index(row, 0));
        following = false;
    }
    Dataset &ds;
    DatasetModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    std::unique_ptr<QTableView> view;
    bool following = false;
    QStringList refused; ///< what a move asked by the grid was refused with
};

} // namespace

class TestHeldWrites : public QObject
{
    Q_OBJECT

    TestDb m_db;

    struct Fixture
    {
        Connection c;
        Dataset master{&c};
        DataSource source{&master};
        Dataset detail{&c};
    };

    void open(Fixture &f, const QString &backend)
    {
        m_db.open(f.c, backend);
        TestDb::runScript(f.c, script(backend));
        f.master.setTableName(QStringLiteral("dbo.doc"));
        f.master.open();
        f.detail.setTableName(QStringLiteral("dbo.line"));
        f.detail.setMasterSource(&f.source);
        f.detail.setMasterFields(QStringLiteral("docno"));
        f.detail.open();
    }

    /// One save: master, then lines with the master's link, in one transaction.
    static void save(Fixture &f)
    {
        DocumentSave(&f.master, {&f.detail}).save();
    }

private slots:
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    void heldUntilApplied_data() { addBackendRows(); }
    void heldUntilApplied()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        const QStringList before = storedLines(f.c);
        f.detail.setHoldWrites(true);
        addLine(f.detail, QStringLiteral("pin"), 4);
        f.detail.first();
        f.detail.edit();
        f.detail.setValue(QStringLiteral("qty"), 9);
        f.detail.post();
        f.detail.next();
        f.detail.remove(); // gear
        addLine(f.detail, QStringLiteral("cog"), 5);
        f.detail.last();
        f.detail.remove(); // a held new row is forgotten, not deleted on the server
        QCOMPARE(f.detail.heldChanges(), 3);
        QCOMPARE(storedLines(f.c), before);
        QCOMPARE(shownLines(f.detail), names("A1:bolt:9 A1:pin:4"));
        QVERIFY_THROWS_EXCEPTION(DbError, f.detail.refresh());
        QVERIFY_THROWS_EXCEPTION(DbError, f.detail.setHoldWrites(false));

        save(f);
        QCOMPARE(f.detail.heldChanges(), 0);
        QCOMPARE(storedLines(f.c), names("A1:bolt:9 A2:nut:2 A1:pin:4"));
        QVERIFY(!f.detail.valueAt(1, f.detail.requireField(QStringLiteral("id"))).isNull());
        f.detail.setHoldWrites(false);
        f.detail.refresh();
        QStringList shown = shownLines(f.detail);
        shown.sort(); // the server's order of an unordered select
        QCOMPARE(shown, names("A1:bolt:9 A1:pin:4"));
    }

    // A paste holds many new rows; most of them deleted again before the save
    // (their changes dropped, the gaps squeezed out on the way), the rest are
    // written once each in the order they were added, a row changed after the
    // squeeze with its new value, and a stored row changed before them too.
    void manyHeldRowsDeletedAgain_data() { addBackendRows(); }
    void manyHeldRowsDeletedAgain()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        f.detail.setHoldWrites(true);
        f.detail.first();
        f.detail.edit();
        f.detail.setValue(QStringLiteral("qty"), 7);
        f.detail.post();
        for (int i = 0; i < 200; ++i)
            addLine(f.detail, QStringLiteral("n%1").arg(i), i);
        const int item = f.detail.requireField(QStringLiteral("item"));
        const int qty = f.detail.requireField(QStringLiteral("qty"));
        for (int r = f.detail.recordCount() - 1; r >= 0; --r) {
            if (f.detail.valueAt(r, item).toString().startsWith(QLatin1Char('n')) && f.detail.valueAt(r, qty).toInt() % 4) {
                f.detail.moveTo(r);
                f.detail.remove();
            }
        }
        QCOMPARE(f.detail.heldChanges(), 51);
        for (int r = 0; r < f.detail.recordCount(); ++r) {
            if (f.detail.valueAt(r, item).toString() == QLatin1String("n8")) {
                f.detail.moveTo(r);
                f.detail.edit();
                f.detail.setValue(QStringLiteral("item"), QStringLiteral("n8b"));
                f.detail.post();
            }
        }
        QCOMPARE(f.detail.heldChanges(), 51);
        save(f);
        QStringList expected = names("A1:bolt:7 A1:gear:3 A2:nut:2");
        for (int i = 0; i < 200; i += 4)
            expected << QStringLiteral("A1:n%1:%2").arg(i == 8 ? QStringLiteral("8b") : QString::number(i)).arg(i);
        QCOMPARE(storedLines(f.c), expected);
    }

    // Whichever write of the save fails, the transaction leaves the server as it
    // was and every row is pending again with what the user typed.
    void failureRestoresRows_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("failure");
        for (const QString &b : TestDb::backends()) {
            for (const char *fault : {"refused line", "line changed elsewhere", "line deleted elsewhere"})
                QTest::addRow("%s %s", qPrintable(b), fault) << b << QString::fromLatin1(fault);
        }
    }
    void failureRestoresRows()
    {
        QFETCH(QString, backend);
        QFETCH(QString, failure);
        Fixture f;
        open(f, backend);
        f.master.setHoldWrites(true);
        f.detail.setHoldWrites(true);
        f.master.append();
        f.master.setValue(QStringLiteral("docno"), QStringLiteral("B1"));
        f.master.setValue(QStringLiteral("title"), QStringLiteral("new"));
        f.master.post();
        addLine(f.detail, QStringLiteral("pin"), 4);
        addLine(f.detail, QStringLiteral("cog"), failure == QLatin1String("refused line") ? -1 : 5);
        f.master.first();
        // the move stores nothing: held rows wait for the save
        QCOMPARE(storedLines(f.c).size(), 3);
        f.master.last();
        QCOMPARE(shownLines(f.detail), names(failure == QLatin1String("refused line") ? "B1:pin:4 B1:cog:-1"
                                                                                      : "B1:pin:4 B1:cog:5"));
        if (failure != QLatin1String("refused line")) {
            // a held change or delete of a line another workstation touched meanwhile
            f.master.first();
            f.detail.first();
            if (failure == QLatin1String("line changed elsewhere")) {
                f.detail.edit();
                f.detail.setValue(QStringLiteral("qty"), 8);
                f.detail.post();
                f.c.execute(QStringLiteral("UPDATE line SET qty = 6 WHERE item = 'bolt'"));
            } else {
                f.detail.remove();
                f.c.execute(QStringLiteral("DELETE FROM line WHERE item = 'bolt'"));
            }
        }
        const QStringList stored = storedLines(f.c);
        QVERIFY_THROWS_EXCEPTION(DbError, save(f));
        QCOMPARE(storedLines(f.c), stored);
        QSqlQuery n = f.c.execute(QStringLiteral("SELECT COUNT(*) FROM doc WHERE docno = 'B1'"));
        QVERIFY(n.next());
        QCOMPARE(n.value(0).toInt(), 0);
        QCOMPARE(f.master.heldChanges(), 1);
        QCOMPARE(f.detail.heldChanges(), failure == QLatin1String("refused line") ? 2 : 3);
        f.master.locate(QStringLiteral("docno"), {QStringLiteral("B1")});
        QCOMPARE(shownLines(f.detail), names(failure == QLatin1String("refused line") ? "B1:pin:4 B1:cog:-1"
                                                                                      : "B1:pin:4 B1:cog:5"));
        // keys the server handed out inside the rolled-back transaction are gone again
        QVERIFY(f.detail.valueAt(0, f.detail.requireField(QStringLiteral("id"))).isNull());

        if (failure == QLatin1String("refused line")) {
            f.detail.last();
            f.detail.edit();
            f.detail.setValue(QStringLiteral("qty"), 5);
            f.detail.post();
            save(f);
            QCOMPARE(storedLines(f.c).mid(3), names("B1:pin:4 B1:cog:5"));
        } else {
            // giving up the lines leaves the new document to be stored alone
            f.detail.discardHeld();
            QCOMPARE(f.detail.heldChanges(), 0);
            save(f);
            QCOMPARE(storedLines(f.c), stored);
            QSqlQuery doc = f.c.execute(QStringLiteral("SELECT COUNT(*) FROM doc WHERE docno = 'B1'"));
            QVERIFY(doc.next());
            QCOMPARE(doc.value(0).toInt(), 1);
        }
        QCOMPARE(f.master.heldChanges() + f.detail.heldChanges(), 0);
    }

    void discardShowsStoredRows_data() { addBackendRows(); }
    void discardShowsStoredRows()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        f.detail.setHoldWrites(true);
        f.detail.first();
        f.detail.edit();
        f.detail.setValue(QStringLiteral("item"), QStringLiteral("changed"));
        f.detail.post();
        f.detail.next();
        f.detail.remove();
        addLine(f.detail, QStringLiteral("pin"), 4);
        f.detail.append();
        f.detail.setValue(QStringLiteral("item"), QStringLiteral("typing"));
        f.detail.discardHeld();
        QCOMPARE(f.detail.heldChanges(), 0);
        QCOMPARE(shownLines(f.detail), names("A1:bolt:1 A1:gear:3"));
        f.master.next();
        QCOMPARE(shownLines(f.detail), names("A2:nut:2"));
        f.detail.setHoldWrites(false);
    }

    // Lines typed before the document has its key follow the key once it is typed.
    void newLinesFollowTheMasterKey_data() { addBackendRows(); }
    void newLinesFollowTheMasterKey()
    {
        QFETCH(QString, backend);
        Fixture f;
        open(f, backend);
        f.master.setHoldWrites(true);
        f.detail.setHoldWrites(true);
        f.master.append();
        addLine(f.detail, QStringLiteral("pin"), 4); // no link value yet: NOT NULL waits for the save
        f.master.setValue(QStringLiteral("docno"), QStringLiteral("C1"));
        QCOMPARE(shownLines(f.detail), names("C1:pin:4"));
        addLine(f.detail, QStringLiteral("cog"), 5);
        f.master.setValue(QStringLiteral("docno"), QStringLiteral("C2"));
        QCOMPARE(shownLines(f.detail), names("C2:pin:4 C2:cog:5"));
        save(f);
        QCOMPARE(storedLines(f.c).mid(3), names("C2:pin:4 C2:cog:5"));
        f.master.first();
        QCOMPARE(shownLines(f.detail), names("A1:bolt:1 A1:gear:3"));
        f.master.last();
        QCOMPARE(shownLines(f.detail), names("C2:pin:4 C2:cog:5"));
    }

    // Giving up works from whatever state the lines are in, and leaves a
    // dataset that shows and stores rows as before, grids following it.
    void discardFromEveryState_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("heldBefore");
        QTest::addColumn<int>("grid"); // 0 none, 1 model, 2 model under a table view
        const char *states[] = {"browse on stored row", "browse on held new row", "edit of held new row",
                                "edit of held change", "edit of stored row", "insert of new row",
                                "insert before held new row", "insert into empty lines"};
        for (const QString &b : TestDb::backends()) {
            for (const char *state : states) {
                for (bool before : {true, false}) {
                    if (!before && QByteArray(state).contains("held"))
                        continue; // a held row needs rows held before
                    for (int grid = 0; grid < 3; ++grid)
                        QTest::addRow("%s %s%s grid%d", qPrintable(b), state, before ? " after held rows" : "",
                                      grid)
                            << b << QString::fromLatin1(state) << before << grid;
                }
            }
        }
    }
    void discardFromEveryState()
    {
        QFETCH(QString, backend);
        QFETCH(QString, state);
        QFETCH(bool, heldBefore);
        QFETCH(int, grid);
        Fixture f;
        open(f, backend);
        std::unique_ptr<Grid> lines(grid ? new Grid(f.detail, grid == 2) : nullptr);
        const QStringList stored = storedLines(f.c);
        f.detail.setHoldWrites(true);
        if (state == QLatin1String("insert into empty lines")) {
            f.c.execute(QStringLiteral("DELETE FROM line WHERE docno = 'A2'"));
            f.detail.setHoldWrites(false);
            f.detail.close();
            f.detail.open();
            f.detail.setHoldWrites(true);
            f.master.last();
        }
        if (heldBefore) {
            addLine(f.detail, QStringLiteral("pin"), 4);
            if (f.detail.recordCount() > 1) {
                f.detail.first();
                f.detail.edit();
                f.detail.setValue(QStringLiteral("qty"), 9);
                f.detail.post();
                f.detail.next();
                f.detail.remove(); // gear: changed, then deleted
            }
        }
        const QString qty = QStringLiteral("qty");
        if (state == QLatin1String("browse on stored row")) {
            f.detail.first();
        } else if (state == QLatin1String("browse on held new row")) {
            f.detail.last();
        } else if (state == QLatin1String("edit of held new row")) {
            f.detail.last();
            f.detail.edit();
            f.detail.setValue(qty, 7);
        } else if (state == QLatin1String("edit of held change") || state == QLatin1String("edit of stored row")) {
            f.detail.first();
            f.detail.edit();
            f.detail.setValue(qty, 8);
        } else if (state == QLatin1String("insert before held new row")) {
            f.detail.last();
            f.detail.insert();
            f.detail.setValue(QStringLiteral("item"), QStringLiteral("cog"));
        } else {
            f.detail.append();
            f.detail.setValue(QStringLiteral("item"), QStringLiteral("cog"));
        }

        f.detail.discardHeld();
        QCOMPARE(f.detail.state(), Dataset::State::Browse);
        QCOMPARE(f.detail.heldChanges(), 0);
        const QStringList shown = state == QLatin1String("insert into empty lines") ? QStringList()
                                                                                   : names("A1:bolt:1 A1:gear:3");
        QCOMPARE(shownLines(f.detail), shown);
        QCOMPARE(storedLines(f.c), state == QLatin1String("insert into empty lines") ? stored.mid(0, 2) : stored);
        if (lines)
            QCOMPARE(lines->model.rowCount(), shown.size());
        QCOMPARE(f.detail.recNo(), shown.isEmpty() ? -1 : 0);

        // The dataset goes on as before: a line is held and stored, the master moves.
        addLine(f.detail, QStringLiteral("after"), 1);
        QCOMPARE(f.detail.heldChanges(), 1);
        save(f);
        const QString doc = f.master.value(QStringLiteral("docno")).toString();
        QCOMPARE(storedLines(f.c).constLast(), doc + QStringLiteral(":after:1"));
        f.master.first();
        f.master.next();
        QCOMPARE(shownLines(f.detail).constLast(), QStringLiteral("A2:") + (doc == QLatin1String("A2") ? QStringLiteral("after:1") : QStringLiteral("nut:2")));
        if (lines)
            QCOMPARE(lines->model.rowCount(), f.detail.recordCount());
    }

    // Abandon on a new document: the lines are given up, then the document,
    // in either order, with grids on both and a line being typed.
    void discardNewDocument_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("linesFirst");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<bool>("documentPosted");
        for (const QString &b : TestDb::backends()) {
            for (bool linesFirst : {true, false}) {
                for (bool typing : {false, true}) {
                    for (bool posted : {false, true})
                        QTest::addRow("%s %s%s%s", qPrintable(b), linesFirst ? "lines first" : "document first",
                                      typing ? ", line being typed" : "", posted ? ", document posted" : "")
                            << b << linesFirst << typing << posted;
                }
            }
        }
    }
    void discardNewDocument()
    {
        QFETCH(QString, backend);
        QFETCH(bool, linesFirst);
        QFETCH(bool, typing);
        QFETCH(bool, documentPosted);
        Fixture f;
        open(f, backend);
        Grid documents(f.master, true);
        Grid lines(f.detail, true);
        const QStringList stored = storedLines(f.c);
        f.master.setHoldWrites(true);
        f.detail.setHoldWrites(true);
        f.master.append();
        addLine(f.detail, QStringLiteral("pin"), 4); // before the document has its key
        f.master.setValue(QStringLiteral("docno"), QStringLiteral("C1"));
        addLine(f.detail, QStringLiteral("cog"), 5);
        if (documentPosted) {
            f.master.post();
            f.master.edit();
            f.master.setValue(QStringLiteral("title"), QStringLiteral("typed"));
        }
        if (typing) {
            f.detail.append();
            f.detail.setValue(QStringLiteral("item"), QStringLiteral("typing"));
        }
        QCOMPARE(shownLines(f.detail).mid(0, 2), names("C1:pin:4 C1:cog:5"));

        if (linesFirst) {
            f.detail.discardHeld();
            f.master.discardHeld();
        } else {
            f.master.discardHeld();
            f.detail.discardHeld();
        }
        QCOMPARE(f.master.heldChanges() + f.detail.heldChanges(), 0);
        QCOMPARE(f.master.state(), Dataset::State::Browse);
        QCOMPARE(f.detail.state(), Dataset::State::Browse);
        QCOMPARE(f.master.recordCount(), 2);
        QCOMPARE(documents.model.rowCount(), 2);
        QCOMPARE(lines.model.rowCount(), f.detail.recordCount());
        f.master.first();
        QCOMPARE(shownLines(f.detail), names("A1:bolt:1 A1:gear:3"));
        f.master.last();
        QCOMPARE(shownLines(f.detail), names("A2:nut:2"));
        QCOMPARE(storedLines(f.c), stored);
        save(f);
        QCOMPARE(storedLines(f.c), stored);
        QSqlQuery n = f.c.execute(QStringLiteral("SELECT COUNT(*) FROM doc"));
        QVERIFY(n.next());
        QCOMPARE(n.value(0).toInt(), 2);
    }

    // A grid moves its current cell while a row it shows is taken away (its
    // selection model does, before the row goes) and asks the dataset to follow:
    // the row being dropped or deleted must not be posted by that move.
    void gridMoveDuringRemovalPostsNothing_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<QString>("step");
        for (const QString &b : TestDb::backends()) {
            for (bool hold : {false, true}) {
                for (const char *step : {"cancel new row", "remove new row", "remove row being edited"})
                    QTest::addRow("%s %s%s", qPrintable(b), step, hold ? ", held" : "")
                        << b << hold << QString::fromLatin1(step);
            }
        }
    }
    void gridMoveDuringRemovalPostsNothing()
    {
        QFETCH(QString, backend);
        QFETCH(bool, hold);
        QFETCH(QString, step);
        Fixture f;
        open(f, backend);
        Grid lines(f.detail, true);
        f.detail.setHoldWrites(hold);
        const QStringList stored = storedLines(f.c);
        if (step == QLatin1String("remove row being edited")) {
            f.detail.last();
            f.detail.edit();
            f.detail.setValue(QStringLiteral("qty"), 7);
            f.detail.remove();
            QCOMPARE(shownLines(f.detail), names("A1:bolt:1"));
        } else {
            f.detail.append();
            f.detail.setValue(QStringLiteral("item"), QStringLiteral("typed"));
            QCOMPARE(lines.view->currentIndex().row(), 2);
            if (step == QLatin1String("cancel new row"))
                f.detail.cancel();
            else
                f.detail.remove();
            QCOMPARE(shownLines(f.detail), names("A1:bolt:1 A1:gear:3"));
        }
        QCOMPARE(lines.refused, QStringList());
        QCOMPARE(f.detail.state(), Dataset::State::Browse);
        QCOMPARE(f.detail.heldChanges(), hold && step == QLatin1String("remove row being edited") ? 1 : 0);
        QCOMPARE(lines.view->currentIndex().row(), f.detail.recNo());
        if (hold)
            save(f);
        QStringList expected = stored;
        if (step == QLatin1String("remove row being edited"))
            expected.removeAt(1);
        QCOMPARE(storedLines(f.c), expected);
        f.master.next();
        f.master.prior();
        QCOMPARE(shownLines(f.detail), step == QLatin1String("remove row being edited") ? names("A1:bolt:1")
                                                                                        : names("A1:bolt:1 A1:gear:3"));
    }
};

QTEST_MAIN(TestHeldWrites)
#include "tst_heldwrites.moc"
