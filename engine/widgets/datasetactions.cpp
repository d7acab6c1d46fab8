/*
 * Creates one QAction per dataset command and keeps each enabled only when the source's current
 * dataset allows it and the caller permits it. update() recomputes every enabled state after
 * construction, after setPermitted(), after run() and on each state, record or dataset change the
 * source signals. Triggering an action calls run() with its kind, which rereads the dataset from
 * the source every time.
 */
#include "widgets/datasetactions.h"

#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "window/guard.h"
#include "window/messagebox.h"

#include <QAction>

DatasetActions::DatasetActions(DataSource *source, QObject *parent) : QObject(parent), m_source(source)
{
    // Entry k names the action for Kind(k), so the order must match the enum's.
    static const char *const names[KindCount] = {"DataSetFirst1", "DataSetPrior1",  "DataSetNext1",
                                                 "DataSetLast1",  "DataSetInsert1", "DataSetEdit1",
                                                 "DataSetDelete1", "DataSetPost1",  "DataSetCancel1",
                                                 "DataSetRefresh1"};
    for (int k = 0; k < KindCount; ++k) {
        // Every command starts permitted; setPermitted() can switch one off.
        m_permitted[k] = true;
        m_actions[k] = new QAction(this);
        m_actions[k]->setObjectName(QLatin1String(names[k]));
        // k is captured by value, so each action runs its own kind.
        connect(m_actions[k], &QAction::triggered, this, guard([this, k] { run(Kind(k)); }));
    }
    if (source) {
        connect(source, &DataSource::stateChanged, this, [this] { update(); });
        connect(source, &DataSource::recordChanged, this, [this] { update(); });
        connect(source, &DataSource::datasetChanged, this, [this] { update(); });
    }
    update();
}

void DatasetActions::setPermitted(Kind kind, bool permitted)
{
    m_permitted[kind] = permitted;
    update();
}

bool DatasetActions::confirmDelete(QWidget *parent)
{
    MessageBox::Request question;
    question.text = QStringLiteral("刪除這一筆記錄嗎?");
    question.icon = MessageBox::Icon::Question;
    question.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    return MessageBox::ask(parent, question) == QMessageBox::Ok;
}

bool DatasetActions::updatable(const Dataset *ds)
{
    return ds && ds->isActive() && ds->canModify() && !ds->isReadOnly();
}

void DatasetActions::update()
{
    Dataset *ds = m_source ? m_source->dataset() : nullptr;
    const bool active = ds && ds->isActive();
    const bool canWrite = updatable(ds);
    bool rule[KindCount];
    // First and Prior are off at the start of the data, Next and Last at its end.
    rule[First] = rule[Prior] = active && !ds->bof();
    rule[Next] = rule[Last] = active && !ds->eof();
    rule[Insert] = rule[Edit] = rule[Refresh] = canWrite;
    // Each rule that dereferences ds is reached only when active or canWrite is true, so a null
    // dataset turns every action off.
    rule[Delete] = canWrite && !ds->isEmpty();
    rule[Post] = rule[Cancel] = canWrite && ds->isEditing();
    for (int k = 0; k < KindCount; ++k)
        m_actions[k]->setEnabled(rule[k] && m_permitted[k]);
}

void DatasetActions::run(Kind kind)
{
    Dataset *ds = m_source ? m_source->dataset() : nullptr;
    if (!ds || !ds->isActive())
        return;
    switch (kind) {
    case First: ds->first(); break;
    case Prior: ds->prior(); break;
    case Next: ds->next(); break;
    case Last: ds->last(); break;
    case Insert: ds->append(); break;
    case Edit: ds->edit(); break;
    case Delete:
        // The question comes before anything is touched; Cancel keeps the line
        // (a new one with its typing too).
        if (m_askBeforeDelete) {
            if (!confirmDelete(m_askOver))
                break;
            // The source may have been closed or switched while the question was open.
            ds = m_source ? m_source->dataset() : nullptr;
            if (!ds || !ds->isActive())
                return;
        }
        // A new record that was never posted is dropped, not deleted.
        if (ds->state() == Dataset::State::Insert)
            ds->cancel();
        else
            ds->remove();
        break;
    case Post: ds->post(); break;
    case Cancel: ds->cancel(); break;
    case Refresh: ds->refresh(); break;
    case KindCount: break;
    }
    // Enabled states are recomputed after each command that reaches here, a delete refused at the
    // question included.
    update();
}
