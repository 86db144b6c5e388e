// The template compiler's code generation: template_items lists the items the
// template uses, template_render writes the page; then the program file.
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/Dictionary.h"
#include "framework/File.h"
#include "framework/Opcodes.h"
#include "framework/Segment.h"
#include "framework/TaggedFile.h"
#include "framework/VariableHash.h"
#include "program/Function.h"
#include "program/Localized.h"
#include "program/ProgramSections.h"
#include "template/Compiler.h"
#include "template/Expression.h"

namespace tmpl {

namespace {

// The same version number goes to the expression compiler and to TaggedFile::Create for the
// program file.
constexpr int32_t kVersion = 0x10007;
// Operand of a forward jump until it is patched.
constexpr int32_t kPlaceholder = -233;
// Indexes of the functions every template program declares.
constexpr int32_t kEncodeAttribute = 1, kEncodeEntities = 2, kArrayMax = 3;
// Local slot of the settings parameter: template_render declares page first (slot 0), then
// settings (slot 1), so foreach counters start at slot 2.
constexpr int32_t kSettingsLocal = 1;

String number(int32_t n) {
  String text;
  text += int(n);
  return text;
}

}  // namespace

// Opcodes are 16 bits wide; each write returns the position just past what it wrote, so code is
// always appended at position.
void tcCompiler::Emit(uint16_t opcode) { position = segment->WriteInt16(position, opcode); }

void tcCompiler::Emit(uint16_t opcode, int32_t operand) {
  Emit(opcode);
  position = segment->WriteInt32(position, operand);
}

// The opcode takes 2 bytes and the operand 4, so position - 4 is the operand's offset; it holds
// kPlaceholder until Patch writes the real distance.
int32_t tcCompiler::EmitJump(uint16_t opcode) {
  Emit(opcode, kPlaceholder);
  return position - 4;
}

// A jump operand counts from the end of its instruction.
void tcCompiler::Patch(int32_t operand, int32_t target) {
  // An operand of 0 means no jump was recorded (pending and exitJump start at 0), so nothing is
  // written. Example: operand at 10, target 30 gives 30 - 14 = 16; a backward target of 2 from
  // operand 20 wraps in unsigned arithmetic to 2 - 24 = -22.
  if (operand > 0) segment->WriteInt32(operand, int32_t(uint32_t(target) - uint32_t(operand + 4)));
}

// Used for backward jumps, whose target is already known, so the placeholder is replaced at once.
void tcCompiler::EmitJumpTo(int32_t target) { Patch(EmitJump(Op_jmp), target); }

int32_t tcCompiler::Text(const char* text, int32_t length) { return names->Add(text, length); }

// An existing global keeps its index; only an unknown name is added, so repeated items or entities
// share one global.
int32_t tcCompiler::Global(const char* name) {
  int32_t index = globals->FindIndex(-1, name, -1, nullptr);
  return index >= 0 ? index : globals->InsertId(Text(name));
}

// Builds template_items(items), which stores each used item's name into items[1], items[2], ... in
// list order and returns the count; with no used items it returns 0 at once.
bool tcCompiler::GenerateItemList() {
  segment = segments->NewSegment();
  position = 0;
  currentFunction = functions->Define(segment->index, 0, "template_items", -1, 0);
  currentFunction->AddParameter(1, "items", -1);
  int32_t i = 0;
  for (String* item = usedItems.First(); item; item = usedItems.Next()) {
    Emit(Op_pushc, Text(item->CStr(), item->length));
    Emit(Op_pushl, 0);
    // The index is incremented before the push, so numbering starts at 1 and i ends as the count.
    Emit(Op_pushi, ++i);
    Emit(Op_elem);
    Emit(Op_store);
  }
  Emit(Op_pushi, i);
  Emit(Op_ret);
  return true;
}

// Op_call refers to these three externals by the constant indexes kEncodeAttribute,
// kEncodeEntities and kArrayMax, so the entries keep the order of those constants.
bool tcCompiler::GenerateRender() {
  const struct {
    const char* name;
    int32_t byReference;
  } externals[] = {{"encodeattribute", 0}, {"encodeentities", 0}, {"tarn_array_max", 1}};
  for (const auto& external : externals)
    functions->Declare(external.name, -1, program::Function_External | program::Function_StdoutInherit)
        ->AddParameter(external.byReference, "value", -1);
  segment = segments->NewSegment();
  position = 0;
  currentFunction = functions->Define(segment->index, 0, "template_render", -1, program::Function_CompressWhitespace);
  currentFunction->AddParameter(1, "page", -1);
  currentFunction->AddParameter(1, "settings", -1);
  // depth 1 is the outermost loop's counter pair; declaredDepth 0 means no counter locals exist
  // yet for this function.
  depth = 1;
  declaredDepth = 0;
  for (tcFrag* fragment = fragments.First(); fragment; fragment = fragments.Next()) {
    // Every fragment's code is preceded by its source line, so runtime errors map back to the
    // template.
    Emit(Op_lineno, fragment->line);
    if (!GenerateFragment(fragment)) return false;
  }
  Emit(Op_retn);
  // Counter locals are added only after all fragments, once the deepest nesting is known.
  currentFunction->locals.InsertIds(loopLocals);
  return true;
}

// Compiles an expression at the current position; produced tells whether it wrote code.
bool tcCompiler::GenerateExpression(const char* text, int32_t length, int32_t line, bool* produced) {
  int32_t before = position;
  ExpressionCompiler expression(segments, names, functions, lookup, text, length, segment, position, kVersion);
  if (!expression.Compile()) return SetError(line, "Expression compilation failed: " + expression.Error());
  // The expression compiler writes from position onward; the segment's end is taken as the new
  // position.
  position = segment->length;
  *produced = position != before;
  return true;
}

// The condition's value, and the jump taken when it is false.
bool tcCompiler::GenerateCondition(tcFrag_Conditional* condition) {
  bool produced = false;
  if (!GenerateExpression(condition->expression, condition->length, condition->line, &produced)) return false;
  Emit(Op_pushi, 0);
  // Only code that was written is compared with 0; an empty expression leaves just the 0, so its
  // false jump is taken.
  if (produced) Emit(Op_ne);
  condition->pending = EmitJump(Op_jmp_eq);
  return true;
}

bool tcCompiler::ForeachBegin(tcFrag_Foreach_Start* start) {
  // Each nesting level has its own pair: depth 1 uses slots 2 and 3, depth 2 uses 4 and 5.
  int32_t p = 2 * depth, c = 2 * depth + 1;
  // Sibling loops at the same depth reuse one pair, so pos1/count1 are declared once even with two
  // loops at depth 1.
  if (depth > declaredDepth) {
    String pos = "pos" + number(depth), count = "count" + number(depth);
    loopLocals.push_back(Text(pos.CStr(), pos.length));
    loopLocals.push_back(Text(count.CStr(), count.length));
    declaredDepth = depth;
  }
  Emit(Op_pushi, 0);
  Emit(Op_popl, p);
  // A global path starts at the global named by its first part; a local path starts at settings.
  // The remaining parts are member lookups.
  String* part = start->array.parts.First();
  if (start->array.global) {
    Emit(Op_pushg, Global(part ? part->CStr() : ""));
    if (part) part = start->array.parts.Next();
  } else {
    Emit(Op_pushl, kSettingsLocal);
  }
  for (; part; part = start->array.parts.Next()) {
    Emit(Op_pushc, Text(part->CStr(), part->length));
    Emit(Op_memb);
  }
  // The element count comes from tarn_array_max, which takes the array by reference.
  Emit(Op_call, kArrayMax);
  Emit(Op_popl, c);
  // The loop's test starts here, after the counter reset, so continue and the back jump retest
  // without resetting pos.
  start->loopStart = position;
  Emit(Op_pushl, p);
  Emit(Op_pushl, c);
  Emit(Op_lt);
  start->exitJump = EmitJump(Op_jmp_eq);
  // pos is incremented before the body, so elements run from 1 to count.
  Emit(Op_pushl, p);
  Emit(Op_pushi, 1);
  Emit(Op_add);
  Emit(Op_popl, p);
  // Builds the element's name at runtime, e.g. local array list with pos 2 gives
  // "l.settings:list[2]"; settings' iterator member is then made to refer to it.
  String element = String(start->array.global ? "g." : "l.settings:") + String(start->array.text, start->array.length) + "[";
  Emit(Op_pushc, Text(element.CStr(), element.length));
  Emit(Op_pushl, p);
  Emit(Op_cat);
  Emit(Op_pushc, Text("]", 1));
  Emit(Op_cat);
  Emit(Op_pushn);
  Emit(Op_pushl, kSettingsLocal);
  Emit(Op_pushc, Text(start->iterator, start->iteratorLength));
  Emit(Op_memb);
  Emit(Op_refer);
  // Raised after the setup code, so a nested loop in the body takes the next counter pair.
  depth++;
  return true;
}

// Back to the loop's test; its exit, continue and stop jumps find their targets.
void tcCompiler::LoopEnd(tcFrag_Loop* loop, int32_t exitJump) {
  // A foreach's exit and a while's false jump both land after the back jump, as do stop jumps;
  // continue jumps go to the test.
  EmitJumpTo(loop->loopStart);
  Patch(exitJump, position);
  for (tcFrag_Jump* jump = loop->continues.First(); jump; jump = loop->continues.Next()) Patch(jump->jump, loop->loopStart);
  for (tcFrag_Jump* jump = loop->stops.First(); jump; jump = loop->stops.Next()) Patch(jump->jump, position);
}

bool tcCompiler::GenerateFragment(tcFrag* fragment) {
  switch (fragment->kind) {
    case FragKind::HTML: {
      // Bit 1 of outputFlags enables literal HTML, bit 2 collapses its whitespace; text that
      // collapses to nothing emits no code.
      if (!(outputFlags & 1)) return true;
      auto* html = static_cast<tcFrag_HTML*>(fragment);
      String text(html->text, html->length);
      if (outputFlags & 2) text.CollapseWhitespace();
      if (text.length) {
        Emit(Op_pushc, Text(text.CStr(), text.length));
        Emit(Op_out_comp);
      }
      return true;
    }
    case FragKind::ItemStart:
    case FragKind::ItemEnd: {
      auto* item = static_cast<tcFrag_Item*>(fragment);
      // Example: item menu with param x yields
      // TemplateManager_Component_Render_Start(l.settings,'menu','x'), evaluated at runtime
      // through the Module_Feature_TUI_MGR global and written out.
      String call = fragment->kind == FragKind::ItemStart ? "TemplateManager_Component_Render_Start(l.settings,'"
                                                          : "TemplateManager_Component_Render_End(l.settings,'";
      call += item->name;
      call += "','";
      call += item->param;
      call += "')";
      Emit(Op_pushg, Global("Module_Feature_TUI_MGR"));
      Emit(Op_pushc, Text(call.CStr(), call.length));
      Emit(Op_do_function);
      Emit(Op_out);
      return true;
    }
    case FragKind::Entity:
    case FragKind::GlobalEntity: {
      auto* entity = static_cast<tcFrag_Entity*>(fragment);
      // Example: local entity user:name becomes "l.settings:user:name"; a global entity x becomes
      // "g.x".
      String name = String(entity->path.global ? "g." : "l.settings:") + String(entity->path.text, entity->path.length);
      Emit(Op_pushnc, Text(name.CStr(), name.length));
      // Encoding 'a' or 'e' passes the value through an encoder; any other encoding outputs it
      // unchanged.
      if (entity->encoding == 'a') Emit(Op_call, kEncodeAttribute);
      if (entity->encoding == 'e') Emit(Op_call, kEncodeEntities);
      Emit(Op_out);
      return true;
    }
    case FragKind::ForeachStart:
      return ForeachBegin(static_cast<tcFrag_Foreach_Start*>(fragment));
    case FragKind::ForeachEnd: {
      auto* start = static_cast<tcFrag_Foreach_Start*>(static_cast<tcFrag_End*>(fragment)->start);
      // Lowered before the end so the next sibling loop reuses this level's counter pair.
      depth--;
      LoopEnd(start, start->exitJump);
      return true;
    }
    case FragKind::ForeachContinue:
    case FragKind::ForeachStop:
    case FragKind::WhileContinue:
    case FragKind::WhileStop:
      // The operand position is stored so LoopEnd can patch it to the loop's test or exit.
      static_cast<tcFrag_Jump*>(fragment)->jump = EmitJump(Op_jmp);
      return true;
    case FragKind::IfStart:
      return GenerateCondition(static_cast<tcFrag_Conditional*>(fragment));
    case FragKind::Elseif: {
      auto* elseif = static_cast<tcFrag_Elseif*>(fragment);
      // The previous branch jumps out here; its false jump comes to this condition.
      int32_t jump = EmitJump(Op_jmp);
      Patch(elseif->previous->pending, position);
      elseif->previous->pending = jump;
      return GenerateCondition(elseif);
    }
    case FragKind::Else: {
      // Example for if A elseif B else C: A's false jump is patched to B's test and its pending
      // becomes the jump out after A's body; here B's false jump comes to C and B's pending
      // becomes the jump out after B's body.
      auto* start = static_cast<tcFrag_If_Start*>(static_cast<tcFrag_End*>(fragment)->start);
      tcFrag_Conditional* last = start->LastCondition();
      int32_t jump = EmitJump(Op_jmp);
      Patch(last->pending, position);
      last->pending = jump;
      return true;
    }
    case FragKind::IfEnd: {
      // Every pending jump left (jump outs, or the last false jump when there is no else) lands
      // after the whole if.
      auto* start = static_cast<tcFrag_If_Start*>(static_cast<tcFrag_End*>(fragment)->start);
      Patch(start->pending, position);
      for (tcFrag_Elseif* elseif = start->elseifs.First(); elseif; elseif = start->elseifs.Next())
        Patch(elseif->pending, position);
      return true;
    }
    case FragKind::Exit:
      // Ends template_render at this point; later fragments still compile but don't run on this
      // path.
      Emit(Op_retn);
      return true;
    case FragKind::Assign: {
      auto* assign = static_cast<tcFrag_Assign*>(fragment);
      bool produced = false;
      if (!GenerateExpression(assign->value, assign->valueLength, assign->line, &produced)) return false;
      // An empty value stores nothing, so the variable keeps its earlier value.
      if (produced) Emit(Op_popnc, Text(assign->name, assign->nameLength));
      return true;
    }
    case FragKind::WhileStart: {
      auto* start = static_cast<tcFrag_While_Start*>(fragment);
      // The loop start lies before the condition, so each back jump evaluates it again.
      start->loopStart = position;
      bool produced = false;
      if (!GenerateExpression(start->expression, start->length, start->line, &produced)) return false;
      if (!produced) Emit(Op_pushi, 0);
      start->pending = EmitJump(Op_jmp_eq);
      return true;
    }
    case FragKind::WhileEnd: {
      auto* start = static_cast<tcFrag_While_Start*>(static_cast<tcFrag_Conditional*>(static_cast<tcFrag_End*>(fragment)->start));
      if (!start) return SetError(fragment->line, "while end without while start");
      LoopEnd(start, start->pending);
      return true;
    }
    case FragKind::SetOutputFlags: {
      auto* set = static_cast<tcFrag_SetOutputFlags*>(fragment);
      // outputFlags follows source order at compile time, not runtime branches. Example: flags 3,
      // mask 2, set 0 gives 1, and Op_stdoutput 0 is emitted because the mask covers bit 2.
      outputFlags = (outputFlags & ~set->mask) | set->flags;
      if (set->mask & 2) Emit(Op_stdoutput, (set->flags >> 1) & 1);
      return true;
    }
    case FragKind::Eval: {
      auto* eval = static_cast<tcFrag_Eval*>(fragment);
      bool produced = false;
      if (!GenerateExpression(eval->expression, eval->length, eval->line, &produced)) return false;
      if (produced) Emit(Op_out);
      return true;
    }
  }
  // The switch returns for every FragKind; this only satisfies the compiler.
  return true;
}

bool tcCompiler::Write(const char* path, const uint8_t* signature) {
  segments->CurrentSegment();
  // template_items is generated before template_render; either failing returns before any file is
  // created.
  if (!GenerateItemList() || !GenerateRender()) return false;
  return WriteFile(path, signature);
}

// The program goes to a new file of its own beside the target (no other
// compile of the same target writes into it) and takes the target's name only
// when it is whole, so a failed write never leaves a broken program in its
// place; on any failure the new file goes.
bool tcCompiler::WriteFile(const char* path, const uint8_t* signature) {
  // Indexed by the step that failed; the Finish step reports its own reason instead.
  static const char* const step_messages[] = {
      "", "Internal: failed to write dictionary entries", "Internal: failed to write global variables",
      "Internal: failed to write system variables", "Internal: failed to write functions",
      "Internal: failed to write segments", "", "Internal: failed to write localization",
      "Internal: failed to write localization dictionary"};
  program::LocalizedDictionary texts;
  program::LocalizedLanguages languages(names, nullptr, 12, 8, nullptr);
  program::ProgramSections sections{names, globals, system, functions, segments, nullptr, &languages, &texts};
  char* name = nullptr;
  String prefix = String(path) + ".tmp";
  // The name MakeTemporary returns is owned here and released with std::free on every return path.
  File* made = files->MakeTemporary(prefix.CStr(), &name, FileRead | FileWrite);
  if (!made) return SetError(0, "Cannot create file " + String(path) + ": " + files->Error());
  std::unique_ptr<char, decltype(&std::free)> temporary(name, &std::free);
  String failure;
  bool written = false;
  {
    // The TaggedFile lives only in this block, which ends before the rename or delete below.
    TaggedFile file(files);
    String reason;
    program::ProgramStep step = program::ProgramStep::Done;
    if (!file.Create(made, temporary.get(), signature, kVersion))
      failure = "Cannot create file " + String(path) + ": " + file.Error();
    else if ((step = sections.Write(file, &reason)) != program::ProgramStep::Done)
      failure = step == program::ProgramStep::Finish ? reason : String(step_messages[int(step)]);
    else
      written = true;
  }
  // A failed rename is treated like a failed write, so the temporary is removed.
  if (written && !files->Rename(temporary.get(), path)) {
    failure = "Cannot create file " + String(path) + ": " + files->Error();
    written = false;
  }
  if (written) return true;
  // Reached on any failure after the temporary was made, so no partial program stays beside the
  // target.
  files->Delete(temporary.get());
  return SetError(0, failure);
}

}  // namespace tmpl
