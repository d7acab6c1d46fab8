/*
 * Checks, with Qt Test, how field editors and their captions are generated into a scroll box, how
 * saved layout rows are loaded back into live controls and written out again, and how colour
 * values and out-of-range stored geometry are converted. Each test opens the shared LayoutFixture
 * on a backend with a seed script, then works through its connection, table, scroll box, data
 * source and form. Data functions repeat most cases for every backend that TestDb::backends()
 * lists. Qt runs cleanup after each test row, which closes the fixture so the next row can open it
 * again. runLayoutTests hands the object to QTest::qExec.
 */
#include "framework/captiondictionary.h"
#include "framework/controlcolor.h"
#include "widgets/controlkind.h"
#include "catalog/layoutcatalog.h"
#include "layoutfixture.h"
#include "catalog/layoutfit.h"
#include "window/messagebox.h"
#include "framework/savesetform.h"
#include "framework/taborder.h"
#include "widgets/tdbcheckbox.h"
#include "widgets/tdbedit.h"
#include "widgets/tedit.h"
#include "widgets/tlabel.h"

#include <QSqlQuery>
#include <climits>
#include <QTest>

namespace {

// Seed script: one goods row covering text, decimal, boolean, date, integer and a null column, so
// each field kind gets a control; the 'A1', 'tea' and active=true checks rely on this row.
const char *goods = R"(
create table goods (code varchar(10) primary key, name varchar(20), price decimal(10,2), active boolean,
                    made date, qty integer, note varchar(20));
insert into goods values ('A1', 'tea', 12.50, true, '2024-01-02', 3, null);
)";

// Returns an empty QRect when no widget has that name, so a missing control fails the comparison
// instead of dereferencing null.
QRect rectOf(QWidget *container, const QString &name)
{
    auto *w = container->findChild<QWidget *>(name);
    return w ? w->geometry() : QRect();
}

} // namespace

// Test object whose private slots Qt Test finds and runs in declaration order, each _data slot
// feeding the slot of the same name.
class TestLayout : public QObject
{
    Q_OBJECT
private slots:
    // Qt calls this after every test function and every data row; without the close, the next open
    // would find the fixture still in use.
    void cleanup() { m_f.close(); }
    void generatedGeometry_data();
    void generatedGeometry();
    void captions_data();
    void captions();
    void captionsShownAsText_data();
    void captionsShownAsText();
    void loadedRows_data() { addBackendRows(); }
    void loadedRows();
    void layoutExistsExactly_data() { addBackendRows(); }
    void layoutExistsExactly();
    void colourValues();
    void absurdGeometryStaysInTheContainer_data();
    void absurdGeometryStaysInTheContainer();

private:
    // Shared by every test; a test must open it before touching con(), table, box, source or form.
    LayoutFixture m_f;
};

// Each backend is run with the first seven and with the first four goods columns.
void TestLayout::generatedGeometry_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("fields");
    for (const QString &b : TestDb::backends()) {
        QTest::addRow("%s 7 fields", qPrintable(b)) << b << 7;
        QTest::addRow("%s 4 fields", qPrintable(b)) << b << 4;
    }
}

