// The records the expression code keeps while it translates an expression
// by operator precedence.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/SpareBlocks.h"
#include "framework/Stack.h"

namespace compiler {

// A pending operator.
struct Operator {
  int32_t id;          // operator table id
  int32_t precedence;  // table precedence plus the parenthesis level
  int32_t arity;
  int32_t flags;       // Operator_Prefix for prefix ++ and --

  static void* operator new(size_t) { return SpareBlocks<Operator>::Take(); }
  static void operator delete(void* block) { SpareBlocks<Operator>::Give(block); }
};

enum OperatorFlags : int32_t { Operator_NoInstruction = 1, Operator_Prefix = 2 };

// What kind of value an open subexpression yields.
enum ValueClass : int32_t { Class_None = 0, Class_Numeric = 1, Class_Text = 2, Class_Mixed = 4 };

enum SubexpressionKind : int32_t {
  Subexpression_Call = 1,         // a function call or one of its arguments
  Subexpression_Parenthesis = 2,
  Subexpression_Bracket = 3,
  Subexpression_Attribute = 4,    // a whole attribute expression
};

// Operand count and value class of one open subexpression.
struct SubexpressionStatistic {
  int32_t count = 0;  // +1 per operand, +1 - arity per operator written
  int32_t valueClass = Class_None;
  int32_t kind;

  void Merge(int32_t operatorClass) {
    if (operatorClass == 3) valueClass = Class_None;  // a truth value starts afresh
    else if (operatorClass == Class_None) return;
    else if (valueClass == Class_None) valueClass = operatorClass;
    else if (valueClass != operatorClass) valueClass = Class_Mixed;
  }

  static void* operator new(size_t) { return SpareBlocks<SubexpressionStatistic>::Take(); }
  static void operator delete(void* block) { SpareBlocks<SubexpressionStatistic>::Give(block); }
};

}  // namespace compiler

// The stack nodes of both records come from spare blocks too.
template <>
struct StackNode<compiler::Operator> {
  StackNode* below;
  compiler::Operator* item;

  static void* operator new(size_t) { return compiler::SpareBlocks<StackNode>::Take(); }
  static void operator delete(void* block) { compiler::SpareBlocks<StackNode>::Give(block); }
};

template <>
struct StackNode<compiler::SubexpressionStatistic> {
  StackNode* below;
  compiler::SubexpressionStatistic* item;

  static void* operator new(size_t) { return compiler::SpareBlocks<StackNode>::Take(); }
  static void operator delete(void* block) { compiler::SpareBlocks<StackNode>::Give(block); }
};
