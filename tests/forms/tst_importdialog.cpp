// 匯入 on the single-table form: the grid menu offers it to a user with the
// add right only; the preview matches file columns to fields by the captions
// the grid shows, lists every refused cell by line and column and stores
// nothing then, saves that list, and stores every row (stamped like a typed
// one) once the file is right. The grid's own CSV and Excel exports import
// back as they were. SQLite and PostgreSQL.

#include "forms/importdialog.h"
#include "forms/sing.h"
#include "dataset/dataset.h"
#include "sql/connection.h"
#include "widgets/dbgrid.h"
#include "widgets/gridexportrunner.h"
#include "widgets/gridmenu.h"
#include "window/application.h"
#include "formfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
#include <QTest>

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // WriteOnly truncates, so writing again under the same name replaces the earlier contents.
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

/// custno:name:credit:vip of every stored customer, by custno.
QStringList storedCustomers(FormFixture &f)
{
    QStringList out;
    QSqlQuery q = f.con().execute(QStringLiteral("select custno, name, credit, vip, sysuser from customer order by custno"));
    while (q.next())
        out << QStringList{q.value(0).toString(), q.value(1).toString(), QString::number(q.value(2).toDouble()),
                           q.value(3).isNull() ? QStringLiteral("~") : QString::number(q.value(3).toBool()),
                           q.value(4).toString()}
                   .join(QLatin1Char(':'));
    return out;
}

} // namespace

class TestImportDialog : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { m_f.close(); }
    void menuFollowsAddRight_data();
    void menuFollowsAddRight();
    void previewListsProblemsThenImports_data() { addBackendRows(); }
    void previewListsProblemsThenImports();
    void menuImportStampsRows();
    void exportImportsBack_data();
    void exportImportsBack();

private:
    FormFixture m_f;
    // The temporary directory is shared by every slot, so files from earlier slots are still in
    // it.
    QTemporaryDir m_dir;
};

void TestImportDialog::menuFollowsAddRight_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("add right") << QStringLiteral("10010") << true;
    // The row names take the first character of the rights string as the add right; only that one
    // decides the menu entry.
    QTest::newRow("every right but add") << QStringLiteral("01111") << false;
}

void TestImportDialog::menuFollowsAddRight()
{
    QFETCH(QString, rights);
    QFETCH(bool, enabled);
    m_f.open(QStringLiteral("sqlite"), rights);
    Tf_single *form = m_f.openCustomer();
    QVERIFY(form);
    // The unique_ptr owns the menu; the entry is found by its object name.
    std::unique_ptr<QMenu> menu(GridMenu::create(form->DBGrid1, form));
    QAction *import = menu->findChild<QAction *>(QStringLiteral("gridImport"));
    QVERIFY(import);
    QCOMPARE(import->isEnabled(), enabled);
}

