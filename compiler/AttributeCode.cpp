// The code that attribute slots write: values, variable paths, assignments,
// references and the heads of TnFOR and TnFOREACH loops.
#include "compiler/AttributeValue.h"

#include <cstring>

#include "compiler/CompilerOutput.h"
#include "compiler/FileCompilerParser.h"
#include "framework/Opcodes.h"

namespace compiler {

namespace {

// Engine version row of reference pops and refer.
constexpr int32_t referenceVersion = 5;
// The engine version from which the array walkers exist.
constexpr double arrayWalkVersion = 5.07;
// The engine version (and its row) from which mail takes more than five operands.
constexpr double smtpOperandsVersion = 5.18;
constexpr int32_t smtpOperandsRow = 10;

}  // namespace

// Emits the code that reads or writes this slot. A slot with collected code replays it and adds
// one opcode chosen by its kind, while a literal slot is emitted from its constant, variable or
// path text. An index slot always gets elem or elem_ro on top. The result is nonzero only when a
// member path step fails.
int32_t AttributeValue::Emit(CompilerParser* parser, int32_t pop, int32_t readOnly, int32_t reference) {
  int32_t result = 0;
  // Code from a brace expression is replayed first, and the opcode after it completes the access
  // for the slot's kind: a member read, a variable push, pop or pop by reference, or a plain push
  // for a resolved variable.
  if (code) {
    parser->EmitCollected(code);
    if (valueKind == Value_Member) parser->EmitOpcode(readOnly ? Op_memb_ro : Op_memb);
    else if (valueKind == Value_Variable) parser->EmitOpcode(reference ? Op_poprn : pop ? Op_popn : Op_pushn);
    else if (valueKind == Value_ResolvedVariable) parser->EmitOpcode(Op_pushn);
  } else {
    // Pins the attribute's own line for everything emitted below, and it is unpinned once the
    // literal is out.
    if (line) parser->PinLineNumber(line);
    switch (valueKind) {
      case Value_Variable:
      case Value_LocalizedToken:
        parser->EmitVariableAccess(pop, constant, scope, alias, reference);
        // A by-reference access also records referenceVersion, as Op_refer does in EmitReference.
        if (reference) parser->EmitVersion(1, referenceVersion);
        break;
      case Value_ResolvedVariable:
        // A resolved variable is pushed as a value whatever pop and reference ask for.
        parser->EmitVariableAccess(0, constant, scope, alias, 0);
        break;
      case Value_Member: {
        int32_t steps;
        // A member literal is a path, and any failing step makes the result 1 with the bits
        // ReportKept gives.
        if (text && EmitPath(parser, text->data, text->length, readOnly, &steps)) result = ReportKept(parser) | 1;
        break;
      }
      default:
        // A slot with no constant (-1) pushes the constant of the empty text.
        parser->EmitOpcode(Op_pushc, constant != -1 ? constant : parser->ConstantId("", 0, Escape_Keep));
        break;
    }
    if (line) parser->UnpinLineNumber();
  }
  // An index is a step applied to the value below it, so the pushed index is followed by elem, or
  // elem_ro when reading.
  if (valueKind == Value_Index) parser->EmitOpcode(readOnly ? Op_elem_ro : Op_elem);
  return result;
}

// A failing step does not stop the walk, so later steps are still emitted. The result is 1 if any
// step failed, and count is the number of steps that succeeded.
int32_t AttributeValue::EmitPath(CompilerParser* parser, const char* pathText, int32_t length,
                                 int32_t readOnly, int32_t* count) {
  PathSteps steps(pathText, length);
  PathStep step;
  int32_t result = 0;
  *count = 0;
  while (steps.Next(&step)) {
    if (EmitPathStep(parser, &step, readOnly)) result = 1;
    else (*count)++;
  }
  return result;
}

int32_t AttributeValue::EmitPathStep(CompilerParser* parser, PathStep* step, int32_t readOnly) {
  if (!step->index) {
    parser->EmitOpcode(Op_pushc, parser->ConstantId(step->text, step->length, Escape_Keep));
    parser->EmitOpcode(readOnly ? Op_memb_ro : Op_memb);
    return 0;
  }
  // An index step that fails CheckIndex emits nothing and reports failure to EmitPath.
  if (CheckIndex(step)) return 1;
  parser->EmitOperandText(Op_pushi, step->text, step->length, 0);
  parser->EmitOpcode(readOnly ? Op_elem_ro : Op_elem);
  return 0;
}

// Marks the slot as a resolved variable so that Emit pushes it and never pops it. Text is parsed
// with ParseVariable before Emit, then any path is applied; a slot without text is emitted as it
// stands with readOnly set. The result is 1 when parsing or a path step fails, and callers pair it
// with ReportKept.
int32_t AttributeValue::EmitVariable(CompilerParser* parser) {
  valueKind = Value_ResolvedVariable;
  if (!text) {
    Emit(parser, 0, 1, 0);
    return 0;
  }
  int32_t result = ParseVariable(parser, text->data, text->length);
  Emit(parser, 0, 0, 0);
  int32_t steps;
  if (path && EmitPath(parser, path->data, path->length, 0, &steps)) result = 1;
  return result;
}

// A braced filter becomes a raw-escaped string constant in the slot. An unbraced one is reported,
// and a text FilterText cannot give returns 1.
int32_t AttributeValue::SetFilterConstant(CompilerParser* parser) {
  const char* filter;
  int32_t length, braced;
  if (!FilterText(&filter, &length, &braced)) return 1;
  if (braced) return SetConstant(parser->ConstantId(filter, length, Escape_Raw), Value_String);
  return parser->Report<Diag::FilterNeedsBraces>();
}

// Type 1 keeps the filter as a constant and type 0 compiles it; any other type returns 1.
// Compiling runs a nested FileCompilerParser that writes into the slot's collected code, using the
// calling parser's settings and application with that parser as its parent.
int32_t AttributeValue::CompileFilterValue(CompilerParser* parser, int32_t type, int32_t braced) {
  if (type == 1) return SetFilterConstant(parser);
  if (type != 0) return 1;
  const char* filter;
  int32_t length, hasBraces;
  if (!FilterText(&filter, &length, &hasBraces)) return 1;
  Collector();
  // A braced text goes whole to the sub-parser, which then reads the braces.
  Tokenizer tokenizer(braced ? text->data : filter, braced ? text->length : length, braced ? 0 : 1);
  FileCompilerParser sub(&tokenizer, parser->Settings(), parser->Application(), 1, code, parser);
  return sub.Parse();
}

// Emits slots start through end-1 in order, and end -1 means every slot up to the highest given
// one. The result is that of the last slot emitted.
int32_t AttributeList::EmitAll(int32_t end, int32_t start) {
  if (end == -1) end = Highest() + 1;
  int32_t result = 0;
  for (int32_t i = start; i < end; i++) result = Slot(i)->Emit(parser, 0, 0, 0);
  return result;
}

// Pushes what follows a complex target: its path, the index and the member.
int32_t AttributeList::EmitTargetPath(AttributeValue* target, int32_t index, int32_t member) {
  int32_t result = 0;
  if (target->path) {
    int32_t steps;
    if (target->EmitPath(parser, target->path->data, target->path->length, 0, &steps))
      result = target->ReportKept(parser) | 1;
  }
  if (Given(index) && Slot(index)->Emit(parser, 0, 0, 0)) result = 1;
  if (Given(member) && Slot(member)->Emit(parser, 0, 0, 0)) result = 1;
  return result;
}

// Pushes the value first, then stores it into the target. Highest() == 1 means only the value and
// name slots are given, and a plain variable there is popped straight, as is any localized token.
// A target with no path, index, member or array is popped through Emit with readOnly set.
// Otherwise the target, its path, index, member and the array elements are pushed, and Op_store
// writes the value.
int32_t AttributeList::EmitAssignment(int32_t value, int32_t targetSlot, int32_t index, int32_t member,
                                      AttributeList* array, int32_t arrayCount) {
  AttributeValue* target = Slot(targetSlot);
  bool complex = target->path || Given(index) || Given(member) || array;
  int32_t result = value != -1 ? Slot(value)->Emit(parser, 0, 0, 0) : 0;
  bool direct = Highest() == 1 && !array && !target->path && target->valueKind == Value_Variable && !target->code;
  // Example: value and name alone leave Highest() at 1, so this emits the value and then a pop
  // into the name; adding an index raises Highest() to 2 and takes the Op_store path.
  if (direct || target->valueKind == Value_LocalizedToken) return target->Emit(parser, 1, 0, 0) | result;
  if (!complex) return target->Emit(parser, 1, 1, 0) | result;
  target->Emit(parser, 0, 0, 0);
  result |= EmitTargetPath(target, index, member);
  if (array) array->EmitAll(arrayCount, 0);
  parser->EmitOpcode(Op_store);
  return result;
}

// Binds the target to the source variable, or copies into it when slot 4 is given. Without copy,
// only a local, global or unscoped target may be bound, and any other scope is refused. The source
// is always pushed first, through EmitVariable.
int32_t AttributeList::EmitReference(int32_t source, int32_t targetSlot, int32_t index, int32_t member,
                                     AttributeList* array, int32_t arrayCount) {
  constexpr int32_t copySlot = 4;
  AttributeValue* target = Slot(targetSlot);
  bool copy = Given(copySlot);
  if (!copy && target->scope != Scope_Local && target->scope != Scope_Global && target->scope != Scope_None)
    return parser->Report<Diag::ReferenceToSystem>();
  AttributeValue* from = Slot(source);
  if (from->EmitVariable(parser) && from->ReportKept(parser)) return 1;
  target = Slot(targetSlot);
  bool complex = target->path || Given(index) || Given(member) || array;
  if (Highest() == 1 && !array && !target->path && !target->code)
    return target->Emit(parser, 1, 0, !copy);
  // Unlike EmitAssignment, this pushes the array elements before the target. Op_store then copies,
  // or Op_refer binds and records referenceVersion.
  if (complex) {
    if (array) array->EmitAll(arrayCount, 0);
    target->Emit(parser, 0, 0, 0);
    int32_t result = EmitTargetPath(target, index, member);
    if (copy) {
      parser->EmitOpcode(Op_store);
    } else {
      parser->EmitOpcode(Op_refer);
      parser->EmitVersion(1, referenceVersion);
    }
    return result;
  }
  return target->Emit(parser, 1, 1, !copy);
}

// Emits a counted loop head with scratch i (one per label) and c (one per depth, holding the
// count). At the start i is 1, or first when given, and the jump to Label_Start skips the step on
// the first pass. At Label_Loop, i is stepped by next or by 1. Label_Start tests i <= c, the
// expression slot, or i <= last, and leaves for Label_End when the test fails.
int32_t AttributeList::EmitForHead(int32_t depth, int32_t label, int32_t index, int32_t first,
                                   int32_t next, int32_t last, int32_t countSlot, int32_t expression) {
  int32_t i = parser->ScratchVariable("for_index", label);
  int32_t c = Given(countSlot) ? parser->ScratchVariable("for_count", depth) : 0;
  // A given index variable is bound by reference to i.
  if (Given(index)) {
    AttributeValue* slot = Slot(index);
    if (slot->EmitVariable(parser) && slot->ReportKept(parser)) return 1;
    parser->EmitOpcode(Op_poprl, i);
  }
  if (Given(countSlot)) {
    Slot(countSlot)->Emit(parser, 0, 0, 0);
    parser->EmitOpcode(Op_popl, c);
    parser->EmitOpcode(Op_pushi, 1);
  } else if (Given(first)) {
    Slot(first)->Emit(parser, 0, 0, 0);
  } else {
    parser->EmitOpcode(Op_pushi, 1);
  }
  parser->EmitOpcode(Op_popl, i);
  parser->EmitJump(Op_jmp, Label_Start, label);
  parser->EmitLabel(Label_Loop, label);
  if (Given(next)) {
    Slot(next)->Emit(parser, 0, 0, 0);
  } else {
    parser->EmitOpcode(Op_pushl, i);
    parser->EmitOpcode(Op_pushi, 1);
    parser->EmitOpcode(Op_add);
  }
  parser->EmitOpcode(Op_popl, i);
  parser->EmitLabel(Label_Start, label);
  // Example: count 3 sets c to 3 and i to 1, so the body runs with i at 1, 2 and 3; at i 4 the
  // test 4 <= 3 fails and the loop ends.
  if (Given(countSlot)) {
    parser->EmitOpcode(Op_pushl, i);
    parser->EmitOpcode(Op_pushl, c);
    parser->EmitOpcode(Op_le);
  } else if (Given(expression)) {
    Slot(expression)->Emit(parser, 0, 0, 0);
  } else {
    parser->EmitOpcode(Op_pushl, i);
    if (last >= 0) Slot(last)->Emit(parser, 0, 0, 0);
    parser->EmitOpcode(Op_le);
  }
  parser->EmitJump(Op_jmp_eq, Label_End, label);
  return 0;
}

// Emits a foreach head over array a, with its last index in l (both per depth) and the index in i
// (per label). l comes from count, last or tarn_array_max. i starts at 1 with count, at first when
// given, or else at the array's lowest index. After the step and end test, Label_Start binds the
// iterator by reference to the element a[i].
int32_t AttributeList::EmitForeachHead(int32_t depth, int32_t label, int32_t iterator, int32_t arraySlot,
                                       int32_t first, int32_t next, int32_t last, int32_t index,
                                       int32_t countSlot) {
  int32_t a = parser->ScratchVariable("foreach_array", depth);
  int32_t l = parser->ScratchVariable("foreach_last", depth);
  int32_t i = parser->ScratchVariable("foreach_index", label);
  // Before arrayWalkVersion the array walkers do not exist, so for older targets the walk is
  // chosen at run time from the system variable tarnversion.
  bool versionTest = parser->TargetVersion() < arrayWalkVersion;
  int32_t version = versionTest ? parser->VariableIndex("tarnversion", 11, Scope_System) : 0;
  auto emit = [&](int32_t opcode, int32_t operand = 0) { parser->EmitOpcode(opcode, operand); };
  auto test = [&] {
    emit(Op_pushs, version);
    parser->EmitOpcodeDouble(Op_pushf, arrayWalkVersion);
    emit(Op_ge);
  };
  auto variable = [&](int32_t slot) {
    AttributeValue* value = Slot(slot);
    return value->EmitVariable(parser) && value->ReportKept(parser);
  };
  auto call = [&](const char* name, int32_t arguments) {
    parser->EmitCall(name, int32_t(std::strlen(name)), arguments, 0);
  };
  // i := i + 1
  auto increment = [&] {
    emit(Op_pushl, i);
    emit(Op_pushi, 1);
    emit(Op_add);
    emit(Op_popl, i);
  };
  // Leaves the loop once i is past the last index.
  auto endAfterLast = [&] {
    emit(Op_pushl, i);
    emit(Op_pushl, l);
    emit(Op_le);
    parser->EmitJump(Op_jmp_eq, Label_End, label);
  };
  // Enters the body when the array holds an element at i.
  auto startWhenPresent = [&] {
    emit(Op_pushl, a);
    emit(Op_pushl, i);
    call("tarn_element_exists", 2);
    parser->EmitJump(Op_jmp_ne, Label_Start, label);
  };

  if (Given(index)) {
    if (variable(index)) return 1;
    emit(Op_poprl, i);
  }
  if (variable(arraySlot)) return 1;
  emit(Op_poprl, a);
  if (Given(countSlot)) {
    Slot(countSlot)->Emit(parser, 0, 0, 0);
  } else if (Given(last)) {
    Slot(last)->Emit(parser, 0, 0, 0);
  } else {
    emit(Op_pushl, a);
    call("tarn_array_max", 1);
  }
  emit(Op_popl, l);

  if (Given(countSlot)) {
    emit(Op_pushi, 1);
    emit(Op_popl, i);
  } else if (Given(first)) {
    Slot(first)->Emit(parser, 0, 0, 0);
    emit(Op_popl, i);
  } else {
    // Fallback for an old engine: i starts at 1 and steps by 1 until tarn_element_exists finds an
    // element at i, and the walk leaves once i passes l. A new engine jumps over this to
    // tarn_array_min.
    if (versionTest) {
      test();
      parser->EmitJump(Op_jmp_ne, Label_VersionTestANew, label);
      emit(Op_pushi, 1);
      emit(Op_popl, i);
      parser->EmitLabel(Label_VersionTestALoop, label);
      endAfterLast();
      startWhenPresent();
      increment();
      parser->EmitJump(Op_jmp, Label_VersionTestALoop, label);
      parser->EmitLabel(Label_VersionTestANew, label);
    }
    emit(Op_pushl, a);
    call("tarn_array_min", 1);
    emit(Op_popl, i);
    emit(Op_pushl, i);
    // i is pushed again for jmp_le, which can leave for Label_End before the last-index test runs.
    parser->EmitJump(Op_jmp_le, Label_End, label);
  }
  endAfterLast();
  parser->EmitJump(Op_jmp, Label_Start, label);
  parser->EmitLabel(Label_Loop, label);

  // A counted walk steps by 1 and tests no element for presence.
  if (Given(countSlot)) {
    increment();
  } else if (Given(next)) {
    Slot(next)->Emit(parser, 0, 0, 0);
    emit(Op_popl, i);
  } else {
    // The same fallback as at the start, with the step placed before the tests; a new engine uses
    // tarn_array_next instead.
    if (versionTest) {
      test();
      parser->EmitJump(Op_jmp_ne, Label_VersionTestBNew, label);
      parser->EmitLabel(Label_VersionTestBLoop, label);
      increment();
      endAfterLast();
      startWhenPresent();
      parser->EmitJump(Op_jmp, Label_VersionTestBLoop, label);
      parser->EmitLabel(Label_VersionTestBNew, label);
    }
    emit(Op_pushl, a);
    emit(Op_pushl, i);
    call("tarn_array_next", 2);
    emit(Op_popl, i);
    emit(Op_pushl, i);
    parser->EmitJump(Op_jmp_le, Label_End, label);
  }
  endAfterLast();
  parser->EmitLabel(Label_Start, label);

  // Pushes the element a[i] and binds the iterator variable to it with Op_refer.
  emit(Op_pushl, a);
  emit(Op_pushl, i);
  emit(Op_elem);
  if (variable(iterator)) return 1;
  emit(Op_refer);
  return 0;
}

// Emits the mail call. When nothing beyond slot 4 is given, the five operands go to Op_smtp.
// Otherwise the port defaults to "25" and all highest+1 slots go to Op_smtpn, directly for a new
// enough target or else behind a run-time version test. Example: given flags (slot 6), count is 7.
int32_t AttributeList::EmitSmtp(int32_t label) {
  constexpr int32_t port = 5;
  int32_t highest = Highest();
  if (highest <= 4) {
    EmitAll(5, 0);
    return parser->EmitJump(Op_smtp, Label_End, label);
  }
  if (!Given(port)) Slot(port)->SetConstant(parser->ConstantId("25", 2, Escape_Keep), Value_String);
  int32_t count = highest + 1;
  if (parser->TargetVersion() >= smtpOperandsVersion) {
    parser->EmitVersion(1, smtpOperandsRow);
    EmitAll(count, 0);
    return parser->EmitJumpCount(Op_smtpn, Label_End, label, count);
  }
  // Both branches share the first five operands pushed here. An engine older than
  // smtpOperandsVersion takes Op_smtp with them; a newer one jumps to Label_VersionTestANew,
  // pushes slots 5 and up and takes Op_smtpn.
  int32_t version = parser->VariableIndex("tarnversion", 11, Scope_System);
  EmitAll(5, 0);
  parser->EmitOpcode(Op_pushs, version);
  parser->EmitOpcodeDouble(Op_pushf, smtpOperandsVersion);
  parser->EmitOpcode(Op_lt);
  parser->EmitJump(Op_jmp_eq, Label_VersionTestANew, label);
  parser->EmitJump(Op_smtp, Label_End, label);
  parser->EmitJump(Op_jmp, Label_Start, label);
  parser->EmitLabel(Label_VersionTestANew, label);
  EmitAll(count, 5);
  parser->EmitJumpCount(Op_smtpn, Label_End, label, count);
  return parser->EmitLabel(Label_Start, label);
}

}  // namespace compiler
