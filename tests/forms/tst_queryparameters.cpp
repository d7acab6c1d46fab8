// The query form's parameter controls without a window: where each one goes,
// what it is called, and which value each control gives which parameter.

#include "forms/queryformgeometry.h"
#include "forms/queryparameters.h"

#include <QTest>

// Registers both types with the meta-type system so QTest columns of them, and of QLists of them,
// can be added with addColumn and read back with QFETCH.
Q_DECLARE_METATYPE(Parameter)
Q_DECLARE_METATYPE(QueryParameters::ControlState)

namespace {

// Sets only name, type and direction, with direction defaulting to Input; value keeps the
// Parameter default, and the "no control" and "another form" rows of valuesFromControls_data
// expect that to read back null.
Parameter param(const QString &name, FieldType type,
                Parameter::Direction direction = Parameter::Direction::Input)
{
    Parameter p;
    p.name = name;
    p.type = type;
    p.direction = direction;
    return p;
}

// Formats as "left,top WxH", so QRect(99, 10, 107, 24) becomes "99,10 107x24"; comparing strings
// makes a failing QCOMPARE print readable geometry.
QString rect(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

/// "class name rect" per control, one per line.
QString planText(const QList<QueryParameters::Control> &controls)
{
    QStringList lines;
    for (const QueryParameters::Control &c : controls)
        lines << c.className + QLatin1Char(' ') + c.name + QLatin1Char(' ') + rect(c.geometry);
    // Joined with no trailing newline, the same shape as the expected strings in plan_data.
    return lines.join(QLatin1Char('\n'));
}

// Every expected control name in this file begins with this form name, as in "q1ox1groupid"; the
// "another form's control" row relies on the "q1" prefix.
const QString form = QStringLiteral("q1");
const QString box = QStringLiteral("ScrollBox1");

} // namespace

// Each *_data slot fills the table its same-named test reads one row at a time.
class TestQueryParameters : public QObject
{
    Q_OBJECT
private slots:
    void geometry_data();
    void geometry();
    void plan_data();
    void plan();
    void valuesFromControls_data();
    void valuesFromControls();
};

void TestQueryParameters::geometry_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("check");
    // W = 624: labels 89 wide at 10, 214, 418; inputs at 99, 303, 507; edits 107 wide.
    QTest::newRow("624, first") << 624 << 0 << "10,10 89x24" << "99,10 107x24" << "99,10 20x24";
    QTest::newRow("624, second") << 624 << 1 << "214,10 89x24" << "303,10 107x24" << "303,10 20x24";
    QTest::newRow("624, third") << 624 << 2 << "418,10 89x24" << "507,10 107x24" << "507,10 20x24";
    // Three slots fit in a row, so slot 3 starts a second row at top 44 (10 + 34) and slot 6 a
    // third row at 78 (10 + 2 × 34), each back at the first column.
    QTest::newRow("624, fourth wraps") << 624 << 3 << "10,44 89x24" << "99,44 107x24" << "99,44 20x24";
    QTest::newRow("624, seventh") << 624 << 6 << "10,78 89x24" << "99,78 107x24" << "99,78 20x24";
    // At 777 the slots are 255 apart instead of 204 and labels and edits are wider (111 and 136),
    // while the check box stays 20 wide.
    QTest::newRow("777, third") << 777 << 2 << "520,10 111x24" << "631,10 136x24" << "631,10 20x24";
}

void TestQueryParameters::geometry()
{
    QFETCH(int, width);
    QFETCH(int, slot);
    QFETCH(QString, label);
    QFETCH(QString, edit);
    QFETCH(QString, check);
    // The check box form of input shares the edit's left and top and differs only in width.
    QCOMPARE(rect(QueryFormGeometry::label(width, slot)), label);
    QCOMPARE(rect(QueryFormGeometry::input(width, slot, false)), edit);
    QCOMPARE(rect(QueryFormGeometry::input(width, slot, true)), check);
}

