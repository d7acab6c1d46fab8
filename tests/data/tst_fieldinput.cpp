// What a user types into a field, checked before it goes anywhere near the
// server: numbers past what an integer column holds, text holding NUL, text
// longer than the column and numbers with more decimals than it keeps, and a
// change to a document's approval column outside the approve step.
// The coercion and measuring cases need no database; the typing cases run on
// SQLite and PostgreSQL.

#include "dataset/approvalrule.h"
#include "sql/connection.h"
#include "dataset/dataset.h"
#include "core/dberror.h"
#include "core/field.h"
#include "core/fieldlimit.h"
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

    // Each row pairs what is typed with what an Integer field keeps. An invalid "kept" means
    // coercion must refuse the value. The two boundary rows are exact: "9223372036854775807" is
    // the largest qlonglong, and -9223372036854775808.0 is -2^63, which a double holds exactly, so
    // it lands on the smallest. "12.00" has only a zero fraction, so it becomes 12.
    void integerRange_data()
    {
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<QVariant>("kept"); // invalid: refused with the field's error
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("twenty nines") << QVariant(QStringLiteral("99999999999999999999")) << QVariant();
        QTest::newRow("twenty nines, fraction") << QVariant(QStringLiteral("-99999999999999999999.00")) << QVariant();
        // 2^63 is one past the largest qlonglong, so it is refused even though it is written with
        // a decimal point.
        QTest::newRow("2^63 as decimal text") << QVariant(QStringLiteral("9223372036854775808.0")) << QVariant();
        // 1e25 is far beyond 64 bits, and infinity and NaN have no integer value at all, so these
        // three doubles must be refused, not clamped.
        QTest::newRow("double 1e25") << QVariant(1e25) << QVariant();
        QTest::newRow("double inf") << QVariant(inf) << QVariant();
        QTest::newRow("double nan") << QVariant(nan) << QVariant();
        QTest::newRow("largest") << QVariant(QStringLiteral("9223372036854775807"))
                                 << QVariant(std::numeric_limits<qlonglong>::max());
        QTest::newRow("smallest as double") << QVariant(-9223372036854775808.0)
                                            << QVariant(std::numeric_limits<qlonglong>::min());
        QTest::newRow("12.00") << QVariant(QStringLiteral("12.00")) << QVariant(qlonglong(12));
    }
    // When a kept value is given, only the 64-bit result is compared. Otherwise coercion must
    // throw a DbError of kind Field whose message names the field, here "qty". QFAIL is reached
    // only when nothing was thrown.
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

    // Size is the declared length, counted in characters when codePage is 0 and in bytes of that
    // code page otherwise. Under 950, "客戶" is 4 bytes and fits 4, "客戶a" is 5 bytes and is refused,
    // and "ab客" is 1+1+2 bytes and fits. For Decimal, scale counts digits after the point once
    // trailing zeros are dropped. So "12.3400" measures 2 and fits, while ".125" measures 3 and is
    // refused.
    void measuredAsTheColumnCounts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");      // declared length, 0: none
        QTest::addColumn<int>("scale");     // -1: unknown
        QTest::addColumn<int>("codePage");  // 0: characters
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // empty: it fits
        const int text = int(FieldType::String);
        const int dec = int(FieldType::Decimal);
        // The expected refusal is built from the display label and the limit, not the field name.
        // Both size-5 rows share this text.
        const QString tooLong5 = QStringLiteral("電話最多 5 個字");
        QTest::newRow("ascii at the length") << text << 5 << -1 << 0 << QStringLiteral("12345") << QString();
        QTest::newRow("ascii past it") << text << 5 << -1 << 0 << QStringLiteral("123456") << tooLong5;
        QTest::newRow("chinese, one each") << text << 5 << -1 << 0 << QStringLiteral("客戶名稱五") << QString();
        QTest::newRow("chinese past it") << text << 5 << -1 << 0 << QStringLiteral("客戶名稱五六") << tooLong5;
        // Two emoji are four UTF-16 units but two code points, and they fit a length of 2. Length
        // counts code points.
        QTest::newRow("code points, not UTF-16 units")
            << text << 2 << -1 << 0 << QStringLiteral("\U0001F600\U0001F3EA") << QString();
        QTest::newRow("varchar in Big5 bytes") << text << 4 << -1 << 950 << QStringLiteral("客戶") << QString();
        QTest::newRow("Big5 bytes past it")
            << text << 4 << -1 << 950 << QStringLiteral("客戶a") << QStringLiteral("電話最多 4 個字");
        QTest::newRow("Big5 ascii one byte") << text << 4 << -1 << 950 << QStringLiteral("ab客") << QString();
        QTest::newRow("single-byte code page") << text << 3 << -1 << 1252 << QStringLiteral("été") << QString();
        // Size 0 means no declared length, so 400 characters pass.
        QTest::newRow("no declared length") << text << 0 << -1 << 0 << QString(400, QChar(0x5ba2)) << QString();
        const QString twoDecimals = QStringLiteral("電話最多 2 位小數");
        QTest::newRow("decimals at the scale") << dec << 0 << 2 << 0 << QStringLiteral("-12.34") << QString();
        QTest::newRow("decimals past it") << dec << 0 << 2 << 0 << QStringLiteral("12.345") << twoDecimals;
        QTest::newRow("trailing zeros add nothing") << dec << 0 << 2 << 0 << QStringLiteral("12.3400") << QString();
        QTest::newRow("leading point") << dec << 0 << 2 << 0 << QStringLiteral(".125") << twoDecimals;
        QTest::newRow("whole numbers only")
            << dec << 0 << 0 << 0 << QStringLiteral("3.5") << QStringLiteral("電話最多 0 位小數");
        // Scale -1 is unknown, so no decimal count is checked.
        QTest::newRow("scale unknown") << dec << 0 << -1 << 0 << QStringLiteral("1.234567") << QString();
    }
    // The Field is built by hand with a display label. The value is coerced first, then checked
    // against both the coerced value and the text as typed, because decimals are measured as
    // typed. When a refusal is expected and check throws, its message must match exactly. If
    // refusal is empty, any throw fails the comparison against the empty string.
    void measuredAsTheColumnCounts()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(int, scale);
        QFETCH(int, codePage);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        Field field;
        field.name = QStringLiteral("tel");
        field.displayLabel = QStringLiteral("電話");
        field.type = FieldType(type);
        field.size = size;
        field.scale = scale;
        field.codePage = codePage;
        const QVariant value = coerceToFieldType(typed, field.type, field.name);
        try {
            FieldLimit::check(value, field, typed);
            QVERIFY2(refusal.isEmpty(), "a value that does not fit was taken");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Field);
            QCOMPARE(e.message(), refusal);
        }
    }

    // The scale comes from a column's declared type text. It is the second number in the
    // parentheses, with case and spaces ignored. One number gives scale 0, money gives 4, and a
    // type with no parenthesised precision gives -1.
    void declaredScale_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<int>("scale");
        QTest::newRow("decimal(12,2)") << QStringLiteral("decimal(12,2)") << 2;
        QTest::newRow("numeric (10, 3)") << QStringLiteral("NUMERIC (10, 3)") << 3;
        QTest::newRow("numeric(10)") << QStringLiteral("numeric(10)") << 0;
        QTest::newRow("money") << QStringLiteral("money") << 4;
        QTest::newRow("bare decimal") << QStringLiteral("decimal") << -1;
        QTest::newRow("varchar(20)") << QStringLiteral("varchar(20)") << -1;
    }
    void declaredScale()
    {
        QFETCH(QString, declared);
        QFETCH(int, scale);
        QCOMPARE(scaleFromDeclaration(declared), scale);
    }

    void typedValueMustFit_data() { addBackendRows(); }
    // Size and scale are read from the real table: 20 for tel and 2 for amount. The unbounded text
    // column reports 0, meaning no limit. Refusals are raised by setValue itself, before any post.
    // On PostgreSQL that is the only place that can name the field.
    void typedValueMustFit()
    {
        // A 38-character phone number in a varchar(20): SQLite kept all of it,
        // PostgreSQL refused the whole row at the save naming no field.
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        TestDb::runScript(c, QStringLiteral("CREATE TABLE phone (id integer PRIMARY KEY, tel varchar(20),"
                                            " amount numeric(10,2), note text);\n"
                                            "INSERT INTO phone VALUES (1, '0212345678', 1.5, 'x');\n"));
        Dataset ds(&c);
        ds.setTableName(QStringLiteral("dbo.phone"));
        ds.open();
        const int tel = ds.fieldIndex(QStringLiteral("tel"));
        const int amount = ds.fieldIndex(QStringLiteral("amount"));
        QCOMPARE(ds.field(tel).size, 20);
        QCOMPARE(FieldLimit::maxCharacters(ds.field(tel)), 20);
        QCOMPARE(ds.field(amount).scale, 2);
        QCOMPARE(FieldLimit::maxCharacters(ds.field(ds.fieldIndex(QStringLiteral("note")))), 0);
        ds.setDisplayLabel(QStringLiteral("tel"), QStringLiteral("電話"));
        ds.edit();
        // Each refusal must be a Field error with exactly this message. QFAIL runs only when
        // setValue took the value.
        auto refused = [&](int field, const QVariant &value, const QString &message) {
            try {
                ds.setValue(field, value);
                QFAIL(qPrintable(QStringLiteral("taken: ") + value.toString()));
            } catch (const DbError &e) {
                QCOMPARE(e.kind(), DbError::Kind::Field);
                QCOMPARE(e.message(), message);
            }
        };
        refused(tel, QStringLiteral("02-1234-5678 ext. 1234, ask for the clerk"), QStringLiteral("電話最多 20 個字"));
        // No display label was set for amount, so the expected message starts with the field name
        // instead.
        refused(amount, QStringLiteral("12.345"), QStringLiteral("amount最多 2 位小數"));
        // The buffer keeps what it had; values that fit are taken and stored.
        QCOMPARE(ds.value(tel).toString(), QStringLiteral("0212345678"));
        // Twenty Chinese characters fill varchar(20) exactly (4 + 10 + 6), because length counts
        // characters, not bytes.
        ds.setValue(tel, QStringLiteral("電話號碼一二三四五六七八九十一二三四五六"));
        // A number the program computed is its own to round: not measured as typed.
        ds.setValue(amount, 0.125);
        // "12.30" measures one decimal after trailing zeros are dropped. It replaces the computed
        // 0.125, so the stored amount is 12.3.
        ds.setValue(amount, QStringLiteral("12.30"));
        ds.setValue(QStringLiteral("note"), QString(400, QLatin1Char('n')));
        ds.post();
        QSqlQuery q = c.execute(QStringLiteral("SELECT tel, amount FROM phone WHERE id = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("電話號碼一二三四五六七八九十一二三四五六"));
        QCOMPARE(q.value(1).toDouble(), 12.3);

        // An expression of a select declares no length: no limit.
        Dataset expr(&c);
        // A computed select column has no declared length, so maxCharacters reports 0.
        expr.setSql(QStringLiteral("SELECT id, tel || 'x' AS longer FROM phone"));
        expr.open();
        QCOMPARE(FieldLimit::maxCharacters(expr.field(1)), 0);
    }

    void approvalOnlyThroughApprove_data() { addBackendRows(); }
    // D1 starts false and D2 starts NULL, so both a change and a fill from NULL are tried. The
    // column is quoted in mixed case, while later setValue calls name it in other cases.
    // ApprovalRule::column must still find it.
    void approvalOnlyThroughApprove()
    {
        QFETCH(QString, backend);
        Connection c;
        m_db.open(c, backend);
        TestDb::runScript(c, QStringLiteral(
            "CREATE TABLE doc (docno varchar(10) PRIMARY KEY, title varchar(20), \"Auditing\" boolean);\n"
            "INSERT INTO doc VALUES ('D1', 'one', false);\n"
            "INSERT INTO doc VALUES ('D2', 'two', NULL);\n"));
        auto approved = [&](const char *docno) {
            // The value is fetched with a bound docno. A missing row yields the text "missing".
            // That reads as true through toBool and is not null, so a missing row cannot pass for
            // false or NULL.
            QSqlQuery q = c.execute(QStringLiteral("SELECT \"Auditing\" FROM doc WHERE docno = ?"),
                                    {QString::fromLatin1(docno)});
            return q.next() ? q.value(0) : QVariant(QStringLiteral("missing"));
        };
        Dataset ds(&c);
        ds.setTableName(QStringLiteral("dbo.doc"));
        ds.setSort(QStringLiteral("docno"));
        ds.open();
        ApprovalRule rule(&ds);
        QCOMPARE(ApprovalRule::column(ds), ds.fieldIndex(QStringLiteral("Auditing")));
        // A refused post must leave the dataset in edit mode, so the rest of what was typed
        // survives for the next attempt.
        auto refusedPost = [&] {
            try {
                ds.post();
                QFAIL("the approval column was written");
            } catch (const DbError &e) {
                QCOMPARE(e.message(), QStringLiteral("沒有審核權限，不能更改審核欄位。"));
            }
            QVERIFY(ds.isEditing()); // the typing stays
        };

        // Named in any case, straight into the edit buffer: refused, nothing stored.
        ds.edit();
        ds.setValue(QStringLiteral("title"), QStringLiteral("changed"));
        ds.setValue(QStringLiteral("auditing"), true);
        // The whole post is refused, so the title change beside the approval change is not stored
        // either. The next checks confirm this in the table and in the stored value of column 1.
        refusedPost();
        QCOMPARE(approved("D1").toBool(), false);
        QSqlQuery untouched = c.execute(QStringLiteral("SELECT count(*) FROM doc WHERE title = 'changed'"));
        QVERIFY(untouched.next());
        QCOMPARE(untouched.value(0).toInt(), 0);
        QCOMPARE(ds.storedValue(1)->toString(), QStringLiteral("one"));
        // Put back as it was, it is no change: the rest is stored.
        ds.setValue(QStringLiteral("AUDITING"), false);
        ds.post();
        QCOMPARE(approved("D1").toBool(), false);

        // An empty approval is not made false either.
        ds.next();
        ds.edit();
        // NULL to false still counts as a change to the approval column, so it is refused and then
        // cancelled.
        ds.setValue(QStringLiteral("Auditing"), false);
        refusedPost();
        ds.cancel();
        QVERIFY(approved("D2").isNull());

        // Held for a document's save, measured from what is stored.
        ds.setHoldWrites(true);
        ds.first();
        ds.edit();
        ds.setValue(QStringLiteral("title"), QStringLiteral("held"));
        ds.post();
        ds.edit();
        ds.setValue(QStringLiteral("Auditing"), true);
        refusedPost();
        ds.cancel();
        ds.applyHeld();
        ds.acceptHeld();
        ds.setHoldWrites(false);
        QCOMPARE(approved("D1").toBool(), false);

        // A new row gets false, never true.
        ds.append();
        ds.setValue(QStringLiteral("docno"), QStringLiteral("N1"));
        ds.setValue(QStringLiteral("Auditing"), true);
        refusedPost();
        ds.setValue(QStringLiteral("Auditing"), false);
        ds.post();
        QCOMPARE(approved("N1").toBool(), false);

        // The approve step itself gets through.
        ds.first();
        // Only writes made inside the callback are allowed to change the column. approving() is
        // false again once the callback returns.
        rule.approve([&] {
            ds.edit();
            ds.setValue(QStringLiteral("Auditing"), true);
            ds.post();
        });
        QVERIFY(!rule.approving());
        QCOMPARE(approved("D1").toBool(), true);
    }

    void nulInTextIsRefused_data() { addBackendRows(); }
    // The pic column type is chosen per backend, bytea for PostgreSQL and blob otherwise. The NUL
    // check applies only to text.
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
        // The refused NUL text left the buffer usable. The later text and the binary value with
        // its zero byte are both stored and read back unchanged.
        ds.post();
        QSqlQuery q = c.execute(QStringLiteral("SELECT note, pic FROM memo WHERE id = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("after"));
        QCOMPARE(q.value(1).toByteArray(), bytes);
    }
};

// QTEST_GUILESS_MAIN builds main around a QCoreApplication. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestFieldInput)
#include "tst_fieldinput.moc"
