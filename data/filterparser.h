#pragma once

#include "filtertree.h"

#include <QString>

/// Reads a filter text into a tree: tokens, then recursive descent over the
/// grammar that FilterExpression documents.
class FilterParser
{
public:
    /// The tree of \a text (not empty). Throws DbError(Filter) whose message
    /// names the text and says what is wrong with it.
    static FilterTree::NodePtr parse(const QString &text);
};
