// Tf_masterdetail: the tool buttons (new, modify, save, abandon, delete,
// approve, print, help, exit), the master grid and the layout designer's menu.

#include "forms/masterdetail.h"

#include "forms/formparts.h"
#include "dataset/approvalrule.h"
#include "catalog/catalognames.h"
#include "sql/connection.h"
#include "widgets/controlkind.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "dataset/documentsave.h"
#include "framework/editfocus.h"
#include "window/guard.h"
#include "window/messagebox.h"
#include "framework/savesetform.h"
#include "framework/scrollbox.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QToolButton>

namespace {

void inform(QWidget *parent, const QString &text, MessageBox::Icon icon = MessageBox::Icon::Information)
{
    MessageBox::Request box;
    box.text = text;
    box.icon = icon;
    MessageBox::ask(parent, box);
}

} // namespace

void Tf_masterdetail::newaddClick()
{
    PageControl1->setCurrentWidget(TabSheet2);
    if (!ADOTable1->isActive())
        ADOTable1->open();
    if (!updatable()) {
        MessageBox::show(this, QStringLiteral("表單已被其他用戶鎖定!"));
        return;
    }
    ADOTable1->append(); // the document left is saved first
    setUnlocked(true);
    stamp();
    // A table without an approval column takes new documents all the same.
    const int approval = ADOTable1->fieldIndex(QString(Catalog::Business::Auditing));
    if (approval >= 0)
        ADOTable1->setValue(approval, false);    // Typing goes into the header, not to the tool button just pressed.
    EditFocus::focusFirstEditable(ScrollBox1);
}

void Tf_masterdetail::modifyClick()
{
    PageControl1->setCurrentWidget(TabSheet2);
    if (!updatable()) {
        MessageBox::show(this, QStringLiteral("表單已被其他用戶鎖定!"));
        return;
    }
    ADOTable1->edit(); // an empty list starts a new row instead
    stamp();
    // The stamp claims the document at once, before anything is typed.
    ADOTable1->post();
    setUnlocked(true);    EditFocus::focusFirstEditable(ScrollBox1);
}

void Tf_masterdetail::saveClick()
{
    PageControl1->setCurrentWidget(TabSheet2);
    MessageBox::Request question;
    question.text = QStringLiteral("你真的要保存嗎?");
    question.icon = MessageBox::Icon::Information;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    if (MessageBox::ask(this, question) == QMessageBox::Yes)
        TavrenApplication::guarded([this] { aftersave(); }); // the error dialog gives the server's reason
    // Lines left pending count too: a document is saved whole or not at all.
    if (hasPendingChanges())
        MessageBox::show(this, QStringLiteral("保存失敗!"));
}

void Tf_masterdetail::ToolButton5Click()
{
    PageControl1->setCurrentWidget(TabSheet2);
    if (!TavrenApplication::guarded([this] { updateRecords(); }) || !hasPendingChanges())
        return;
    MessageBox::Request question;
    question.text = QStringLiteral("你真的要放棄保存嗎?");
    question.icon = MessageBox::Icon::Warning;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    if (MessageBox::ask(this, question) != QMessageBox::Yes)
        return;
    bool ok = false;
    try {
        cancelupdate();
        ok = true;
    } catch (const std::exception &) {
    }
    if (!ok)
        MessageBox::show(this, QStringLiteral("放棄更新失敗!"));
}

