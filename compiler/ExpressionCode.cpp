// The code of expressions: operands are pushed as they come, operators wait
// on a stack until an operator that binds less tightly (or the end) writes
// them, and a stack of operand counts checks that every subexpression
// leaves exactly one value.
#include <iterator>

#include "compiler/CompilerApplication.h"
#include "compiler/CompilerOutput.h"
#include "compiler/CompilerParser.h"
#include "compiler/OperatorLookup.h"
#include "framework/Opcodes.h"

namespace compiler {

namespace {

// Each open parenthesis adds 100 to the precedence of the operators inside it. If precedences stay
// below 100, an inner '+' of 5 becomes 105 and outranks every pending operator outside, and
// closing writes everything of 100 or more.
constexpr int32_t parenthesisStep = 100;
// An open call adds 10000, so operators in an argument outrank anything pending around the call,
// including an enclosing parenthesis level.
constexpr int32_t callStep = 10000;

// The instruction of each operator that writes a plain one; 0 for those
// with code of their own.
int32_t operator_opcode(int32_t id) {
  // Indexed by operator id from 0 to Op_Member, so the entries must keep the ids' order.
  static const uint16_t opcodes[] = {
    /* mod */ Op_mod, /* bitsr */ Op_bitsr, /* fmt */ 0, /* ] */ 0, /* eq */ Op_eq,
    /* + */ Op_add, /* - */ Op_sub, /* / */ Op_div, /* ne */ Op_ne, /* , */ 0, /* -- */ 0,
    /* ge */ Op_ge, /* lt */ Op_lt, /* gt */ Op_gt, /* $ */ Op_cat, /* pow */ Op_pow,
    /* bitxor */ Op_bitxor, /* or */ Op_or, /* * */ Op_mul, /* and */ Op_and,
    /* bitoc */ Op_bitoc, /* in */ Op_in, /* [ */ 0, /* substr */ 0, /* crypt */ Op_crypt,
    /* ecin */ Op_ecin, /* bitsl */ Op_bitsl, /* le */ Op_le, /* round */ Op_rounds, /* ++ */ 0,
    /* not */ Op_not, /* isnull */ Op_isnull, /* cin */ Op_cin, /* bitand */ Op_bitand,
    /* ein */ Op_ein, /* call */ 0, /* bitor */ Op_bitor, /* : */ 0,
  };
  static_assert(sizeof(opcodes) / sizeof(opcodes[0]) == Op_Member + 1);
  // Ids outside the table give 0, which WriteOperator reports as an unexpected operator.
  return id >= 0 && id <= Op_Member ? opcodes[id] : 0;
}


}  // namespace

int32_t CompilerParser::ResetExpression() {
  statistics.Clear();
  operators.Clear();
  truthOperators = 0;
  parenthesisLevel = 0;
  operatorWritten = 0;
  return 0;
}

void CompilerParser::CountOperand(int32_t valueClass) {
  if (SubexpressionStatistic* top = TopStatistic()) {
    top->count++;
    top->Merge(valueClass);
  }
}

int32_t CompilerParser::DropOperand() {
  if (SubexpressionStatistic* top = TopStatistic()) top->count--;
  return 0;
}

int32_t CompilerParser::IntegerOperand(const char* text, int32_t length) {
  CountOperand(Class_Numeric);
  return EmitOperandText(Op_pushi, text, length, 0);
}

int32_t CompilerParser::FloatOperand(const char* text, int32_t length) {
  CountOperand(Class_Numeric);
  return EmitOperandText(Op_pushf, text, length, 0);
}

int32_t CompilerParser::StringOperand(const char* text, int32_t length) {
  CountOperand(Class_Text);
  const int32_t splitSize = settings.constantSplitSize;
  // Without splitting, or for an empty string, one constant holds the source text and ConstantId
  // resolves its backslashes.
  if (splitSize <= 0 || length == 0)
    return EmitOpcode(Op_pushc, ConstantId(text, length, Escape_Backslash));
  // Split the value, not the source text, so the pieces join to the same bytes.
  String value;
  for (int32_t i = 0; i < length; i++) {
    // A backslash takes the next byte as it is, and a lone backslash at the end is dropped: the
    // bytes a, backslash, backslash, b give the bytes a, backslash, b.
    if (text[i] == '\\' && ++i == length) break;
    value.AppendChar(text[i]);
  }
  int32_t result = 0;
  // Each piece is pushed and joined to what came before. A 10-byte value with splitSize 4 pushes
  // 4, 4 and 2 bytes, with a cat after the second and third; an empty value, from a lone
  // backslash, still pushes one empty constant.
  for (int32_t at = 0; at < value.length || at == 0; at += splitSize) {
    int32_t size = value.length - at < splitSize ? value.length - at : splitSize;
    // A failure does not stop the pieces; the last failure code is returned.
    if (int32_t failed = EmitOpcode(Op_pushc, ConstantId(value.CStr() + at, size, Escape_Keep)))
      result = failed;
    if (at > 0)
      if (int32_t failed = EmitOpcode(Op_cat)) result = failed;
    if (value.length == 0) break;
  }
  return result;
}

int32_t CompilerParser::ConstantOperand(const char* text, int32_t length) {
  return EmitOpcode(Op_pushc, ConstantId(text, length, Escape_Backslash));
}

int32_t CompilerParser::VariableOperand(const char* name, int32_t nameLength, int32_t scope,
                                        const char* alias, int32_t aliasLength, const char* text,
                                        int32_t length) {
  // Localized tokens return 1 and are not counted as operands.
  if (scope == Scope_LocalizedToken) return 1;
  CountOperand(Class_None);
  if (scope == Scope_Database) {
    // Without an alias, a database variable is reached by its whole source text as a constant with
    // no scope; with one, by its index plus the alias constant.
    if (aliasLength <= 0)
      return EmitVariableAccess(0, ConstantId(text, length, Escape_Backslash), Scope_None, 0, 0);
    int32_t aliasId = ConstantId(alias, aliasLength, Escape_Backslash);
    return EmitVariableAccess(0, VariableIndex(name, nameLength, scope), scope, aliasId, 0);
  }
  return EmitVariableAccess(0, VariableIndex(name, nameLength, scope), scope, 0, 0);
}

int32_t CompilerParser::HandleOperator(int32_t id, int32_t precedence, int32_t arity,
                                       int32_t operatorClass, int32_t flags) {
  // A closing bracket is never stacked: it writes down to its open bracket at once.
  if (id == Op_CloseBracket) return CloseBracket(flags & Operator_NoInstruction);
  Operator* top = operators.Top();
  // A pending member access is written before the next operator, so it binds only to the operand
  // just before it.
  if (top && top->id == Op_Member) {
    int32_t result = WriteOperator(top);
    delete operators.Pop();
    if (result) return result;
  }
  precedence += parenthesisLevel;
  // A comma ends one call argument, which must leave exactly one value. That value is added to the
  // call's outer statistic, and a fresh statistic counts the next argument.
  if (id == Op_Comma) {
    if (int32_t result = WriteOperatorsByPrecedence(precedence)) return result;
    int32_t count;
    if (int32_t result = EndSubexpression(1, &count)) return result;
    statistics.Push(new SubexpressionStatistic{0, Class_None, Subexpression_Call});
    return 0;
  }
  // Postfix increment and decrement apply at once to the operand just pushed and never wait on the
  // stack.
  if ((id == Op_Increment || id == Op_Decrement) && !(flags & Operator_Prefix)) {
    Operator postfix{id, precedence, arity, flags};
    return WriteOperator(&postfix);
  }
  // A member operator is stacked without writing pending ones; it is written at the next operator
  // or at the end.
  if (id == Op_Member) {
    operators.Push(new Operator{id, precedence, arity, flags});
    return 0;
  }
  // The open bracket gets its own statistic for the index. Once stacked, it stops
  // WriteOperatorsByPrecedence from writing past it.
  if (id == Op_OpenBracket)
    statistics.Push(new SubexpressionStatistic{0, Class_None, Subexpression_Bracket});
  // Only class 3 operators outside every parenthesis and call are counted.
  if (parenthesisLevel == 0 && operatorClass == 3) truthOperators++;
  if (int32_t result = WriteOperatorsByPrecedence(precedence)) return result;
  operators.Push(new Operator{id, precedence, arity, flags});
  if (SubexpressionStatistic* statistic = TopStatistic()) statistic->Merge(operatorClass);
  return 0;
}

int32_t CompilerParser::WriteOperatorsByPrecedence(int32_t precedence) {
  while (Operator* top = operators.Top()) {
    if (top->id == Op_OpenBracket) break;
    // Binary operators of equal precedence are written, so a - b - c groups as (a - b) - c. Unary
    // ones need strictly higher precedence, so stacked prefix operators apply right to left. Arity
    // 0, the call, never binds here and holds back everything under it.
    bool binds = (top->arity == 2 && top->precedence >= precedence) ||
                 (top->arity == 1 && top->precedence > precedence);
    if (!binds) break;
    int32_t result = WriteOperator(top);
    delete operators.Pop();
    if (result) return result;
  }
  return 0;
}

int32_t CompilerParser::WriteOperatorsTo(int32_t id) {
  while (Operator* top = operators.Top()) {
    bool last = top->id == id;
    int32_t result = WriteOperator(top);
    delete operators.Pop();
    if (result || last) return result;
  }
  return 0;
}

// Inside a call's arguments, or as the target of an assignment, an element
// or member may be changed through the reference; elsewhere it is only read.
bool CompilerParser::WritableElements() { return expressionKind == 2 || openCalls.Count() > 0; }

int32_t CompilerParser::WriteOperator(Operator* entry) {
  SubexpressionStatistic* statistic = TopStatistic();
  if (!statistic) return Report<Diag::ExpressionStackEmpty>();
  // An operator of arity n takes n values and leaves one, so a binary one turns a count of 2 into
  // 1. The call's arity 0 leaves its counting to CloseParenthesis.
  if (entry->arity != 0) statistic->count += 1 - entry->arity;
  operatorWritten = 1;
  switch (entry->id) {
    case Op_Comma: return 0;
    case Op_CloseBracket: return EmitOpcode(WritableElements() ? Op_elem : Op_elem_ro);
    case Op_Member: return EmitOpcode(WritableElements() ? Op_memb : Op_memb_ro);
    case Op_Increment:
    case Op_Decrement: return WriteIncrement(entry->id, entry->flags);
    case Op_OpenBracket: return Report<Diag::TooManyOpenBrackets>();
    case Op_Call: return WriteCall();
    default:
      if (int32_t opcode = operator_opcode(entry->id)) return EmitOpcode(opcode);
      return Report<Diag::UnexpectedOperator>(entry->id);
  }
}

int32_t CompilerParser::WriteIncrement(int32_t id, int32_t flags) {
  if (id != Op_Increment && id != Op_Decrement) return Report<Diag::UnexpectedOperator>(id);
  int32_t change = id == Op_Increment ? Op_add : Op_sub;
  bool prefix = flags & Operator_Prefix;
  struct Step {
    int32_t opcode;
    int32_t operand1 = 0;
    int32_t operand2 = 0;
  };
  // Markers inside the step tables: kChange becomes Op_add or Op_sub, and kScratch becomes the
  // scratch local's index.
  constexpr int32_t kScratch = -1, kChange = -2;
  // Engines before 5.17 keep the old value in a scratch local.
  static const Step oldPrefix[] = {{Op_dup}, {Op_pushl, kScratch}, {Op_refer}, {Op_pushi, 1},
                                   {kChange}, {Op_dup}, {Op_popl, kScratch}};
  static const Step oldPostfix[] = {{Op_dup}, {Op_pushl, kScratch}, {Op_refer}, {Op_pushi, 0},
                                    {Op_add}, {Op_dup}, {Op_pushi, 1}, {kChange},
                                    {Op_popl, kScratch}};
  static const Step newPrefix[] = {{Op_dup}, {Op_pushi, 1}, {kChange}, {Op_dup}, {Op_swapn, 0, 2},
                                   {Op_store}};
  static const Step newPostfix[] = {{Op_dup}, {Op_pushi, 0}, {Op_add}, {Op_swap}, {Op_dup},
                                    {Op_pushi, 1}, {kChange}, {Op_swap}, {Op_store}};
  const Step* steps;
  size_t count;
  int32_t scratchIndex = 0;
  // Older targets keep the value in a scratch local. Newer ones first call EmitVersion(1, 9) and
  // use swap instructions instead.
  if (TargetVersion() < 5.17) {
    scratchIndex = ScratchVariable("incdec", 0);
    steps = prefix ? oldPrefix : oldPostfix;
    count = prefix ? std::size(oldPrefix) : std::size(oldPostfix);
  } else {
    if (int32_t result = EmitVersion(1, 9)) return result;
    steps = prefix ? newPrefix : newPostfix;
    count = prefix ? std::size(newPrefix) : std::size(newPostfix);
  }
  int32_t result = 0;
  // Every step is emitted even after a failure; the last failure code is returned.
  for (size_t i = 0; i < count; i++) {
    const Step& step = steps[i];
    int32_t opcode = step.opcode == kChange ? change : step.opcode;
    int32_t operand = step.operand1 == kScratch ? scratchIndex : step.operand1;
    if (int32_t failed = EmitOpcode(opcode, operand, step.operand2)) result = failed;
  }
  return result;
}

int32_t CompilerParser::OpenParenthesis() {
  statistics.Push(new SubexpressionStatistic{0, Class_None, Subexpression_Parenthesis});
  parenthesisLevel += parenthesisStep;
  return 0;
}

int32_t CompilerParser::ReportOperatorCount(bool many) {
  return Report<Diag::OperatorCount>(many ? "many" : "few");
}

int32_t CompilerParser::CloseParenthesis() {
  SubexpressionStatistic* top = TopStatistic();
  // With no open statistic the close falls to the default case and is reported as one too many.
  int32_t kind = top ? top->kind : Subexpression_Attribute;
  switch (kind) {
    case Subexpression_Parenthesis: {
      // Writes the operators inside, which are at or above the current level. It then requires
      // exactly one value and adds it to the enclosing count.
      if (int32_t result = WriteOperatorsByPrecedence(parenthesisLevel)) return result;
      parenthesisLevel -= parenthesisStep;
      int32_t count;
      return EndSubexpression(1, &count);
    }
    case Subexpression_Call: {
      // For f(a, b, c) the two commas leave 2 in the outer call statistic and the last argument
      // leaves 1 in the inner one, so parameterCount is 3; f() gives 0 + 0. A last argument below
      // 0 or above 1 is reported.
      if (int32_t result = WriteOperatorsByPrecedence(parenthesisLevel)) return result;
      int32_t last, before;
      if (int32_t result = EndSubexpression(-1, &last)) return result;
      if (last < 0) return ReportOperatorCount(true);
      if (last > 1) return ReportOperatorCount(false);
      if (int32_t result = EndSubexpression(-1, &before)) return result;
      if (Function_Resolution_Info* call = openCalls.Top()) call->parameterCount = last + before;
      // The call's result counts as one value of the expression around it.
      if (SubexpressionStatistic* enclosing = TopStatistic()) enclosing->count++;
      parenthesisLevel -= callStep;
      // Writing down to the stacked call operator emits the call itself.
      return WriteOperatorsTo(Op_Call);
    }
    case Subexpression_Bracket:
      return Report<Diag::ParenthesisForBracket>();
    default:
      return Report<Diag::TooManyCloseParentheses>();
  }
}

int32_t CompilerParser::EndSubexpression(int32_t expected, int32_t* count) {
  SubexpressionStatistic* top = statistics.Pop();
  *count = 0;
  if (!top) return Report<Diag::TooManyCloseParentheses>();
  *count = top->count;
  int32_t valueClass = top->valueClass;
  delete top;
  // Expected -1 skips the check and keeps the count out of the enclosing statistic, for callers
  // that combine counts themselves.
  if (expected != -1 && expected != *count)
    return ReportOperatorCount(*count < expected);
  SubexpressionStatistic* enclosing = TopStatistic();
  if (!enclosing) return Report<Diag::TooFewOperands>();
  if (expected != -1) enclosing->count += *count;
  // A mixed class spreads outward so that EndExpression can report it.
  if (valueClass == Class_Mixed) enclosing->valueClass = Class_Mixed;
  return 0;
}

int32_t CompilerParser::CloseBracket(int32_t noInstruction) {
  if (!TopStatistic()) return Report<Diag::BracketUnmatched>();
  for (;;) {
    Operator* top = operators.Top();
    if (!top) return Report<Diag::BracketUnmatched>();
    if (top->id == Op_OpenBracket) break;
    int32_t result = WriteOperator(top);
    delete operators.Pop();
    if (result) return result;
  }
  delete operators.Pop();
  SubexpressionStatistic* bracket = statistics.Pop();
  int32_t count = bracket->count, kind = bracket->kind, valueClass = bracket->valueClass;
  delete bracket;
  // The container was counted before the bracket, and elem turns container and index into one
  // value, so the enclosing count stays unchanged.
  if (count != 1) return ReportOperatorCount(count < 1);
  if (kind != Subexpression_Bracket) return Report<Diag::ParenthesisForBracket>();
  if (valueClass == Class_Mixed)
    if (SubexpressionStatistic* enclosing = TopStatistic()) enclosing->valueClass = Class_Mixed;
  // With Operator_NoInstruction the index is checked, but no element instruction is emitted.
  if (noInstruction) return 0;
  return EmitOpcode(WritableElements() ? Op_elem : Op_elem_ro);
}

int32_t CompilerParser::BeginCall(const char* text, int32_t length, int32_t external) {
  if (external) {
    // A function named by a file expression: the engine finds it at run time.
    if (int32_t result = CompileFilter(text, length, "external function parameter")) return result;
    // An external call is a single operand: no argument statistics and no stacked call operator
    // are opened.
    CountOperand(Class_None);
    if (int32_t result = EmitOpcode(Op_pushc, ConstantId(text, length, Escape_Raw))) return result;
    return EmitOpcode(Op_do_function);
  }
  // Each call gets two statistics. The outer one gathers finished arguments from each comma, and
  // the inner one counts the current argument.
  statistics.Push(new SubexpressionStatistic{0, Class_None, Subexpression_Call});
  statistics.Push(new SubexpressionStatistic{0, Class_None, Subexpression_Call});
  openCalls.Push(new Function_Resolution_Info(CurrentLine(), text, length, FileName()));
  // The call operator is stacked with arity 0, so precedence writing stops at it until
  // CloseParenthesis writes down to it.
  operators.Push(new Operator{Op_Call, parenthesisLevel, 0, 0});
  parenthesisLevel += callStep;
  return 0;
}

int32_t CompilerParser::WriteCall() {
  Function_Resolution_Info* call = openCalls.Pop();
  if (!call) return Report<Diag::CallWithoutFunction>();
  if (Suspended()) {
    delete call;
    return 0;
  }
  int32_t result = 0;
  if (application) {
    // The first call of each name is kept. A later call with another argument count is reported,
    // unless the first has line -1.
    Function_Resolution_Info* first = calledFunctions.Find(call->name.data, call->name.length);
    if (!first) {
      calledFunctions.Insert(call);
    } else if (first->line != -1 && first->parameterCount != call->parameterCount) {
      result = Report<Diag::CallCountsDiffer>(call->name, call->parameterCount, first->parameterCount,
                                              first->line);
    }
  }
  // The call is followed by the file and line of the call site.
  if (int32_t failed = EmitOperandText(Op_call, call->name.data, call->name.length, 1)) result = failed;
  if (int32_t failed = EmitOpcode(Op_sourcefile, ConstantId(call->file.CStr(), call->file.length, Escape_Keep)))
    result = failed;
  if (int32_t failed = EmitOpcode(Op_lineno, CurrentLine())) result = failed;
  // The record's owner becomes recordedCalls when there is an application; otherwise the record is
  // freed here.
  if (application) recordedCalls.Insert(call, ListPosition::Back);
  else delete call;
  return result;
}

int32_t CompilerParser::EndExpression() {
  int32_t result = 0;
  while (Operator* top = operators.Top()) {
    result = WriteOperator(top);
    delete operators.Pop();
    if (result) break;
  }
  // A positive level means parentheses or calls were left open, and a negative one means too many
  // closes.
  if (result == 0 && parenthesisLevel != 0)
    result = parenthesisLevel > 0 ? Report<Diag::TooManyOpenParentheses>()
                                  : Report<Diag::TooManyCloseParentheses>();
  if (result == 0) {
    if (SubexpressionStatistic* top = statistics.Pop()) {
      if (top->count == 0 && !operatorWritten) result = Report<Diag::ExpressionEmpty>();
      // The outermost statistic must hold exactly one value whose class is not mixed.
      if (top->count != 1)
        result = ReportOperatorCount(top->count < 1);
      else if (top->valueClass == Class_Mixed)
        result = Report<Diag::MixedOperatorClass>();
      delete top;
    }
    // Any statistic still stacked belongs to an unclosed parenthesis, call or bracket.
    bool open = statistics.Count() > 0;
    statistics.Clear();
    if (open && result == 0) result = Report<Diag::TooManyOpenParens>();
  }
  // Op_out is emitted only when no tag is being compiled and parserMode is not 1.
  if (result == 0 && currentTag == -1 && parserMode != 1) result = EmitOpcode(Op_out);
  EndAttributeExpression();
  return result;
}

}  // namespace compiler
