// Code of the control-flow tags: conditions, loops, exits, function
// returns and calls of other script files.
#include "compiler/CompilerParser.h"
#include "framework/Opcodes.h"

namespace compiler {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// The value is emitted first; a value with code already leaves a truth value when truthOperators
// is above zero, so it is returned as is. Anything else is compared with a pushed 0 by Op_ne, so
// the test leaves a 0 or 1. Worse merges the status of each emitted step into one result.
int32_t CompilerParser::EmitTruthTest(int32_t slot) {
  AttributeValue* value = attributes.Slot(slot);
  int32_t result = value->Emit(this, 0, 0, 0);
  // A literal condition has no operator at all; an expression that already
  // yields a truth value needs no comparison.
  if (value->code && truthOperators > 0) return result;
  result = Worse(result, EmitOpcode(Op_pushi, 0));
  return Worse(result, EmitOpcode(Op_ne));
}

// Opens an If block with a fresh label and a chain of -1, which marks the head of an if chain.
// Op_jmp_eq targets the label's start point, which CompileElse places before the else branch or
// CloseIf places at the end.
int32_t CompilerParser::CompileIf() {
  if (!Given(0)) return Report<Diag::IfNeedsExpression>();
  int32_t result = EmitTruthTest(0);
  int32_t label = NewLabel();
  blocks[Block_If].Push(new If_Resolution_Info(label, -1, CurrentLine(), FileName()));
  return Worse(result, EmitJump(Op_jmp_eq, Label_Start, label));
}

// The jump to the end label skips the else branch when the if branch runs to its end. The start
// label placed right after it is where a failed test lands. The code is written before MarkElse
// finds a second else, so a repeated else still emits its jumps before the error.
int32_t CompilerParser::CompileElse() {
  auto* block = static_cast<If_Resolution_Info*>(blocks[Block_If].Top());
  if (!block) return Report<Diag::ElseWithoutIf>();
  int32_t result = EmitJump(Op_jmp, Label_End, block->label);
  result = Worse(result, EmitLabel(Label_Start, block->label));
  if (block->MarkElse()) return Report<Diag::ElseTwice>();
  return result;
}

// Ends the previous branch through CompileElse, then pushes a new If block whose chain holds the
// label of the chain's head. Example: an if with label 1, then two elseifs, gives labels 2 and 3,
// both with chain 1.
int32_t CompilerParser::CompileElseIf() {
  if (int32_t result = CompileElse()) return result;
  if (!Given(0)) return Report<Diag::IfNeedsExpression>();
  int32_t result = EmitTruthTest(0);
  auto* block = static_cast<If_Resolution_Info*>(blocks[Block_If].Top());
  if (!block) return Report<Diag::ElseIfWithoutIf>();
  int32_t chain = block->chain == -1 ? block->label : block->chain;
  int32_t label = NewLabel();
  blocks[Block_If].Push(new If_Resolution_Info(label, chain, CurrentLine(), FileName()));
  return Worse(result, EmitJump(Op_jmp_eq, Label_Start, label));
}

// One end tag closes a whole if chain: blocks are popped until one with chain -1 is reached. In
// the example above it pops 3 and 2 (chain 1), then 1 (chain -1), and stops.
int32_t CompilerParser::CloseIf(int32_t) {
  if (!blocks[Block_If].Top()) return Report<Diag::IfEndUnmatched>();
  int32_t result = 0;
  int32_t chain;
  do {
    auto* block = static_cast<If_Resolution_Info*>(blocks[Block_If].Pop());
    // A branch with no else never got its start label from CompileElse, so a failed test here
    // jumps straight to the end.
    if (!block->elseSeen) result = Worse(result, EmitLabel(Label_Start, block->label));
    result = Worse(result, EmitLabel(Label_End, block->label));
    chain = block->chain;
    delete block;
  } while (chain != -1 && blocks[Block_If].Top());
  return result;
}

// Uses the While block already on the stack. With no open block or no condition it writes nothing
// and returns 0. A failed test leaves the loop through the end label.
int32_t CompilerParser::CompileWhile() {
  Resolution_Info* block = blocks[Block_While].Top();
  if (!block || !Given(0)) return 0;
  int32_t result = EmitTruthTest(0);
  return Worse(result, EmitJump(Op_jmp_eq, Label_End, block->label));
}

// Three accepted forms: COUNT alone without FIRST or NEXT; an EXPRESSION without LAST or COUNT; or
// LAST without EXPRESSION or COUNT. The depth of open For blocks goes to EmitForHead together with
// the block's label.
int32_t CompilerParser::CompileFor() {
  enum { Index, First, Next, Last, Count, Expression };
  if (!Given(Last) && !Given(Expression)) {
    if (!Given(Count))
      return Report<Diag::ForNeedsCountLastOrExpr>();
    if (Given(First) || Given(Next))
      return Report<Diag::CountWithFirstNext>();
  } else if (!Given(Last)) {
    if (Given(Count))
      return Report<Diag::ExprWithLastCount>();
  } else if (Given(Expression) || Given(Count)) {
    return Report<Diag::LastWithExprCount>();
  }
  Resolution_Info* block = blocks[Block_For].Top();
  if (!block) return 0;
  return attributes.EmitForHead(blocks[Block_For].Count(), block->label, Index, First, Next, Last,
                                Count, Expression);
}

// ITERATOR and ARRAY are required, and COUNT excludes FIRST, NEXT and LAST.
int32_t CompilerParser::CompileForeach() {
  enum { Iterator, Array, First, Next, Last, Index, Count };
  if (!Given(Iterator)) return Report<Diag::ForeachNeedsIterator>();
  if (!Given(Array)) return Report<Diag::ForeachNeedsArray>();
  if (Given(Count) && (Given(First) || Given(Next) || Given(Last)))
    return Report<Diag::CountWithFirstNextLast>();
  Resolution_Info* block = blocks[Block_Foreach].Top();
  if (!block) return 0;
  return attributes.EmitForeachHead(blocks[Block_Foreach].Count(), block->label, Iterator, Array,
                                    First, Next, Last, Index, Count);
}

int32_t CompilerParser::CompileExit() { return EmitOpcode(Op_exit); }

// Pedantic checks of a function return inside a lock or capture block.
int32_t CompilerParser::CheckFunctionReturn(int32_t) {
  // Pairs a block kind with its pedantic bit and the warning and error it raises.
  struct Check {
    int32_t block, bit;
    PlainDiag warning, error;
  };
  static const Check checks[] = {
    {Block_LockFile, Pedantic_Lock, Diag::ReturnInLockFile, Diag::ReturnInLockFileError},
    {Block_Capture, Pedantic_Capture, Diag::ReturnInCapture, Diag::ReturnInCaptureError},
  };
  int32_t result = 0;
  // A check applies while any block of its kind is open. The warning and the error depend on
  // separate settings, so both can be reported.
  for (const Check& check : checks) {
    if (!blocks[check.block].Count()) continue;
    if (PedanticWarnings() & check.bit)
      result = Worse(result, Report(check.warning));
    if (PedanticErrors() & check.bit)
      result = Worse(result, Report(check.error));
  }
  return result;
}

int32_t CompilerParser::CompileFunctionReturn() {
  if (!state->InFunction())
    return Report<Diag::ReturnOutsideFunction>();
  // With no value the function returns through Op_retn. With a value, the value is pushed and
  // Op_ret is used.
  if (!Given(0)) return EmitOpcode(Op_retn);
  int32_t result = attributes.Slot(0)->Emit(this, 0, 0, 0);
  return Worse(result, EmitOpcode(Op_ret));
}

int32_t CompilerParser::CompileDo() {
  enum { File, Name, Value };
  if (!Given(File)) return Report<Diag::DoNeedsFile>();
  if (Given(Value) && !Given(Name)) {
    // A value without a name goes on only when Report returns 0.
    if (int32_t result = Report<Diag::DoValueWithoutName>())
      return result;
  }
  // The file is always pushed. Without a value, Op_do_file runs it and nothing is assigned.
  int32_t result = attributes.Slot(File)->Emit(this, 0, 0, 0);
  if (!Given(Value)) return Worse(result, EmitOpcode(Op_do_file));
  AttributeValue* value = attributes.Slot(Value);
  const String* text = value->text;
  if (!text) return Report<Diag::FilterNeedsBraces>();
  // The whole value is compiled as a filter first; any failure stops the tag before the braces are
  // checked.
  if (int32_t failed = CompileFilter(text->CStr(), text->length, "TnDO value")) return failed;
  const char* start = text->data;
  const char* end = start + text->length;
  // At least two characters are needed to hold both braces. Example: "{ f }" has length 5;
  // dropping the braces and the blanks around the inside leaves "f", length 1. An input of "{}"
  // leaves an empty name.
  if (text->length < 2 || start[0] != '{' || end[-1] != '}')
    return Report<Diag::FilterNeedsBraces>();
  start++;
  end--;
  while (start < end && is_blank(*start)) start++;
  while (end > start && is_blank(end[-1])) end--;
  int32_t id = ConstantId(start, int32_t(end - start), Escape_Raw);
  // The slot is emptied and refilled so that it emits the raw-escaped string constant instead of
  // its original text.
  value->Empty();
  value->SetConstant(id, Value_String);
  result = Worse(result, value->Emit(this, 0, 0, 0));
  result = Worse(result, EmitOpcode(Op_do_function));
  // Without a name the function's result is popped; with one it is assigned to NAME.
  if (!Given(Name)) return Worse(result, EmitOpcode(Op_pop));
  return Worse(result, attributes.EmitAssignment(-1, Name, -1, -1, nullptr, 0));
}

}  // namespace compiler