// createfieldedit in a 777-pixel box: labels 111 wide at 10, 265, 520; edit
// boxes 136 wide at 121, 376, 631; rows at 10, 44, 78; a boolean field gets a
// 15-pixel check box.
void TestLayout::generatedGeometry()
{
    QFETCH(QString, backend);
    QFETCH(int, fields);
    m_f.open(backend, QString::fromUtf8(goods));
    const QStringList all{QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("price"),
                          QStringLiteral("active"), QStringLiteral("made"), QStringLiteral("qty"),
                          QStringLiteral("note")};
    // Selects the first `fields` names, e.g. 4 gives "select code,name,price,active from goods".
    m_f.table->setSql(QStringLiteral("select %1 from goods").arg(all.mid(0, fields).join(QLatin1Char(','))));
    m_f.table->open();
    // The expected positions below assume this width; a different box width would change the
    // three-column grid.
    QCOMPARE(m_f.box->containerWidth(), 777);
    CaptionDictionary captions(m_f.con());
    // "sales" goes into every generated name: labels "salesox1"+field, edits "Esalesox1"+field,
    // the check box "Cox1salesactive".
    createfieldedit(m_f.box, m_f.source, QStringLiteral("sales"), captions);

    QWidget *c = m_f.box->container();
    const int lefts[] = {10, 265, 520};
    for (int i = 0; i < fields; ++i) {
        const QString field = all.at(i);
        // Field i goes to column i%3 and row i/3: index 4 (made) lands at left 265, top 10+34=44;
        // index 6 (note) at left 10, top 78.
        const int left = lefts[i % 3];
        const int top = 10 + 34 * (i / 3);
        QCOMPARE(rectOf(c, QStringLiteral("salesox1") + field), QRect(left, top, 111, 24));
        auto *label = c->findChild<TLabel *>(QStringLiteral("salesox1") + field);
        QCOMPARE(label->font().pointSize(), 10);
        if (field == QLatin1String("active")) {
            // The boolean field gets a check box instead of an edit, placed directly after its
            // 111-wide label.
            QCOMPARE(rectOf(c, QStringLiteral("Cox1salesactive")), QRect(left + 111, top, 15, 24));
            auto *check = c->findChild<TDBCheckBox *>(QStringLiteral("Cox1salesactive"));
            QVERIFY(check->isReadOnly());
            QVERIFY(check->isChecked());
            QCOMPARE(check->font().pointSize(), 16);
            QCOMPARE(check->accessibleName(), QStringLiteral("active"));
        } else {
            auto *edit = c->findChild<TDBEdit *>(QStringLiteral("Esalesox1") + field);
            QVERIFY(edit);
            QCOMPARE(edit->geometry(), QRect(left + 111, top, 136, 24));
            QVERIFY(edit->isReadOnly());
            QCOMPARE(edit->accessibleName(), field); // found by its caption
            // Every non-boolean field of the table ends up left-aligned, the decimal and integer
            // columns included.
            QCOMPARE(m_f.table->field(m_f.table->fieldIndex(field)).alignment & Qt::AlignHorizontal_Mask,
                     Qt::AlignLeft);
        }
    }
    // The edits are bound to the open table, so this one shows the seeded row's code.
    QCOMPARE(c->findChild<TDBEdit *>(QStringLiteral("Esalesox1code"))->text(), QStringLiteral("A1"));
    // Rows: 7 fields make three rows, the last with one label at left 10.
    int maxTop = 0;
    for (auto *l : c->findChildren<TLabel *>())
        maxTop = qMax(maxTop, l->y());
    // With 4 fields only rows 10 and 44 exist.
    QCOMPARE(maxTop, fields == 7 ? 78 : 44);
}

// Each row gives the seed inserts, the looked-up name, the expected caption and how many
// sys_langle rows with that ecaption must exist afterwards; together they require exact,
// case-sensitive matching.
void TestLayout::captions_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("dictionary"); // insert statements
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("rowsAfter"); // rows of sys_langle for the field afterwards
    for (const QString &b : TestDb::backends()) {
        auto row = [&](const char *title, const char *dict, const char *field, const QString &caption, int rows) {
            QTest::addRow("%s %s", qPrintable(b), title)
                << b << QString::fromUtf8(dict) << QString::fromUtf8(field) << caption << rows;
        };
        row("caption found", "insert into sys_langle values ('code', '編號');", "code", QStringLiteral("編號"), 1);
        row("unknown name registered", "", "code", QStringLiteral("code"), 1);
        row("prefix of a known name not registered", "insert into sys_langle values ('code2', 'x');", "code",
            QStringLiteral("code"), 0);
        row("null caption: the name, nothing added", "insert into sys_langle values ('code', null);", "code",
            QStringLiteral("code"), 1);
        // An empty stored caption comes back empty, while a null one falls back to the name.
        row("empty caption stays empty", "insert into sys_langle values ('code', '');", "code", QString(), 1);
        row("caption kept as stored", "insert into sys_langle values ('code', ' 編號 ');", "code",
            QStringLiteral(" 編號 "), 1);
        // The underscore in "co_e" must not match coxe2 as a pattern would; the name is then
        // registered as a new row.
        row("underscore is no wildcard", "insert into sys_langle values ('coxe2', 'x');", "co_e", QStringLiteral("co_e"), 1);
        row("other case is another name", "insert into sys_langle values ('CODE', 'X');", "code",
            QStringLiteral("code"), 1);
    }
}

void TestLayout::captions()
{
    QFETCH(QString, backend);
    QFETCH(QString, dictionary);
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(int, rowsAfter);
    // The dictionary column is the seed script, so sys_langle starts with just those rows.
    m_f.open(backend, dictionary);
    {
        CaptionDictionary captions(m_f.con());
        QCOMPARE(captions.captionRegistering(field), caption);
    }
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from sys_langle where ecaption=?"), {field}), rowsAfter);
    // Generating again adds nothing more.
    CaptionDictionary again(m_f.con());
    again.captionRegistering(field);
    QCOMPARE(m_f.count(QStringLiteral("select count(*) from sys_langle where ecaption=?"), {field}), rowsAfter);
}

