#pragma once

#include "window/application.h"

#include <type_traits>
#include <utility>

/// Wraps a slot body so that no exception unwinds through Qt's own frames.
///
/// Qt's signal code, item views and event dispatch are not exception-safe: an
/// exception that leaves a slot or an event handler skips Qt's clean-up. Every
/// place where Qt enters our code (slots connected to widget signals, timer
/// and queued calls, overridden event handlers) runs its body through guard(),
/// which hands an escaping exception to the error dialog, as the application's
/// last net in notify() would, and returns normally:
///
///     connect(button, &QToolButton::clicked, this, guard([this] { save(); }));
///
/// The body receives the signal's arguments when it takes them all, and none
/// otherwise. Overridden event handlers, which Qt calls directly, run their
/// body at once through guarded() below.
///
/// The dataset's vetoes are not affected: handlers registered with the dataset
/// are called by the dataset itself, and their AbortError or DbError stops the
/// operation before it reaches any slot.
template <class F>
auto guard(F &&body)
{
    return [body = std::forward<F>(body)](auto &&...args) mutable -> void {
        TavrenApplication::guarded([&] {
            if constexpr (std::is_invocable_v<std::decay_t<F> &, decltype(args)...>)
                body(std::forward<decltype(args)>(args)...);
            else
                body();
        });
    };
}

/// Runs \a body now, for an overridden event handler or event filter; an
/// exception escaping it is shown in the error dialog instead of unwinding
/// into Qt. Returns false when it threw, so the handler can decide what the
/// abandoned event means (a failed close step keeps the window open):
///
///     void Tf_x::keyPressEvent(QKeyEvent *event)
///     {
///         guarded([&] { ... });
///     }
template <class F>
bool guarded(F &&body)
{
    return TavrenApplication::guarded(std::forward<F>(body));
}
