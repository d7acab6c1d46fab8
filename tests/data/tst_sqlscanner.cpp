// Reading SQL text: placeholders, the one-table check and script splitting all
// take quotes, comments and PostgreSQL's dollar bodies from the same scanner,
// so a ";", ":name" or "join" inside any of them is text everywhere.

#include "sql/sqlscanner.h"
#include "sql/tableinfo.h"

#include <QTest>

// Each data-driven pair runs its slot once per row added by the _data slot of the same name.
class TestSqlScanner : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the SQL, whether the owner prefix is dropped, the expected text with every
    // placeholder turned into "?", and the names found, joined by a space so that an empty string
    // means none.
    void toPositional_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("dropOwner");
        QTest::addColumn<QString>("positional");
        QTest::addColumn<QString>("names");
        // The rows are UTF-8 literals so that names such as the Chinese one reach the scanner
        // intact.
        const auto row = [](const char *name, const char *sql, bool drop, const char *out, const char *names) {
            QTest::newRow(name) << QString::fromUtf8(sql) << drop << QString::fromUtf8(out) << QString::fromUtf8(names);
        };
        row("plain", "SELECT * FROM t WHERE a = :a AND b > :b", false, "SELECT * FROM t WHERE a = ? AND b > ?", "a b");
        row("repeated", "WHERE a = :x OR b = :x", false, "WHERE a = ? OR b = ?", "x x");
        // A colon-name inside quoted text, inside a doubled quote, inside a quoted or bracketed
        // name, or inside a comment stays as written, while the placeholder after it is still
        // replaced.
        row("in text", "WHERE a = ':no' AND b = :yes", false, "WHERE a = ':no' AND b = ?", "yes");
        row("doubled quote", "WHERE a = 'it''s :no' AND b = :yes", false, "WHERE a = 'it''s :no' AND b = ?", "yes");
        row("quoted name", "SELECT \":no\" FROM t WHERE b = :yes", false, "SELECT \":no\" FROM t WHERE b = ?", "yes");
        row("bracket name", "SELECT [a:no] FROM t WHERE b = :yes", false, "SELECT [a:no] FROM t WHERE b = ?", "yes");
        row("line comment", "SELECT a -- it's :no\nFROM t WHERE b = :yes", false,
            "SELECT a -- it's :no\nFROM t WHERE b = ?", "yes");
        row("block comment", "SELECT a /* :no; 'x */ FROM t WHERE b = :yes", false,
            "SELECT a /* :no; 'x */ FROM t WHERE b = ?", "yes");
        // The bare $$ body and the tagged $q$ body each end only at their own tag, so the quote
        // inside the first one does not open text.
        row("dollar body", "SELECT $$ :no ' $$ || $q$:no$q$, :yes", false, "SELECT $$ :no ' $$ || $q$:no$q$, ?", "yes");
        // The name ends before "::", so :a becomes ? and keeps its cast, and a double colon never
        // starts a placeholder, so b::text is untouched.
        row("cast", "SELECT :a::integer, b::text", false, "SELECT ?::integer, b::text", "a");
        // A colon directly after a word does not start a placeholder, so a:b stays as it is.
        row("time literal colon", "SELECT a:b FROM t", false, "SELECT a:b FROM t", "");
        row("Chinese name", "WHERE 名稱 = :名稱", false, "WHERE 名稱 = ?", "名稱");
        // Text left open runs to the end, so the :no after the last quote is not replaced.
        row("unclosed text", "WHERE a = :a AND b = ':no", false, "WHERE a = ? AND b = ':no", "a");
        // With the option set, the dbo. prefix is removed in any letter case and also before
        // bracketed names, so dbo.item becomes item and DBO.[x] becomes [x].
        row("owner dropped", "SELECT * FROM dbo.item JOIN DBO.[x] ON 1=1 WHERE c = :c", true,
            "SELECT * FROM item JOIN [x] ON 1=1 WHERE c = ?", "c");
        // The prefix is removed only where it stands as a whole word outside text and quoted
        // names, so mydbo.y and the quoted strings stay, while dbo."t" loses it.
        row("owner kept in text and names", "SELECT 'dbo.x', mydbo.y, \"dbo.z\" FROM dbo.\"t\"", true,
            "SELECT 'dbo.x', mydbo.y, \"dbo.z\" FROM \"t\"", "");
        row("owner kept without the option", "SELECT * FROM dbo.item", false, "SELECT * FROM dbo.item", "");
    }
    void toPositional()
    {
        QFETCH(QString, sql);
        QFETCH(bool, dropOwner);
        QFETCH(QString, positional);
        QFETCH(QString, names);
        QStringList got;
        QCOMPARE(SqlScanner::toPositional(sql, &got, dropOwner), positional);
        // The names are listed in order of appearance, one entry per placeholder, so a repeated :x
        // appears twice.
        QCOMPARE(got.join(QLatin1Char(' ')), names);
    }

    // Unlike toPositional, parameterNames lists each name once, matching case-insensitively and
    // keeping the first spelling, so Id and id give only Id.
    void parameterNamesOncePerName()
    {
        QCOMPARE(SqlScanner::parameterNames(QStringLiteral("WHERE a = :Id OR b = :id OR c = :other")),
                 QStringList({QStringLiteral("Id"), QStringLiteral("other")}));
    }

    // An empty table means the query is not over one table alone; a join or GROUP BY causes that,
    // but the same words inside text or comments do not.
    void singleTable_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("table");
        const auto row = [](const char *name, const char *sql, const char *table) {
            QTest::newRow(name) << QString::fromUtf8(sql) << QString::fromUtf8(table);
        };
        // The owner prefix stays part of the returned name.
        row("plain", "SELECT * FROM dbo.item WHERE qty > 1 ORDER BY name", "dbo.item");
        // The alias a after item is not part of the returned name.
        row("alias", "select a.name from item a where a.id = :id", "item");
        row("join", "SELECT * FROM a JOIN b ON a.id = b.id", "");
        row("join in text", "SELECT * FROM item WHERE note = 'left join'", "item");
        row("join in doubled-quote text", "SELECT * FROM item WHERE note = 'it''s a join'", "item");
        row("join in comment", "SELECT * FROM item -- no join here\nWHERE id = 1", "item");
        row("group by in block comment", "SELECT * FROM item /* group by */ WHERE id = 1", "item");
        row("grouping", "SELECT name, COUNT(*) FROM item GROUP BY name", "");
        // Quotes and brackets around each part are removed, so both spellings give dbo.item.
        row("quoted table", "SELECT * FROM \"dbo\".\"item\"", "dbo.item");
        row("bracket table", "SELECT * FROM [dbo].[item]", "dbo.item");
    }
    void singleTable()
    {
        QFETCH(QString, sql);
        QFETCH(QString, table);
        QCOMPARE(TableInfo::singleTableOf(sql), table);
    }

    // Statements are split at semicolons outside text, quoted names, comments and dollar bodies,
    // then trimmed, and pieces holding only blanks or comments are dropped.
    void statements_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("statements"); // joined by |
        const auto row = [](const char *name, const char *script, const char *statements) {
            QTest::newRow(name) << QString::fromUtf8(script) << QString::fromUtf8(statements);
        };
        row("two", "CREATE TABLE a (x int);\nINSERT INTO a VALUES (1);\n", "CREATE TABLE a (x int)|INSERT INTO a VALUES (1)");
        row("no last semicolon", "SELECT 1; SELECT 2", "SELECT 1|SELECT 2");
        row("semicolon in text", "INSERT INTO a VALUES ('x;y'); SELECT 1", "INSERT INTO a VALUES ('x;y')|SELECT 1");
        row("doubled quote", "INSERT INTO a VALUES ('it''s;'); SELECT 1", "INSERT INTO a VALUES ('it''s;')|SELECT 1");
        row("semicolon in name", "SELECT \"a;b\" FROM t; SELECT 1", "SELECT \"a;b\" FROM t|SELECT 1");
        // A comment before a statement stays with it, while the comment after the last semicolon
        // forms a piece of its own and is dropped.
        row("line comment", "-- head; note\nSELECT 1; -- tail; note\n", "-- head; note\nSELECT 1");
        row("block comment", "SELECT 1 /* a; b */; SELECT 2", "SELECT 1 /* a; b */|SELECT 2");
        // Three of the four pieces hold only comments or blanks, so only SELECT 1 is left.
        row("comment only pieces", "-- a\n;\n/* b */;\n  ;SELECT 1", "SELECT 1");
        row("dollar body", "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql; SELECT 2",
            "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql|SELECT 2");
        row("tagged body", "DO $body$ BEGIN PERFORM 1; END $body$; SELECT 2", "DO $body$ BEGIN PERFORM 1; END $body$|SELECT 2");
        // Blanks and empty pieces give no statements, so the joined result is an empty string.
        row("empty", "  \n ; ; ", "");
    }
    void statements()
    {
        QFETCH(QString, script);
        QFETCH(QString, statements);
        QCOMPARE(SqlScanner::statements(script).join(QLatin1Char('|')), statements);
    }

    // Batches are split at lines holding only GO in any letter case, with blanks allowed around
    // it, and the semicolons inside a batch stay.
    void batches_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("batches"); // joined by |
        const auto row = [](const char *name, const char *script, const char *batches) {
            QTest::newRow(name) << QString::fromUtf8(script) << QString::fromUtf8(batches);
        };
        row("two", "CREATE TABLE a (x int);\nGO\nCREATE PROCEDURE p AS SELECT 1; SELECT 2;\ngo\n",
            "CREATE TABLE a (x int);|CREATE PROCEDURE p AS SELECT 1; SELECT 2;");
        row("blanks around go", "SELECT 1\n  GO  \nSELECT 2", "SELECT 1|SELECT 2");
        // A GO that shares its line with other words does not split.
        row("go inside a line", "SELECT 1 AS go\nSELECT 2", "SELECT 1 AS go\nSELECT 2");
        row("go in block comment", "SELECT 1\n/*\nGO\n*/\nSELECT 2", "SELECT 1\n/*\nGO\n*/\nSELECT 2");
        // The first GO lies inside text that spans lines, so only the second one splits.
        row("go in text", "SELECT '\nGO\n'\nGO\nSELECT 2", "SELECT '\nGO\n'|SELECT 2");
        // A batch of comments alone is dropped, like an empty one.
        row("comment only batch", "-- head\nGO\nSELECT 1\nGO\n", "SELECT 1");
    }
    void batches()
    {
        QFETCH(QString, script);
        QFETCH(QString, batches);
        QCOMPARE(SqlScanner::batches(script).join(QLatin1Char('|')), batches);
    }

    // The pieces cover the text exactly, in order, whatever it holds.
    void tokensCoverTheText_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("mixed") << QStringLiteral("SELECT 'a''b', \"c\"\"d\", [e]]f], :g::int -- h\n/* i */ $$j$$ $k$l$k$;");
        // Unclosed comments, bodies and quotes must still be covered up to the end of the text.
        QTest::newRow("unclosed comment") << QStringLiteral("SELECT 1 /* open");
        QTest::newRow("unclosed body") << QStringLiteral("SELECT $x$ open");
        QTest::newRow("lone quote") << QStringLiteral("'");
        QTest::newRow("empty") << QString();
    }
    // Each token must start where the previous one ended and be non-empty, and together the tokens
    // must reach the end; for the empty string the loop never runs and at stays 0.
    void tokensCoverTheText()
    {
        QFETCH(QString, sql);
        const QVector<SqlScanner::Token> tokens = SqlScanner::tokens(sql);
        int at = 0;
        for (const SqlScanner::Token &t : tokens) {
            QCOMPARE(t.start, at);
            QVERIFY(t.length > 0);
            at += t.length;
        }
        QCOMPARE(at, int(sql.size()));
    }
};

QTEST_GUILESS_MAIN(TestSqlScanner)
#include "tst_sqlscanner.moc"