// Captions holding HTML markup.
void TestLayout::captionsShownAsText_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("image") << QStringLiteral("<img src=\"/etc/passwd\">品名");
    QTest::newRow("link") << QStringLiteral("<a href=\"http://example.com/\">品名</a>");
    QTest::newRow("heading") << QStringLiteral("<h1>品名</h1>");
}

// A caption holding markup is shown as typed on the generated label, and the
// editor it names gets the same text as its accessible name.
void TestLayout::captionsShownAsText()
{
    QFETCH(QString, caption);
    m_f.open(QStringLiteral("sqlite"), QString::fromUtf8(goods));
    // Passed as a bound value, so the markup reaches sys_langle exactly as typed.
    m_f.con().execute(QStringLiteral("insert into sys_langle values ('name', ?)"), {caption});
    m_f.table->setSql(QStringLiteral("select code, name from goods"));
    m_f.table->open();
    CaptionDictionary captions(m_f.con());
    createfieldedit(m_f.box, m_f.source, QStringLiteral("sales"), captions);
    auto *label = m_f.box->container()->findChild<TLabel *>(QStringLiteral("salesox1name"));
    QVERIFY(label);
    // Plain text makes the tags appear as characters instead of being rendered, and the size hint
    // must cover the whole literal string.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), caption);
    QVERIFY(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(caption));
}

// Saves seven rows for form 銷售 and one for 銷售2, loads 銷售 into the fixture box, then checks what
// was created, skipped, reported stale and ordered.
void TestLayout::loadedRows()
{
    QFETCH(QString, backend);
    m_f.open(backend, QString::fromUtf8(goods));
    // Loaded data controls bind to this table; goods has no renamed_column, which makes Esalesgone
    // stale.
    m_f.table->setTableName(QStringLiteral("dbo.goods"));
    m_f.table->open();
    // Every row sits in ScrollBox1 at top 20, 50x22, font 9; only class, name, field, left, tag
    // and colour vary.
    auto row = [](const char *cls, const char *name, const char *field, int left, int tag, qint32 colour) {
        LayoutRow r;
        r.parent = QStringLiteral("ScrollBox1");
        r.className = QLatin1String(cls);
        r.controlName = QLatin1String(name);
        r.datafield = QString::fromUtf8(field);
        r.left = left;
        r.top = 20;
        r.width = 50;
        r.height = 22;
        r.fontSize = 9;
        r.tag = tag;
        r.color = colour;
        return r;
    };
    // Red in the low byte, which comes back as QColor(255, 0, 0) on the edit's background.
    const qint32 red = 0x0000FF;
    // The TPanel row must yield no control, Esalesgone names a missing column and Esalesdup
    // collides with a control in another container.
    LayoutCatalog(m_f.con()).save(QStringLiteral("銷售"),
        {row("TDBEdit", "Esalesname", "name", 300, 3, red), row("TDBEdit", "Esalesqty", "qty", 100, 1, ControlColor::window),
         row("TDBCheckBox", "Csalesactive", "active", 200, 2, ControlColor::buttonFace),
         row("TLabel", "Lsalesname", "品名", 240, 0, red), row("TPanel", "Panel1", "", 0, 4, 0),
         row("TDBEdit", "Esalesgone", "renamed_column", 400, 5, 0),
         row("TEdit", "Esalesdup", "", 500, 6, 0)});
    // Another form's rows and another container's rows stay out.
    LayoutCatalog(m_f.con()).save(QStringLiteral("銷售2"), {row("TDBEdit", "Eother", "name", 0, 1, 0)});

    // A control of that name already sits in another container of the form.
    auto *other = new ScrollBox(m_f.form.get());
    // A second container already holding Esalesdup, so loading must not create another control of
    // that name on the form.
    other->setObjectName(QStringLiteral("ScrollBox2"));
    (new TEdit(other->container()))->setObjectName(QStringLiteral("Esalesdup"));

    const QStringList stale = loadformcontrol(QStringLiteral("銷售"), m_f.box, m_f.source);
    // Each stale row is reported as "name (field)"; only Esalesgone qualifies.
    QCOMPARE(stale, QStringList{QStringLiteral("Esalesgone (renamed_column)")});
    QWidget *c = m_f.box->container();
    QVERIFY(!c->findChild<QWidget *>(QStringLiteral("Panel1")));
    QVERIFY(!c->findChild<QWidget *>(QStringLiteral("Eother")));
    QCOMPARE(m_f.form->findChildren<QWidget *>(QStringLiteral("Esalesdup")).size(), 1); // a name once per form

    // Tags 3, 1, 2 are read as 1, 2, 3 and give that tab sequence.
    const QList<QWidget *> tabs = TabOrder::sequence(c);
    // Only three controls enter the sequence; the label with tag 0 and the other rows add nothing.
    QCOMPARE(tabs.size(), 3);
    QCOMPARE(tabs.at(0)->objectName(), QStringLiteral("Esalesqty"));
    QCOMPARE(tabs.at(1)->objectName(), QStringLiteral("Csalesactive"));
    QCOMPARE(tabs.at(2)->objectName(), QStringLiteral("Esalesname"));

    auto *label = c->findChild<TLabel *>(QStringLiteral("Lsalesname"));
    // For a TLabel row the datafield column carries the text shown.
    QCOMPARE(label->text(), QStringLiteral("品名"));
    QCOMPARE(label->geometry(), QRect(240, 20, 50, 22));
    QCOMPARE(ControlColor::of(label), ControlColor::buttonFace); // colour not restored
    auto *name = c->findChild<TDBEdit *>(QStringLiteral("Esalesname"));
    QCOMPARE(ControlColor::of(name), red);
    // The stored colour becomes the palette colour of the edit's background role.
    QCOMPARE(name->palette().color(name->backgroundRole()), QColor(255, 0, 0));
    QCOMPARE(name->font().pointSize(), 9);
    QCOMPARE(name->text(), QStringLiteral("tea"));
    QVERIFY(name->isReadOnly());
    // The edit's accessible name is the label text, not the field name.
    QCOMPARE(name->accessibleName(), QStringLiteral("品名"));

    // Saved again, the rows come back as they were loaded.
    const QList<LayoutRow> rows = layoutrows(QStringLiteral("銷售"), m_f.box);
    for (const LayoutRow &r : rows) {
        if (r.controlName == QLatin1String("Esalesname"))
            QCOMPARE(r.tag, 2);
        if (r.controlName == QLatin1String("Lsalesname"))
            QCOMPARE(r.tag, 0);
    }
}

