#include "forms/masterdetail.h"

#include "forms/formparts.h"
#include "forms/formularules.h"
#include "dataset/approvalrule.h"
#include "widgets/controlkind.h"
#include "dataset/dataset.h"
#include "widgets/datasetactions.h"
#include "dataset/datasource.h"
#include "dataset/documentsave.h"
#include "widgets/dbgrid.h"
#include "window/guard.h"
#include "window/mainframe.h"
#include "window/messagebox.h"
#include "framework/savesetform.h"
#include "framework/scrollbox.h"
#include "widgets/tdbcheckbox.h"
#include "widgets/tdbedit.h"

#include <QToolButton>

QWidget *Tf_masterdetail::open(const OpenRequest &request)
{
    auto *form = createForm<Tf_masterdetail>();
    form->setLogin(request.login);
    return openDataForm(form, request, DataForm::Kind::MasterDetail);
}

void Tf_masterdetail::connectTable()
{
    // First of the master's handlers: a change to the approval column is
    // refused before the row is written or held for the save.
    m_approval = std::make_unique<ApprovalRule>(ADOTable1);
    // Leaving a document stores it without asking, with the same save. The
    // dataset has already held the row being left (its writes are held while
    // the document is unlocked); a failing save stops the move, so the user
    // stays on what he typed.
    ADOTable1->addHandler(
        Dataset::Event::BeforeScroll,
        [this] {
            if (!m_saving && (m_unlocked || hasPendingChanges()))
                aftersave();
        },
        this);
    ADOTable1->addHandler(Dataset::Event::AfterScroll, [this] { showCount(); }, this);
    // 更新 reads the document as it is stored now: its lines too, which
    // another workstation may have changed since the window opened.
    ADOTable1->addHandler(
        Dataset::Event::AfterRefresh,
        [this] {
            for (DataSource *source : std::as_const(detailsources))
                source->dataset()->refresh();
        },
        this);
}

void Tf_masterdetail::applyFormRights(const Tsyspo &rights)
{
    newadd->setEnabled(rights.newaddop);
    modify->setEnabled(rights.editop);
    del->setEnabled(rights.delop && m_skippedPages.isEmpty());
    Tool_print->setEnabled(rights.printop);
    auditingb->setEnabled(rights.auditing);
    m_canAdd = rights.newaddop;
    m_canEdit = rights.editop;
    m_canDelete = rights.delop;
    updateNavigatorRights();
}

// ---- Locking -------------------------------------------------------------------------

void Tf_masterdetail::setUnlocked(bool unlocked)
{
    m_unlocked = unlocked;
    setBoundControlsWritable(ScrollBox1, unlocked);
    lockApprovalControls();
    for (int i = 0; i < detailcount; ++i) {
        setBoundControlsWritable(detailboxes[i], unlocked);
        detailgrids[i]->setReadOnly(!unlocked);
        // Pasted lines are new lines of the document, held like typed ones.
        detailgrids[i]->setPasteAllowed(unlocked && (m_canAdd || m_canEdit));
        // Unlocked, every line posted waits for the document's save.
        Dataset *lines = detailsources[i]->dataset();
        if (unlocked || lines->heldChanges() == 0)
            lines->setHoldWrites(unlocked);
    }
    if (unlocked || ADOTable1->heldChanges() == 0)
        ADOTable1->setHoldWrites(unlocked);
    updateNavigatorRights();
}

void Tf_masterdetail::lockApprovalControls()
{
    // Generated or loaded from a saved layout, under any spelling of the name.
    const auto children = ScrollBox1->container()->children();
    for (QObject *child : children) {
        QWidget *control = nullptr;
        if (auto *check = qobject_cast<TDBCheckBox *>(child); check && ApprovalRule::isApprovalColumn(check->dataField())) {
            check->setReadOnly(true);
            control = check;
        } else if (auto *edit = qobject_cast<TDBEdit *>(child); edit && ApprovalRule::isApprovalColumn(edit->dataField())) {
            edit->setReadOnly(true);
            control = edit;
        }
        if (control)
            control->setToolTip(QStringLiteral("審核欄位只能由「審核」按鈕更改"));
    }
}

bool Tf_masterdetail::hasPendingChanges() const
{
    return document().hasChanges();
}

DocumentSave Tf_masterdetail::document() const
{
    QVector<Dataset *> pages;
    for (DataSource *source : detailsources)
        pages << source->dataset();
    DocumentSave save(ADOTable1, pages);
    // The totals are set from the lines inside the save, before the header is written.
    if (m_formulas) {
        FormulaRules *formulas = m_formulas.get();
        save.setBeforeWrite([formulas] { formulas->settle(); });
    }
    return save;
}

bool Tf_masterdetail::updatable() const
{
    return DatasetActions::updatable(ADOTable1);
}

void Tf_masterdetail::stamp()
{
    FormParts::stamp(ADOTable1, mainFrame() ? mainFrame()->usercode() : m_login);
}

void Tf_masterdetail::updateRecords()
{
    document().updateRecords();
}

void Tf_masterdetail::showCount()
{
    if (ADOTable1->isActive() && mainFrame())
        mainFrame()->setStatusPanelText(3, QString::number(ADOTable1->recordCount()) + QStringLiteral("條記錄"));
}

// ---- Save and abandon --------------------------------------------------------------------

void Tf_masterdetail::rethrowSaveError()
{
    try {
        throw;
    } catch (const DbError &error) {
        if (error.kind() != DbError::Kind::Conflict)
            throw;
        throw DbError(QStringLiteral("另一位用戶已修改或刪除了這份單據，本次保存沒有寫入任何資料；"
                                     "您輸入的內容仍在畫面上。請記下或放棄後重新讀取，再輸入一次。"),
                      error.serverMessage(), error.sql(), DbError::Kind::Conflict);
    }
}

void Tf_masterdetail::aftersave()
{
    updateRecords();
    if (!hasPendingChanges()) {
        setUnlocked(false);
        showCount();
        return;
    }
    // Posting the master runs the approval rule (m_approval): outside 審核 a
    // change to the approval column stops the save there, before anything is
    // written. While the save runs, the master's rows changing under it start
    // no second save (the BeforeScroll handler).
    m_saving = true;
    try {
        document().save();
    } catch (...) {
        m_saving = false;
        rethrowSaveError();
    }
    m_saving = false;
    setUnlocked(false);
    showCount();
}

void Tf_masterdetail::cancelupdate()
{
    for (int i = 0; i < detailcount; ++i)
        detailsources[i]->dataset()->discardHeld();
    ADOTable1->discardHeld();
    setUnlocked(false);
    showCount();
}

// ---- Closing ----------------------------------------------------------------------------------

void Tf_masterdetail::FormClose(CloseAction &action)
{
    Tf_baseform::FormClose(action);
    if (!ADOTable1->isActive())
        return;
    // Text still typed counts as a change; a value a field refuses keeps the window open.
    if (!TavrenApplication::guarded([this] { updateRecords(); })) {
        action = caNone;
        return;
    }
    if (!hasPendingChanges())
        return;
    MessageBox::Request question;
    question.text = QStringLiteral("數據已被修改,是否保存?");
    question.icon = MessageBox::Icon::Information;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    if (MessageBox::ask(this, question) != QMessageBox::Yes) {
        TavrenApplication::guarded([this] { cancelupdate(); });
        return;
    }
    // A refused save keeps the window open with everything typed.
    if (!TavrenApplication::guarded([this] { aftersave(); }))
        action = caNone;
}
