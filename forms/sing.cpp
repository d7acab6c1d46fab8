#include "forms/sing.h"

#include "forms/formparts.h"
#include "forms/formularules.h"
#include "forms/lookuprules.h"
#include "forms/importdialog.h"
#include "forms/newrowrules.h"
#include "framework/captiondictionary.h"
#include "catalog/catalognames.h"
#include "widgets/controlkind.h"
#include "widgets/datasetactions.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "framework/editfocus.h"
#include "window/guard.h"
#include "window/mainframe.h"
#include "window/messagebox.h"
#include "framework/savesetform.h"
#include "framework/scrollbox.h"
#include "widgets/tdbcheckbox.h"
#include "widgets/tdbedit.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QLayout>
#include <QTabWidget>
#include <QToolButton>

Tf_single::~Tf_single() = default;

QWidget *Tf_single::open(const OpenRequest &request)
{
    auto *form = createForm<Tf_single>();
    form->setLogin(request.login);
    return openDataForm(form, request, DataForm::Kind::Single);
}

void Tf_single::connectTable()
{
    // Each of these does nothing but aftersave. A cancel locks the controls
    // too, so that nothing typed after 放棄 changes the record unstamped.
    for (Dataset::Event event : {Dataset::Event::AfterPost, Dataset::Event::AfterScroll, Dataset::Event::AfterRefresh,
                                 Dataset::Event::AfterCancel})
        ADOTable1->addHandler(event, [this] { aftersave(); }, this);
}

// ---- Construction steps run by the dispatcher ---------------------------------------

void Tf_single::buildControls(bool savedLayout)
{
    if (savedLayout)
        createload();
    else
        createedit();
    // Numbers and defaults of new rows, as the catalog declares them.
    NewRowRules(objectName(), mainFrame() ? mainFrame()->usercode() : m_login).installEntry(*ADOTable1, ScrollBox1);
    // Computed fields, as the catalog declares them; they go with the window.
    FormulaRules(objectName()).install(*ADOTable1, {}, this);
    LookupRules(objectName()).install(*ADOTable1, {}, this);
}

void Tf_single::createload()
{
    const QStringList stale = loadformcontrol(windowTitle(), ScrollBox1, DataSource1);
    if (!stale.isEmpty()) {
        MessageBox::show(this, QStringLiteral("下列控件所連接的欄位在資料表中已不存在，已略過；"
                                              "重新設計並保存窗体即可更新：\n")
                                   + stale.join(QLatin1Char('\n')));
    }
}

void Tf_single::createedit()
{
    m_captions = std::make_unique<CaptionDictionary>(catalogConnection());
    // The detail page is not the current one: give it the size it will have.
    if (QWidget *current = PageControl1->currentWidget(); current && current != TabSheet2)
        TabSheet2->setGeometry(current->geometry());
    TabSheet2->layout()->activate();
    const int width = TabSheet2->width();
    const QString form = objectName();
    FieldEditNaming naming;
    naming.label = [form](const QString &field) { return QLatin1Char('L') + form + field; };
    naming.edit = [form](const QString &field) { return QLatin1Char('E') + form + field; };
    naming.check = [form](const QString &field) { return QLatin1Char('C') + form + field; };
    generatefieldedits(ScrollBox1, DataSource1, width, 0, naming, *m_captions);
}

void Tf_single::gridlanage()
{
    if (!m_captions)
        m_captions = std::make_unique<CaptionDictionary>(catalogConnection());
    for (int i = 0; i < ADOTable1->fieldCount(); ++i) {
        const QString name = ADOTable1->field(i).name;
        const QVariant caption = m_captions->procaption(name);
        if (!caption.isNull())
            ADOTable1->setDisplayLabel(name, caption.toString());
    }
}

void Tf_single::applyFormRights(const Tsyspo &rights)
{
    newadd->setEnabled(rights.newaddop);
    modify->setEnabled(rights.editop);
    Tool_print->setEnabled(rights.printop);
    // Delete is also state-bound: the right is a mask the state rule keeps.
    ActionList1->setPermitted(DatasetActions::Delete, rights.delop);
    // Importing adds rows: the add right allows it, as it allows 新增.
    if (rights.newaddop)
        DBGrid1->setImporter([this] { importClick(); });
    else
        DBGrid1->setImporter(nullptr);
}

