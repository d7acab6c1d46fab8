#pragma once

#include "filter/filtertree.h"

#include <QString>

/// Reads a filter text into a tree: tokens, then recursive descent over the
/// grammar that FilterExpression documents. Chains of "and"/"or" are read in a
/// loop; only parentheses and "not" nest, at most FilterTree::MaxNesting deep,
/// so a hostile text cannot exhaust the stack here or where the tree is used.
class FilterParser
{
public:
    /// The tree of \a text (not empty). Throws DbError(Filter) whose message
    /// names the text and says what is wrong with it, also when it nests too deeply.
    static FilterTree::NodePtr parse(const QString &text);
};
