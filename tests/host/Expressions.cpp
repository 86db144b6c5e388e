// Dynamic expressions in the test host: the small subset that filters in the
// tests use, "operand op operand" with op one of == != < > <= >=, where an
// operand is a variable name (with ":member" steps), a number or a quoted
// text. Comparison is the host's tnProgram_Compare.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "framework/Variable.h"
#include "tests/host/HostBlocks.h"
#include "tests/host/TestHost.h"

using testhost::Program;

namespace {

struct Operand {
  std::string text;
  bool literal = false;
};

struct Expression {
  Operand left, right;
  std::string op;
};

constexpr const char* kOperators[] = {"==", "!=", "<=", ">=", "<", ">"};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool parse_operand(std::string_view text, Operand* operand) {
  text = trimmed(text);
  if (text.empty()) return false;
  if (text.front() == '"') {
    if (text.size() < 2 || text.back() != '"') return false;
    operand->text = text.substr(1, text.size() - 2);
    operand->literal = true;
    return true;
  }
  operand->literal = (text.front() >= '0' && text.front() <= '9') || text.front() == '-';
  operand->text = text;
  return true;
}

bool parse(std::string_view text, Expression* expression) {
  for (const char* op : kOperators) {
    size_t at = text.find(op);
    if (at == std::string_view::npos) continue;
    expression->op = op;
    return parse_operand(text.substr(0, at), &expression->left) &&
           parse_operand(text.substr(at + std::strlen(op)), &expression->right);
  }
  return false;
}

// The variable an operand names, or a new variable holding the literal; null
// when the name leads nowhere. The caller releases what it gets.
Variable* value_of(TnProgram* program, const Operand& operand) {
  if (operand.literal) return new Variable("", 0, operand.text.data(), int32_t(operand.text.size()));
  std::string_view path = operand.text;
  size_t step = path.find(':');
  auto* found = reinterpret_cast<Variable*>(tnProgram_Lookup_Variable(program, path.data(), int32_t(path.substr(0, step).size())));
  while (found && step != std::string_view::npos) {
    path.remove_prefix(step + 1);
    step = path.find(':');
    std::string_view member = path.substr(0, step);
    found = found->Element(AggregateIndex(member.data(), int32_t(member.size())), 0);
  }
  if (found) found->Retain();
  return found;
}

bool holds(const std::string& op, int32_t order) {
  if (op == "==") return order == 0;
  if (op == "!=") return order != 0;
  if (op == "<=") return order <= 0;
  if (op == ">=") return order >= 0;
  return op == "<" ? order < 0 : order > 0;
}

}  // namespace

#pragma GCC visibility push(default)
extern "C" {

// Null with an error text (a host block the caller frees) when the text is
// not of the subset.
TnExpression* tnProgram_Compile_Dynamic_Expression(TnProgram* program, const char* text, int32_t length,
                                                   char** errorText, int32_t* errorLength) {
  Program* owner = Program::From(program);
  ++owner->compiledExpressions;
  auto expression = std::make_shared<Expression>();
  if (!parse(std::string_view(text, length < 0 ? std::strlen(text) : size_t(length)), expression.get())) {
    static const char kMessage[] = "unexpected text in expression";
    *errorText = static_cast<char*>(testhost::allocate_block(sizeof kMessage));
    std::memcpy(*errorText, kMessage, sizeof kMessage);
    *errorLength = int32_t(sizeof kMessage - 1);
    return nullptr;
  }
  owner->expressions.push_back(expression);
  return reinterpret_cast<TnExpression*>(expression.get());
}

// 0 when an operand names no variable.
int32_t tnProgram_Execute_Dynamic_Expression_Boolean(TnProgram* program, TnExpression* handle, void*,
                                                     int32_t* answer) {
  auto* expression = reinterpret_cast<Expression*>(handle);
  Variable* left = value_of(program, expression->left);
  Variable* right = value_of(program, expression->right);
  bool ran = left && right;
  if (ran)
    *answer = holds(expression->op, tnProgram_Compare(program, reinterpret_cast<TnVariable*>(left),
                                                      reinterpret_cast<TnVariable*>(right)));
  if (left) left->Release();
  if (right) right->Release();
  return ran ? 1 : 0;
}

}  // extern "C"
#pragma GCC visibility pop