void TestImportDialog::previewListsProblemsThenImports()
{
    QFETCH(QString, backend);
    m_f.open(backend, QStringLiteral("11111"), 1);
    Tf_single *form = m_f.openCustomer();
    QVERIFY(form);
    // 客戶名稱 is name's caption; 代號 names no field and is mapped by hand.
    const QString path = writeFile(m_dir, QStringLiteral("新客戶.csv"),
                                   QByteArray("\xEF\xBB\xBF代號,客戶名稱,credit,vip,備註\n"
                                              "N1,'=王,10.5,1,x\n"
                                              "N2,林,10.555,0,\n"
                                              "N3TOOLONGCODE,陳,,,\n"));
    ImportDialog dialog(form->ADOTable1, form);
    // A file that cannot be read, or holds nothing, is said so and not previewed.
    m_f.asked.clear();
    // A file holding only a byte-order mark, a blank line and a line of empty cells counts as
    // holding nothing.
    QVERIFY(!dialog.load(writeFile(m_dir, QStringLiteral("empty.csv"), QByteArray("\xEF\xBB\xBF\r\n,,\r\n"))));
    // Bytes the dialog cannot read as a workbook under an .xlsx name are refused with the Excel
    // message rather than read as text.
    QVERIFY(!dialog.load(writeFile(m_dir, QStringLiteral("fake.xlsx"), QByteArray("PK\x03\x04 not really"))));
    // Each refused load adds exactly one message.
    QCOMPARE(m_f.asked.size(), 2);
    QVERIFY2(m_f.asked[0].contains(QStringLiteral("沒有任何資料")), qPrintable(m_f.asked[0]));
    QVERIFY2(m_f.asked[1].contains(QStringLiteral("Excel 檔")), qPrintable(m_f.asked[1]));
    QVERIFY(dialog.load(path));
    QVERIFY(dialog.headerCheck()->isChecked());
    Dataset *ds = form->ADOTable1;
    // 代號 and 備註 match no caption or field name, so they map to -1. 客戶名稱 matches name's caption,
    // and credit matches the field's own name.
    QCOMPARE(dialog.mappedField(0), -1);
    QCOMPARE(dialog.mappedField(1), ds->fieldIndex(QStringLiteral("name")));
    QCOMPARE(dialog.mappedField(2), ds->fieldIndex(QStringLiteral("credit")));
    QCOMPARE(dialog.mappedField(4), -1);
    QCOMPARE(dialog.mappingCombo(1)->currentText(), QStringLiteral("客戶名稱（name）"));
    dialog.setMappedField(0, ds->fieldIndex(QStringLiteral("custno")));

    dialog.importRows();
    QCOMPARE(dialog.problemView()->isVisibleTo(&dialog), true);
    QAbstractItemModel *problems = dialog.problemView()->model();
    QCOMPARE(problems->rowCount(), 2);
    QCOMPARE(problems->index(0, 0).data().toInt(), 3);
    QCOMPARE(problems->index(0, 1).data().toString(), QStringLiteral("C（3）"));
    QCOMPARE(problems->index(0, 3).data().toString(), QStringLiteral("credit最多 2 位小數"));
    QCOMPARE(problems->index(1, 0).data().toInt(), 4);
    QCOMPARE(problems->index(1, 1).data().toString(), QStringLiteral("A（1）"));
    QCOMPARE(storedCustomers(m_f).size(), 1);
    QCOMPARE(ds->recordCount(), 1);

    const QString saved = m_dir.filePath(QStringLiteral("問題.csv"));
    // In the saved list the column is a plain number, the problems are listed in file order, and
    // lines end in CRLF.
    QVERIFY(dialog.saveProblems(saved));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // With a byte-order mark: a spreadsheet opening the file reads the Chinese.
    QCOMPARE(file.readAll(),
             QByteArray("\xEF\xBB\xBF") + QStringLiteral("行,欄,欄位,問題\r\n3,3,credit,credit最多 2 位小數\r\n4,1,custno,custno最多 10 個字\r\n").toUtf8());

    // Fixed in the file: every row goes in, stamped as a typed row would be.
    writeFile(m_dir, QStringLiteral("新客戶.csv"),
              QByteArray("代號,客戶名稱,credit,vip\nN1,'=王,10.5,1\nN2,林,10.55,0\nN3,陳,,\n"));
    // A fresh dialog on the same dataset. The new-row step stamps sysuser on each row it adds,
    // while C1 keeps its empty sysuser.
    ImportDialog again(ds, form);
    again.setNewRowStep([ds] { ds->setValue(QStringLiteral("sysuser"), QStringLiteral("ann")); });
    // path names the same file, now rewritten without the BOM and the 備註 column. The leading quote
    // of '=王 is dropped on import, and N3's empty credit and vip come out as 0 and NULL.
    QVERIFY(again.load(path));
    again.setMappedField(0, ds->fieldIndex(QStringLiteral("custno")));
    m_f.asked.clear();
    again.importRows();
    // One message reports the count, and the dialog closes as accepted.
    QCOMPARE(m_f.asked, QStringList{QStringLiteral("已匯入 3 筆資料。")});
    QCOMPARE(again.result(), int(QDialog::Accepted));
    QCOMPARE(storedCustomers(m_f), (QStringList{QStringLiteral("C1:客戶1:100.5:1:"), QStringLiteral("N1:=王:10.5:1:ann"),
                                                QStringLiteral("N2:林:10.55:0:ann"), QStringLiteral("N3:陳:0:~:ann")}));
    QCOMPARE(ds->recordCount(), 4);
}

