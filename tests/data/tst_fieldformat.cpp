// A value as text, in each of the three modes: the grid, the edit box, and a
// copied or exported cell. One table: each row a field type, a value, and
// what each mode shows of it.

#include "core/field.h"
#include "core/fieldformat.h"

#include <QDateTime>
#include <QTest>

// Each row of modes_data gives a field type, a column scale and a stored value, plus the text
// FieldFormat::text must return for that value in grid, edit and clipboard mode. modes then builds
// one Field from the row's type and scale and checks all three modes against that single value.
// Registering FieldType as a metatype is what lets it be a QTest column.
Q_DECLARE_METATYPE(FieldType)

using namespace Qt::Literals::StringLiterals;

class TestFieldFormat : public QObject
{
    Q_OBJECT

private slots:
    void modes_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("clipboard");

        const QDate day(2026, 12, 13);
        // Every date-time row falls on the same day, so the rows differ only in the time of day.
        const auto at = [&](int h, int m, int s, int ms) { return QVariant(QDateTime(day, QTime(h, m, s, ms))); };
        using T = FieldType;
        QTest::newRow("null") << T::String << -1 << QVariant() << "" << "" << "";
        // This value is null but still carries the string type, and it must show as empty in every
        // mode, just like the untyped null above.
        QTest::newRow("null decimal") << T::Decimal << 2 << QVariant(QMetaType(QMetaType::QString)) << "" << "" << "";
        QTest::newRow("text") << T::String << -1 << QVariant(u"台北市"_s) << "台北市" << "台北市" << "台北市";
        QTest::newRow("integer") << T::Integer << -1 << QVariant(qlonglong(-42)) << "-42" << "-42" << "-42";
        QTest::newRow("midnight") << T::DateTime << -1 << at(0, 0, 0, 0) << "2026-12-13" << "2026-12-13"
                                  << "2026-12-13";
        QTest::newRow("afternoon") << T::DateTime << -1 << at(15, 4, 5, 0) << "2026-12-13 15:04:05"
                                   << "2026-12-13 15:04:05" << "2026-12-13 15:04:05";
        // Milliseconds show only in edit mode, as .250, and are dropped from the grid and the
        // clipboard.
        QTest::newRow("milliseconds") << T::DateTime << -1 << at(9, 0, 0, 250) << "2026-12-13 09:00:00"
                                      << "2026-12-13 09:00:00.250" << "2026-12-13 09:00:00";
        QTest::newRow("date") << T::Date << -1 << QVariant(day) << "2026-12-13" << "2026-12-13" << "2026-12-13";
        QTest::newRow("float") << T::Float << -1 << QVariant(0.00001) << "1e-05" << "1e-05" << "1e-05";
        // The sum 0.1 + 0.2 is not exactly 0.3 in binary, yet every mode must print 0.3.
        QTest::newRow("float 15 digits") << T::Float << -1 << QVariant(0.1 + 0.2) << "0.3" << "0.3" << "0.3";
        // A boolean shows no text in the grid, and edit and clipboard spell it with different
        // letter case.
        QTest::newRow("true") << T::Boolean << -1 << QVariant(true) << "" << "True" << "TRUE";
        QTest::newRow("false") << T::Boolean << -1 << QVariant(false) << "" << "False" << "FALSE";
        // Binary data shows a byte-count text in the grid and the edit box, here for 3 bytes, and
        // copies as empty text.
        QTest::newRow("binary") << T::Binary << -1 << QVariant(QByteArray(3, 'x')) << "(3 位元組)" << "(3 位元組)" << "";
        // Money: the column's scale where it is shown, the stored text where it is copied.
        QTest::newRow("whole money") << T::Decimal << 2 << QVariant(u"350000"_s) << "350000.00" << "350000.00"
                                     << "350000";
        // With scale 2, -0.5 is padded to -0.50 for display, while the clipboard keeps the stored
        // -0.5.
        QTest::newRow("one decimal") << T::Decimal << 2 << QVariant(u"-0.5"_s) << "-0.50" << "-0.50" << "-0.5";
        QTest::newRow("at scale") << T::Decimal << 2 << QVariant(u"14.25"_s) << "14.25" << "14.25" << "14.25";
        // Stored with more decimals than the column keeps (SQLite does not
        // refuse it): shown whole, never rounded into another value.
        QTest::newRow("past scale") << T::Decimal << 2 << QVariant(u"1.005"_s) << "1.005" << "1.005" << "1.005";
        // A scale of -1 or 0 adds no decimal places, so 15 stays 15 in every mode.
        QTest::newRow("scale unknown") << T::Decimal << -1 << QVariant(u"15"_s) << "15" << "15" << "15";
        QTest::newRow("scale 0") << T::Decimal << 0 << QVariant(u"15"_s) << "15" << "15" << "15";
        // With scale 4, the stored 3 is padded to 3.0000 for display and copied as 3.
        QTest::newRow("money 4") << T::Decimal << 4 << QVariant(u"3"_s) << "3.0000" << "3.0000" << "3";
    }

    void modes()
    {
        QFETCH(FieldType, type);
        QFETCH(int, scale);
        QFETCH(QVariant, value);
        Field field;
        field.name = QStringLiteral("f");
        field.type = type;
        field.scale = scale;
        QFETCH(QString, grid);
        QFETCH(QString, edit);
        QFETCH(QString, clipboard);
        // All three modes format the same field and value, so one row can fail in a single mode.
        QCOMPARE(FieldFormat::text(field, value, FieldFormat::Mode::Grid), grid);
        QCOMPARE(FieldFormat::text(field, value, FieldFormat::Mode::Edit), edit);
        QCOMPARE(FieldFormat::text(field, value, FieldFormat::Mode::Clipboard), clipboard);
    }
};

QTEST_GUILESS_MAIN(TestFieldFormat)
#include "tst_fieldformat.moc"