void Tf_masterdetail::delClick()
{
    auto refuse = [this] {
        inform(this, QStringLiteral("對不起,因為子表包含記錄,請先刪除子表的記錄!"), MessageBox::Icon::Critical);
    };
    for (DataSource *source : std::as_const(detailsources)) {
        if (source->dataset()->recordCount() > 0) {
            refuse();
            return;
        }
    }
    // A new document never saved is only given up.
    if (!ADOTable1->isActive() || ADOTable1->state() == Dataset::State::Insert || ADOTable1->isEmpty()) {
        ADOTable1->remove();
        return;
    }
    // The lines on screen were read when the window opened or last refreshed;
    // another workstation may have stored lines since. So the document is
    // saved as the leave step would save it, then its header is locked, its
    // lines read again and the header deleted only if there are none, all in
    // one transaction: a line saved meanwhile is found, and one being saved
    // waits for the delete and then finds its header gone.
    if (m_unlocked || hasPendingChanges())
        aftersave();
    const DocumentSave doc = document();
    QVector<QVariantList> links;
    for (int i = 0; i < detailcount; ++i)
        links << doc.linkValues(i);
    // A page's select comes from the catalog and never runs inside the write
    // transaction: there the lines are looked for in the page's table by the
    // link. A page without one table (a join) is read again before.
    bool hasLines = false;
    for (DataSource *source : std::as_const(detailsources)) {
        Dataset *lines = source->dataset();
        if (lines->baseTableName().isEmpty()) {
            lines->refresh();
            hasLines = hasLines || lines->recordCount() > 0;
        }
    }
    if (!hasLines) {
        ADOTable1->connection()->runInWriteTransaction([&] {
            for (int i = 0; i < detailcount; ++i)
                doc.lockHeader(i, links[i]);
            for (int i = 0; i < detailcount && !hasLines; ++i) {
                Dataset *lines = detailsources[i]->dataset();
                hasLines = !lines->baseTableName().isEmpty() && lines->storedRowExists(doc.pageLinkFields(i), links[i]);
            }
            if (!hasLines)
                ADOTable1->remove();
        });
    }
    if (hasLines) {
        // The window shows the lines found.
        for (DataSource *source : std::as_const(detailsources))
            source->dataset()->refresh();
        refuse();
    }
}

void Tf_masterdetail::auditingbClick()
{
    PageControl1->setCurrentWidget(TabSheet2);
    int approval = -1;
    for (int i = 0; i < ADOTable1->fieldCount() && approval < 0; ++i) {
        if (ADOTable1->field(i).name == Catalog::Business::Auditing)
            approval = i;
    }
    if (approval < 0) {
        inform(this, QStringLiteral("審核失敗!!"));
        return;
    }
    const bool inserting = ADOTable1->state() == Dataset::State::Insert;
    if (ADOTable1->isEmpty() && !inserting)
        return; // nothing listed: no blank approved row
    updateRecords();
    // The one step that may write the approval column.
    m_approval->approve([&] {
        if (m_unlocked || hasPendingChanges()) {
            // A new or changed document is stored with its approval, lines and all.
            if (!ADOTable1->isEditing())
                ADOTable1->edit();
            const QVariant before = ADOTable1->value(approval);
            ADOTable1->setValue(approval, true);
            try {
                aftersave();
            } catch (...) {
                // The approval goes; what the user typed stays pending.
                if (!ADOTable1->isEditing())
                    ADOTable1->edit();
                ADOTable1->setValue(approval, before);
                throw;
            }
        } else {
            ADOTable1->edit();
            ADOTable1->setValue(approval, true);
            try {
                ADOTable1->post();
            } catch (...) {
                ADOTable1->cancel();
                throw;
            }
        }
    });
    inform(this, QStringLiteral("你已經成功審核!"));
}

void Tf_masterdetail::helpClick()
{
    // The About box belongs to the shell, which registers it with the dispatcher.
    openform(QStringLiteral("關於"), QStringLiteral("about"), QString(Catalog::FormType::about), m_login, QString());
}

void Tf_masterdetail::exitClick()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void Tf_masterdetail::Tool_printClick()
{
    // The print dialog takes the active page's lines and the master table.
    Dataset *lines = DataSource2->dataset();
    showprint(this, lines ? lines : ADOTable1, ADOTable1);
}

void Tf_masterdetail::wwDBGrid1DblClick()
{
    PageControl1->setCurrentWidget(TabSheet2);
}

void Tf_masterdetail::wwDBGrid1TitleButtonClick(const QString &fieldName)
{
    ADOTable1->setSort(fieldName);
}

// ---- Layout designer -----------------------------------------------------------------------

void Tf_masterdetail::N1Click()
{
    FormParts::startDesign(QList<ScrollBox *>{ScrollBox1} + detailboxes, N1, N2);
}

void Tf_masterdetail::N2Click()
{
    FormParts::resizeFocused(this, ControlKind::dbEdit());
}

void Tf_masterdetail::N3Click()
{
    // Stops at the first box that fails; the master box comes first.
    const bool ok =
        FormParts::saveDesign(windowTitle(), QList<ScrollBox *>{ScrollBox1} + detailboxes.mid(0, detailcount));
    MessageBox::show(this, ok ? QStringLiteral("保存成功!") : QStringLiteral("保存失敗!"));
    N1->setEnabled(true);
}