void TestQueryParameters::plan_data()
{
    QTest::addColumn<QList<Parameter>>("parameters");
    QTest::addColumn<QString>("controls");
    using D = Parameter::Direction;
    // The return value gets no controls and takes no slot, so @groupid sits in slot 0 and
    // @groupname in slot 1; a Boolean gets a TCheckBox named with "c", a String a TEdit named with
    // "E", and each label takes the name without its "@".
    QTest::newRow("return value, bit, string")
        << QList<Parameter>{param(QStringLiteral("@RETURN_VALUE"), FieldType::Integer, D::ReturnValue),
                            param(QStringLiteral("@groupid"), FieldType::Boolean),
                            param(QStringLiteral("@groupname"), FieldType::String)}
        << "TLabel q1ox1groupid 10,10 89x24\n"
           "TCheckBox cq1ox1groupid 99,10 20x24\n"
           "TLabel q1ox1groupname 214,10 89x24\n"
           "TEdit Eq1ox1groupname 303,10 107x24";
    // Integer, Date and Decimal all get a TEdit like String; the fourth parameter wraps just as
    // the "624, fourth wraps" geometry row does.
    QTest::newRow("four wrap to the second row")
        << QList<Parameter>{param(QStringLiteral("@a"), FieldType::String), param(QStringLiteral("@b"), FieldType::Integer),
                            param(QStringLiteral("@c"), FieldType::Date), param(QStringLiteral("@d"), FieldType::Decimal)}
        << "TLabel q1ox1a 10,10 89x24\nTEdit Eq1ox1a 99,10 107x24\n"
           "TLabel q1ox1b 214,10 89x24\nTEdit Eq1ox1b 303,10 107x24\n"
           "TLabel q1ox1c 418,10 89x24\nTEdit Eq1ox1c 507,10 107x24\n"
           "TLabel q1ox1d 10,44 89x24\nTEdit Eq1ox1d 99,44 107x24";
    // 31 characters after the "@": the names hold the first 30.
    QTest::newRow("long name cut to 30")
        << QList<Parameter>{param(QStringLiteral("@abcdefghijabcdefghijabcdefghijX"), FieldType::String)}
        << "TLabel q1ox1abcdefghijabcdefghijabcdefghij 10,10 89x24\n"
           "TEdit Eq1ox1abcdefghijabcdefghijabcdefghij 99,10 107x24";
    // An InputOutput parameter gets the same label and edit as an Input one.
    QTest::newRow("output parameters take input too")
        << QList<Parameter>{param(QStringLiteral("@total"), FieldType::Integer, D::InputOutput)}
        << "TLabel q1ox1total 10,10 89x24\nTEdit Eq1ox1total 99,10 107x24";
}

void TestQueryParameters::plan()
{
    QFETCH(QList<Parameter>, parameters);
    QFETCH(QString, controls);
    // Width 624 is passed so the geometry matches the 624 rows of geometry_data.
    QCOMPARE(planText(QueryParameters::plan(form, box, 624, parameters)), controls);
}