// Form names must match exactly: another case, a trailing space or a quoted always-true condition
// all find nothing.
void TestLayout::layoutExistsExactly()
{
    QFETCH(QString, backend);
    m_f.open(backend, QString());
    // A minimal row: only name, parent and class are set.
    LayoutRow r;
    r.controlName = QStringLiteral("Lx");
    r.parent = QStringLiteral("ScrollBox1");
    r.className = QStringLiteral("TLabel");
    LayoutCatalog catalog(m_f.con());
    catalog.save(QStringLiteral("Customers"), {r});
    QVERIFY(catalog.hasLayout(QStringLiteral("Customers")));
    QVERIFY(!catalog.hasLayout(QStringLiteral("customers")));
    QVERIFY(!catalog.hasLayout(QStringLiteral("Customers ")));
    QVERIFY(!catalog.hasLayout(QStringLiteral("Customers' or '1'='1")));
    // Row lookup by form name is case-sensitive as well.
    QVERIFY(catalog.rows(QStringLiteral("customers"), QStringLiteral("ScrollBox1")).isEmpty());
}

void TestLayout::colourValues()
{
    // System colours keep their index both ways; plain colours have red in the low byte.
    QPalette::ColorRole role;
    // The role comes back through the pointer and success through the return value.
    QVERIFY(ControlColor::roleForSystemIndex(5, &role));
    QCOMPARE(role, QPalette::Base);
    QCOMPARE(ControlColor::systemIndexForRole(QPalette::Base), 5);
    QCOMPARE(ControlColor::systemIndexForRole(QPalette::Button), 15);
    // Pinned to this exact stored integer; the last check requires it to resolve to the
    // application palette's Base colour.
    QCOMPARE(ControlColor::window, qint32(-2147483643));
    // Worked: 0x00C0DCC0 has C0=192 in the low byte as red, DC=220 as green and C0=192 in the
    // third byte as blue.
    QCOMPARE(ControlColor::resolve(0x00C0DCC0), QColor(192, 220, 192));
    QCOMPARE(ControlColor::fromColor(QColor(192, 220, 192)), qint32(0x00C0DCC0));
    QCOMPARE(ControlColor::resolve(ControlColor::window), QApplication::palette().color(QPalette::Base));
}

