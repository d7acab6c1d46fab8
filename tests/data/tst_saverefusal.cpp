// A write the server refuses, told in the user's words naming the field by
// its caption, with the server's own text, code and statement kept for the
// details: each refusal made by a real write on SQLite and PostgreSQL, SQL
// Server's texts and catalog statements as tables of cases, and the typed
// dates the date boxes take.

#include "core/datetext.h"
#include "core/dberror.h"
#include "core/field.h"
#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "sql/connection.h"
#include "sql/saverefusal.h"
#include "sql/serverrefusal.h"
#include "sql/sqlwriter.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Wraps QString::fromUtf8 so that the SQL Server and SQLite/PostgreSQL case tables below stream
// QString values, the type their text columns are declared with.
QString t(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds a script with two customers and one order. C001 holds region N and branch B1, while C002
// leaves phone, region, branch and since null. Order SO001 refers to C001. The refusal cases lean
// on these rows: a second C001 or a second (N, B1) pair is a duplicate, deleting C001 is blocked
// by SO001, and the customer count stays at 2 when a write is refused.
QString schema()
{
    return QStringLiteral(
               "CREATE TABLE customer (cust_no varchar(10) NOT NULL PRIMARY KEY, cust_name varchar(20) NOT NULL,"
               " phone varchar(20), region varchar(10), branch varchar(10), since date);\n"
               "CREATE UNIQUE INDEX ux_customer_branch ON customer (region, branch);\n"
               "CREATE TABLE sales_order (order_no varchar(12) NOT NULL PRIMARY KEY,"
               " cust_no varchar(10) REFERENCES customer (cust_no));\n"
               "INSERT INTO customer VALUES ('C001', '大同商行', '02-1234', 'N', 'B1', '2025-01-02');\n"
               "INSERT INTO customer VALUES ('C002', '永和行', NULL, NULL, NULL, NULL);\n"
               "INSERT INTO sales_order VALUES ('SO001', 'C001');\n")
;
}

/// The captions the dictionary would give.
QString dictionary(const QString &name)
{
    // Stands in for the dictionary hook installed in initTestCase. region gets its caption only
    // from here, because open() gives it no display label, and sales_order's caption names the
    // table in the "still used" sentence.
    if (name == QLatin1String("sales_order"))
        return QStringLiteral("銷售訂單");
    if (name == QLatin1String("region"))
        return QStringLiteral("區域");
    // Any other name gets an empty string. cust_no, cust_name and branch have their captions from
    // the display labels that open() sets instead.
    return QString();
}

// Posts the dataset and hands back the refusal it throws. If the post succeeds, the error has an
// empty message, so the caller's checks on the message fail instead of passing.
DbError postRefusal(Dataset &ds)
{
    try {
        ds.post();
    } catch (const DbError &e) {
        // Cancelling after the refusal drops the unsaved row from the dataset, so the same dataset
        // can edit or append again. referenceToNothingKeepsServerWords appends on `orders` right
        // after one refusal.
        ds.cancel();
        return e;
    }
    return DbError(QString());
}

} // namespace

// Exercises refusals in three ways. Real writes go against each backend TestDb offers, SQL Server
// and other drivers' texts are fed to ServerRefusal::read as tables of cases, and catalog lookups
// are checked as statements. m_db is shared by every slot to open connections.
class TestSaveRefusal : public QObject
{
    Q_OBJECT

    TestDb m_db;

    // Connects to the given backend and builds the schema on that connection. It then opens the
    // dataset on "dbo.customer", a name the connection resolves (see resolveTableName below), and
    // sets captions for three of its columns.
    void open(Connection &c, Dataset &ds, const QString &backend)
    {
        m_db.open(c, backend);
        TestDb::runScript(c, schema());
        ds.setTableName(QStringLiteral("dbo.customer"));
        ds.open();
        ds.setDisplayLabel(QStringLiteral("cust_no"), QStringLiteral("客戶編號"));
        ds.setDisplayLabel(QStringLiteral("cust_name"), QStringLiteral("客戶名稱"));
        ds.setDisplayLabel(QStringLiteral("branch"), QStringLiteral("分店"));
    }

private slots:
    // The captions hook is process-wide, so it is set once before the first slot and cleared with
    // an empty function after the last.
    void initTestCase() { SaveRefusal::setCaptions(dictionary); }
    void cleanupTestCase() { SaveRefusal::setCaptions({}); }

