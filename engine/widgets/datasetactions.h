#pragma once

#include <QObject>
#include <QPointer>

class DataSource;
class Dataset;
class QAction;
class QWidget;

/// The standard dataset actions (first, prior, next, last, insert, edit,
/// delete, post, cancel, refresh) on one data source, enabled by the dataset's
/// state and re-evaluated whenever it changes:
/// first and prior while open and not at the beginning; next and last while
/// open and not at the end; insert, edit and refresh while open and updatable;
/// delete while open, updatable and not empty; post and cancel while open,
/// updatable and editing.
///
/// An action can also be forbidden (the user's rights): the state rule then
/// never enables it again, whatever the dataset does.
class DatasetActions : public QObject
{
    Q_OBJECT
public:
    enum Kind { First, Prior, Next, Last, Insert, Edit, Delete, Post, Cancel, Refresh, KindCount };

    explicit DatasetActions(DataSource *source, QObject *parent = nullptr);

    QAction *action(Kind kind) const { return m_actions[kind]; }
    /// False forbids \a kind whatever the state; true lets the state rule decide.
    void setPermitted(Kind kind, bool permitted);
    bool isPermitted(Kind kind) const { return m_permitted[kind]; }

    /// The dataset can be written (open, keyed, not read-only).
    static bool updatable(const Dataset *ds);

    /// Asks "刪除這一筆記錄嗎?" (OK / Cancel) over \a parent; true on OK.
    /// The one question before a line of a document is deleted.
    static bool confirmDelete(QWidget *parent);
    /// Makes delete ask confirmDelete() over \a parent first (null: delete at once).
    void setAskBeforeDelete(QWidget *parent) { m_askOver = parent; m_askBeforeDelete = parent != nullptr; }

    /// Re-evaluates every action's enabled state.
    void update();

private:
    void run(Kind kind);

    QPointer<DataSource> m_source;
    QPointer<QWidget> m_askOver;
    bool m_askBeforeDelete = false;
    QAction *m_actions[KindCount];
    bool m_permitted[KindCount];
};
