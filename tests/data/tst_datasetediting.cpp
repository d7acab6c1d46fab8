// Editing a dataset: the states and their events, handlers that veto an
// operation, new rows and the automatic post, errors that say what failed,
// the auto-edit rule of a data source and the pending text of bound controls.
// Every case runs on SQLite and on the private PostgreSQL server.

#include "dataset/datasource.h"
#include "itemfixture.h"
#include "dataset/pendingedit.h"

#include <QSignalSpy>
#include <QTest>

namespace {

/// A bound edit as the forms have it: the text typed is held and written into
/// the field only when the dataset collects it (or the user would leave the edit).
class HeldText : public PendingEdit
{
public:
    HeldText(DataSource &source, const QString &field) : m_source(source), m_field(field)
    {
        source.addPendingEdit(this);
    }
    ~HeldText() override { m_source.removePendingEdit(this); }

    /// One key: the text now in the edit. Typing starts editing, as a bound control does.
    void type(const QString &text)
    {
        m_source.edit();
        m_text = text;
        m_pending = true;
    }
    QString text() const { return m_text; }

    void commitPending() override
    {
        if (!m_pending)
            return;
        m_source.edit();
        m_source.dataset()->setValue(m_field, m_text); // throws for a value that does not fit
        m_pending = false;
        ++commits;
    }

    int commits = 0;

private:
    DataSource &m_source;
    QString m_field;
    QString m_text;
    bool m_pending = false;
};

} // namespace

class TestDatasetEditing : public ItemTests
{
    Q_OBJECT

private slots:
    void initTestCase() { qunsetenv("QT_QPA_PLATFORMTHEME"); }

    void stateMachineAndEvents_data() { addBackendRows(); }
    void stateMachineAndEvents()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        QSignalSpy stateSpy(&ds, &Dataset::stateChanged);
        QSignalSpy fieldSpy(&ds, &Dataset::fieldChanged);
        QSignalSpy afterPost(&ds, &Dataset::afterPost);

        QVERIFY_THROWS_EXCEPTION(DbError, ds.setValue(QStringLiteral("name"), QStringLiteral("x")));
        ds.edit();
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QVERIFY(!ds.modified());
        ds.setValue(QStringLiteral("name"), QStringLiteral("pear2"));
        QVERIFY(ds.modified());
        QCOMPARE(fieldSpy.count(), 1);
        QCOMPARE(fieldSpy.first().first().toInt(), 1);

        // A handler vetoes the post: nothing is written and nothing typed is lost.
        bool veto = true;
        ds.addHandler(Dataset::Event::BeforePost, [&] {
            if (veto)
                throw AbortError();
        });
        QVERIFY_THROWS_EXCEPTION(AbortError, ds.post());
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(ds.value(QStringLiteral("name")).toString(), QStringLiteral("pear2"));
        QCOMPARE(afterPost.count(), 0);
        // ... and a veto on the auto-post keeps the dataset on its row.
        QVERIFY_THROWS_EXCEPTION(AbortError, ds.next());
        QCOMPARE(ds.recNo(), 0);

        veto = false;
        ds.post();
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(afterPost.count(), 1);
        QCOMPARE(scalar(c, QStringLiteral("SELECT name FROM item WHERE id = 1")).toString(), QStringLiteral("pear2"));

