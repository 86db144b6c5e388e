/*
 * The fixed operator table and its lookup by name in any letter case. Each row sits at the
 * position equal to its id. A NameIndex built once over the rows maps a name to its row number,
 * and Find turns that number into the row's address, or null when there is no such operator.
 */
#include "compiler/OperatorLookup.h"

#include "compiler/NameIndex.h"

namespace compiler {

namespace {

// Fills the unused field with 3 and takes the length from the string literal's size minus its
// terminator.
#define OP(id, name, precedence, arity, cls) {id, 3, precedence, arity, cls, sizeof(name) - 1, name}

const OperatorEntry operators[] = {
  OP(0, "mod", 6, 2, 1),    OP(1, "bitsr", 4, 2, 1),   OP(2, "fmt", 6, 2, 2),
  OP(3, "]", 2, 1, 0),      OP(4, "eq", 3, 2, 3),      OP(5, "+", 4, 2, 1),
  OP(6, "-", 4, 2, 1),      OP(7, "/", 5, 2, 1),       OP(8, "ne", 3, 2, 3),
  OP(9, ",", 1, 0, 0),      OP(10, "--", 8, 1, 1),     OP(11, "ge", 3, 2, 3),
  OP(12, "lt", 3, 2, 3),    OP(13, "gt", 3, 2, 3),     OP(14, "$", 4, 2, 2),
  OP(15, "pow", 6, 2, 1),   OP(16, "bitxor", 4, 2, 1), OP(17, "or", 2, 2, 3),
  OP(18, "*", 5, 2, 1),     OP(19, "and", 2, 2, 3),    OP(20, "bitoc", 4, 1, 1),
  OP(21, "in", 3, 2, 2),    OP(22, "[", 8, 1, 0),      OP(23, "substr", 6, 2, 2),
  OP(24, "crypt", 6, 2, 2), OP(25, "ecin", 3, 2, 2),   OP(26, "bitsl", 4, 2, 1),
  OP(27, "le", 3, 2, 3),    OP(28, "round", 6, 2, 1),  OP(29, "++", 8, 1, 1),
  OP(30, "not", 7, 1, 3),   OP(31, "isnull", 7, 1, 3), OP(32, "cin", 3, 2, 2),
  OP(33, "bitand", 4, 2, 1), OP(34, "ein", 3, 2, 2),   OP(35, "call", 0, 0, 0),
  OP(36, "bitor", 4, 2, 1), OP(37, ":", 8, 1, 0),
};

#undef OP

// Pins the table at 38 rows, matching OperatorId from Op_Mod = 0 through Op_Member = 37, so a row
// index can be used as an id.
static_assert(sizeof(operators) / sizeof(operators[0]) == 38);

// Names of 7 bytes or more are never operators.
const NameIndex index(operators, 7);

}  // namespace

// NameIndex returns -1 for an empty name or one of 7 bytes or more without hashing it. The longest
// names here, such as "bitxor" and "substr", have 6 bytes.
const OperatorEntry* OperatorLookup::Find(const char* name, int32_t length) const {
  int32_t row = index.Find(name, length);
  return row < 0 ? nullptr : &operators[row];
}

}  // namespace compiler
