// The table of expression operators.
#pragma once

#include <cstdint>

namespace compiler {

enum OperatorClass : int32_t {
  Operator_Structural = 0, Operator_Numeric = 1, Operator_Text = 2, Operator_Logical = 3,
};

enum OperatorId : int32_t {
  Op_Mod = 0, Op_BitSr = 1, Op_Fmt = 2, Op_CloseBracket = 3, Op_Eq = 4, Op_Plus = 5,
  Op_Minus = 6, Op_Divide = 7, Op_Ne = 8, Op_Comma = 9, Op_Decrement = 10, Op_Ge = 11,
  Op_Lt = 12, Op_Gt = 13, Op_Concat = 14, Op_Pow = 15, Op_BitXor = 16, Op_Or = 17,
  Op_Multiply = 18, Op_And = 19, Op_BitOc = 20, Op_In = 21, Op_OpenBracket = 22,
  Op_Substr = 23, Op_Crypt = 24, Op_Ecin = 25, Op_BitSl = 26, Op_Le = 27, Op_Round = 28,
  Op_Increment = 29, Op_Not = 30, Op_IsNull = 31, Op_Cin = 32, Op_BitAnd = 33,
  Op_Ein = 34, Op_Call = 35, Op_BitOr = 36, Op_Member = 37,
};

struct OperatorEntry {
  uint32_t id;
  uint32_t unused;
  int32_t precedence;
  int32_t arity;
  int32_t operatorClass;
  uint32_t length;
  const char* name;  // lower case
};

class OperatorLookup {
public:
  // The row of an operator name in any letter case, or null.
  const OperatorEntry* Find(const char* name, int32_t length) const;
};

}  // namespace compiler
