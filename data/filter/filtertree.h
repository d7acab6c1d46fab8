#pragma once

#include "filter/fieldvalues.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

/// The parsed form of a filter text, shared by FilterParser, which builds it,
/// and FilterExpression, which binds and evaluates it.
namespace FilterTree {

enum class Op { Eq, Ne, Lt, Le, Gt, Ge };

/// One side of a comparison. Literals remember what they were written as:
/// the text '5' and the number 5 meet a text column differently.
struct Operand
{
    enum Kind { Field, Null, Number, Text, Bool } kind = Null;
    QString name;      ///< field name as written (without brackets)
    int index = -1;    ///< bound column
    QVariant value;    ///< literal value: qlonglong, double, decimal text, QString or bool
    std::optional<FieldValues::Stamp> stamp; ///< a text literal that reads as a date
    QByteArray decimalText; ///< a number literal that is no double, as ASCII: compared with money in place
};

/// Levels of parentheses and "not" that a filter may nest. Evaluating,
/// binding and freeing a tree recurse along its depth, which this keeps small
/// (a chain of "and" or "or" is one node with many children, not a deep tree).
constexpr int MaxNesting = 200;

/// One node: and/or over any number of children, not over one, a comparison of
/// two operands, or one operand standing alone as a condition.
struct Expr
{
    enum Type { And, Or, Not, Compare, Truth } type = Truth;
    Op op = Op::Eq;
    std::vector<std::unique_ptr<Expr>> children;
    Operand a, b;
};

using NodePtr = std::unique_ptr<Expr>;

} // namespace FilterTree
