#pragma once

#include "formula/formulatree.h"

#include <QString>

/// Reads a formula's text into a tree: tokens, then recursive descent over
/// the grammar that Formula documents. Chains of + - and * / are read in a
/// loop; only parentheses, signs and function calls nest, at most
/// FormulaTree::MaxNesting deep.
class FormulaParser
{
public:
    /// The tree of \a text. Throws DbError(Field) whose message names the
    /// formula, the position (1-based, in characters) and the text found
    /// there, and says what was expected.
    static FormulaTree::NodePtr parse(const QString &text);
};