void TestImportDialog::menuImportStampsRows()
{
    m_f.open(QStringLiteral("sqlite"), QStringLiteral("10010"), 1);
    Tf_single *form = m_f.openCustomer();
    QVERIFY(form);
    const QString path = writeFile(m_dir, QStringLiteral("menu.csv"), QByteArray("custno,客戶名稱\nM1,甲\nM2,乙\n"));
    // The chooser is static. It hands back the file when opening and nothing when saving, and it
    // is cleared after the menu run so the lambda does not outlive this slot.
    ImportDialog::setPathChooser([path](bool save) { return save ? QString() : path; });
    // The preview is modal: 匯入 is pressed once it is up.
    bool pressed = false;
    // trigger blocks while the modal preview runs, so this zero-delay timer fires from inside the
    // dialog's own loop. pressed shows it actually found the dialog.
    QTimer::singleShot(0, [&pressed] {
        auto *dialog = qobject_cast<ImportDialog *>(QApplication::activeModalWidget());
        if (dialog) {
            pressed = true;
            dialog->importRows();
        }
    });
    std::unique_ptr<QMenu> menu(GridMenu::create(form->DBGrid1, form));
    menu->findChild<QAction *>(QStringLiteral("gridImport"))->trigger();
    ImportDialog::setPathChooser({});
    QVERIFY(pressed);
    // No new-row step is set here, yet both rows carry ann, so the menu path stamps imported rows
    // itself. custno matches by field name and 客戶名稱 by caption.
    QCOMPARE(storedCustomers(m_f), (QStringList{QStringLiteral("C1:客戶1:100.5:1:"), QStringLiteral("M1:甲:0:~:ann"),
                                                QStringLiteral("M2:乙:0:~:ann")}));
    QCOMPARE(form->ADOTable1->recordCount(), 3);
    // Panel 3 of the frame shows the record count, which is updated after the import.
    QCOMPARE(m_f.frame->panels[3], QStringLiteral("3條記錄"));
}

void TestImportDialog::exportImportsBack_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("format");
    for (const QString &backend : TestDb::backends()) {
        // Each backend gets one row per export format, named like "sqlite csv".
        QTest::newRow(qPrintable(backend + QStringLiteral(" csv"))) << backend << int(GridExport::Format::Csv);
        QTest::newRow(qPrintable(backend + QStringLiteral(" xlsx"))) << backend << int(GridExport::Format::Xlsx);
    }
}

void TestImportDialog::exportImportsBack()
{
    QFETCH(QString, backend);
    QFETCH(int, format);
    m_f.open(backend, QStringLiteral("11111"), 3);
    // C2 gets a leading minus, a comma, quotes and a line break in its name, plus a sysuser of
    // bob. The round trip must keep all of these as they were, rather than stamping the import.
    m_f.con().execute(QStringLiteral("update customer set name = ?, sysuser = ? where custno = ?"),
                      {QStringLiteral("-負數, \"引號\"\n第二行"), QStringLiteral("bob"), QStringLiteral("C2")});
    Tf_single *form = m_f.openCustomer();
    QVERIFY(form);
    const QStringList before = storedCustomers(m_f);
    const auto kind = GridExport::Format(format);
    const QString path = m_dir.filePath(QStringLiteral("customers.") + GridExport::suffix(kind));
    QVERIFY(GridExportRunner::exportTo(form->DBGrid1, kind, path));
    // Emptying the table and refreshing the dataset makes the import start from no rows, so the
    // later comparison covers every exported row.
    m_f.con().execute(QStringLiteral("delete from customer"));
    form->ADOTable1->refresh();

    ImportDialog dialog(form->ADOTable1, form);
    QVERIFY(dialog.load(path));
    QVERIFY(dialog.headerCheck()->isChecked());
    dialog.importRows();
    // The comparison with before also checks that bob's sysuser and C2's name came back unchanged.
    QVERIFY(dialog.lastResult().ok());
    QCOMPARE(storedCustomers(m_f), before);
}

int main(int argc, char **argv)
{
    // The application object is built before qExec runs any slot.
    TavrenApplication app(argc, argv);
    TestImportDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_importdialog.moc"