// Returns QTest::qExec's result, non-zero when any test fails; argc and argv carry Qt Test's
// command-line options.
int runLayoutTests(int argc, char **argv)
{
    TestLayout t;
    return QTest::qExec(&t, argc, argv);
}

void TestLayout::absurdGeometryStaysInTheContainer_data()
{
    // The stored numbers stay apart: a QRect of them would itself overflow.
    QTest::addColumn<QString>("backend");
    // Each case stores one geometry and font on three kinds of control and gives the rectangle and
    // font points expected after loading.
    QTest::addColumn<QList<int>>("stored"); // left, top, width, height as the row holds them
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<QRect>("shown");
    QTest::addColumn<int>("points");        // 0: the container's font
    // The largest left or top that still leaves room for a minimum-size control before maxExtent.
    constexpr int far = LayoutFit::maxExtent - LayoutFit::minSize;
    constexpr int least = LayoutFit::minSize;
    for (const QString &b : TestDb::backends()) {
        auto row = [&](const char *title, QList<int> stored, int font, QRect shown, int points) {
            QTest::addRow("%s: %s", qPrintable(b), title) << b << stored << font << shown << points;
        };
        row("as saved", {30, 40, 50, 22}, 9, QRect(30, 40, 50, 22), 9);
        // Negative positions are pulled to 0 while the size is kept.
        row("left of and above the container", {-500, -30, 50, 22}, 9, QRect(0, 0, 50, 22), 9);
        // A size below the minimum is raised to LayoutFit::minSize in both dimensions.
        row("negative and zero size", {10, 10, -50, 0}, 9, QRect(10, 10, least, least), 9);
        // The width is cut so the right edge ends at maxExtent: 100 + (maxExtent - 100).
        row("wider than the container", {100, 10, 1000000, 22}, 9, QRect(100, 10, LayoutFit::maxExtent - 100, 22), 9);
        // Right and bottom edges computed from these would overflow.
        row("at the integer limits", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, 9, QRect(far, far, least, least), 9);
        row("at the negative limits", {INT_MIN, INT_MIN, INT_MIN, INT_MIN}, 9, QRect(0, 0, least, least), 9);
        // An oversized font is capped at LayoutFit::maxFontPoints; a negative one falls back to
        // the container's font (points 0).
        row("huge font", {30, 40, 50, 22}, 100000, QRect(30, 40, 50, 22), LayoutFit::maxFontPoints);
        row("negative font", {30, 40, 50, 22}, -12, QRect(30, 40, 50, 22), 0);
    }
}

void TestLayout::absurdGeometryStaysInTheContainer()
{
    QFETCH(QString, backend);
    QFETCH(QList<int>, stored);
    QFETCH(int, fontSize);
    QFETCH(QRect, shown);
    QFETCH(int, points);
    m_f.open(backend, QString::fromUtf8(goods));
    m_f.table->setTableName(QStringLiteral("dbo.goods"));
    m_f.table->open();
    // The unbound TCheckBox kind must obey the same limits as the label and the bound edit.
    const QStringList kinds{QStringLiteral("TLabel"), QStringLiteral("TDBEdit"), QStringLiteral("TCheckBox")};
    QList<LayoutRow> rows;
    for (const QString &kind : kinds) {
        LayoutRow r;
        r.parent = QStringLiteral("ScrollBox1");
        r.className = kind;
        r.controlName = QStringLiteral("odd") + kind;
        r.datafield = QStringLiteral("name");
        r.left = stored.at(0);
        r.top = stored.at(1);
        r.width = stored.at(2);
        r.height = stored.at(3);
        r.fontSize = fontSize;
        r.tag = 1;
        rows << r;
    }
    LayoutCatalog(m_f.con()).save(QStringLiteral("銷售"), rows);

    // Read before loading, so the comparison uses the container's font as it was.
    const int containerPoints = m_f.box->container()->font().pointSize();
    loadformcontrol(QStringLiteral("銷售"), m_f.box, m_f.source);
    QWidget *c = m_f.box->container();
    for (const QString &kind : kinds) {
        auto *w = c->findChild<QWidget *>(QStringLiteral("odd") + kind);
        QVERIFY2(w, qPrintable(kind));
        QCOMPARE(w->geometry(), shown);
        QCOMPARE(w->font().pointSize(), points ? points : containerPoints);
    }
    // The scroll area grows to the controls, never past the container's extent.
    QVERIFY(c->width() <= LayoutFit::maxExtent + 11);
    QVERIFY(c->height() <= LayoutFit::maxExtent + 11);
}

#include "tst_layout.moc"
