// Hostile and broken text pasted into a generated edit box of the single-table
// form and saved: it reaches the database as data, byte for byte, or it is
// refused with a message while the typing stays in the box. Nothing else in
// the table changes either way. Text longer than its column, and numbers with
// more decimals than it keeps, are refused in the box, naming the field.
#include "sql/connection.h"
#include "dataset/dataset.h"
#include "errordialogcatcher.h"
#include "formfixture.h"
#include "hostiletext.h"
#include "framework/scrollbox.h"
#include "forms/sing.h"
#include "widgets/tdbedit.h"

#include <QApplication>
#include <QClipboard>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

namespace {

TDBEdit *nameEdit(Tf_single *form)
{
    return form->ScrollBox1->container()->findChild<TDBEdit *>(QStringLiteral("Ecustomername"));
}

/// What the three fixture customers look like, to see that nothing else moved.
QStringList customers(FormFixture &f)
{
    QStringList rows;
    QSqlQuery q = f.con().execute(QStringLiteral("select custno, name from customer order by custno"));
    while (q.next())
        rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    return rows;
}

} // namespace

class TestHostileInput : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { m_f.close(); }
    void pastedTextIsDataOrRefused_data();
    void pastedTextIsDataOrRefused();
    void columnLengthAndScale_data() { addBackendRows(); }
    void columnLengthAndScale();

private:
    FormFixture m_f;
};

void TestHostileInput::pastedTextIsDataOrRefused_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("text");
    const QList<QPair<const char *, QString>> inputs = hostileTexts();
    for (const QString &backend : TestDb::backends()) {
        for (const auto &input : inputs)
            QTest::newRow(qPrintable(backend + QLatin1Char(' ') + QLatin1String(input.first)))
                << backend << input.second;
    }
}

void TestHostileInput::pastedTextIsDataOrRefused()
{
    QFETCH(QString, backend);
    QFETCH(QString, text);
    m_f.open(backend);
    const QStringList before = customers(m_f);
    Tf_single *form = m_f.openCustomer();
    ErrorDialogCatcher errors;

    QTest::mouseClick(form->newadd, Qt::LeftButton);
    TDBEdit *custno = form->ScrollBox1->container()->findChild<TDBEdit *>(QStringLiteral("Ecustomercustno"));
    custno->setFocus();
    typeInto(custno, QStringLiteral("H1"));
    TDBEdit *name = nameEdit(form);
    name->setFocus();
    QApplication::clipboard()->setText(text);
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    if (!m_f.asked.isEmpty()) {
        // Longer than the column: refused as it is pasted, and the box keeps what it had.
        QCOMPARE(m_f.asked, QStringList{QStringLiteral("客戶名稱最多 30 個字")});
        QVERIFY(text.size() > 30);
        QVERIFY(name->text().isEmpty());
        QCOMPARE(customers(m_f), before);
        qInfo("refused as pasted");
        return;
    }
    QTest::mouseClick(form->save, Qt::LeftButton);

    QSqlQuery q = m_f.con().execute(QStringLiteral("select name from customer where custno=?"), {QStringLiteral("H1")});
    if (q.next()) {
        // Stored: exactly what was pasted, as data.
        QCOMPARE(q.value(0).toString(), text);
        QVERIFY(errors.seen.isEmpty() && m_f.asked.isEmpty());
        QCOMPARE(form->ADOTable1->state(), Dataset::State::Browse);
        qInfo("stored as typed");
    } else {
        // Refused: the user is told, and the typing is still there to correct.
        QVERIFY2(!errors.seen.isEmpty() || !m_f.asked.isEmpty(), "refused without a word");
        qInfo("refused: %s", qPrintable(errors.seen.isEmpty() ? m_f.asked.first() : errors.seen.first().message));
        QCOMPARE(form->ADOTable1->state(), Dataset::State::Insert);
        QCOMPARE(name->text(), name->maxLength() < text.size() ? text.left(name->maxLength()) : text);
    }
    QStringList after = customers(m_f);
    after.removeIf([](const QString &row) { return row.startsWith(QLatin1String("H1|")); });
    QCOMPARE(after, before);
}

void TestHostileInput::columnLengthAndScale()
{
    QFETCH(QString, backend);
    m_f.open(backend);
    const QStringList before = customers(m_f);
    Tf_single *form = m_f.openCustomer();
    ErrorDialogCatcher errors;
    QWidget *box = form->ScrollBox1->container();
    TDBEdit *custno = box->findChild<TDBEdit *>(QStringLiteral("Ecustomercustno"));
    TDBEdit *name = nameEdit(form);
    TDBEdit *credit = box->findChild<TDBEdit *>(QStringLiteral("Ecustomercredit"));
    // The boxes stop at the columns' declared lengths (varchar(10), varchar(30)).
    QCOMPARE(custno->maxLength(), 10);
    QCOMPARE(name->maxLength(), 30);
    QCOMPARE(credit->maxLength(), 32767);

    QTest::mouseClick(form->newadd, Qt::LeftButton);
    custno->setFocus();
    typeInto(custno, QStringLiteral("L1-too-long-for-ten"));
    QCOMPARE(custno->text(), QStringLiteral("L1-too-lon"));
    custno->setText(QStringLiteral("L1")); // still the typing, not yet written
    name->setFocus();
    typeInto(name, QStringLiteral("客戶"));
    // A paste that would go past the length: refused whole, naming the field; the typing stays.
    QApplication::clipboard()->setText(QString(29, QChar(0x540d)));
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_f.asked, QStringList{QStringLiteral("客戶名稱最多 30 個字")});
    QCOMPARE(name->text(), QStringLiteral("客戶"));
    // One that fits is taken.
    QApplication::clipboard()->setText(QString(28, QChar(0x540d)));
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(name->text().size(), 30);

    // Too many decimals: refused when the box is left, the text stays to correct.
    m_f.asked.clear();
    credit->setFocus();
    typeInto(credit, QStringLiteral("12.345"));
    custno->setFocus();
    QCOMPARE(m_f.asked, QStringList{QStringLiteral("credit最多 2 位小數")});
    QCOMPARE(credit->text(), QStringLiteral("12.345"));
    QTest::mouseClick(form->save, Qt::LeftButton);
    QCOMPARE(form->ADOTable1->state(), Dataset::State::Insert);
    QCOMPARE(customers(m_f), before);
    QVERIFY(errors.seen.isEmpty());

    credit->setFocus();
    credit->setText(QString());
    typeInto(credit, QStringLiteral("12.30"));
    m_f.asked.clear();
    QTest::mouseClick(form->save, Qt::LeftButton);
    QVERIFY2(errors.seen.isEmpty(), qPrintable(errors.seen.isEmpty() ? QString() : errors.seen.first().message));
    QSqlQuery q = m_f.con().execute(QStringLiteral("select name, credit from customer where custno=?"),
                                    {QStringLiteral("L1")});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("客戶") + QString(28, QChar(0x540d)));
    QCOMPARE(q.value(1).toDouble(), 12.3);
}

int runHostileInputTests(int argc, char **argv)
{
    TestHostileInput test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostileinput.moc"
