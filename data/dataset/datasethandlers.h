#pragma once

#include "dataset/dataset.h"

#include <QPointer>
#include <QVector>
#include <array>
#include <functional>

/// The handlers a dataset calls itself at each of its events.
///
/// A before-handler vetoes an operation by throwing (AbortError, DbError).
/// Such an exception must travel from the handler back to the dataset's caller
/// through our own frames only: thrown through Qt's signal code it would
/// unwind frames Qt does not expect to be unwound. So handlers are plain
/// function objects called here, in the order they were added; the dataset's
/// signals follow them for observers that never throw.
class DatasetHandlers
{
public:
    /// Adds \a handler for \a event; returns its id. With \a context, the
    /// handler goes when \a context is destroyed (\a owner receives that news).
    int add(Dataset::Event event, std::function<void()> handler, QObject *context, QObject *owner);
    void remove(int id);
    /// Calls the handlers of \a event in order; what a handler throws passes on.
    void run(Dataset::Event event) const;

private:
    struct Entry
    {
        int id;
        std::function<void()> handler;
        QPointer<QObject> context;
        bool hasContext;
        QMetaObject::Connection watch;
    };
    static constexpr int EventCount = int(Dataset::Event::NewRecord) + 1;

    bool contains(Dataset::Event event, int id) const;

    std::array<QVector<Entry>, EventCount> m_lists;
    int m_nextId = 1;
};
