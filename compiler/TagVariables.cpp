// Code of the tags that write values, assign and refer to variables, hold
// blocks of output or of a lock, and of the compiler directive tag.
#include "compiler/CompilerParser.h"
#include "framework/Opcodes.h"

namespace compiler {

// After every field is copied, code, text and path are nulled in from before its Empty runs, so
// that call sees none of them and only to keeps them.
void CompilerParser::MoveValue(AttributeValue* to, AttributeValue* from) {
  to->Empty();
  to->line = from->line;
  to->constant = from->constant;
  to->code = from->code;
  to->message.Assign(from->message);
  to->valueKind = from->valueKind;
  to->diagnostic = from->diagnostic;
  to->scope = from->scope;
  to->alias = from->alias;
  to->text = from->text;
  to->path = from->path;
  from->code = nullptr;
  from->text = nullptr;
  from->path = nullptr;
  from->Empty();
}

// Emits each slot in [from, to) in order and keeps the worst result, emitting the rest even after
// a failure; an empty range returns 0.
int32_t CompilerParser::PushSlots(int32_t from, int32_t to) {
  int32_t result = 0;
  for (int32_t i = from; i < to; i++)
    result = Worse(result, attributes.Slot(i)->Emit(this, 0, 0, 0));
  return result;
}

int32_t CompilerParser::EmitSlotsAnd(int32_t end, int32_t opcode) {
  int32_t result = PushSlots(0, end);
  return Worse(result, EmitOpcode(opcode));
}

int32_t CompilerParser::CompileEval() {
  if (!Given(0)) return Report<Diag::EvalNeedsExpression>();
  return EmitSlotsAnd(1, Op_out);
}

int32_t CompilerParser::CompileHide() {
  if (!Given(0)) return Report<Diag::HideNeedsFields>();
  return EmitSlotsAnd(1, Op_hide);
}

// Both missing slots are reported before returning, so a tag lacking both gets two messages.
int32_t CompilerParser::CompileAssign() {
  int32_t result = 0;
  if (!Given(0)) result = Report<Diag::AssignNeedsValue>();
  if (!Given(1))
    result = Worse(result, Report<Diag::AssignNeedsName>());
  if (result) return result;
  return attributes.EmitAssignment(0, 1, 2, 3, nullptr, 0);
}

int32_t CompilerParser::CompileReference() {
  // Runs before the checks, so the flag is completed even for a refused tag.
  CompleteFlag();
  int32_t result = 0;
  if (!Given(0)) result = Report<Diag::ReferenceNeedsVariable>();
  if (!Given(1))
    result = Worse(result, Report<Diag::ReferenceNeedsName>());
  if (result) return result;
  return attributes.EmitReference(0, 1, 2, 3, nullptr, 0);
}

// An array block keeps its own slots: the tags inside it reuse the
// attribute list.
int32_t CompilerParser::CompileAssignArray() {
  // A nested start tag that was refused leaves the open block's slots alone.
  if (!arrayFresh) return 0;
  // Only the first call after OpenArray moves slots 0 to 4 into arraySlots.
  arrayFresh = false;
  for (int32_t i = 0; i < 5; i++) MoveValue(arraySlots.Slot(i), attributes.Slot(i));
  return 0;
}

int32_t CompilerParser::CompileReferenceArray() {
  CompleteFlag();
  int32_t result = 0;
  if (!Given(0)) result = Report<Diag::ReferenceArrayNeedsVariable>();
  if (!Given(1))
    result = Worse(result, Report<Diag::ReferenceArrayNeedsName>());
  // The slots move even when a diagnostic was reported; only the diagnostics are returned.
  CompileAssignArray();
  return result;
}

// Only one array may be open at a time. The element count and the five arraySlots are reset, and
// the block is pushed with label 0.
int32_t CompilerParser::OpenArray(int32_t id) {
  if (arrayList)
    return Report<Diag::ArrayNested>(tag_name(id));
  arrayElementCount = 0;
  arrayList = new AttributeList(this, 10, 10);
  openArray.Push(new Resolution_Info(0, CurrentLine(), FileName()));
  openArrayTag = id;
  arrayFresh = true;
  for (int32_t i = 0; i < 5; i++) arraySlots.Slot(i)->Empty();
  return 0;
}

int32_t CompilerParser::CloseArray(int32_t id) {
  if (!arrayList)
    return Report<Diag::ArrayEndUnmatched>(tag_name(id), tag_name(id));
  int32_t result = 0;
  // An assign array always emits. A reference array emits only when its start tag gave slots 0 and
  // 1, so one already reported emits nothing. The list and the block are freed in both cases.
  if (id == Tag_AssignArray)
    result = arraySlots.EmitAssignment(0, 1, 2, 3, arrayList, arrayElementCount);
  else if (arraySlots.Given(0) && arraySlots.Given(1))
    result = arraySlots.EmitReference(0, 1, 2, 3, arrayList, arrayElementCount);
  delete arrayList;
  arrayList = nullptr;
  delete openArray.Pop();
  return result;
}

int32_t CompilerParser::CompileCapture() {
  if (!Given(0)) return Report<Diag::CaptureNeedsVariable>();
  AttributeValue* target = attributes.Slot(0);
  int32_t result = 0;
  // A ReportSlot result of 0 lets compilation go on.
  if (target->EmitVariable(this) && target->diagnostic) {
    result = ReportSlot(target);
    if (result) return result;
  }
  result = Worse(result, EmitOpcode(Op_capture));
  result = Worse(result, EmitVersion(1, 6));
  // The block records the label number that comes next.
  blocks[Block_Capture].Push(new Resolution_Info(state->nextLabel, CurrentLine(), FileName()));
  return result;
}

int32_t CompilerParser::CompileLockFile() {
  if (!Given(0)) return Report<Diag::LockFileNeedsFile>();
  int32_t result = attributes.Slot(0)->Emit(this, 0, 0, 0);
  // The block is pushed before the lock opcode, with the next label number.
  blocks[Block_LockFile].Push(new Resolution_Info(state->nextLabel, CurrentLine(), FileName()));
  return Worse(result, EmitOpcode(Op_lockfile));
}

// The directive attributes acted while they were read; what is left is the
// error message and logging.
int32_t CompilerParser::CompileTarn() {
  CompleteFlag();
  int32_t result = 0;
  // Slot 3 holds the error message and slot 5 turns off logging.
  if (Given(3)) {
    result = attributes.Slot(3)->Emit(this, 0, 0, 0);
    result = Worse(result, EmitOpcode(Op_errmsg));
  }
  if (Given(5)) result = Worse(result, EmitDisableLogging());
  return result;
}

}  // namespace compiler