    // Adds one row per backend per change. `change` is a keyword that refusedWrites branches on,
    // and `said` is the exact user sentence expected, with captions in place of column and table
    // names.
    void refusedWrites_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("change"); // what is written
        QTest::addColumn<QString>("said");
        for (const QString &b : TestDb::backends()) {
            const QByteArray p = b.toLatin1() + ": ";
            QTest::newRow(p + "duplicate key") << b << "new C001" << QStringLiteral("客戶編號「C001」已經存在");
            // A worked case: the index covers (region, branch). region takes 區域 from the
            // dictionary and branch takes 分店 from its display label, and the values follow in the
            // same order, which gives 區域、分店「N、B1」.
            QTest::newRow(p + "duplicate two-column key")
                << b << "new branch" << QStringLiteral("區域、分店「N、B1」已經存在");
            QTest::newRow(p + "key changed to a taken one")
                << b << "rekey C002" << QStringLiteral("客戶編號「C001」已經存在");
            QTest::newRow(p + "required value") << b << "no name" << QStringLiteral("請輸入客戶名稱");
            // The table is named by the dictionary caption of sales_order, because SO001 still
            // points at C001.
            QTest::newRow(p + "still used") << b << "delete C001"
                                            << QStringLiteral("此記錄仍被「銷售訂單」使用，無法刪除");
        }
    }
    // Makes the change named in the row and catches its DbError. It then checks that the user
    // sentence, the Field kind and the server's own text, statement and code all survive, and that
    // the customer table still holds its two rows.
    void refusedWrites()
    {
        QFETCH(QString, backend);
        QFETCH(QString, change);
        QFETCH(QString, said);
        Connection c;
        Dataset ds(&c);
        open(c, ds, backend);
        // Starts with an empty message, so a change the server accepts fails at the message
        // comparison.
        DbError refused{QString()};
        // A delete is refused by remove() itself; there is no separate post.
        if (change == QLatin1String("delete C001")) {
            QVERIFY(ds.locate(QStringLiteral("cust_no"), {QStringLiteral("C001")}));
            try {
                ds.remove();
            } catch (const DbError &e) {
                refused = e;
            }
        } else if (change == QLatin1String("rekey C002")) {
            // Rekeying C002 to C001 takes the update path, unlike the inserts below, and must give
            // the same duplicate sentence.
            QVERIFY(ds.locate(QStringLiteral("cust_no"), {QStringLiteral("C002")}));
            ds.edit();
            ds.setValue(QStringLiteral("cust_no"), QStringLiteral("C001"));
            refused = postRefusal(ds);
        } else {
            // Appends C001 for the duplicate case, and C009 for the others so the key itself does
            // not collide.
            ds.append();
            ds.setValue(QStringLiteral("cust_no"), change == QLatin1String("new C001") ? QStringLiteral("C001")
                                                                                        : QStringLiteral("C009"));
            if (change != QLatin1String("no name"))
                ds.setValue(QStringLiteral("cust_name"), QStringLiteral("新客戶"));
            if (change == QLatin1String("new branch")) {
                ds.setValue(QStringLiteral("region"), QStringLiteral("N"));
                ds.setValue(QStringLiteral("branch"), QStringLiteral("B1"));
            }
            // The form's own check of required fields would speak first; the server's is tested here.
            if (change == QLatin1String("no name")) {
                // Writes around the dataset through SqlWriter, using copies of the dataset's
                // fields.
                Connection &conn = c;
                const QString table = conn.resolveTableName(QStringLiteral("dbo.customer"));
                QVector<Field> fields;
                for (int i = 0; i < ds.fieldCount(); ++i)
                    fields << ds.field(i);
                QVector<bool> writable(fields.size(), true);
                // Clearing `required` on the copies leaves the NOT NULL check on cust_name to the
                // server.
                for (Field &f : fields)
                    f.required = false;
                SqlWriter writer(conn, table, fields, writable);
                // Only index 0, cust_no, is given a value and marked changed, so the insert leaves
                // cust_name out and the server's NOT NULL constraint refuses it. This relies on
                // cust_no being the first column in the schema.
                QVector<QVariant> values(fields.size());
                values[0] = QStringLiteral("C009");
                QVector<bool> changed(fields.size(), false);
                changed[0] = true;
                try {
                    writer.insertRow(values, changed);
                } catch (const DbError &e) {
                    refused = e;
                }
                // The row appended to the dataset was never posted; cancelling it keeps the
                // dataset out of insert state.
                ds.cancel();
            } else {
                refused = postRefusal(ds);
            }
        }
        QCOMPARE(refused.message(), said);
        QVERIFY(refused.isExplained());
        QCOMPARE(refused.kind(), DbError::Kind::Field);
        // The server's own words, code and statement stay for the details.
        QVERIFY2(!refused.serverMessage().isEmpty() && refused.serverMessage() != said,
                 qPrintable(refused.serverMessage()));
        QVERIFY(!refused.sql().isEmpty());
        // Only PostgreSQL is required to report a native code here.
        if (backend == QLatin1String("postgres"))
            QVERIFY(!refused.nativeCode().isEmpty());
        // Nothing was written, and the dataset still works.
        QSqlQuery q = c.execute(QStringLiteral("SELECT count(*) FROM customer"));
        QVERIFY(q.next());
        // Two is the count the schema inserts, so no refused write reached the table.
        QCOMPARE(q.value(0).toInt(), 2);
    }

    // Fetches one `backend` column per row.
    void referenceToNothingKeepsServerWords_data() { addBackendRows(); }
    // The customers dataset is opened only so that open() connects and builds the schema. `orders`
    // shares that connection.
    void referenceToNothingKeepsServerWords()
    {
        // An order moved to a customer that does not exist is not a row in
        // use, though SQLite words both alike.
        QFETCH(QString, backend);
        Connection c;
        Dataset customers(&c);
        open(c, customers, backend);
        Dataset orders(&c);
        orders.setTableName(QStringLiteral("dbo.sales_order"));
        orders.open();
        QVERIFY(orders.locate(QStringLiteral("order_no"), {QStringLiteral("SO001")}));
        orders.edit();
        orders.setValue(QStringLiteral("cust_no"), QStringLiteral("C999"));
        const DbError refused = postRefusal(orders);
        // An empty server message means postRefusal returned its success value, that is, the
        // foreign key was not enforced.
        QVERIFY2(!refused.serverMessage().isEmpty(), "the server took a customer that does not exist");
        QVERIFY2(!refused.isExplained(), qPrintable(refused.message()));
        // An unexplained refusal still shows the server's words inside the message the user sees.
        QVERIFY(refused.message().contains(refused.serverMessage()));
        // A new order for nobody: the same.
        orders.append();
        orders.setValue(QStringLiteral("order_no"), QStringLiteral("SO002"));
        orders.setValue(QStringLiteral("cust_no"), QStringLiteral("C999"));
        const DbError forNobody = postRefusal(orders);
        QVERIFY(!forNobody.serverMessage().isEmpty());
        QVERIFY(!forNobody.isExplained());
    }

    void gridCellPost_data() { addBackendRows(); }
    // Typing C001 into C002's key cell only buffers the value. Setting a cell on the other row
    // makes the model post the buffered row, which is refused. That second setData returns false,
    // valueRefused fires once, and the record pointer and typed value stay where they were.
    void gridCellPost()
    {
        // A cell typed in the grid, posted by moving to another row: the grid
        // is told the same sentence first, the server's words after it.
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        open(c, ds, backend);
        DatasetModel model(&ds);
        model.setEditable(true);
        QSignalSpy refused(&model, &DatasetModel::valueRefused);
        const int no = ds.fieldIndex(QStringLiteral("cust_no"));
        const int name = ds.fieldIndex(QStringLiteral("cust_name"));
        QVERIFY(ds.locate(QStringLiteral("cust_no"), {QStringLiteral("C002")}));
        const int row = ds.recNo();
        QVERIFY(model.setData(model.index(row, no), QStringLiteral("C001")));
        // With exactly two customers, `1 - row` is the other row, whichever of 0 or 1 C002 sits
        // at.
        QVERIFY(!model.setData(model.index(1 - row, name), QStringLiteral("改名")));
        QCOMPARE(refused.count(), 1);
        // The signal's second argument holds the text. Its first line is the user sentence and
        // later lines carry the server's words.
        const QStringList lines = refused.first().at(1).toString().split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("客戶編號「C001」已經存在"));
        QVERIFY(lines.size() > 1);
        QCOMPARE(ds.recNo(), row);
        QCOMPARE(ds.value(no).toString(), QStringLiteral("C001")); // still typed, nothing lost
    }

    // The first half checks PostgreSQL's structured fields from a real duplicate on the two-column
    // index. The second half builds an error that carries only the constraint name, so explain
    // must ask the catalog for the key's columns.
    void postgresFields()
    {
        // PostgreSQL's own error fields reach the error; without the key
        // detail the constraint's columns are asked of its catalog.
        if (!TestDb::hasPostgres())
            QSKIP("no PostgreSQL server");
        Connection c;
        Dataset ds(&c);
        open(c, ds, QStringLiteral("postgres"));
        ds.append();
        ds.setValue(QStringLiteral("cust_no"), QStringLiteral("C005"));
        ds.setValue(QStringLiteral("cust_name"), QStringLiteral("新客戶"));
        ds.setValue(QStringLiteral("region"), QStringLiteral("N"));
        ds.setValue(QStringLiteral("branch"), QStringLiteral("B1"));
        const DbError refused = postRefusal(ds);
        QCOMPARE(refused.nativeCode(), QStringLiteral("23505"));
        QCOMPARE(refused.diagnostics().constraint, QStringLiteral("ux_customer_branch"));
        QCOMPARE(refused.diagnostics().table, QStringLiteral("customer"));
        QVERIFY(refused.diagnostics().detail.contains(QLatin1String("already exists")));

        // Arguments: user message, server message, an empty statement, General kind and SQLSTATE
        // 23505, with no table or detail set.
        DbError bare(QStringLiteral("x"), QStringLiteral("duplicate key value"), QString(), DbError::Kind::General,
                     QStringLiteral("23505"));
        DbError::Diagnostics d;
        d.constraint = QStringLiteral("ux_customer_branch");
        bare.setDiagnostics(d);
        QVector<Field> fields;
        for (int i = 0; i < ds.fieldCount(); ++i)
            fields << ds.field(i);
        // The values in the sentence come from this row, S and B7, not from any key detail, since
        // the bare error has none.
        QVector<QVariant> row(fields.size());
        row[ds.fieldIndex(QStringLiteral("region"))] = QStringLiteral("S");
        row[ds.fieldIndex(QStringLiteral("branch"))] = QStringLiteral("B7");
        // The difference in statementCount must be exactly 1: a single catalog query for the
        // constraint's columns and nothing else.
        const qint64 before = c.statementCount();
        const DbError told = SaveRefusal::explain(bare, c, c.resolveTableName(QStringLiteral("dbo.customer")),
                                                  fields, row, {}, SaveRefusal::Operation::Insert);
        QCOMPARE(told.message(), QStringLiteral("區域、分店「S、B7」已經存在"));
        QCOMPARE(c.statementCount() - before, 1);
    }

    void tooLong_data() { addBackendRows(); }
    // Checks two paths to one sentence. First, the dataset refuses 21 characters for cust_name
    // before anything is written. Then, on PostgreSQL only, the writer is given no lengths, so the
    // server refuses with SQLSTATE 22001, and that must be told in the same words.
    void tooLong()
    {
        // The edit buffer measures first and says it; a column whose length
        // the form did not know is refused by PostgreSQL in the same words.
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        open(c, ds, backend);
        // 20 is cust_name's varchar(20) from the schema.
        const QString said = QStringLiteral("客戶名稱最多 20 個字");
        ds.append();
        try {
            ds.setValue(QStringLiteral("cust_name"), QString(21, QLatin1Char('x')));
            QFAIL("a text too long was taken");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), said);
        }
        ds.cancel();
        if (backend != QLatin1String("postgres"))
            return; // SQLite keeps any length
        QVector<Field> fields;
        for (int i = 0; i < ds.fieldCount(); ++i) {
            fields << ds.field(i);
            // Zeroing `size` on every copy takes the length check away from the writer, leaving it
            // to PostgreSQL.
            fields.last().size = 0;
        }
        SqlWriter writer(c, c.resolveTableName(QStringLiteral("dbo.customer")), fields,
                         QVector<bool>(fields.size(), true));
        QVector<QVariant> values(fields.size());
        QVector<bool> changed(fields.size(), false);
        // Only cust_no and cust_name are written; 21 characters is one past the column's 20.
        values[0] = QStringLiteral("C010");
        values[1] = QString(21, QLatin1Char('x'));
        changed[0] = changed[1] = true;
        try {
            writer.insertRow(values, changed);
            QFAIL("the server took a text too long");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), said);
            QCOMPARE(e.nativeCode(), QStringLiteral("22001"));
            QVERIFY(e.serverMessage().contains(QLatin1String("too long")));
        }
    }

    // An invalid QDate marks text that must be refused. ROC years add 1911: 115 + 1911 = 2026 and
    // 99 + 1911 = 2010. 115/02/29 is refused because 2026 is not a leap year, and ROC year 0 does
    // not exist.
    void typedDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date"); // invalid: refused
        QTest::newRow("dashes") << QStringLiteral("2026-12-13") << QDate(2026, 12, 13);
        QTest::newRow("slashes") << QStringLiteral("2026/12/13") << QDate(2026, 12, 13);
        QTest::newRow("one-digit month") << QStringLiteral("2026/1/5") << QDate(2026, 1, 5);
        QTest::newRow("eight digits") << QStringLiteral("20261213") << QDate(2026, 12, 13);
        QTest::newRow("ROC year") << QStringLiteral("115/12/13") << QDate(2026, 12, 13);
        QTest::newRow("ROC year, dashes") << QStringLiteral("99-1-1") << QDate(2010, 1, 1);
        QTest::newRow("no such day") << QStringLiteral("2026-02-30") << QDate();
        QTest::newRow("no such day, eight digits") << QStringLiteral("20260230") << QDate();
        QTest::newRow("ROC, no such day") << QStringLiteral("115/02/29") << QDate();
        QTest::newRow("month 13") << QStringLiteral("2026/13/01") << QDate();
        QTest::newRow("ROC year 0") << QStringLiteral("0/1/1") << QDate();
        QTest::newRow("words") << QStringLiteral("tomorrow") << QDate();
    }
    // Each text is tried as both a Date and a DateTime; the DateTime result is compared on its
    // date part. Every refusal must carry the same hint sentence and the Field kind.
    void typedDates()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        for (FieldType type : {FieldType::Date, FieldType::DateTime}) {
            try {
                const QVariant v = coerceToFieldType(typed, type, QStringLiteral("since"));
                QVERIFY2(date.isValid(), "a date that does not exist was taken");
                QCOMPARE(type == FieldType::Date ? v.toDate() : v.toDateTime().date(), date);
            } catch (const DbError &e) {
                QVERIFY2(!date.isValid(), qPrintable(e.message()));
                QCOMPARE(e.message(), QStringLiteral("日期請用 2026-12-13 或 2026/12/13"));
                QCOMPARE(e.kind(), DbError::Kind::Field);
            }
        }
    }

    void typedDateWritten_data() { addBackendRows(); }
    // The refused date leaves the dataset in edit, so a valid ROC date can be set and posted right
    // after. Reading back through a bound query shows 115/12/13 stored as 2026-12-13.
    void typedDateWritten()
    {
        QFETCH(QString, backend);
        Connection c;
        Dataset ds(&c);
        open(c, ds, backend);
        QVERIFY(ds.locate(QStringLiteral("cust_no"), {QStringLiteral("C002")}));
        ds.edit();
        try {
            ds.setValue(QStringLiteral("since"), QStringLiteral("2026-02-30"));
            QFAIL("a date that does not exist was taken");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), QStringLiteral("日期請用 2026-12-13 或 2026/12/13"));
        }
        ds.setValue(QStringLiteral("since"), QStringLiteral("115/12/13"));
        ds.post();
        QSqlQuery q = c.execute(QStringLiteral("SELECT since FROM customer WHERE cust_no = ?"), {QStringLiteral("C002")});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDate(), QDate(2026, 12, 13));
    }

    // Each row gives the driver's text and the fields ServerRefusal::read must find in it. Columns
    // and values are joined with |, so (N, B1) becomes N|B1. Columns stay empty when the text
    // names only a constraint, and filled when it names a column, as in 515 and 2628.
    void sqlServerTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("constraint");
        QTest::addColumn<QString>("other"); // values (duplicate) or the referring table
        // The ODBC driver's prefix comes in front of every server text, and the reader must look
        // past it.
        const QString prefix = QStringLiteral("[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]");
        using R = ServerRefusal::Reason;
        QTest::newRow("2627 primary key")
            << t("2627") << prefix + t("Violation of PRIMARY KEY constraint 'PK_customer'. Cannot insert duplicate key in object "
                        "'dbo.customer'. The duplicate key value is (C001). (2627) (23000)") << int(R::Duplicate) << t("") << t("PK_customer") << t("C001") ;
        QTest::newRow("2601 unique index, two columns")
            << t("2601") << prefix + t("Cannot insert duplicate key row in object 'dbo.customer' with unique index "
                        "'ux_customer_branch'. The duplicate key value is (N, B1). (2601)") << int(R::Duplicate) << t("") << t("ux_customer_branch") << t("N|B1") ;
        QTest::newRow("515 null")
            << t("515") << prefix + t("Cannot insert the value NULL into column 'cust_name', table 'demo.dbo.customer'; column "
                        "does not allow nulls. INSERT fails. (515)") << int(R::Missing) << t("cust_name") << t("") << t("") ;
        QTest::newRow("2628 truncated, column named")
            << t("2628") << prefix + t("String or binary data would be truncated in table 'demo.dbo.customer', column "
                        "'cust_name'. Truncated value: 'xxxx'. (2628)") << int(R::TooLong) << t("cust_name") << t("") << t("") ;
        QTest::newRow("8152 truncated") << t("8152") << prefix + t("String or binary data would be truncated. (8152)") << int(R::TooLong) << t("") << t("") << t("") ;
        QTest::newRow("547 still used")
            << t("547") << prefix + t("The DELETE statement conflicted with the REFERENCE constraint \"FK_sales_order_customer\". "
                        "The conflict occurred in database \"demo\", table \"dbo.sales_order\", column 'cust_no'. (547)") << int(R::InUse) << t("") << t("FK_sales_order_customer") << t("dbo.sales_order") ;
        // Same code, 547, as the row above. Here the INSERT against a FOREIGN KEY must read as
        // None, while the DELETE against a REFERENCE constraint reads as InUse.
        QTest::newRow("547 reference to nothing")
            << t("547") << prefix + t("The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_sales_order_customer\". "
                        "The conflict occurred in database \"demo\", table \"dbo.customer\", column 'cust_no'. (547)") << int(R::None) << t("") << t("") << t("") ;
        QTest::newRow("241 date") << t("241") << prefix + t("Conversion failed when converting date and/or time from character string.") << int(R::BadDate) << t("") << t("") << t("") ;
        QTest::newRow("other error") << t("208") << prefix + t("Invalid object name 'dbo.nothing'. (208)") << int(R::None)
                                     << t("") << t("") << t("") ;
    }
    // Every error carries the same statement, "INSERT ...", so the two 547 rows can only be told
    // apart by their text. `other` is compared with the referring table for InUse and with the
    // joined values otherwise.
    void sqlServerTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(int, reason);
        QFETCH(QString, columns);
        QFETCH(QString, constraint);
        QFETCH(QString, other);
        const DbError error(QStringLiteral("資料庫操作失敗：") + text, text, QStringLiteral("INSERT ..."),
                            DbError::Kind::General, code);
        const ServerRefusal r = ServerRefusal::read(error, Backend::SqlServer);
        QCOMPARE(int(r.reason), reason);
        QCOMPARE(r.columns.join(QLatin1Char('|')), columns);
        QCOMPARE(r.constraint, constraint);
        QCOMPARE(r.reason == ServerRefusal::Reason::InUse ? r.referencing : r.values.join(QLatin1Char('|')), other);
    }

    // SQLite rows use its extended result codes and PostgreSQL rows their SQLSTATEs. SQLite names
    // columns as table.column, and only the column part is expected. Its foreign key failure reads
    // as InUse, because the text does not say which side is missing.
    void otherProductsTexts_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("columns");
        using R = ServerRefusal::Reason;
        const int lite = int(Backend::SQLite), pg = int(Backend::PostgreSQL);
        QTest::newRow("sqlite unique") << lite << t("2067") << t("UNIQUE constraint failed: customer.cust_no Unable to fetch row") << int(R::Duplicate) << t("cust_no") ;
        QTest::newRow("sqlite unique, two") << lite << t("2067") << t("UNIQUE constraint failed: customer.region, customer.branch") << int(R::Duplicate) << t("region|branch") ;
        QTest::newRow("sqlite not null") << lite << t("1299") << t("NOT NULL constraint failed: customer.cust_name") << int(R::Missing) << t("cust_name") ;
        QTest::newRow("sqlite foreign key") << lite << t("787") << t("FOREIGN KEY constraint failed") << int(R::InUse) << t("") ;
        QTest::newRow("sqlite other") << lite << t("1") << t("no such table: x") << int(R::None) << t("") ;
        QTest::newRow("pg null, text only") << pg << t("23502") << t("ERROR:  null value in column \"cust_name\" of relation \"customer\"") << int(R::Missing) << t("cust_name") ;
        QTest::newRow("pg duplicate, detail in text")
            << pg << t("23505") << t("ERROR:  duplicate key value violates unique constraint \"customer_pkey\"\nDETAIL:  Key (cust_no)=(C001) "
               "already exists.") << int(R::Duplicate) << t("cust_no") ;
        QTest::newRow("pg bad date") << pg << t("22008") << t("ERROR:  date/time field value out of range: \"2026-02-30\"") << int(R::BadDate) << t("") ;
        QTest::newRow("pg reference to nothing")
            << pg << t("23503") << t("ERROR:  insert or update on table \"sales_order\" violates foreign key constraint \"x\"\nDETAIL:  "
               "Key (cust_no)=(C9) is not present in table \"customer\".") << int(R::None) << t("") ;
    }
    void otherProductsTexts()
    {
        QFETCH(int, backend);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(int, reason);
        QFETCH(QString, columns);
        // No statement is attached here; the reason has to come from code and text alone.
        const DbError error(QStringLiteral("資料庫操作失敗：") + text, text, QString(), DbError::Kind::General, code);
        const ServerRefusal r = ServerRefusal::read(error, Backend(backend));
        QCOMPARE(int(r.reason), reason);
        QCOMPARE(r.columns.join(QLatin1Char('|')), columns);
        // The program's own refusals are never read as the server's.
        QCOMPARE(int(ServerRefusal::read(DbError::conflict(text), Backend(backend)).reason), int(ServerRefusal::Reason::None));
    }

    // The SQL Server key-column query is pinned word for word. PostgreSQL's query must use
    // pg_index and carry both names as its two values. SQLite gets no key-column query at all.
    void lookupStatements()
    {
        // Names reach the catalogs as bound values, never in the text.
        const Connection::Statement ss =
            SaveRefusal::keyColumnsStatement(Backend::SqlServer, QStringLiteral("dbo.customer"), QStringLiteral("UQ_x'"));
        QCOMPARE(ss.sql, QStringLiteral(
                             "SELECT c.name FROM sys.indexes i"
                             " JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id"
                             " JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id"
                             " WHERE i.object_id = OBJECT_ID(?) AND i.name = ? AND ic.is_included_column = 0"
                             " ORDER BY ic.key_ordinal"));
        // The quote in UQ_x' reaches the bound value unchanged; it never has to be escaped in the
        // text.
        QCOMPARE(ss.values, (QVariantList{QStringLiteral("dbo.customer"), QStringLiteral("UQ_x'")}));
        const Connection::Statement pg =
            SaveRefusal::keyColumnsStatement(Backend::PostgreSQL, QStringLiteral("dbo.customer"), QStringLiteral("k"));
        QVERIFY(pg.sql.contains(QLatin1String("pg_index")) && !pg.sql.contains(QLatin1String("customer")));
        QCOMPARE(pg.values.size(), 2);
        QVERIFY(SaveRefusal::keyColumnsStatement(Backend::SQLite, QStringLiteral("t"), QStringLiteral("k")).sql.isEmpty());
        const Connection::Statement exists = SaveRefusal::rowExistsStatement(
            Backend::SqlServer, QStringLiteral("dbo.sales_order"), {QStringLiteral("cust_no")}, {QStringLiteral("C1")});
        // Each part of the table name is bracketed separately, and the key value is bound.
        QCOMPARE(exists.sql, QStringLiteral("SELECT TOP 1 1 FROM [dbo].[sales_order] WHERE [cust_no] = ?"));
        const Connection::Statement fk = SaveRefusal::referringKeysStatement(QStringLiteral("customer'"));
        QVERIFY(fk.sql.contains(QLatin1String("pragma_foreign_key_list")) && !fk.sql.contains(QLatin1String("customer")));
    }

    // A delete refused with 787 where no row actually refers to C777: explain finds nobody behind
    // it and names no table. An insert with no old row must not be read as "in use" at all.
    void sqliteReferrerUnknown()
    {
        // A foreign key SQLite refuses with no row found behind it: said without a table.
        Connection c;
        Dataset ds(&c);
        open(c, ds, QStringLiteral("sqlite"));
        const DbError error(QStringLiteral("資料庫操作失敗"), QStringLiteral("FOREIGN KEY constraint failed"),
                            QStringLiteral("DELETE ..."), DbError::Kind::General, QStringLiteral("787"));
        QVector<Field> fields;
        for (int i = 0; i < ds.fieldCount(); ++i)
            fields << ds.field(i);
        QVector<QVariant> row(fields.size());
        row[0] = QStringLiteral("C777");
        // Arguments: the raw error, the connection, the already resolved table name, the fields,
        // then the new row and the old row, here passed the same row for a delete.
        const DbError told = SaveRefusal::explain(error, c, QStringLiteral("customer"), fields, row, row,
                                                  SaveRefusal::Operation::Delete);
        QCOMPARE(told.message(), QStringLiteral("此記錄仍被其他資料使用，無法刪除"));
        QCOMPARE(told.serverMessage(), QStringLiteral("FOREIGN KEY constraint failed"));
        // A new row that refers to nothing keeps the server's words.
        QCOMPARE(SaveRefusal::explain(error, c, QStringLiteral("customer"), fields, row, {},
                                      SaveRefusal::Operation::Insert).message(),
                 error.message());
    }
};

// Runs every private slot in declaration order, each _data slot feeding the test of the same name,
// under a QCoreApplication, since no widgets are needed.
QTEST_GUILESS_MAIN(TestSaveRefusal)
#include "tst_saverefusal.moc"