void Tf_single::importClick()
{
    if (!updatable()) {
        MessageBox::show(this, QStringLiteral("表單已被其他用戶鎖定!"));
        return;
    }
    DBGrid1->setFollowPaused(true);
    const auto follow = qScopeGuard([this] { DBGrid1->setFollowPaused(false); });
    // Imported rows are stamped as rows added with 新增 are, where the table has the stamp's columns.
    const bool stamped = ADOTable1->fieldIndex(QString(Catalog::Business::sysuser)) >= 0
        && ADOTable1->fieldIndex(QString(Catalog::Business::sysdate)) >= 0;
    const auto newRow = [this, stamped] {
        if (stamped)
            stamp();
    };
    if (ImportDialog::run(ADOTable1, newRow, this) > 0)
        aftersave();
}

// ---- Record workflow --------------------------------------------------------------------

bool Tf_single::updatable() const
{
    return DatasetActions::updatable(ADOTable1);
}

void Tf_single::stamp()
{
    FormParts::stamp(ADOTable1, mainFrame() ? mainFrame()->usercode() : m_login);
}

void Tf_single::aftermodify()
{
    setBoundControlsWritable(ScrollBox1, true);
    PageControl1->setCurrentWidget(TabSheet2);
    stamp();
    // Typing goes into the record, not to the tool button just pressed.
    EditFocus::focusFirstEditable(ScrollBox1);
}

void Tf_single::aftersave()
{
    setBoundControlsWritable(ScrollBox1, false);
    if (ADOTable1->isActive() && mainFrame())
        mainFrame()->setStatusPanelText(3, QString::number(ADOTable1->recordCount()) + QStringLiteral("條記錄"));
}

void Tf_single::newaddClick()
{
    if (!updatable()) {
        MessageBox::show(this, QStringLiteral("表單已被其他用戶鎖定!"));
        return;
    }
    ADOTable1->append();
    stamp();
    aftermodify();
}

void Tf_single::modifyClick()
{
    if (!updatable()) {
        MessageBox::show(this, QStringLiteral("表單已被其他用戶鎖定!"));
        return;
    }
    ADOTable1->edit(); // an empty table starts a new record
    aftermodify();
}

void Tf_single::exitClick()
{
    if (auto *sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
        sub->close();
    else
        close();
}

void Tf_single::helpClick()
{
    // The About box belongs to the shell, which registers it with the dispatcher.
    openform(QStringLiteral("關於"), QStringLiteral("about"), QString(Catalog::FormType::about), m_login, QString());
}

void Tf_single::Tool_printClick()
{
    showprint(this, ADOTable1);
}

void Tf_single::DBGrid1DblClick()
{
    PageControl1->setCurrentWidget(TabSheet2);
}

void Tf_single::DBGrid1TitleClick(const QString &fieldName)
{
    ADOTable1->setSort(fieldName);
}

// ---- Layout designer ----------------------------------------------------------------------

void Tf_single::N1Click()
{
    FormParts::startDesign({ScrollBox1}, N1, N2);
}

void Tf_single::N2Click()
{
    FormParts::resizeFocused(this, ControlKind::dbEdit());
}

void Tf_single::N3Click()
{
    if (FormParts::saveDesign(windowTitle(), {ScrollBox1}))
        MessageBox::show(this, QStringLiteral("保存成功!"));
    else
        MessageBox::show(this, QStringLiteral("窗体保存失敗!"));
    N1->setEnabled(true);
}

// ---- Keys and closing -------------------------------------------------------------------

void Tf_single::FormKeyDown(QKeyEvent *event)
{
    Tf_baseform::FormKeyDown(event);
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) || QApplication::focusWidget() != DBGrid1)
        return;
    TavrenApplication::guarded([&] {
        // Enter walks the grid cell by cell, then on to the next record.
        if (DBGrid1->selectedIndex() < ADOTable1->fieldCount() - 1) {
            DBGrid1->setSelectedIndex(DBGrid1->selectedIndex() + 1);
        } else if (!ADOTable1->eof()) {
            ADOTable1->next();
            DBGrid1->setSelectedIndex(0);
            ActionList1->update();
        }
    });
}

void Tf_single::FormClose(CloseAction &action)
{
    Tf_baseform::FormClose(action);
    if (!ADOTable1->isActive())
        return;
    // Text still typed in an edit box counts as a change; a value the field
    // refuses keeps the window open.
    if (!TavrenApplication::guarded([&] { ADOTable1->updateRecord(); })) {
        action = caNone;
        return;
    }
    if (!ADOTable1->modified())
        return;
    MessageBox::Request question;
    question.text = QStringLiteral("你對該記錄做過改動,是否保存!");
    question.icon = MessageBox::Icon::Information;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::Yes;
    if (MessageBox::ask(this, question) != QMessageBox::Yes)
        return;
    // A refused post keeps the window open with the typing intact.
    if (!TavrenApplication::guarded([&] { ADOTable1->post(); }))
        action = caNone;
}
