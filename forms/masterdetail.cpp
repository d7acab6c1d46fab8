#include "forms/masterdetail.h"

#include "forms/formparts.h"
#include "dataset/approvalrule.h"
#include "catalog/catalognames.h"
#include "sql/connection.h"
#include "widgets/controlkind.h"
#include "dataset/dataset.h"
#include "widgets/datasetactions.h"
#include "dataset/datasource.h"
#include "widgets/dbgrid.h"
#include "window/guard.h"
#include "window/mainframe.h"
#include "window/messagebox.h"
#include "framework/savesetform.h"
#include "framework/scrollbox.h"
#include "sql/sqldialect.h"
#include "widgets/tdbcheckbox.h"
#include "widgets/tdbedit.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QToolButton>

namespace {

/// The link values of \a master for the ";"-separated \a fields.
QVariantList linkValues(Dataset *master, const QString &fields)
{
    QVariantList values;
    for (const QString &name : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        values << master->value(name.trimmed());
    return values;
}

} // namespace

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
    if (ADOTable1->modified() || ADOTable1->state() == Dataset::State::Insert || ADOTable1->heldChanges() > 0)
        return true;
    for (DataSource *source : detailsources) {
        if (source->dataset()->modified() || source->dataset()->heldChanges() > 0)
            return true;
    }
    return false;
}

bool Tf_masterdetail::updatable() const
{
    return DatasetActions::updatable(ADOTable1);
}

void Tf_masterdetail::stamp()
{
    FormParts::stamp(ADOTable1, mainFrame() ? mainFrame()->usercode() : m_login);
}

void Tf_masterdetail::commitTyping()
{
    QList<ScrollBox *> boxes{ScrollBox1};
    for (ScrollBox *box : std::as_const(detailboxes))
        boxes << box;
    for (ScrollBox *box : std::as_const(boxes)) {
        const auto edits = box->container()->findChildren<TDBEdit *>();
        for (TDBEdit *edit : edits) {
            if (edit->hasPendingText())
                edit->commitPending();
        }
    }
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

QVariantList Tf_masterdetail::pageLink(int page) const
{
    return linkValues(ADOTable1, detaillinks[page]);
}

bool Tf_masterdetail::lockHeader(int page, const QVariantList &values)
{
    // A link with no value yet belongs to no stored header.
    for (const QVariant &value : values) {
        if (value.isNull())
            return true;
    }
    Connection *connection = ADOTable1->connection();
    const SqlDialect &dialect = connection->dialect();
    QStringList columns;
    for (const QString &name : detaillinks[page].split(QLatin1Char(';'), Qt::SkipEmptyParts))
        columns << dialect.quoteIdentifier(ADOTable1->field(ADOTable1->requireField(name.trimmed())).name);
    const QString table = connection->quoteName(connection->resolveTableName(ADOTable1->tableName()));
    QSqlQuery q = connection->execute(dialect.lockRows(table, columns), values);
    return q.next();
}

void Tf_masterdetail::aftersave()
{
    commitTyping();
    if (!hasPendingChanges()) {
        setUnlocked(false);
        showCount();
        return;
    }
    Connection *connection = ADOTable1->connection();
    m_saving = true;
    try {
        // Master first, so that its key exists; then each page's lines with
        // the master's link value, in page order. Posting the master runs
        // the approval rule (m_approval): outside 審核 a change to the
        // approval column stops the save here, before anything is written.
        // Begun for writes and the header locked before its lines are written:
        // another workstation deleting the document meanwhile either waits for
        // this save (and then finds the lines) or has deleted it already, and
        // then no line is stored without its document.
        connection->runInWriteTransaction([&] {
            // The link values as typed: a document approved by this save
            // leaves the filtered list when the master is written, and the
            // current row is then another document. Only a value the server
            // gives (an empty key) is read from the row as written.
            QVector<QVariantList> links;
            ADOTable1->updateRecord();
            for (int i = 0; i < detailcount; ++i)
                links << linkValues(ADOTable1, detaillinks[i]);
            ADOTable1->applyHeld();
            for (int i = 0; i < detailcount; ++i) {
                const QVariantList written = linkValues(ADOTable1, detaillinks[i]);
                for (int k = 0; k < links[i].size(); ++k) {
                    if (links[i][k].isNull())
                        links[i][k] = written.value(k);
                }
                Dataset *lines = detailsources[i]->dataset();
                if ((lines->modified() || lines->heldChanges() > 0) && !lockHeader(i, links[i]))
                    throw DbError(QStringLiteral("這份單據的表頭已被另一位用戶刪除，明細無處存放。"), QString(), QString(),
                                  DbError::Kind::Conflict);
                lines->applyHeld(detaillinks[i], links[i]);
            }
        });
    } catch (...) {
        // Everything written is rolled back: every row is pending again, as typed.
        for (int i = detailcount - 1; i >= 0; --i)
            detailsources[i]->dataset()->restoreHeld();
        ADOTable1->restoreHeld();
        m_saving = false;
        rethrowSaveError();
    }
    m_saving = false;
    ADOTable1->acceptHeld();
    for (DataSource *source : std::as_const(detailsources))
        source->dataset()->acceptHeld();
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
    if (!TavrenApplication::guarded([this] { commitTyping(); })) {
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
