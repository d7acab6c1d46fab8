/*
 * Drives one simulated workstation through the single-table customer form and the master-detail
 * orders form using real clicks and keystrokes, and writes each outcome (ack, conflict or failure)
 * as a line to a journal stream. A timer polls every few milliseconds for a modal window; error
 * dialogs have their text recorded and are dismissed, so each operation clears old errors with
 * takeErrors before it acts and reads the new ones afterwards to decide the outcome. openForms
 * must succeed before any other method, because the rest dereference m_single and m_orders without
 * checking. Edits are split into a claim-and-type step that fills m_pending and a save step that
 * journals it, so runRandom can pause between them and runCommand can let a script interleave
 * clients.
 */
#include "clientdriver.h"

#include "dataset/dataset.h"
#include "widgets/datasetactions.h"
#include "dataset/datasource.h"
#include "widgets/dbnavigator.h"
#include "window/errormes.h"
#include "forms/masterdetail.h"
#include "framework/pub_base.h"
#include "framework/scrollbox.h"
#include "forms/sing.h"
#include "widgets/tdbedit.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>
#include <QToolButton>
#include <chrono>

namespace {

// Wall-clock time in microseconds since the epoch; every startedUs, endedUs and readUs stamp in
// the journal comes from here.
qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Returns the first TDBEdit inside the scroll box's container that is bound to field, or nullptr
// when there is none; typeInto treats nullptr as a failure.
TDBEdit *editFor(ScrollBox *box, const QString &field)
{
    const auto edits = box->container()->findChildren<TDBEdit *>();
    for (TDBEdit *e : edits) {
        if (e->dataField() == field)
            return e;
    }
    return nullptr;
}

/// Replaces the edit's text key by key, then leaves it as tabbing out would.
bool typeInto(TDBEdit *edit, const QString &text)
{
    // Returning false for a missing or read-only edit lets callers journal a failure instead of
    // silently typing nowhere.
    if (!edit || edit->isReadOnly())
        return false;
    edit->setFocus();
    // Selecting everything first makes the first typed character replace the old text rather than
    // append to it.
    edit->selectAll();
    for (const QChar ch : text) {
        // Each character goes as a press and a release carrying the character as text with no key
        // code, so any character, including CJK, reaches the edit as typed input.
        QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    edit->commitPending();
    return true;
}

// credit and qty are compared as numbers within 0.005, so typed "12" matches a stored 12.0; a null
// stored value never matches; every other field must equal the typed text exactly.
bool sameValue(const QString &field, const QVariant &stored, const QString &typed)
{
    if (field == QLatin1String("credit") || field == QLatin1String("qty"))
        return !stored.isNull() && qAbs(stored.toDouble() - typed.toDouble()) < 0.005;
    return stored.toString() == typed;
}

} // namespace

ClientDriver::ClientDriver(int client, quint32 seed, QTextStream &journal)
    : m_client(client), m_random(seed), m_journal(journal)
{
    // The poll keeps running inside the nested event loop of a modal dialog, so a dialog opened by
    // a click gets closed and the click can return.
    m_errorPoll.setInterval(5);
    QObject::connect(&m_errorPoll, &QTimer::timeout, [this] { pollErrorDialog(); });
    m_errorPoll.start();
}

ClientDriver::~ClientDriver() = default;

void ClientDriver::pollErrorDialog()
{
    QWidget *modal = QApplication::activeModalWidget();
    // Only a visible, active modal window is handled; without one the tick does nothing.
    if (!modal || !modal->isVisible())
        return;
    if (auto *dialog = qobject_cast<Tf_errormes *>(modal)) {
        // The dialog's message text is kept before the dialog is dismissed; takeErrors hands these
        // texts to the current operation.
        m_errors << dialog->Memo1->toPlainText();
        dialog->BitBtn1Click();
    } else {
        // No other modal window is expected: a message box goes through the seam.
        m_errors << QStringLiteral("unexpected window: ") + modal->objectName() + QLatin1Char(' ') + modal->windowTitle();
        // Any other modal window is closed so the run cannot stall, and its object name and title
        // are recorded as an error.
        modal->close();
    }
}

QStringList ClientDriver::takeErrors()
{
    // Returns the errors gathered since the previous call and empties the list; calling it before
    // an action discards errors that belong to earlier steps.
    QStringList errors = m_errors;
    m_errors.clear();
    return errors;
}

bool ClientDriver::isConflict(const QString &message)
{
    // A conflict is recognised only by one of two message texts appearing in the error; every
    // other error counts as a failure.
    return message.contains(QStringLiteral("其他使用者修改或刪除")) || message.contains(QStringLiteral("另一位用戶已修改或刪除"));
}

void ClientDriver::journal(JournalEntry entry)
{
    // Counts the outcome, then writes the entry as one line and flushes, so each line reaches the
    // stream's device before the next operation starts.
    switch (entry.outcome) {
    case JournalEntry::Outcome::Ack: ++m_acks; break;
    case JournalEntry::Outcome::Conflict: ++m_conflicts; break;
    case JournalEntry::Outcome::Failure: ++m_failures; break;
    }
    m_journal << entry.toLine() << '\n';
    m_journal.flush();
}

void ClientDriver::fail(const QString &operation, const QString &key, const QString &message)
{
    // A failure entry carries the error message as its only value and is stamped with the current
    // time as its start.
    JournalEntry e;
    e.outcome = JournalEntry::Outcome::Failure;
    e.operation = operation;
    e.key = key;
    e.startedUs = nowUs();
    e.values = {message};
    journal(e);
}

bool ClientDriver::clickButton(QToolButton *button)
{
    // A null or disabled button is not clicked and yields false, which callers read as "this
    // action is not available now".
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

void ClientDriver::pause(int maxMs)
{
    // Waits a uniformly chosen 0 to maxMs milliseconds; at zero there is no wait, and while
    // waiting events, including the error poll, keep being processed.
    const int ms = std::uniform_int_distribution<int>(0, maxMs)(m_random);
    if (ms > 0)
        QTest::qWait(ms);
}

bool ClientDriver::openForms()
{
    // Each form is taken from lastOpenedForm right after it is opened, so each cast must follow
    // its own openform call; a form of the wrong class or any error while opening fails the "open"
    // step.
    openform(QStringLiteral("客戶資料"), QStringLiteral("customer"), QStringLiteral("Tf_single"), QStringLiteral("ann"),
             QStringLiteral("customer"));
    m_single = qobject_cast<Tf_single *>(lastOpenedForm());
    openform(QStringLiteral("訂單"), QStringLiteral("orders"), QStringLiteral("Tf_masterdetail"), QStringLiteral("ann"),
             QStringLiteral("orders"));
    m_orders = qobject_cast<Tf_masterdetail *>(lastOpenedForm());
    const QStringList errors = takeErrors();
    if (!m_single || !m_orders || !errors.isEmpty()) {
        fail(QStringLiteral("open"), QString(), errors.join(QLatin1Char(' ')));
        return false;
    }
    return true;
}

// With own set, prefix is ignored and only keys of the form "K<client>_" match, which addCustomer
// creates; for client 3 that is "K3_". Otherwise keys starting with prefix match.
QStringList ClientDriver::keysOf(const QString &prefix, bool own) const
{
    QStringList keys;
    Dataset *ds = m_single->ADOTable1;
    const int f = ds->fieldIndex(QStringLiteral("custno"));
    const QString mine = QStringLiteral("K%1_").arg(m_client);
    for (int r = 0; r < ds->recordCount(); ++r) {
        const QString key = ds->valueAt(r, f).toString();
        if (own ? key.startsWith(mine) : key.startsWith(prefix))
            keys << key;
    }
    return keys;
}

// With own set, only order numbers starting "P<client>_" are kept; otherwise every listed order is
// returned.
QStringList ClientDriver::orderKeys(bool own) const
{
    QStringList keys;
    Dataset *ds = m_orders->ADOTable1;
    const int f = ds->fieldIndex(QStringLiteral("ordno"));
    const QString mine = QStringLiteral("P%1_").arg(m_client);
    for (int r = 0; r < ds->recordCount(); ++r) {
        const QString key = ds->valueAt(r, f).toString();
        if (!own || key.startsWith(mine))
            keys << key;
    }
    return keys;
}

// ---- The single-table form -----------------------------------------------------------------

void ClientDriver::addCustomer()
{
    // Key and name share one increment of m_serial, which also numbers orders and edit values, so
    // no two values this client makes repeat; the credit is random in 1 to 9999.
    const QString custno = QStringLiteral("K%1_%2").arg(m_client).arg(++m_serial);
    const QString name = QStringLiteral("客戶%1_%2").arg(m_client).arg(m_serial);
    const QString credit = QString::number(std::uniform_int_distribution<int>(1, 9999)(m_random));
    // Discards errors left over from earlier steps so that only those caused by this insert are
    // judged.
    takeErrors();
    if (!clickButton(m_single->newadd))
        return fail(QStringLiteral("customer-add"), custno, QStringLiteral("新增 disabled"));
    ScrollBox *box = m_single->ScrollBox1;
    if (!typeInto(editFor(box, QStringLiteral("custno")), custno) || !typeInto(editFor(box, QStringLiteral("name")), name)
        || !typeInto(editFor(box, QStringLiteral("credit")), credit))
        return fail(QStringLiteral("customer-add"), custno, QStringLiteral("edit box missing or read-only"));
    JournalEntry e;
    e.operation = QStringLiteral("customer-add");
    e.key = custno;
    e.values = {name, credit};
    e.startedUs = nowUs();
    clickButton(m_single->save);
    const QStringList errors = takeErrors();
    // The insert counts as stored only if no error came up and the dataset is back in Browse;
    // otherwise it is journaled as a failure and ToolButton5 gives up the insert.
    if (errors.isEmpty() && m_single->ADOTable1->state() == Dataset::State::Browse)
        return journal(e);
    fail(e.operation, custno, errors.join(QLatin1Char(' ')));
    clickButton(m_single->ToolButton5);
}

void ClientDriver::editCustomer(const QString &custno, const QString &field, const QString &value, bool save)
{
    takeErrors();
    clickButton(m_single->ToolButton4); // read what the others wrote
    if (!takeErrors().isEmpty() || !m_single->ADOTable1->locate(QStringLiteral("custno"), {custno}))
        return; // gone: nothing to edit, nothing claimed
    if (!clickButton(m_single->modify))
        return fail(QStringLiteral("customer-edit"), custno, QStringLiteral("修改 disabled"));
    const qint64 readAt = nowUs(); // the refresh above was the last read
    if (!typeInto(editFor(m_single->ScrollBox1, field), value))
        return fail(QStringLiteral("customer-edit"), custno, QStringLiteral("edit box missing or read-only"));
    // The pending entry is rebuilt from scratch so no field of an earlier edit leaks in; when save
    // is false the caller saves later, which leaves room for another client to write between the
    // read and the save.
    m_pending = Pending();
    m_pending.entry.operation = QStringLiteral("customer-edit");
    m_pending.entry.key = custno;
    m_pending.entry.subkey = field;
    m_pending.entry.values = {value};
    m_pending.entry.readUs = readAt;
    m_pending.field = field;
    if (save)
        saveCustomerEdit();
}

void ClientDriver::saveCustomerEdit()
{
    // The start and end stamps bracket the save click, so the journal shows when the write may
    // have reached the server.
    JournalEntry e = m_pending.entry;
    e.startedUs = nowUs();
    clickButton(m_single->save);
    e.endedUs = nowUs();
    const QStringList errors = takeErrors();
    Dataset *ds = m_single->ADOTable1;
    if (errors.isEmpty() && ds->state() == Dataset::State::Browse)
        return journal(e);
    // A conflict is journaled only when exactly one error came and it is a conflict message;
    // typingKept is true when the dataset stayed in Edit and both the record and the edit box
    // still hold the typed value.
    if (errors.size() == 1 && isConflict(errors.first())) {
        e.outcome = JournalEntry::Outcome::Conflict;
        e.typingKept = ds->state() == Dataset::State::Edit && sameValue(m_pending.field, ds->value(m_pending.field), e.values.value(0))
                       && sameValue(m_pending.field, editFor(m_single->ScrollBox1, m_pending.field)->text(), e.values.value(0));
        journal(e);
    } else {
        fail(e.operation, e.key, errors.join(QLatin1Char(' ')));
    }
    // The user gives the edit up and reads the table again.
    clickButton(m_single->ToolButton5);
    clickButton(m_single->ToolButton4);
    takeErrors();
}

void ClientDriver::deleteCustomer(const QString &custno)
{
    takeErrors();
    // Reads the table again first; if the customer is already gone the method returns without
    // journaling anything.
    clickButton(m_single->ToolButton4);
    if (!takeErrors().isEmpty() || !m_single->ADOTable1->locate(QStringLiteral("custno"), {custno}))
        return;
    JournalEntry e;
    e.operation = QStringLiteral("customer-delete");
    e.key = custno;
    e.startedUs = nowUs();
    if (!clickButton(m_single->del))
        return fail(e.operation, custno, QStringLiteral("刪除 disabled"));
    const QStringList errors = takeErrors();
    // The delete is confirmed only when no error came and the customer can no longer be located.
    if (errors.isEmpty() && !m_single->ADOTable1->locate(QStringLiteral("custno"), {custno}))
        return journal(e);
    if (errors.size() == 1 && isConflict(errors.first())) {
        e.outcome = JournalEntry::Outcome::Conflict;
        journal(e);
    } else {
        fail(e.operation, custno, errors.join(QLatin1Char(' ')));
    }
    clickButton(m_single->ToolButton4);
    takeErrors();
}

// ---- The document form ----------------------------------------------------------------------

void ClientDriver::newOrder()
{
    // Order numbers look like "P2_7" for client 2 at serial 7; the title uses the same numbers.
    const QString ordno = QStringLiteral("P%1_%2").arg(m_client).arg(++m_serial);
    const QString title = QStringLiteral("單%1_%2").arg(m_client).arg(m_serial);
    takeErrors();
    if (!clickButton(m_orders->newadd))
        return fail(QStringLiteral("order-new"), ordno, QStringLiteral("新增 disabled"));
    if (!typeInto(editFor(m_orders->ScrollBox1, QStringLiteral("ordno")), ordno)
        || !typeInto(editFor(m_orders->ScrollBox1, QStringLiteral("title")), title))
        return fail(QStringLiteral("order-new"), ordno, QStringLiteral("edit box missing or read-only"));
    // The first detail page is shown before lines are added; one to three lines are inserted and
    // posted through the navigator's Insert and Post actions.
    m_orders->PageControl2->setCurrentIndex(0);
    Dataset *lines = m_orders->detailsources[0]->dataset();
    DatasetActions *nav = m_orders->DBNavigator1->actions();
    const int count = std::uniform_int_distribution<int>(1, 3)(m_random);
    for (int k = 0; k < count; ++k) {
        nav->action(DatasetActions::Insert)->trigger();
        lines->setValue(QStringLiteral("item"), QStringLiteral("件%1_%2_%3").arg(m_client).arg(m_serial).arg(k));
        lines->setValue(QStringLiteral("qty"), std::uniform_int_distribution<int>(1, 500)(m_random));
        nav->action(DatasetActions::Post)->trigger();
    }
    JournalEntry e;
    e.operation = QStringLiteral("order-new");
    e.key = ordno;
    e.values = {title};
    e.startedUs = nowUs();
    clickButton(m_orders->save);
    const QStringList errors = takeErrors();
    // Any error, or changes still pending after the save, counts as a failed save, and ToolButton5
    // abandons the document.
    if (!errors.isEmpty() || m_orders->hasPendingChanges()) {
        fail(e.operation, ordno, errors.join(QLatin1Char(' ')));
        clickButton(m_orders->ToolButton5);
        return;
    }
    // Told it is stored: the document and each line with the number the server gave it.
    QList<JournalEntry> stored{e};
    // The saved document has to be found in the master list before its lines are read from the
    // detail dataset.
    if (!m_orders->ADOTable1->locate(QStringLiteral("ordno"), {ordno}))
        return fail(e.operation, ordno, QStringLiteral("saved document not listed"));
    for (int r = 0; r < lines->recordCount(); ++r) {
        JournalEntry line = e;
        line.operation = QStringLiteral("line-add");
        // line_id is read as the dataset holds it after the save; an empty value means the line
        // came back without its number.
        line.subkey = lines->valueAt(r, lines->requireField(QStringLiteral("line_id"))).toString();
        line.values = {lines->valueAt(r, lines->requireField(QStringLiteral("item"))).toString(),
                       lines->valueAt(r, lines->requireField(QStringLiteral("qty"))).toString()};
        if (line.subkey.isEmpty())
            return fail(e.operation, ordno, QStringLiteral("line stored without its number"));
        stored << line;
    }
    // One entry for the document plus one per inserted line is expected; with more or fewer lines
    // shown it is a failure, and nothing of this order is journaled until all checks have passed.
    if (stored.size() != count + 1)
        return fail(e.operation, ordno, QStringLiteral("saved lines not shown"));
    for (const JournalEntry &s : std::as_const(stored))
        journal(s);
}

// Reads the orders again, then locates ordno; false when that read raised errors or the order is
// no longer listed.
bool ClientDriver::findOrder(const QString &ordno)
{
    takeErrors();
    clickButton(m_orders->ToolButton4);
    return takeErrors().isEmpty() && m_orders->ADOTable1->locate(QStringLiteral("ordno"), {ordno});
}

// Clicking modify is the claim on the document; it is refused when the click raises errors.
bool ClientDriver::claimOrder(const QString &ordno)
{
    JournalEntry e;
    e.operation = QStringLiteral("order-modify");
    e.key = ordno;
    e.startedUs = nowUs();
    clickButton(m_orders->modify);
    const QStringList errors = takeErrors();
    if (errors.isEmpty())
        return true;
    // Claiming the document failed: someone else stamped it since it was read.
    if (errors.size() == 1 && isConflict(errors.first())) {
        e.outcome = JournalEntry::Outcome::Conflict;
        journal(e);
    } else {
        fail(e.operation, ordno, errors.join(QLatin1Char(' ')));
    }
    // Any edit left open on the master is cancelled before reading again, so the refresh does not
    // act on a half-begun edit.
    if (m_orders->ADOTable1->isEditing())
        m_orders->ADOTable1->cancel();
    clickButton(m_orders->ToolButton4);
    takeErrors();
    return false;
}

void ClientDriver::modifyLine(const QString &ordno, const QString &lineId, int qty, bool save)
{
    if (!findOrder(ordno))
        return;
    Dataset *lines = m_orders->detailsources[0]->dataset();
    if (lines->isEmpty())
        return;
    // The read stamp is taken after findOrder's refresh and before the claim, so it marks the data
    // the change was based on.
    const qint64 readAt = nowUs();
    if (!claimOrder(ordno))
        return;
    // With no lineId, or one that cannot be found, a random line of the order is changed instead.
    if (lineId.isEmpty() || !lines->locate(QStringLiteral("line_id"), {lineId}))
        lines->moveTo(std::uniform_int_distribution<int>(0, lines->recordCount() - 1)(m_random));
    m_orders->PageControl2->setCurrentIndex(0);
    // The quantity is only posted to the local detail dataset here; saveOrderEdit sends it.
    lines->edit();
    lines->setValue(QStringLiteral("qty"), qty);
    lines->post();
    m_pending = Pending();
    m_pending.entry.operation = QStringLiteral("line-qty");
    m_pending.entry.key = ordno;
    // line_id is read after posting, so the entry names the line that was actually changed,
    // including a randomly chosen one.
    m_pending.entry.subkey = lines->value(QStringLiteral("line_id")).toString();
    m_pending.entry.values = {QString::number(qty)};
    m_pending.entry.readUs = readAt;
    m_pending.field = QStringLiteral("qty");
    if (save)
        saveOrderEdit();
}

void ClientDriver::saveOrderEdit()
{
    JournalEntry e = m_pending.entry;
    e.startedUs = nowUs();
    clickButton(m_orders->save);
    e.endedUs = nowUs();
    const QStringList errors = takeErrors();
    // Success means no errors and nothing left pending on the form.
    if (errors.isEmpty() && !m_orders->hasPendingChanges())
        return journal(e);
    if (errors.size() == 1 && isConflict(errors.first())) {
        e.outcome = JournalEntry::Outcome::Conflict;
        Dataset *lines = m_orders->detailsources[0]->dataset();
        // typingKept requires the changes to be still pending, the form still unlocked, the line
        // still findable and its qty still equal to the typed value.
        e.typingKept = m_orders->hasPendingChanges() && m_orders->isUnlocked()
                       && lines->locate(QStringLiteral("line_id"), {e.subkey})
                       && sameValue(m_pending.field, lines->value(m_pending.field), e.values.value(0));
        journal(e);
    } else {
        fail(e.operation, e.key, errors.join(QLatin1Char(' ')));
    }
    // "保存失敗!" came through the seam; the user abandons and reads again.
    clickButton(m_orders->ToolButton5);
    // After abandoning, changes that are still pending are journaled as a failure of their own.
    if (m_orders->hasPendingChanges())
        fail(e.operation, e.key, QStringLiteral("abandon left changes pending"));
    clickButton(m_orders->ToolButton4);
    takeErrors();
}

void ClientDriver::deleteOrder(const QString &ordno)
{
    if (!findOrder(ordno) || !claimOrder(ordno))
        return;
    // The lines first, as the form demands, saved; then the document.
    m_orders->PageControl2->setCurrentIndex(0);
    Dataset *lines = m_orders->detailsources[0]->dataset();
    QAction *remove = m_orders->DBNavigator1->actions()->action(DatasetActions::Delete);
    QStringList ids;
    // Deletes the current line repeatedly until the detail dataset is empty, at most 50 times,
    // noting each line_id before it is removed.
    for (int guardCount = 0; !lines->isEmpty() && guardCount < 50; ++guardCount) {
        ids << lines->value(QStringLiteral("line_id")).toString();
        remove->trigger();
    }
    m_pending = Pending();
    m_pending.entry.operation = QStringLiteral("line-delete");
    m_pending.entry.key = ordno;
    JournalEntry e;
    e.key = ordno;
    e.startedUs = nowUs();
    clickButton(m_orders->save);
    QStringList errors = takeErrors();
    // Errors or pending changes mean the lines' deletion was not stored; e is reused for both
    // phases, so its operation is set only once the phase is known.
    if (!errors.isEmpty() || m_orders->hasPendingChanges()) {
        e.operation = QStringLiteral("line-delete");
        if (errors.size() == 1 && isConflict(errors.first())) {
            e.outcome = JournalEntry::Outcome::Conflict;
            // Here typingKept records whether the line deletions were still pending after the
            // refused save.
            e.typingKept = m_orders->hasPendingChanges();
            journal(e);
        } else {
            fail(e.operation, ordno, errors.join(QLatin1Char(' ')));
        }
        clickButton(m_orders->ToolButton5);
        clickButton(m_orders->ToolButton4);
        takeErrors();
        return;
    }
    // Each deleted line is journaled as its own entry, only after the save of the deletions
    // succeeded.
    for (const QString &id : std::as_const(ids)) {
        JournalEntry line = e;
        line.operation = QStringLiteral("line-delete");
        line.subkey = id;
        journal(line);
    }
    // The document has to be still listed after its lines were saved before it is deleted in turn.
    if (!m_orders->ADOTable1->locate(QStringLiteral("ordno"), {ordno}))
        return fail(QStringLiteral("order-delete"), ordno, QStringLiteral("document gone after its lines were saved"));
    e.operation = QStringLiteral("order-delete");
    e.startedUs = nowUs();
    if (!clickButton(m_orders->del))
        return fail(e.operation, ordno, QStringLiteral("刪除 disabled"));
    errors = takeErrors();
    if (errors.isEmpty() && !m_orders->ADOTable1->locate(QStringLiteral("ordno"), {ordno}))
        return journal(e);
    if (errors.size() == 1 && isConflict(errors.first())) {
        e.outcome = JournalEntry::Outcome::Conflict;
        journal(e);
    } else {
        fail(e.operation, ordno, errors.join(QLatin1Char(' ')));
    }
    clickButton(m_orders->ToolButton4);
    takeErrors();
}

// ---- Choosing ---------------------------------------------------------------------------------

void ClientDriver::runRandom(int operations)
{
    // pick needs a non-empty list; every caller checks emptiness first. percent draws 0 to 99.
    auto pick = [this](const QStringList &list) { return list.at(std::uniform_int_distribution<int>(0, list.size() - 1)(m_random)); };
    auto percent = [this] { return std::uniform_int_distribution<int>(0, 99)(m_random); };
    for (int op = 0; op < operations; ++op) {
        // The split is 20% add customer, 25% edit a customer, 10% delete an own customer, 17% new
        // order, 20% change a line quantity and 8% delete an own order.
        const int kind = percent();
        if (kind < 20) {
            addCustomer();
        } else if (kind < 45) {
            // Mostly the few customers every workstation works on.
            const QStringList keys = percent() < 70 ? keysOf(QStringLiteral("C"), false) : keysOf(QString(), true);
            if (keys.isEmpty()) {
                addCustomer();
                continue;
            }
            const bool name = percent() < 75;
            // Values no other write uses, so that an overwrite can always be told apart.
            ++m_serial;
            const QString value = name ? QStringLiteral("改%1_%2").arg(m_client).arg(m_serial)
                                       : QString::number(m_client * 10000 + m_serial);
            editCustomer(pick(keys), name ? QStringLiteral("name") : QStringLiteral("credit"), value, false);
            // The save runs only if editCustomer got as far as filling the pending entry and the
            // dataset is in Edit; the pause of up to 30 ms widens the window for another client's
            // write.
            if (!m_pending.entry.key.isEmpty() && m_single->ADOTable1->state() == Dataset::State::Edit) {
                pause(30);
                saveCustomerEdit();
            }
            // The pending entry is cleared either way, so a later save command cannot replay it.
            m_pending = Pending();
        } else if (kind < 55) {
            const QStringList own = keysOf(QString(), true);
            if (own.isEmpty())
                addCustomer();
            else
                deleteCustomer(pick(own));
        } else if (kind < 72) {
            newOrder();
        } else if (kind < 92) {
            const QStringList all = orderKeys(false);
            QStringList seeded;
            for (const QString &k : all) {
                if (k.startsWith(QLatin1Char('S')))
                    seeded << k;
            }
            // Orders whose numbers start with 'S' are chosen 60% of the time when any are listed;
            // otherwise any order is chosen.
            const QStringList &from = (!seeded.isEmpty() && percent() < 60) ? seeded : all;
            if (from.isEmpty()) {
                newOrder();
                continue;
            }
            modifyLine(pick(from), QString(), m_client * 10000 + ++m_serial, false);
            // The save runs only if modifyLine filled the pending entry and the form is still
            // unlocked after its claim.
            if (!m_pending.entry.key.isEmpty() && m_orders->isUnlocked()) {
                pause(30);
                saveOrderEdit();
            }
            m_pending = Pending();
        } else {
            const QStringList own = orderKeys(true);
            if (own.isEmpty())
                newOrder();
            else
                deleteOrder(pick(own));
        }
    }
}

bool ClientDriver::runCommand(const QStringList &command)
{
    // Accepts "edit-customer custno field value", "save-customer", "modify-line ordno lineId qty"
    // with "-" for any line, "save-order" and "refresh"; the edit commands never save on their
    // own, and an unknown verb or a wrong argument count returns false.
    const QString verb = command.value(0);
    if (verb == QLatin1String("edit-customer") && command.size() == 4) {
        editCustomer(command[1], command[2], command[3], false);
    } else if (verb == QLatin1String("save-customer")) {
        saveCustomerEdit();
    } else if (verb == QLatin1String("modify-line") && command.size() == 4) {
        modifyLine(command[1], command[2] == QLatin1String("-") ? QString() : command[2], command[3].toInt(), false);
    } else if (verb == QLatin1String("save-order")) {
        saveOrderEdit();
    } else if (verb == QLatin1String("refresh")) {
        clickButton(m_single->ToolButton4);
        clickButton(m_orders->ToolButton4);
        takeErrors();
    } else {
        return false;
    }
    return true;
}