        // A bad value is refused with the field's name and the edit buffer stays as it was.
        ds.edit();
        try {
            ds.setValue(QStringLiteral("qty"), QStringLiteral("abc"));
            QFAIL("no error");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Field);
            QCOMPARE(e.message(), QStringLiteral("欄位「qty」的值「abc」不是有效的數字。"));
        }
        ds.setValue(QStringLiteral("qty"), QStringLiteral(" 12 "));
        ds.cancel();
        QCOMPARE(ds.value(QStringLiteral("qty")).toInt(), 5);
        QVERIFY(stateSpy.count() >= 4);
    }

    void newRowsAndAutoPost_data() { addBackendRows(); }
    void newRowsAndAutoPost()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        // Defaults come from the new-record handler, in Insert state; they alone do not make the row modified.
        ds.addHandler(Dataset::Event::NewRecord, [&] {
            QCOMPARE(ds.state(), Dataset::State::Insert);
            ds.setValue(QStringLiteral("auditing"), 0);
        });
        ds.last();
        ds.append();
        QCOMPARE(ds.recordCount(), 6);
        QCOMPARE(ds.recNo(), 5);
        QVERIFY(!ds.modified());
        ds.first(); // an untouched new row is dropped
        QCOMPARE(ds.recordCount(), 5);
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item")).toInt(), 5);

        ds.moveTo(2);
        ds.insert(); // before the current row
        QCOMPARE(ds.recNo(), 2);
        ds.setValue(QStringLiteral("name"), QStringLiteral("lime"));
        ds.next(); // a typed new row is posted before moving
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.recordCount(), 6);
        QCOMPARE(ds.valueAt(2, 1).toString(), QStringLiteral("lime"));
        QCOMPARE(ds.recNo(), 3);
        QCOMPARE(scalar(c, QStringLiteral("SELECT auditing FROM item WHERE name = 'lime'")).toInt(), 0);

        // Keys and server defaults are read back after the insert.
        ds.moveTo(2);
        const QVariant id = ds.value(QStringLiteral("id"));
        QVERIFY(!id.isNull());
        QCOMPARE(id.toInt(), scalar(c, QStringLiteral("SELECT MAX(id) FROM item")).toInt());
        QCOMPARE(ds.value(QStringLiteral("qty")).toInt(), 7);

        // Edit of an empty dataset starts a new row.
        Dataset empty(&c);
        empty.setSql(QStringLiteral("SELECT * FROM item WHERE id < 0"));
        empty.open();
        QVERIFY(empty.canModify());
        empty.edit();
        QCOMPARE(empty.state(), Dataset::State::Insert);
        empty.setValue(QStringLiteral("name"), QStringLiteral("plum"));
        empty.post();
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name = 'plum'")).toInt(), 1);

        // Delete removes the row here and on the server.
        ds.moveTo(2);
        ds.remove();
        QCOMPARE(ds.recordCount(), 5);
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item WHERE name = 'lime'")).toInt(), 0);
    }

    void errorsSayWhatFailed_data() { addBackendRows(); }
    void errorsSayWhatFailed()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        Dataset missing(&c);
        missing.setTableName(QStringLiteral("dbo.nosuch"));
        try {
            missing.open();
            QFAIL("opened a missing table");
        } catch (const DbError &e) {
            QVERIFY(!e.serverMessage().isEmpty());
            QVERIFY(e.sql().contains(QStringLiteral("nosuch")));
        }
        QVERIFY(!missing.isActive());

        TestDb::runScript(c, QStringLiteral("CREATE TABLE strict (code varchar(5) PRIMARY KEY, label varchar(20) NOT NULL);\n"));
        Dataset strict(&c);
        strict.setTableName(QStringLiteral("strict"));
        strict.setDisplayLabel(QStringLiteral("label"), QStringLiteral("名稱"));
        strict.open();
        strict.append();
        strict.setValue(QStringLiteral("code"), QStringLiteral("A"));
        try {
            strict.post();
            QFAIL("posted without a required value");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Field);
            QVERIFY2(e.message().contains(QStringLiteral("名稱")), qPrintable(e.message()));
        }
        QCOMPARE(strict.state(), Dataset::State::Insert);
        strict.setValue(QStringLiteral("label"), QStringLiteral("ok"));
        strict.post();
        // A duplicate key is the server's refusal, passed on with its own words.
        strict.append();
        strict.setValue(QStringLiteral("code"), QStringLiteral("A"));
        strict.setValue(QStringLiteral("label"), QStringLiteral("again"));
        try {
            strict.post();
            QFAIL("posted a duplicate key");
        } catch (const DbError &e) {
            QVERIFY(!e.serverMessage().isEmpty());
        }
        QCOMPARE(strict.value(QStringLiteral("label")).toString(), QStringLiteral("again"));
        strict.cancel();
        QCOMPARE(strict.recordCount(), 1);
    }

    // A handler that refuses a new row must leave an empty dataset empty, with
    // both flags set, so that "while not eof" loops and the grid agree.
    void newRecordRefusedOnEmpty_data() { addBackendRows(); }
    void newRecordRefusedOnEmpty()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        ds.setFilter(QStringLiteral("qty > 100"));
        ds.setFiltered(true);
        QVERIFY(ds.isEmpty());
        ds.addHandler(Dataset::Event::NewRecord, [] { throw DbError(QStringLiteral("no")); });
        for (const bool append : {true, false}) {
            QVERIFY_THROWS_EXCEPTION(DbError, append ? ds.append() : ds.insert());
            QCOMPARE(ds.state(), Dataset::State::Browse);
            QCOMPARE(ds.recordCount(), 0);
            QCOMPARE(ds.recNo(), -1);
            QVERIFY(ds.bof());
            QVERIFY(ds.eof());
        }
    }

    void dataSourceAutoEdit_data() { addBackendRows(); }
    void dataSourceAutoEdit()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        DataSource source(&ds);
        QSignalSpy state(&source, &DataSource::stateChanged);
        QSignalSpy field(&source, &DataSource::fieldChanged);
        source.setAutoEdit(false);
        QVERIFY(!source.edit());
        QCOMPARE(ds.state(), Dataset::State::Browse);
        source.setAutoEdit(true);
        QVERIFY(source.edit());
        QCOMPARE(ds.state(), Dataset::State::Edit);
        ds.setValue(1, QStringLiteral("x"));
        QCOMPARE(field.count(), 1);
        ds.cancel();
        QCOMPARE(state.count(), 2);

        ds.setFilter(QStringLiteral("qty > 100"));
        ds.setFiltered(true);
        QVERIFY(source.edit()); // nothing to edit: a new row
        QCOMPARE(ds.state(), Dataset::State::Insert);
        ds.cancel();
        ds.setReadOnly(true);
        QVERIFY(!source.edit());
    }

    // A handler that throws stops the operation before anything changed: the
    // state, the rows, the current row and every value typed stay, and the
    // after-event never comes. One row per operation that can be vetoed.
    void vetoStopsOperation_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("silent"); // AbortError, else DbError
        const struct
        {
            Dataset::Event event;
            const char *operation;
            bool silent;
        } rows[] = {{Dataset::Event::BeforeOpen, "open", true},     {Dataset::Event::BeforeClose, "close", true},
                    {Dataset::Event::BeforeScroll, "next", true},    {Dataset::Event::BeforeScroll, "locate", false},
                    {Dataset::Event::BeforeEdit, "edit", true},      {Dataset::Event::BeforeInsert, "append", false},
                    {Dataset::Event::NewRecord, "insert", false},    {Dataset::Event::BeforePost, "post", true},
                    {Dataset::Event::BeforePost, "post", false},     {Dataset::Event::BeforeCancel, "cancel", true},
                    {Dataset::Event::BeforeDelete, "remove", false}, {Dataset::Event::BeforePost, "next", true}};
        for (const QString &backend : TestDb::backends()) {
            for (const auto &r : rows) {
                const QString name = QStringLiteral("%1 %2 %3").arg(backend, QString::fromLatin1(r.operation),
                                                                    r.silent ? QStringLiteral("abort") : QStringLiteral("error"));
                QTest::newRow(qPrintable(name + QStringLiteral(" ") + QString::number(int(r.event))))
                    << backend << int(r.event) << QString::fromLatin1(r.operation) << r.silent;
            }
        }
    }
    void vetoStopsOperation()
    {
        QFETCH(QString, backend);
        QFETCH(int, event);
        QFETCH(QString, operation);
        QFETCH(bool, silent);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        ds.moveTo(1);
        const bool editing = operation == QLatin1String("post") || operation == QLatin1String("cancel")
            || (operation == QLatin1String("next") && Dataset::Event(event) == Dataset::Event::BeforePost);
        if (editing) {
            ds.edit();
            ds.setValue(QStringLiteral("name"), QStringLiteral("typed"));
        }
        if (operation == QLatin1String("open"))
            ds.close();
        ds.addHandler(Dataset::Event(event), [silent] {
            if (silent)
                throw AbortError();
            throw DbError(QStringLiteral("不行"));
        });
        QStringList after;
        for (auto signal : {&Dataset::afterOpen, &Dataset::afterClose, &Dataset::afterScroll, &Dataset::afterEdit,
                            &Dataset::afterInsert, &Dataset::afterPost, &Dataset::afterCancel, &Dataset::afterDelete})
            connect(&ds, signal, this, [&after] { after << QStringLiteral("after"); });
        const Dataset::State state = ds.state();
        const int rows = ds.isActive() ? ds.recordCount() : -1;
        const int row = ds.isActive() ? ds.recNo() : -1;

        const QHash<QString, std::function<void()>> operations{
            {QStringLiteral("open"), [&] { ds.open(); }},
            {QStringLiteral("close"), [&] { ds.close(); }},
            {QStringLiteral("next"), [&] { ds.next(); }},
            {QStringLiteral("locate"), [&] { ds.locate(QStringLiteral("name"), {QStringLiteral("kiwi")}); }},
            {QStringLiteral("edit"), [&] { ds.edit(); }},
            {QStringLiteral("append"), [&] { ds.append(); }},
            {QStringLiteral("insert"), [&] { ds.insert(); }},
            {QStringLiteral("post"), [&] { ds.post(); }},
            {QStringLiteral("cancel"), [&] { ds.cancel(); }},
            {QStringLiteral("remove"), [&] { ds.remove(); }}};
        if (silent)
            QVERIFY_THROWS_EXCEPTION(AbortError, operations.value(operation)());
        else
            QVERIFY_THROWS_EXCEPTION(DbError, operations.value(operation)());

        QCOMPARE(ds.state(), state);
        QCOMPARE(after, QStringList());
        if (!ds.isActive())
            return;
        QCOMPARE(ds.recordCount(), rows);
        QCOMPARE(ds.recNo(), row);
        QCOMPARE(ds.value(QStringLiteral("name")).toString(),
                 editing ? QStringLiteral("typed") : QStringLiteral("apple"));
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM item")).toInt(), 5);
        QCOMPARE(scalar(c, QStringLiteral("SELECT name FROM item WHERE id = 2")).toString(), QStringLiteral("apple"));
    }

    // Handlers run in the order they were added and before the signal; one
    // removed, or whose context is gone, is not called again.
    void handlersRunInOrder_data() { addBackendRows(); }
    void handlersRunInOrder()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        QStringList calls;
        auto *context = new QObject;
        ds.addHandler(Dataset::Event::AfterScroll, [&] { calls << QStringLiteral("first"); });
        const int second = ds.addHandler(Dataset::Event::AfterScroll, [&] { calls << QStringLiteral("second"); });
        ds.addHandler(Dataset::Event::AfterScroll, [&] { calls << QStringLiteral("third"); }, context);
        connect(&ds, &Dataset::afterScroll, this, [&] { calls << QStringLiteral("signal"); });
        ds.next();
        QCOMPARE(calls, names("first second third signal"));
        calls.clear();
        ds.removeHandler(second);
        delete context;
        ds.next();
        QCOMPARE(calls, names("first signal"));
    }

    // Bound controls keep what the user types until they are left or the row
    // is posted: partial input is never converted on each key, and post (or
    // moving away) writes the text each control still holds.
    void pendingTextIsWrittenAtPost_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("keys");   // the text after each key
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("byMoving");      // posted by moving to another row
        for (const QString &backend : TestDb::backends()) {
            const auto row = [&](const char *name, const char *field, const QStringList &keys, const char *stored,
                                 bool byMoving) {
                QTest::newRow(qPrintable(backend + QLatin1Char(' ') + QLatin1String(name)))
                    << backend << QString::fromLatin1(field) << keys << QString::fromUtf8(stored) << byMoving;
            };
            row("negative number", "qty", {QStringLiteral("-"), QStringLiteral("-1"), QStringLiteral("-12")}, "-12", false);
            row("decimal point", "price", {QStringLiteral("1"), QStringLiteral("1."), QStringLiteral("1.2"), QStringLiteral("1.25")},
                "1.25", false);
            row("text, by moving", "name", {QStringLiteral("梨"), QStringLiteral("梨子")}, "梨子", true);
            row("number, by moving", "qty", {QStringLiteral("3"), QStringLiteral("3.")}, "3", true);
        }
    }
    void pendingTextIsWrittenAtPost()
    {
        QFETCH(QString, backend);
        QFETCH(QString, field);
        QFETCH(QStringList, keys);
        QFETCH(QString, stored);
        QFETCH(bool, byMoving);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        DataSource source(&ds);
        HeldText control(source, field);
        QSignalSpy changed(&ds, &Dataset::fieldChanged);
        for (const QString &text : std::as_const(keys))
            control.type(text);
        QCOMPARE(changed.count(), 0); // nothing converted while typing
        QCOMPARE(ds.state(), Dataset::State::Edit);
        if (byMoving)
            ds.next();
        else
            ds.post();
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(control.commits, 1);
        QCOMPARE(scalar(c, QStringLiteral("SELECT %1 FROM item WHERE id = 1").arg(field)).toString(), stored);
    }

    // A control's text that does not fit its field stops the post: the row
    // stays in Edit state with every value typed, in the controls and in the
    // row, and nothing is written; corrected, it posts.
    void refusedPendingTextStopsPost_data() { addBackendRows(); }
    void refusedPendingTextStopsPost()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        openItems(c, ds, backend);
        DataSource source(&ds);
        HeldText name(source, QStringLiteral("name"));
        HeldText qty(source, QStringLiteral("qty"));
        name.type(QStringLiteral("pear2"));
        qty.type(QStringLiteral("12x"));
        QSignalSpy afterPost(&ds, &Dataset::afterPost);
        try {
            ds.post();
            QFAIL("a value that is no number was posted");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Field);
            QCOMPARE(e.message(), QStringLiteral("欄位「qty」的值「12x」不是有效的數字。"));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, ds.next()); // moving away stops the same way
        QCOMPARE(ds.recNo(), 0);
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(afterPost.count(), 0);
        QCOMPARE(qty.text(), QStringLiteral("12x"));
        QCOMPARE(ds.value(QStringLiteral("name")).toString(), QStringLiteral("pear2"));
        QCOMPARE(scalar(c, QStringLiteral("SELECT name FROM item WHERE id = 1")).toString(), QStringLiteral("pear"));

        qty.type(QStringLiteral("12"));
        ds.post();
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(scalar(c, QStringLiteral("SELECT qty FROM item WHERE id = 1")).toInt(), 12);
        QCOMPARE(scalar(c, QStringLiteral("SELECT name FROM item WHERE id = 1")).toString(), QStringLiteral("pear2"));
        source.removePendingEdit(&name);
        source.removePendingEdit(&qty);
    }
};

QTEST_GUILESS_MAIN(TestDatasetEditing)
#include "tst_datasetediting.moc"
