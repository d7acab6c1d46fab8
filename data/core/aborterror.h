#pragma once

#include <exception>

/// A silent abort: thrown by an event handler (for example before-post) to stop
/// the operation without any message, like a user who answered "No".
///
/// Deliberately outside the DbError family: it is no error and carries no
/// text, and a handler that catches DbError to show, explain or record a
/// failure must never meet it. The error boundary lets it pass without a word.
class AbortError : public std::exception
{
public:
    const char *what() const noexcept override { return "aborted"; }
};