void TestQueryParameters::valuesFromControls_data()
{
    QTest::addColumn<QList<Parameter>>("parameters");
    QTest::addColumn<QList<QueryParameters::ControlState>>("controls");
    QTest::addColumn<QVariantList>("values");
    using C = QueryParameters::ControlState;
    // ControlState is built as class name, object name, text, ticked; a TEdit is never ticked and
    // a TCheckBox carries no text.
    const auto text = [](const QString &name, const QString &t) { return C{QStringLiteral("TEdit"), name, t, false}; };
    const auto tick = [](const QString &name, bool on) { return C{QStringLiteral("TCheckBox"), name, QString(), on}; };
    // A default QVariant is null; the test compares both isNull and == against it.
    const QVariant null;

    // A String takes empty text as a non-null empty string, and an unticked box gives false rather
    // than null.
    QTest::newRow("empty text is the empty string, unticked is false")
        << QList<Parameter>{param(QStringLiteral("@name"), FieldType::String), param(QStringLiteral("@on"), FieldType::Boolean)}
        << QList<C>{text(QStringLiteral("Eq1ox1name"), QString()), tick(QStringLiteral("cq1ox1on"), false)}
        << QVariantList{QStringLiteral(""), false};
    // For Integer, Date and Decimal, empty text and text of blanks alike give null.
    QTest::newRow("empty number, date and amount are NULL")
        << QList<Parameter>{param(QStringLiteral("@n"), FieldType::Integer), param(QStringLiteral("@d"), FieldType::Date),
                            param(QStringLiteral("@m"), FieldType::Decimal)}
        << QList<C>{text(QStringLiteral("Eq1ox1n"), QString()), text(QStringLiteral("Eq1ox1d"), QStringLiteral("  ")),
                    text(QStringLiteral("Eq1ox1m"), QString())}
        << QVariantList{null, null, null};
    // The Integer value comes back as the trimmed text "5", still a string; only the String keeps
    // its blanks.
    QTest::newRow("typed values; text as typed, others trimmed")
        << QList<Parameter>{param(QStringLiteral("@name"), FieldType::String), param(QStringLiteral("@n"), FieldType::Integer)}
        << QList<C>{text(QStringLiteral("Eq1ox1name"), QStringLiteral(" a ")), text(QStringLiteral("Eq1ox1n"), QStringLiteral(" 5 "))}
        << QVariantList{QStringLiteral(" a "), QStringLiteral("5")};
    // A comparison of name endings would let Eq1ox1groupname feed @name.
    QTest::newRow("groupname never feeds name")
        << QList<Parameter>{param(QStringLiteral("@groupname"), FieldType::String), param(QStringLiteral("@name"), FieldType::String)}
        << QList<C>{text(QStringLiteral("Eq1ox1name"), QStringLiteral("n")), text(QStringLiteral("Eq1ox1groupname"), QStringLiteral("g"))}
        << QVariantList{QStringLiteral("g"), QStringLiteral("n")};
    // The lookup cuts the parameter name to the same 30 characters that plan uses for the control
    // name.
    QTest::newRow("a name longer than 30 still finds its control")
        << QList<Parameter>{param(QStringLiteral("@abcdefghijabcdefghijabcdefghijX"), FieldType::String)}
        << QList<C>{text(QStringLiteral("Eq1ox1abcdefghijabcdefghijabcdefghij"), QStringLiteral("v"))}
        << QVariantList{QStringLiteral("v")};
    // TLabel and TDBEdit are passed over even when their names match, " Eq1ox1name " matches once
    // trimmed, and of the two matching TEdits the later one's text is the value.
    QTest::newRow("labels and other kinds passed over; last one wins")
        << QList<Parameter>{param(QStringLiteral("@name"), FieldType::String)}
        << QList<C>{C{QStringLiteral("TLabel"), QStringLiteral("q1ox1name"), QStringLiteral("label"), false},
                    text(QStringLiteral("Eq1ox1name"), QStringLiteral("first")),
                    C{QStringLiteral("TDBEdit"), QStringLiteral("Eq1ox1name"), QStringLiteral("bound"), false},
                    text(QStringLiteral(" Eq1ox1name "), QStringLiteral("last"))}
        << QVariantList{QStringLiteral("last")};
    // A matching edit does not feed the return value, and @lost, with no control, keeps its null
    // value.
    QTest::newRow("no control: value kept; return value untouched")
        << QList<Parameter>{param(QStringLiteral("@RETURN_VALUE"), FieldType::Integer, Parameter::Direction::ReturnValue),
                            param(QStringLiteral("@lost"), FieldType::Integer)}
        << QList<C>{text(QStringLiteral("Eq1ox1RETURN_VALUE"), QStringLiteral("9"))}
        << QVariantList{null, null};
    // "Eq2ox1name" carries another form's prefix, so @name is left untouched.
    QTest::newRow("another form's control does not count")
        << QList<Parameter>{param(QStringLiteral("@name"), FieldType::String)}
        << QList<C>{text(QStringLiteral("Eq2ox1name"), QStringLiteral("x"))}
        << QVariantList{null};
}

void TestQueryParameters::valuesFromControls()
{
    QFETCH(QList<Parameter>, parameters);
    QFETCH(QList<QueryParameters::ControlState>, controls);
    QFETCH(QVariantList, values);
    // applyValues writes into the parameters list in place; the loop then reads each value back.
    QueryParameters::applyValues(parameters, controls, form, box);
    QCOMPARE(parameters.size(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &got = parameters[i].value;
        // Comparing isNull as well keeps a null from passing for an empty string, or an empty
        // string for a null.
        QVERIFY2(got.isNull() == values[i].isNull() && got == values[i],
                 qPrintable(parameters[i].name + QStringLiteral(": ") + got.toString()));
        // For an expected bool the result must also be of type Bool, since == alone could accept
        // another type that compares equal to false.
        if (values[i].metaType().id() == QMetaType::Bool)
            QCOMPARE(got.metaType().id(), int(QMetaType::Bool));
    }
}

// No GUI application is created, so these tests build no widgets.
QTEST_GUILESS_MAIN(TestQueryParameters)
#include "tst_queryparameters.moc"
