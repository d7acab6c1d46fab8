/*
 * Keeps one list of handlers per dataset event. add() gives each handler an id from an increasing
 * counter, remove() searches every list for that id, and run() calls an event's handlers in the
 * order they were added, walking a snapshot.
 */
#include "dataset/datasethandlers.h"

#include <algorithm>

int DatasetHandlers::add(Dataset::Event event, std::function<void()> handler, QObject *context, QObject *owner)
{
    const int id = m_nextId++;
    Entry entry{id, std::move(handler), context, context != nullptr, {}};
    if (context)
        entry.watch = QObject::connect(context, &QObject::destroyed, owner, [this, id] { remove(id); });
    m_lists[size_t(event)].append(std::move(entry));
    return id;
}

void DatasetHandlers::remove(int id)
{
    for (QVector<Entry> &list : m_lists) {
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].id == id) {
                QObject::disconnect(list[i].watch);
                list.remove(i);
                return;
            }
        }
    }
}

bool DatasetHandlers::contains(Dataset::Event event, int id) const
{
    const QVector<Entry> &list = m_lists[size_t(event)];
    return std::any_of(list.cbegin(), list.cend(), [id](const Entry &e) { return e.id == id; });
}

void DatasetHandlers::run(Dataset::Event event) const
{
    const QVector<Entry> &list = m_lists[size_t(event)];
    if (list.isEmpty())
        return;
    // A handler may add or remove handlers: walk a copy, skipping those removed meanwhile.
    const QVector<Entry> snapshot = list;
    for (const Entry &entry : snapshot) {
        // Skips a handler whose context died before its removal ran, or one that an earlier
        // handler removed.
        if ((entry.hasContext && !entry.context) || !contains(event, entry.id))
            continue;
        entry.handler();
    }
}
