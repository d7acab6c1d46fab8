#pragma once

#include "formula/formuladecimal.h"

#include <QString>
#include <memory>
#include <vector>

/// The parsed form of a calculation formula, shared by FormulaParser, which
/// builds it, and Formula, which evaluates it.
namespace FormulaTree {

/// Levels of parentheses, unary signs and function calls a formula may nest.
/// Evaluating and freeing a tree recurse along its depth, which this keeps
/// small: a chain of "+" or "*" is one node with many operands, not a deep tree.
constexpr int MaxNesting = 100;

enum class Compare { Eq, Ne, Lt, Le, Gt, Ge };

struct Node
{
    enum class Kind {
        Number,   ///< number
        Field,    ///< the row's field `name`
        Sum,      ///< sum of field `name` over the lines of page `page`
        Negate,   ///< - operands[0]
        Terms,    ///< operands[0] followed by each next operand added or subtracted (`minus`)
        Factors,  ///< operands[0] followed by each next operand multiplied or divided (`divide`)
        Round,    ///< operands[0] rounded to `digits` fraction digits
        If,       ///< operands[1] when operands[0] holds, else operands[2]
        Condition ///< operands[0] `compare` operands[1]
    };
    Kind kind = Kind::Number;
    FormulaDecimal number;
    QString name;
    QString page;
    int digits = 0;
    Compare compare = Compare::Eq;
    std::vector<bool> minus;  ///< Terms: per operand after the first, subtracted
    std::vector<bool> divide; ///< Factors: per operand after the first, divided by
    std::vector<std::unique_ptr<Node>> operands;
};

using NodePtr = std::unique_ptr<Node>;

} // namespace FormulaTree
